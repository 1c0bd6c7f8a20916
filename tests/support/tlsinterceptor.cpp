/*
 * Takes one client at a time, connects to the target for it and relays both ways, with separate
 * TLS sessions toward the client and the server so that the bytes between them are in clear. The
 * constructor loads the certificate, opens the port and only then starts the thread; run()
 * accepts, and serve() sees a connection to its end before the next is taken. The test's thread
 * reads the counters as atomics, while m_mutex guards the received bytes and a certificate swap
 * still to come. The loops watch m_stop, which the destructor sets.
 */
#include "tlsinterceptor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstring>

using namespace Qt::StringLiterals;

// Freed with m_ctx, after the destructor's body has joined the thread that uses it. SSL_CTX_free
// takes null, so a half-filled Ctx can be dropped.
struct TlsInterceptor::Ctx {
    SSL_CTX* server = nullptr; // toward the client: the interceptor's certificate
    SSL_CTX* client = nullptr; // toward the real server: takes whatever it shows
    ~Ctx() {
        SSL_CTX_free(server);
        SSL_CTX_free(client);
    }
};

namespace {

// The host must be a dotted IPv4 address; names are not looked up.
sockaddr_in address(const QString& host, quint16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, host.toLatin1().constData(), &a.sin_addr);
    return a;
}

QString sslError() {
    char buf[256];
    ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
    return QString::fromLatin1(buf);
}

// A peer that stops answering frees the thread after this long.
void limitWaits(int fd) {
    const timeval t{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
}

// recv may give fewer bytes than asked, so this loops until all n are in. A close, an error or a
// timeout returns false; n of 0 succeeds at once, as for a packet with no body.
bool readAll(int fd, char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t got = ::recv(fd, data, n, 0);
        if (got <= 0)
            return false;
        data += got;
        n -= std::size_t(got);
    }
    return true;
}

bool writeAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE would end
        // the test program.
        const ssize_t put = ::send(fd, data, n, MSG_NOSIGNAL);
        if (put <= 0)
            return false;
        data += put;
        n -= std::size_t(put);
    }
    return true;
}

// One MariaDB packet, header (length, sequence) included.
QByteArray readPacket(int fd) {
    char header[4];
    if (!readAll(fd, header, 4))
        return {};
    // The length is three bytes, lowest first, and leaves out the header: 20 00 00 01 in hex is a
    // body of 32 bytes with sequence 1, so the packet returned has 36. The quint8 casts keep bytes
    // from 0x80 up from turning negative.
    const std::size_t length = std::size_t(quint8(header[0])) |
                               std::size_t(quint8(header[1])) << 8 |
                               std::size_t(quint8(header[2])) << 16;
    QByteArray packet(qsizetype(4 + length), Qt::Uninitialized);
    std::memcpy(packet.data(), header, 4);
    if (!readAll(fd, packet.data() + 4, length))
        return {};
    return packet;
}

// One end of a relayed connection, in TLS or in clear.
struct End {
    int fd = -1;
    SSL* ssl = nullptr;

    // > 0 bytes read, 0 nothing for now, < 0 the end is closed.
    int read(char* buf, int size) const {
        if (!ssl) {
            const ssize_t n = ::recv(fd, buf, std::size_t(size), 0);
            return n > 0 ? int(n) : -1;
        }
        const int n = SSL_read(ssl, buf, size);
        if (n > 0)
            return n;
        // WANT_READ means no application data came out yet, for example because the record held
        // only a session ticket; the connection is still good.
        return SSL_get_error(ssl, n) == SSL_ERROR_WANT_READ ? 0 : -1;
    }
    bool write(const char* data, int size) const {
        if (!ssl)
            return writeAll(fd, data, std::size_t(size));
        return SSL_write(ssl, data, size) == size;
    }
    // Bytes OpenSSL has already taken off the socket and decrypted, which poll() cannot see.
    bool pending() const { return ssl && SSL_pending(ssl) > 0; }
};

} // namespace

