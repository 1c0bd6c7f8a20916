#include "link/messagingchannel.h"

#include "app/config.h"
#include "app/logging.h"

#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <utility>

MessagingChannel::Settings MessagingChannel::configuredSettings() {
    const ClientConfig& c = config();
    Settings s;
    s.longestRetryMs = c.linkRetryMaxSec * 1000;
    s.pongDeadlineMs = c.linkPongTimeoutSec * 1000;
    s.maxBinaryBytes = qint64(c.linkMaxBinaryMiB) * 1024 * 1024;
    return s;
}

MessagingChannel::MessagingChannel(QObject* parent)
    : QObject(parent)
    , m_settings(configuredSettings())
    , m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
    , m_retryTimer(new QTimer(this))
    , m_pingTimer(new QTimer(this))
    , m_deadlineTimer(new QTimer(this)) {
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &MessagingChannel::connectNow);
    connect(m_pingTimer, &QTimer::timeout, this, [this] { m_socket->ping(); });
    m_deadlineTimer->setSingleShot(true);
    connect(m_deadlineTimer, &QTimer::timeout, this, &MessagingChannel::checkDeadline);

    connect(m_socket, &QWebSocket::connected, this, &MessagingChannel::onConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &MessagingChannel::onDisconnected);
    connect(m_socket, &QWebSocket::textFrameReceived, this, &MessagingChannel::onTextFrame);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &MessagingChannel::onTextMessage);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &MessagingChannel::onBinaryMessage);
    // A pong, or any whole frame, shows the peer is still there; the bytes of a frame not
    // yet whole do as well (watchIncomingBytes).
    connect(m_socket, &QWebSocket::pong, this, &MessagingChannel::alive);
    connect(m_socket, &QWebSocket::binaryFrameReceived, this, &MessagingChannel::alive);
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError e) {
                qCInfo(lcLink) << "channel error" << e << "to port" << m_url.port();
            });
}

MessagingChannel::~MessagingChannel() {
    // Quietly: nobody listens any more when the owner goes.
    m_wanted = false;
    m_socket->disconnect(this);
    m_socket->abort();
}

void MessagingChannel::setSettings(const Settings& settings) {
    m_settings = settings;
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
    m_url = url;
    m_wanted = true;
    m_nextRetryMs = m_settings.firstRetryMs;
    connectNow();
}

void MessagingChannel::close() {
    m_wanted = false;
    m_retryTimer->stop();
    m_pingTimer->stop();
    m_deadlineTimer->stop();
    m_socket->close();
}

