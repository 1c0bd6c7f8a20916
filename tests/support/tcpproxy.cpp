#include "tcpproxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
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

TcpProxy::TcpProxy(const QString& listenHost, const QString& targetHost, quint16 targetPort,
                   quint16 listenPort)
    : m_listenHost(listenHost)
    , m_targetHost(targetHost)
    , m_targetPort(targetPort)
    , m_port(listenPort) {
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

void TcpProxy::cut() {
    m_cutLinks = true;
    while (m_cutLinks)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void TcpProxy::release() {
    m_release = true;
    while (m_release)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void TcpProxy::accept() {
    m_listening = true;
    // The relay thread opens the port again; a client connecting right after this call
    // must find it open.
    for (int i = 0; i < 1000 && m_listenFd < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void TcpProxy::holdOn(const QByteArray& marker, bool forward, bool closePort) {
    m_marker = marker;
    m_holdForward = forward;
    m_holdClosesPort = closePort;
    m_held = false;
    m_holdArmed = true;
}

namespace {

using Clock = std::chrono::steady_clock;

// What one direction holds between reading a side and writing the other.
struct Way {
    struct Chunk {
        Clock::time_point due; // not written before: the line's delay
        std::string bytes;
        std::size_t sent = 0;
    };
    int from = -1;
    int to = -1;
    std::deque<Chunk> queue;
    std::size_t queued = 0;
    bool eof = false;     // from shut its writing half
    bool shut = false;    // and that has been passed on to to
    bool blocked = false; // to took no more at the last try
    double tokens = 0;    // bytes the rate allows now

    bool wantsRead(std::size_t cap) const { return !eof && queued < cap; }
    bool done() const { return shut; }
};

struct Link {
    int client = -1;
    int server = -1;
    Way up;   // client to server
    Way down; // server to client
    bool reset = false;
    bool held = false;     // open, relaying nothing more (holdOn)
    std::string heldBytes; // what held it, when not forwarded: sent on at release()
};

// Ends a connection the way a reset does, so that the peer sees one too.
void closeHard(int fd) {
    const linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

void nonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

void TcpProxy::run() {
    // Each direction holds at most this much: beyond it the proxy stops reading, and the
    // sender meets the full line as it would on a slow one.
    constexpr std::size_t kCap = 256 * 1024;
    std::vector<std::unique_ptr<Link>> links;
    auto closeAll = [&] {
        for (const auto& l : links) {
            ::close(l->client);
            ::close(l->server);
        }
        links.clear();
    };
    Clock::time_point lastRound = Clock::now();
    while (!m_stop) {
        if (m_cut) {
            closeAll();
            if (m_listenFd >= 0)
                ::close(m_listenFd);
            m_listenFd = -1;
            m_cut = false;
        }
        if (m_cutLinks) {
            closeAll();
            m_cutLinks = false;
        }
        if (m_release) {
            for (const auto& l : links) {
                if (!l->held)
                    continue;
                l->held = false;
                if (!l->heldBytes.empty()) {
                    l->up.queued += l->heldBytes.size();
                    l->up.queue.push_front({Clock::now(), std::exchange(l->heldBytes, {})});
                }
            }
            m_release = false;
        }
        if (m_listening && m_listenFd < 0)
            m_listenFd = listenSocket();

        // One look at the settings per round: the test's thread may change them meanwhile.
        const bool stalled = m_stalled;
        const qint64 rate = m_rate;
        const auto latency = std::chrono::milliseconds(int(m_latencyMs));
        const Clock::time_point now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - lastRound).count();
        lastRound = now;
        // A burst of at most a fiftieth of a second's worth: the rate holds over short spans.
        const double burst = std::max(2048.0, double(rate) / 50);

        // Write what is due, as far as the rate and the receiver allow.
        Clock::duration wait = std::chrono::milliseconds(20);
        for (const auto& l : links) {
            for (Way* w : {&l->up, &l->down}) {
                if (stalled || l->reset || l->held)
                    continue;
                if (rate > 0)
                    w->tokens = std::min(burst, w->tokens + double(rate) * elapsed);
                w->blocked = false;
                while (!w->queue.empty()) {
                    Way::Chunk& c = w->queue.front();
                    if (c.due > now) {
                        wait = std::min(wait, c.due - now);
                        break;
                    }
                    std::size_t n = c.bytes.size() - c.sent;
                    if (rate > 0) {
                        n = std::min(n, std::size_t(w->tokens));
                        if (n == 0) {
                            wait = std::min<Clock::duration>(
                                wait, std::chrono::microseconds(qint64(1e6 * 1024 / double(rate))));
                            break;
                        }
                    }
                    const ssize_t put =
                        ::send(w->to, c.bytes.data() + c.sent, n, MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (put < 0) {
                        if (errno == EAGAIN || errno == EWOULDBLOCK)
                            w->blocked = true;
                        else
                            l->reset = true;
                        break;
                    }
                    c.sent += std::size_t(put);
                    w->queued -= std::size_t(put);
                    if (rate > 0)
                        w->tokens -= double(put);
                    if (c.sent == c.bytes.size())
                        w->queue.pop_front();
                }
                if (w->eof && w->queue.empty() && !w->shut) {
                    ::shutdown(w->to, SHUT_WR);
                    w->shut = true;
                }
            }
        }
        // Connections that are over: both halves shut, or one side reset.
        std::vector<std::unique_ptr<Link>> alive;
        for (auto& l : links) {
            if (l->reset) {
                closeHard(l->client);
                closeHard(l->server);
            } else if (l->up.done() && l->down.done()) {
                ::close(l->client);
                ::close(l->server);
            } else {
                alive.push_back(std::move(l));
            }
        }
        links = std::move(alive);

        const bool listening = m_listenFd >= 0;
        std::vector<pollfd> fds;
        if (listening)
            fds.push_back({m_listenFd, POLLIN, 0});
        // Per link: its client, then its server, each with what this round waits for.
        if (!stalled) {
            for (const auto& l : links) {
                for (int side : {l->client, l->server}) {
                    if (l->held) {
                        fds.push_back({-1, 0, 0});
                        continue;
                    }
                    const Way& reading = side == l->client ? l->up : l->down;
                    const Way& writing = side == l->client ? l->down : l->up;
                    short events = 0;
                    if (reading.wantsRead(kCap))
                        events |= POLLIN;
                    if (writing.blocked)
                        events |= POLLOUT;
                    // Left out while there is nothing to wait for: a side that hung up
                    // would wake every round otherwise.
                    fds.push_back({events ? side : -1, events, 0});
                }
            }
        }
        const int timeoutMs = int(std::max<qint64>(
            1, std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()));
        if (::poll(fds.data(), fds.size(), timeoutMs) <= 0)
            continue;

        // Links accepted in this round were not polled yet: they wait for the next.
        const std::size_t polled = stalled ? 0 : links.size();
        std::size_t i = 0;
        if (listening) {
            if (fds[0].revents & POLLIN) {
                const int c = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in a;
                {
                    const std::lock_guard lock(m_targetMutex);
                    a = address(m_targetHost, m_targetPort);
                }
                if (c >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                    nonBlocking(c);
                    nonBlocking(s);
                    auto l = std::make_unique<Link>();
                    l->client = c;
                    l->server = s;
                    l->up.from = c;
                    l->up.to = s;
                    l->down.from = s;
                    l->down.to = c;
                    links.push_back(std::move(l));
                } else {
                    if (c >= 0)
                        ::close(c);
                    ::close(s);
                }
            }
            i = 1;
        }
        const Clock::time_point readAt = Clock::now();
        for (std::size_t p = 0; p < polled; ++p, i += 2) {
            Link& l = *links[p];
            for (int k = 0; k < 2; ++k) {
                const short revents = fds[i + std::size_t(k)].revents;
                Way& w = k == 0 ? l.up : l.down;
                if (!(revents & (POLLIN | POLLHUP | POLLERR)) || !w.wantsRead(kCap))
                    continue;
                char buf[16384];
                const std::size_t room = std::min(sizeof buf, kCap - w.queued);
                const ssize_t n = ::read(w.from, buf, room);
                if (n > 0) {
                    const std::lock_guard lock(m_captureMutex);
                    m_captured.append(buf, n);
                }
                if (n == 0) {
                    w.eof = true;
                } else if (n < 0) {
                    if (errno != EAGAIN && errno != EWOULDBLOCK)
                        l.reset = true;
                } else if (k == 0 && m_holdArmed &&
                           QByteArray::fromRawData(buf, n).contains(m_marker)) {
                    // Held from here: with forward, what held it reaches the server first,
                    // behind anything still queued on the way.
                    m_holdArmed = false;
                    if (m_holdForward) {
                        for (const Way::Chunk& c : w.queue)
                            ::send(w.to, c.bytes.data() + c.sent, c.bytes.size() - c.sent,
                                   MSG_NOSIGNAL);
                        ::send(w.to, buf, std::size_t(n), MSG_NOSIGNAL);
                        w.queue.clear();
                        w.queued = 0;
                    } else {
                        // Kept behind what was still on its way, in case the hold ends.
                        w.queue.push_back({readAt, std::string(buf, std::size_t(n))});
                        for (const Way::Chunk& c : w.queue)
                            l.heldBytes.append(c.bytes, c.sent);
                        w.queue.clear();
                        w.queued = 0;
                    }
                    if (m_holdClosesPort) {
                        m_listening = false;
                        if (m_listenFd >= 0)
                            ::close(m_listenFd);
                        m_listenFd = -1;
                    }
                    l.held = true;
                    m_held = true;
                    break;
                } else {
                    w.queue.push_back({readAt + latency, std::string(buf, std::size_t(n))});
                    w.queued += std::size_t(n);
                }
            }
        }
    }
    closeAll();
}
