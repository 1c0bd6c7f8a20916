#include "link/messagingchannel.h"

#include "app/logging.h"

#include <QUrl>
#include <QWebSocket>

MessagingChannel::MessagingChannel(QObject* parent)
    : QObject(parent)
    , m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this)) {
    m_socket->setMaxAllowedIncomingMessageSize(quint64(kMaxMessage));
    connect(m_socket, &QWebSocket::connected, this, &MessagingChannel::opened);
    connect(m_socket, &QWebSocket::disconnected, this, &MessagingChannel::closed);
    connect(m_socket, &QWebSocket::textMessageReceived, this,
            [this](const QString& text) { Q_EMIT textReceived(text.toUtf8()); });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &MessagingChannel::binaryReceived);
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError e) {
                qCInfo(lcLink) << "channel error" << e << "to port"
                               << m_socket->requestUrl().port();
            });
}

MessagingChannel::~MessagingChannel() {
    // Quietly: nobody listens any more when the owner goes.
    m_socket->disconnect(this);
    m_socket->abort();
}

void MessagingChannel::open(const QString& host, quint16 port) {
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(QStringLiteral("/"));
    if (host.isEmpty() || !url.isValid()) {
        qCInfo(lcLink) << "no server address: the channel stays closed";
        return;
    }
    m_socket->open(url);
}

void MessagingChannel::close() {
    m_socket->close();
}

bool MessagingChannel::isOpen() const {
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool MessagingChannel::sendText(const QByteArray& utf8) {
    if (!isOpen())
        return false;
    m_socket->sendTextMessage(QString::fromUtf8(utf8));
    return true;
}
