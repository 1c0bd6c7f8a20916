#include "tcpproxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

namespace {

sockaddr_in address(const QString& host, quint16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, host.toLatin1().constData(), &a.sin_addr);
    return a;
}

} // namespace

TcpProxy::TcpProxy(const QString& listenHost, const QString& targetHost, quint16 targetPort)
    : m_listenHost(listenHost)
    , m_targetHost(targetHost)
    , m_targetPort(targetPort) {
    m_listenFd = listenSocket();
    m_thread = std::make_unique<std::thread>([this] { run(); });
}

TcpProxy::~TcpProxy() {
    m_stop = true;
    m_thread->join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

int TcpProxy::listenSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = address(m_listenHost, m_port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    return fd;
}

void TcpProxy::refuse() {
    m_listening = false;
    m_cut = true;
    // The relay thread closes what it holds; wait until it has.
    while (m_cut)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void TcpProxy::accept() {
    m_listening = true;
}

void TcpProxy::run() {
    std::vector<std::pair<int, int>> pairs; // client, server
    auto closeAll = [&] {
        for (auto [c, s] : pairs) {
            ::close(c);
            ::close(s);
        }
        pairs.clear();
    };
    while (!m_stop) {
        if (m_cut) {
            closeAll();
            if (m_listenFd >= 0)
                ::close(m_listenFd);
            m_listenFd = -1;
            m_cut = false;
        }
        if (m_listening && m_listenFd < 0)
            m_listenFd = listenSocket();

        // One look at the flags per round: the test's thread may change them meanwhile.
        const bool stalled = m_stalled;
        const bool listening = m_listenFd >= 0;
        std::vector<pollfd> fds;
        if (listening)
            fds.push_back({m_listenFd, POLLIN, 0});
        if (!stalled) {
            for (auto [c, s] : pairs) {
                fds.push_back({c, POLLIN, 0});
                fds.push_back({s, POLLIN, 0});
            }
        }
        if (::poll(fds.data(), fds.size(), 20) <= 0)
            continue;
        // Connections accepted in this round were not polled yet: they wait for the next.
        const std::size_t polled = stalled ? 0 : pairs.size();
        std::size_t i = 0;
        if (listening) {
            if (fds[0].revents & POLLIN) {
                const int c = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in a = address(m_targetHost, m_targetPort);
                if (c >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                    pairs.emplace_back(c, s);
                } else {
                    if (c >= 0)
                        ::close(c);
                    ::close(s);
                }
            }
            i = 1;
        }
        std::vector<std::pair<int, int>> alive;
        for (std::size_t p = 0; p < pairs.size(); ++p) {
            auto [c, s] = pairs[p];
            bool ok = true;
            if (p < polled) {
                char buf[16384];
                const std::pair<int, int> ways[] = {{c, s}, {s, c}};
                for (int w = 0; w < 2 && ok; ++w) {
                    if (!(fds[i + std::size_t(w)].revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    const ssize_t n = ::read(ways[w].first, buf, sizeof buf);
                    if (n <= 0 || ::send(ways[w].second, buf, std::size_t(n), MSG_NOSIGNAL) != n)
                        ok = false;
                }
                i += 2;
            }
            if (ok) {
                alive.emplace_back(c, s);
            } else {
                ::close(c);
                ::close(s);
            }
        }
        pairs = std::move(alive);
    }
    closeAll();
}
