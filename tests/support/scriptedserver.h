#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>

// Plays the company server's messaging channel for one client: records every frame the
// client sends and pushes scripted events to it.
class ScriptedServer : public QObject {
    Q_OBJECT
public:
    explicit ScriptedServer(const QString& host, quint16 port, QObject* parent = nullptr);
    ~ScriptedServer() override;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    bool hasClient() const {
        return m_client && m_client->state() == QAbstractSocket::ConnectedState;
    }

    // Frames received from the client, oldest first.
    QList<QByteArray> received;
    // Waits (bounded) until at least n frames have come.
    bool waitForFrames(int n, int timeoutMs = 5000);
    bool waitForClient(int timeoutMs = 5000);

    void sendText(const QByteArray& utf8);
    // A message in the server's envelope: cmd and v1..v8 as given, the rest empty.
    void sendEnvelope(const QString& cmd, const QStringList& v = {});
    void sendBinary(const QByteArray& data);
    // Messages up to this size leave as one frame (Qt splits at 512 KiB otherwise).
    void setOutgoingFrameSize(quint64 bytes);
    void dropClient();

private:
    QWebSocketServer m_server;
    QPointer<QWebSocket> m_client;
};
