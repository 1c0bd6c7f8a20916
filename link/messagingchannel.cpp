#include "link/messagingchannel.h"

#include "app/certfault.h"
#include "app/config.h"
#include "app/logging.h"

#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <QWebSocket>

#include <openssl/x509v3.h>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

MessagingChannel::Settings MessagingChannel::configuredSettings(Kind kind) {
    const ClientConfig& c = config();
    Settings s;
    s.longestRetryMs = c.linkRetryMaxSec * 1000;
    s.pongDeadlineMs = c.linkPongTimeoutSec * 1000;
    s.maxBinaryBytes = qint64(c.linkMaxBinaryMiB) * 1024 * 1024;
    s.tls = kind == Kind::File ? c.fileTls : c.messagingTls;
    return s;
}

MessagingChannel::MessagingChannel(QObject* parent, Kind kind)
    : QObject(parent)
    , m_settings(configuredSettings(kind))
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
                // A handshake that failed with no verdict on a certificate met a server
                // speaking clear; one whose certificate failed is never retried in clear.
                if ((e == QAbstractSocket::SslHandshakeFailedError ||
                     e == QAbstractSocket::RemoteHostClosedError) &&
                    !m_certificateRefused && m_socket->state() != QAbstractSocket::ConnectedState &&
                    m_settings.tls.mode == TlsSettings::Mode::Preferred &&
                    m_url.scheme() == u"wss") {
                    qCInfo(lcLink)
                        << "port" << m_url.port() << "offers no TLS; connecting again in clear";
                    m_clearFallback = true;
                }
            });
    connect(m_socket, &QWebSocket::sslErrors, this, &MessagingChannel::onSslErrors);
}

namespace {
// Whether the certificate was issued to name, by the same rules as OpenSSL's own check.
bool certificateNames(const QSslCertificate& cert, const QString& name) {
    const QByteArray der = cert.toDer();
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    X509* x = d2i_X509(nullptr, &data, long(der.size()));
    if (!x)
        return false;
    const QByteArray n = name.toUtf8();
    const bool matches = X509_check_ip_asc(x, n.constData(), 0) == 1 ||
                         X509_check_host(x, n.constData(), std::size_t(n.size()), 0, nullptr) == 1;
    X509_free(x);
    return matches;
}
} // namespace

QString tlsRefusalText(const QList<QSslError>& errors) {
    const QString tail = u" 관리자에게 알려 주십시오."_s;
    switch (certFault(mainCertError(errors).error())) {
    case CertFault::Expired:
        return u"회사 서버의 인증서가 유효 기간을 벗어나 연결하지 않았습니다."_s + tail;
    case CertFault::OtherHost:
        return u"회사 서버의 인증서가 다른 서버의 것이어서 연결하지 않았습니다."_s + tail;
    case CertFault::UnknownIssuer:
        return u"회사 서버의 인증서를 알 수 없는 기관이 발급하여 연결하지 않았습니다."_s + tail;
    case CertFault::Other:
        break;
    }
    return u"회사 서버의 인증서를 확인할 수 없어 연결하지 않았습니다."_s + tail;
}

void MessagingChannel::onSslErrors(const QList<QSslError>& errors) {
    // A site that names its server otherwise than by the address connected to: the one
    // error expected is the address's mismatch, and only when the chain and the configured
    // name check out on their own.
    const QString name = m_settings.tls.verifyName;
    if (!name.isEmpty() && name != m_url.host() &&
        std::all_of(errors.cbegin(), errors.cend(),
                    [](const QSslError& e) { return e.error() == QSslError::HostNameMismatch; })) {
        // Qt reports the mismatch alone only when the chain itself checked out.
        if (certificateNames(m_socket->sslConfiguration().peerCertificate(), name)) {
            m_socket->ignoreSslErrors(errors);
            return;
        }
    }
    m_certificateRefused = true;
    for (const QSslError& e : errors)
        qCWarning(lcLink) << "port" << m_url.port() << "certificate refused:" << e.errorString()
                          << "subject" << e.certificate().subjectDisplayName();
    Q_EMIT tlsRefused(tlsRefusalText(errors));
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
    url.setScheme(m_settings.tls.enabled() ? u"wss"_s : u"ws"_s);
    url.setHost(host);
    url.setPort(port);
    url.setPath(u"/"_s);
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
    m_certificateRefused = false;
    QUrl url = m_url;
    if (m_settings.tls.enabled()) {
        const bool clear = std::exchange(m_clearFallback, false) &&
                           m_settings.tls.mode == TlsSettings::Mode::Preferred;
        url.setScheme(clear ? u"ws"_s : u"wss"_s);
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        if (!m_settings.tls.caFile.isEmpty())
            conf.setCaCertificates(QSslCertificate::fromPath(
                m_settings.tls.caFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString));
        conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
        m_socket->setSslConfiguration(conf);
    }
    m_socket->open(url);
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
    // Qt checked the certificate against the address; a site that names its server
    // otherwise has that name checked before anything of the agent's is sent.
    const QString name = m_settings.tls.verifyName;
    if (m_settings.tls.enabled() && !name.isEmpty() && name != m_url.host() &&
        m_socket->requestUrl().scheme() == u"wss" &&
        !certificateNames(m_socket->sslConfiguration().peerCertificate(), name)) {
        m_certificateRefused = true;
        qCWarning(lcLink) << "port" << m_url.port() << "certificate refused: it does not name"
                          << name;
        QSslError mismatch(QSslError::HostNameMismatch,
                           m_socket->sslConfiguration().peerCertificate());
        Q_EMIT tlsRefused(tlsRefusalText({mismatch}));
        m_socket->abort();
        return;
    }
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
