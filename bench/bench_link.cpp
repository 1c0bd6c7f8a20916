// The channels' liveness and limits over real sockets, with the figures the tests do not
// assert:
//
//   bench_link dead [RUNS] [DEADLINE_S]       RUNS links (default 20) to servers that fall
//                                             silent behind a live connection at a random
//                                             point between two pings: the time from the
//                                             stall to the loss, each and min/median/max
//                                             (default deadline 15 s, the product's)
//   bench_link text [MIB]                     the client's peak memory while a server in
//                                             another process sends one text frame of MIB
//                                             (default 127) MiB
//   bench_link transfer [MIB] [KBIT] [MS]     one announced binary frame of MIB (default 64)
//                                             over a line of KBIT kbit/s (default 2000) with
//                                             MS ms each way (default 100), against the
//                                             product's pong deadline: the time it took and
//                                             whether the link held
//
// The shaped line is the tests' user-space proxy (tests/support/tcpproxy).

#include "link/messagingchannel.h"
#include "tcpproxy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kHost = qEnvironmentVariable("ORB_DB_HOST", u"127.0.0.91"_s);
const QByteArray kAnnouncement = R"({"cmd":"updateAPP"})";

// The peak resident size of this process so far, in MiB (VmHWM).
double peakMiB() {
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

// Servers on a thread of their own, so that they keep their pace whatever the client's
// thread does. Each answers pings (QWebSocket does so by itself) and sends what it is told.
class Servers : public QObject {
public:
    explicit Servers(int count) {
        m_thread.start();
        moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            this,
            [this, count] {
                for (int i = 0; i < count; ++i) {
                    auto* s =
                        new QWebSocketServer(u"bench"_s, QWebSocketServer::NonSecureMode, this);
                    s->listen(QHostAddress(kHost), 0);
                    connect(s, &QWebSocketServer::newConnection, this, [this, s, i] {
                        while (QWebSocket* c = s->nextPendingConnection()) {
                            c->setParent(this);
                            m_clients[i] = c;
                        }
                    });
                    m_servers.push_back(s);
                    m_clients.push_back(nullptr);
                }
            },
            Qt::BlockingQueuedConnection);
    }
    ~Servers() override {
        QMetaObject::invokeMethod(
            this, [this] { moveToThread(m_thread.thread()); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        qDeleteAll(children());
    }
    quint16 port(int i) const { return m_servers.at(std::size_t(i))->serverPort(); }
    void sendAnnouncedBinary(int i, const QByteArray& data) {
        QMetaObject::invokeMethod(this, [this, i, data] {
            if (QWebSocket* c = m_clients.at(std::size_t(i))) {
                c->setOutgoingFrameSize(quint64(data.size()) + 16);
                c->sendTextMessage(QString::fromUtf8(kAnnouncement));
                c->sendBinaryMessage(data);
            }
        });
    }

private:
    QThread m_thread;
    std::vector<QWebSocketServer*> m_servers;
    std::vector<QWebSocket*> m_clients;
};

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

int dead(int runs, int deadlineS) {
    Servers servers(runs);
    std::vector<std::unique_ptr<TcpProxy>> proxies;
    std::vector<std::unique_ptr<MessagingChannel>> channels;
    std::vector<qint64> stalledAt(std::size_t(runs), -1), lostAt(std::size_t(runs), -1);
    QElapsedTimer clock;
    clock.start();
    MessagingChannel::Settings s;
    s.pongDeadlineMs = deadlineS * 1000;
    s.firstRetryMs = s.longestRetryMs = 600 * 1000; // one loss per link is what is timed
    for (int i = 0; i < runs; ++i) {
        proxies.push_back(std::make_unique<TcpProxy>(kHost, kHost, servers.port(i)));
        auto c = std::make_unique<MessagingChannel>();
        c->setSettings(s);
        QObject::connect(c.get(), &MessagingChannel::closed, c.get(),
                         [&, i] { lostAt[std::size_t(i)] = clock.elapsed(); });
        c->open(kHost, proxies.back()->port());
        channels.push_back(std::move(c));
    }
    if (!waitFor(
            [&] {
                return std::all_of(channels.begin(), channels.end(),
                                   [](const auto& c) { return c->isOpen(); });
            },
            10000)) {
        std::fprintf(stderr, "bench_link: not every link opened\n");
        return 1;
    }
    // Each stalls after a few answered pings, at its own point between two of them.
    const int interval = s.pongDeadlineMs / 3;
    for (int i = 0; i < runs; ++i) {
        const int at = 2 * interval + int(QRandomGenerator::global()->bounded(interval));
        QTimer::singleShot(at, Qt::PreciseTimer, channels[std::size_t(i)].get(), [&, i] {
            proxies[std::size_t(i)]->stall();
            stalledAt[std::size_t(i)] = clock.elapsed();
        });
    }
    waitFor(
        [&] { return std::all_of(lostAt.begin(), lostAt.end(), [](qint64 t) { return t >= 0; }); },
        3 * interval + 3 * s.pongDeadlineMs);
    std::vector<double> took;
    for (int i = 0; i < runs; ++i) {
        if (lostAt[std::size_t(i)] < 0) {
            std::printf("run %2d: not seen lost\n", i + 1);
            continue;
        }
        took.push_back(double(lostAt[std::size_t(i)] - stalledAt[std::size_t(i)]) / 1000);
        std::printf("run %2d: lost %.2f s after the stall\n", i + 1, took.back());
    }
    std::sort(took.begin(), took.end());
    if (!took.empty())
        std::printf("deadline %d s, %zu of %d runs: min %.2f s, median %.2f s, max %.2f s\n",
                    deadlineS, took.size(), runs, took.front(), took[took.size() / 2], took.back());
    return took.size() == std::size_t(runs) ? 0 : 1;
}

// The text frame's server, in a process of its own (forked before any Qt object), so that
// the peak measured is the client's alone.
[[noreturn]] void textServer(int mib, int readyFd) {
    int argc = 1;
    char name[] = "bench_link_server";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QWebSocketServer server(u"bench"_s, QWebSocketServer::NonSecureMode);
    server.listen(QHostAddress(kHost), 0);
    const quint16 port = server.serverPort();
    if (::write(readyFd, &port, sizeof port) != sizeof port)
        ::_exit(1);
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        QWebSocket* c = server.nextPendingConnection();
        const qint64 size = qint64(mib) * 1024 * 1024;
        c->setOutgoingFrameSize(quint64(size) + 16);
        c->sendTextMessage(QString(qsizetype(size), u't'));
        // Behind it, so that the client can tell a dropped frame from one still coming.
        c->sendTextMessage(u"{}"_s);
    });
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    app.exec();
    ::_exit(0);
}

