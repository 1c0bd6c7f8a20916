/*
 * Accepts WebSocket connections on the test's own event loop, keeps the text messages they bring
 * and sends what the test scripts. Sending and dropping go to the newest connection and do nothing
 * when there is none. The two waits keep the event loop running, because connections and messages
 * arrive through it.
 */
#include "scriptedserver.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace Qt::StringLiterals;

ScriptedServer::ScriptedServer(const QString& host, quint16 port, QObject* parent)
    : QObject(parent)
    , m_server(u"scripted"_s, QWebSocketServer::NonSecureMode) {
    m_server.listen(QHostAddress(host), port);
    connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* s = m_server.nextPendingConnection()) {
            // A later connection takes over as the target for sending; messages from an earlier
            // one are still recorded.
            m_client = s;
            s->setParent(this);
            connect(s, &QWebSocket::textMessageReceived, this,
                    [this](const QString& t) { received.append(t.toUtf8()); });
        }
    });
}

ScriptedServer::~ScriptedServer() {
    // Ends the socket at once, without the closing handshake that close() in dropClient()
    // performs.
    if (m_client)
        m_client->abort();
    m_server.close();
}

bool ScriptedServer::waitForFrames(int n, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (received.size() < n && t.elapsed() < timeoutMs)
        QTest::qWait(10);
    return received.size() >= n;
}

bool ScriptedServer::waitForClient(int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!hasClient() && t.elapsed() < timeoutMs)
        QTest::qWait(10);
    return hasClient();
}

void ScriptedServer::sendText(const QByteArray& utf8) {
    if (m_client)
        m_client->sendTextMessage(QString::fromUtf8(utf8));
}

void ScriptedServer::sendEnvelope(const QString& cmd, const QStringList& v) {
    // The server's own writer: member order is not part of what the client may rely on.
    QJsonObject o;
    o.insert(u"cmd"_s, cmd);
    // All eight members are written: with v holding only "a", v1 is "a" and v2 to v8 are empty
    // strings. Entries past the eighth are ignored.
    for (int i = 0; i < 8; ++i)
        o.insert(u"v%1"_s.arg(i + 1), i < v.size() ? v.at(i) : QString());
    sendText(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void ScriptedServer::sendBinary(const QByteArray& data) {
    if (m_client)
        m_client->sendBinaryMessage(data);
}

void ScriptedServer::setOutgoingFrameSize(quint64 bytes) {
    if (m_client)
        m_client->setOutgoingFrameSize(bytes);
}

void ScriptedServer::dropClient() {
    if (m_client)
        m_client->close();
}