TlsInterceptor::TlsInterceptor(const QString& listenHost, const QString& targetHost,
                               quint16 targetPort, const QString& certFile, const QString& keyFile,
                               Protocol protocol, quint16 listenPort)
    : m_targetHost(targetHost)
    , m_targetPort(targetPort)
    , m_protocol(protocol) {
    // Kept local until everything has worked: an early return leaves m_ctx null and isValid()
    // false.
    auto ctx = std::make_unique<Ctx>();
    ctx->server = SSL_CTX_new(TLS_server_method());
    ctx->client = SSL_CTX_new(TLS_client_method());
    if (!ctx->server || !ctx->client ||
        SSL_CTX_use_certificate_chain_file(ctx->server, certFile.toLocal8Bit().constData()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx->server, keyFile.toLocal8Bit().constData(),
                                    SSL_FILETYPE_PEM) != 1) {
        m_error = u"certificate %1: %2"_s.arg(certFile, sslError());
        return;
    }
    SSL_CTX_set_verify(ctx->client, SSL_VERIFY_NONE, nullptr);
    // A read that met only a session ticket returns, so that the other way is relayed.
    SSL_CTX_clear_mode(ctx->server, SSL_MODE_AUTO_RETRY);
    SSL_CTX_clear_mode(ctx->client, SSL_MODE_AUTO_RETRY);

    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = address(listenHost, listenPort);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listenFd, 16) != 0) {
        m_error = u"cannot listen on %1: %2"_s.arg(listenHost,
                                                   QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // With listenPort 0 the kernel chose the port, so it is read back from the socket.
    socklen_t len = sizeof a;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_ctx = std::move(ctx);
    // Started last, because run() uses the members set above.
    m_thread = std::make_unique<std::thread>([this] { run(); });
}

TlsInterceptor::~TlsInterceptor() {
    m_stop = true;
    // Joined before the listening socket is closed, so that run() never polls a closed descriptor.
    // There is no thread when the constructor returned early.
    if (m_thread)
        m_thread->join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

void TlsInterceptor::run() {
    while (!m_stop) {
        pollfd p{m_listenFd, POLLIN, 0};
        // The 100 ms limit lets the loop look at m_stop even when no client comes.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Counted before serve(), which compares this number with m_swapFrom.
        ++m_connections;
        limitWaits(client);
        serve(client);
        ::close(client);
    }
}

void TlsInterceptor::serve(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = address(m_targetHost, m_targetPort);
    if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(server);
        return;
    }
    limitWaits(server);
    End up{server, nullptr};
    End down{client, nullptr};
    // Ends both TLS sessions, where they were begun, and the server's socket. The client's socket
    // is left to run(), which opened it.
    auto finish = [&] {
        for (End* e : {&up, &down}) {
            if (e->ssl) {
                SSL_shutdown(e->ssl);
                SSL_free(e->ssl);
            }
        }
        ::close(server);
    };

    bool tls = true;
    if (m_protocol == Protocol::MariaDb) {
        // The greeting goes on as the server wrote it; the client's first packet is its SSL
        // request when it asks for TLS (capability CLIENT_SSL, 0x800), else its login.
        const QByteArray greeting = readPacket(server);
        if (greeting.isEmpty() || !writeAll(client, greeting.constData(), greeting.size())) {
            finish();
            return;
        }
        const QByteArray first = readPacket(client);
        // Eight bytes are the header and the four capability bytes, so first[5] below is there to
        // read.
        if (first.size() < 8 || !writeAll(server, first.constData(), first.size())) {
            finish();
            return;
        }
        // An SSL request is only the 32-byte fixed part after the 4-byte header, 36 in all, while
        // a login goes on with the user name. Capabilities are sent lowest byte first, so 0x800 is
        // bit 0x08 of their second byte, first[5].
        tls = first.size() == 4 + 32 && (quint8(first[5]) & 0x08);
        if (!tls) {
            const std::lock_guard lock(m_mutex);
            m_received.append(first.mid(4));
        }
    }
    if (tls) {
        {
            const std::lock_guard lock(m_mutex);
            // With m_swapFrom at 2, connection 1 keeps the first certificate and connection 2
            // loads the new one. Clearing m_swapCert makes the swap happen once; the context keeps
            // the new certificate for later connections. This must come before SSL_new, which
            // takes its certificate from the context.
            if (!m_swapCert.isEmpty() && m_connections >= m_swapFrom) {
                SSL_CTX_use_certificate_chain_file(m_ctx->server,
                                                   m_swapCert.toLocal8Bit().constData());
                SSL_CTX_use_PrivateKey_file(m_ctx->server, m_swapKey.toLocal8Bit().constData(),
                                            SSL_FILETYPE_PEM);
                m_swapCert.clear();
            }
            down.ssl = SSL_new(m_ctx->server);
        }
        SSL_set_fd(down.ssl, client);
        // A client that turns the certificate down during the handshake ends here, before any TLS
        // is begun with the server.
        if (SSL_accept(down.ssl) != 1) {
            finish();
            return;
        }
        ++m_handshakes;
        up.ssl = SSL_new(m_ctx->client);
        SSL_set_fd(up.ssl, server);
        if (SSL_connect(up.ssl) != 1) {
            finish();
            return;
        }
    }

    char buf[16384];
    while (!m_stop) {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        // With decrypted bytes still waiting, poll() must not sleep: it would see a quiet socket
        // and hold them back.
        const int timeout = down.pending() || up.pending() ? 0 : 100;
        if (::poll(fds, 2, timeout) < 0)
            break;
        bool closed = false;
        for (int k = 0; k < 2 && !closed; ++k) {
            const End& from = k == 0 ? down : up;
            const End& to = k == 0 ? up : down;
            // Hang-ups and errors lead to a read as well, and that read reports the end as closed.
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR)) && !from.pending())
                continue;
            const int n = from.read(buf, sizeof buf);
            if (n < 0) {
                closed = true;
            } else if (n > 0) {
                // Only the client's direction is recorded, and before the write, so the bytes
                // count as received even if the server is gone.
                if (k == 0) {
                    const std::lock_guard lock(m_mutex);
                    m_received.append(buf, n);
                }
                closed = !to.write(buf, n);
            }
        }
        if (closed)
            break;
    }
    finish();
}
