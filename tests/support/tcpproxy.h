#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

// A TCP relay in front of a real server, on a thread of its own so that a client blocked
// in a synchronous call on the test's thread still gets its bytes through. stall() stops
// relaying while every connection stays open: the server looks alive to TCP but never
// answers, as a stopped process does. refuse() closes the listening port; accept()
// opens it again on the same port.
class TcpProxy {
public:
    TcpProxy(const QString& listenHost, const QString& targetHost, quint16 targetPort);
    ~TcpProxy();
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    quint16 port() const { return m_port; }
    void stall() { m_stalled = true; }
    void resume() { m_stalled = false; }
    // Cuts every relayed connection and stops listening.
    void refuse();
    void accept();

private:
    void run();
    int listenSocket();

    QString m_listenHost;
    QString m_targetHost;
    quint16 m_targetPort;
    quint16 m_port = 0;
    std::atomic<bool> m_stalled{false};
    std::atomic<bool> m_listening{true};
    std::atomic<bool> m_cut{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_listenFd{-1};
    std::unique_ptr<std::thread> m_thread;
};