bool MessagingChannel::isOpen() const {
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool MessagingChannel::isReconnecting() const {
    return m_wanted && !isOpen();
}

bool MessagingChannel::sendText(const QByteArray& utf8) {
    if (!isOpen())
        return false;
    m_socket->sendTextMessage(QString::fromUtf8(utf8));
    return true;
}

void MessagingChannel::expectBinary() {
    setExpectingBinary(true);
}

void MessagingChannel::setExpectingBinary(bool expecting) {
    m_expectingBinary = expecting;
    // The socket checks a frame's size when its header arrives, before a byte of it is
    // kept; a message in fragments is checked as each one comes.
    const qint64 limit = expecting ? std::max(m_settings.maxBinaryBytes, m_settings.maxTextBytes)
                                   : m_settings.maxTextBytes;
    m_socket->setMaxAllowedIncomingFrameSize(quint64(limit));
    m_socket->setMaxAllowedIncomingMessageSize(quint64(limit));
}

void MessagingChannel::connectNow() {
    if (!m_wanted || m_socket->state() != QAbstractSocket::UnconnectedState)
        return;
    setExpectingBinary(false);
    m_socket->open(m_url);
}

void MessagingChannel::watchIncomingBytes() {
    // QWebSocket tells of a frame only once it is whole, and a server cannot send a pong
    // inside one: a frame taking longer than the deadline would be cut every time. The TCP
    // socket under it (its child) says when any bytes come.
    bool watching = false;
    const QList<QAbstractSocket*> sockets =
        m_socket->findChildren<QAbstractSocket*>(Qt::FindDirectChildrenOnly);
    for (QAbstractSocket* tcp : sockets) {
        if (tcp->state() != QAbstractSocket::ConnectedState)
            continue;
        connect(tcp, &QIODevice::readyRead, this, &MessagingChannel::alive, Qt::UniqueConnection);
        watching = true;
    }
    if (!watching)
        qCWarning(lcLink) << "port" << m_url.port()
                          << "incoming bytes cannot be watched: only whole frames count as life";
}

void MessagingChannel::onConnected() {
    m_wasOpen = true;
    m_nextRetryMs = m_settings.firstRetryMs;
    m_textSoFar = 0;
    m_refusingText = false;
    watchIncomingBytes();
    m_sinceAlive.start();
    m_pingTimer->start(std::max(100, m_settings.pongDeadlineMs / 3));
    m_deadlineTimer->start(m_settings.pongDeadlineMs);
    Q_EMIT opened();
}

void MessagingChannel::onDisconnected() {
    m_pingTimer->stop();
    m_deadlineTimer->stop();
    const bool refusedExpected = m_expectingBinary;
    if (m_socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
        const qint64 limit = refusedExpected
                                 ? std::max(m_settings.maxBinaryBytes, m_settings.maxTextBytes)
                                 : m_settings.maxTextBytes;
        qCWarning(lcLink) << "port" << m_url.port() << "closed: a frame or message above" << limit
                          << "bytes was refused";
        if (refusedExpected)
            Q_EMIT expectedBinaryRefused(limit);
    }
    m_expectingBinary = false;
    const bool wasOpen = std::exchange(m_wasOpen, false);
    if (m_wanted) {
        const int delay = m_nextRetryMs;
        m_nextRetryMs = std::min(m_settings.longestRetryMs, m_nextRetryMs * 2);
        m_retryTimer->start(delay);
        if (wasOpen)
            qCInfo(lcLink) << "port" << m_url.port() << "lost; connecting again in" << delay
                           << "ms";
        if (wasOpen)
            Q_EMIT closed();
        Q_EMIT reconnecting(delay);
    } else if (wasOpen) {
        Q_EMIT closed();
    }
}

void MessagingChannel::onTextFrame(const QString& frame, bool isLastFrame) {
    m_sinceAlive.restart();
    // UTF-16 units never outnumber the UTF-8 bytes they came from.
    m_textSoFar += frame.size();
    if (!m_refusingText && m_textSoFar > m_settings.maxTextBytes) {
        m_refusingText = true;
        qCWarning(lcLink) << "port" << m_url.port() << "text message above"
                          << m_settings.maxTextBytes << "bytes refused";
    }
    if (isLastFrame)
        m_textSoFar = 0;
}

void MessagingChannel::onTextMessage(const QString& text) {
    // An announcement's handler below may expect the next one again.
    setExpectingBinary(false);
    if (std::exchange(m_refusingText, false))
        return;
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() > m_settings.maxTextBytes) {
        qCWarning(lcLink) << "port" << m_url.port() << "text message above"
                          << m_settings.maxTextBytes << "bytes refused";
        return;
    }
    Q_EMIT textReceived(utf8);
}

void MessagingChannel::onBinaryMessage(const QByteArray& data) {
    setExpectingBinary(false);
    Q_EMIT binaryReceived(data);
}

void MessagingChannel::checkDeadline() {
    // Bytes restart the clock without touching the timer, which costs nothing per read;
    // the timer only looks again when the deadline could have run out.
    const qint64 left = m_settings.pongDeadlineMs - m_sinceAlive.elapsed();
    if (left > 0) {
        m_deadlineTimer->start(int(left));
        return;
    }
    qCWarning(lcLink) << "port" << m_url.port() << "gave no answer for" << m_settings.pongDeadlineMs
                      << "ms: the link counts as lost";
    // abort(): a close handshake would wait on the same silent peer.
    m_socket->abort();
}