int textClient(int mib, quint16 port) {
    MessagingChannel channel;
    MessagingChannel::Settings s;
    s.firstRetryMs = s.longestRetryMs = 600 * 1000;
    channel.setSettings(s);
    bool closed = false;
    bool delivered = false;
    bool behind = false;
    QObject::connect(&channel, &MessagingChannel::closed, [&] { closed = true; });
    QObject::connect(&channel, &MessagingChannel::textReceived,
                     [&](const QByteArray& t) { (t == "{}" ? behind : delivered) = true; });
    const double before = peakMiB();
    QElapsedTimer t;
    t.start();
    channel.open(kHost, port);
    waitFor([&] { return closed || behind; }, 60000);
    const double took = double(t.elapsed()) / 1000;
    // Whatever the socket still holds is read in the next moments.
    waitFor([] { return false; }, 500);
    std::printf("text frame of %d MiB: %s after %.1f s; client's peak %.0f MiB (%.0f MiB before "
                "the link)\n",
                mib,
                delivered ? "handed on"
                : behind  ? "dropped, link kept"
                : closed  ? "refused, link closed"
                          : "nothing",
                took, peakMiB(), before);
    channel.close();
    return 0;
}

int transfer(int mib, int kbit, int latencyMs) {
    Servers servers(1);
    TcpProxy proxy(kHost, kHost, servers.port(0));
    MessagingChannel channel;
    MessagingChannel::Settings s; // the product's deadline and limits
    channel.setSettings(s);
    int closed = 0;
    bool arrived = false;
    QObject::connect(&channel, &MessagingChannel::closed, [&] { ++closed; });
    QObject::connect(&channel, &MessagingChannel::textReceived, [&](const QByteArray& t) {
        if (t == kAnnouncement)
            channel.expectBinary();
    });
    QObject::connect(&channel, &MessagingChannel::binaryReceived, [&] { arrived = true; });
    channel.open(kHost, proxy.port());
    if (!waitFor([&] { return channel.isOpen(); }, 10000))
        return 1;
    const qint64 size = qint64(mib) * 1024 * 1024;
    proxy.shape(qint64(kbit) * 1000 / 8, latencyMs);
    QElapsedTimer t;
    t.start();
    servers.sendAnnouncedBinary(0, QByteArray(size, 'u'));
    const double expected = double(size) * 8 / (double(kbit) * 1000);
    waitFor([&] { return arrived || closed > 0; }, int(expected * 1000 * 2 + 60000));
    std::printf("%d MiB over %d kbit/s, %d ms each way, pong deadline %d s: %s after %.1f s "
                "(the line's floor %.1f s), link lost %d times\n",
                mib, kbit, latencyMs, s.pongDeadlineMs / 1000,
                arrived ? "arrived" : "did not arrive", double(t.elapsed()) / 1000, expected,
                closed);
    return arrived && closed == 0 ? 0 : 1;
}

int arg(int argc, char** argv, int i, int fallback) {
    return argc > i ? QByteArray(argv[i]).toInt() : fallback;
}

} // namespace

int main(int argc, char** argv) {
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    // Before the application object: the text mode's server forks from a clean process.
    if (mode == "text") {
        const int mib = arg(argc, argv, 2, 127);
        int ready[2];
        if (::pipe(ready) != 0)
            return 1;
        const pid_t child = ::fork();
        if (child == 0)
            textServer(mib, ready[1]);
        quint16 port = 0;
        if (::read(ready[0], &port, sizeof port) != sizeof port)
            return 1;
        QCoreApplication app(argc, argv);
        const int status = textClient(mib, port);
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
        return status;
    }
    QCoreApplication app(argc, argv);
    if (mode == "dead")
        return dead(arg(argc, argv, 2, 20), arg(argc, argv, 3, 15));
    if (mode == "transfer")
        return transfer(arg(argc, argv, 2, 64), arg(argc, argv, 3, 2000), arg(argc, argv, 4, 100));
    std::fprintf(stderr, "usage: bench_link dead [RUNS] [DEADLINE_S] | text [MIB] | "
                         "transfer [MIB] [KBIT] [MS]\n");
    return 2;
}
