#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>

#include <atomic>
#include <memory>
#include <thread>

// A TCP relay in front of a real server, on a thread of its own so that a client blocked
// in a synchronous call on the test's thread still gets its bytes through. stall() stops
// relaying while every connection stays open: the server looks alive to TCP but never
// answers, as a stopped process does. refuse() closes the listening port; accept()
// opens it again on the same port.
//
// shape() makes it a slow line in user space (this kernel has no netem): a rate and a
// one-way delay in each direction. A side that shuts its writing half is passed on as such,
// after the bytes still on their way; a reset is passed on as a reset.
//
// retarget() points it at another server, as a site's fixed address in front of a cluster
// moves to another node: connections taken from then on go there, those open now stay
// where they are until cut() ends them.
class TcpProxy {
public:
    // listenPort 0: any free port, port() tells which.
    TcpProxy(const QString& listenHost, const QString& targetHost, quint16 targetPort,
             quint16 listenPort = 0);
    ~TcpProxy();
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    quint16 port() const { return m_port; }
    void stall() { m_stalled = true; }
    void resume() { m_stalled = false; }
    // From now on each direction carries at most bytesPerSecond (0: as fast as the sockets
    // go), and every byte leaves latencyMs after it came in.
    void shape(qint64 bytesPerSecond, int latencyMs = 0) {
        m_rate = bytesPerSecond;
        m_latencyMs = latencyMs;
    }
    // Cuts every relayed connection and stops listening.
    void refuse();
    void accept();
    // Cuts every relayed connection, held ones too, and goes on listening.
    void cut();
    void retarget(const QString& host, quint16 port) {
        const std::lock_guard lock(m_targetMutex);
        m_targetHost = host;
        m_targetPort = port;
    }
    // The first connection whose client sends bytes holding marker is held from then on:
    // open, relaying nothing more either way, while other connections go on. With
    // forward, the bytes that held it reach the server first (a request applied whose
    // answer never comes back), else they are lost (a request that never arrived). With
    // closePort, no new connection is taken from that moment until accept().
    void holdOn(const QByteArray& marker, bool forward, bool closePort = false);
    bool holding() const { return m_held; }
    // The held connection relays again; bytes that held it and were not forwarded go on
    // first, late.
    void release();
    // Every byte relayed so far, both ways, as one would capture them on the wire.
    QByteArray captured() const {
        const std::lock_guard lock(m_captureMutex);
        return m_captured;
    }

private:
    void run();
    int listenSocket();

    QString m_listenHost;
    mutable std::mutex m_targetMutex;
    QString m_targetHost;
    quint16 m_targetPort;
    quint16 m_port = 0;
    std::atomic<bool> m_stalled{false};
    std::atomic<qint64> m_rate{0};
    std::atomic<int> m_latencyMs{0};
    std::atomic<bool> m_listening{true};
    std::atomic<bool> m_cut{false};
    std::atomic<bool> m_cutLinks{false};
    std::atomic<bool> m_release{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_holdArmed{false};
    std::atomic<bool> m_held{false};
    QByteArray m_marker; // written before m_holdArmed is set, read after
    bool m_holdForward = false;
    bool m_holdClosesPort = false;
    std::atomic<int> m_listenFd{-1};
    mutable std::mutex m_captureMutex;
    QByteArray m_captured;
    std::unique_ptr<std::thread> m_thread;
};
