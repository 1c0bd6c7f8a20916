/*
 * Speaks the opening of the MySQL protocol on a socket of its own: it reads the greeting, requests
 * TLS and lets Qt check the certificate, then drops the connection before any login is sent.
 * Returns taken before the capability check keep the default outcome, Unreachable.
 */
#include "data/tlsprobe.h"

#include "app/certfault.h"
#include "app/logging.h"

#include <QCryptographicHash>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr quint32 kClientLongPassword = 0x1;
constexpr quint32 kClientProtocol41 = 0x200;
constexpr quint32 kClientSsl = 0x800;
constexpr quint32 kClientSecureConnection = 0x8000;

// The time limit applies to each wait for more data, so a slow sender can take longer in total.
bool waitFor(QSslSocket& s, qsizetype bytes, int ms) {
    while (s.bytesAvailable() < bytes)
        if (!s.waitForReadyRead(ms))
            return false;
    return true;
}

} // namespace

TlsProbe TlsProbe::run(const QString& host, quint16 port, const TlsSettings& tls, int timeoutSec) {
    TlsProbe result;
    // Zero or a negative timeout counts as one second.
    const int ms = std::max(1, timeoutSec) * 1000;
    QSslSocket s;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    if (!tls.caFile.isEmpty())
        conf.setCaCertificates(QSslCertificate::fromPath(
            tls.caFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString));
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    s.setSslConfiguration(conf);
    // Must be set before encryption starts, as the handshake checks the certificate against this
    // name instead of the connected host.
    s.setPeerVerifyName(tls.nameFor(host));
    s.connectToHost(host, port);
    if (!s.waitForConnected(ms) || !waitFor(s, 4, ms))
        return result;

    // The greeting: protocol version, the server's version up to a zero, a connection id
    // (4), the first part of the scramble (8), a filler, then the lower capability bits.
    const QByteArray header = s.read(4);
    // Three length bytes, lowest first: 4A 00 00 is 74. The fourth header byte is the sequence
    // number and is not counted.
    const qsizetype length = qsizetype(quint8(header[0])) | qsizetype(quint8(header[1])) << 8 |
                             qsizetype(quint8(header[2])) << 16;
    if (!waitFor(s, length, ms))
        return result;
    const QByteArray greeting = s.read(length);
    // The search starts at 1 to skip the protocol version byte.
    const qsizetype end = greeting.indexOf('\0', 1);
    // A first byte of 0xff marks an error packet. The size check makes both capability bytes
    // readable below.
    if (greeting.isEmpty() || quint8(greeting[0]) == 0xff || end < 0 ||
        greeting.size() < end + 1 + 4 + 8 + 1 + 2)
        return result;
    // With a six-character version the zero is at 7, so the capabilities start at 21.
    const qsizetype at = end + 1 + 4 + 8 + 1;
    const quint32 caps = quint32(quint8(greeting[at])) | quint32(quint8(greeting[at + 1])) << 8;
    if (!(caps & kClientSsl)) {
        result.outcome = Outcome::NotOffered;
        return result;
    }

    // The SSL request: capabilities, largest packet, character set, and zeros; sequence 1.
    QByteArray request(4 + 32, '\0');
    // The payload length leaves out the four header bytes.
    request[0] = 32;
    request[3] = 1;
    const quint32 mine =
        kClientLongPassword | kClientProtocol41 | kClientSsl | kClientSecureConnection;
    // Lowest byte first: 0x8A01 goes out as 01 8A 00 00.
    for (int i = 0; i < 4; ++i)
        request[4 + i] = char((mine >> (8 * i)) & 0xff);
    request[4 + 7] = 0x01; // 16 MiB
    request[4 + 8] = 33;   // utf8
    s.write(request);
    // The server sends no reply to the request and expects the TLS handshake next.
    s.startClientEncryption();
    if (!s.waitForEncrypted(ms)) {
        const QList<QSslError> errors = s.sslHandshakeErrors();
        for (const QSslError& e : errors)
            qCInfo(lcData) << "server" << host << "certificate:" << e.errorString();
        // A handshake that fails or times out without certificate errors ends here too, with the
        // socket's own error text.
        result.outcome = Outcome::Refused;
        result.problem = u"TLS/SSL error: "_s +
                         (errors.isEmpty() ? s.errorString() : mainCertError(errors).errorString());
        return result;
    }
    result.outcome = Outcome::Verified;
    // Twenty digest bytes become 40 lower-case digits without separators.
    result.fingerprint = s.peerCertificate().digest(QCryptographicHash::Sha1).toHex();
    s.abort();
    return result;
}
