#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// A man in the middle in front of a real TLS server: it ends the client's TLS itself with a
// certificate of its own choosing (another authority's, one for another host, an expired
// one), opens TLS of its own to the server behind it and relays what is inside. A client
// that takes its certificate is read in clear; one that checks it sends nothing after the
// handshake, which the test reads from received().
//
// For MariaDB, whose TLS begins inside the protocol, it passes the server's greeting on and
// starts both handshakes at the client's SSL request, as a real interceptor would.
//
// One connection at a time, on a thread of its own: a client blocked in a synchronous call
// on the test's thread still gets its answers.
class TlsInterceptor {
public:
    enum class Protocol { Tls, MariaDb };
    TlsInterceptor(const QString& listenHost, const QString& targetHost, quint16 targetPort,
                   const QString& certFile, const QString& keyFile,
                   Protocol protocol = Protocol::Tls, quint16 listenPort = 0);
    ~TlsInterceptor();
    TlsInterceptor(const TlsInterceptor&) = delete;
    TlsInterceptor& operator=(const TlsInterceptor&) = delete;

    bool isValid() const { return m_port != 0 && m_ctx; }
    // Shows this certificate from the connection numbered `from` on (the first is 1): a
    // server that a first look found right, swapped before the client comes back.
    void swapCertificate(int from, const QString& certFile, const QString& keyFile) {
        const std::lock_guard lock(m_mutex);
        m_swapFrom = from;
        m_swapCert = certFile;
        m_swapKey = keyFile;
    }
    QString error() const { return m_error; }
    quint16 port() const { return m_port; }

    // Connections taken, and of them those whose client finished the TLS handshake.
    int connections() const { return m_connections; }
    int handshakes() const { return m_handshakes; }
    // What clients sent inside TLS once their handshake was done, as the interceptor reads it.
    QByteArray received() const {
        const std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    void run();
    void serve(int client);

    QString m_targetHost;
    quint16 m_targetPort;
    Protocol m_protocol;
    quint16 m_port = 0;
    int m_listenFd = -1;
    QString m_error;
    struct Ctx;
    std::unique_ptr<Ctx> m_ctx;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_handshakes{0};
    mutable std::mutex m_mutex;
    QByteArray m_received;
    int m_swapFrom = 0;
    QString m_swapCert;
    QString m_swapKey;
    std::unique_ptr<std::thread> m_thread;
};
