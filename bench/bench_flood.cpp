// A company server that floods the messaging channel: 100,000 frames a second for 10 s
// (incoming calls, received messages, call-history notices, repeated phone events), then
// one last incoming call. Measured: how long after the flood's end the desk shows that
// last call in its ring window, and the longest stretch the desk's thread did not answer,
// against the floor of the same flood into a bare socket that only counts frames.
//
//   bench_flood DIR [FRAMES_PER_SECOND SECONDS]   DIR: a folder made by scripts/testdb.sh

#include "app/application.h"
#include "entry/client.h"
#include "app/config.h"
#include "app/dialogs.h"
#include "app/session.h"
#include "bench/benchdata.h"
#include "bench/fataldialogs.h"
#include "link/envelope.h"
#include "desk/ringwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <atomic>
#include <chrono>
#include <cstdio>

using namespace orbbench;
using namespace Qt::StringLiterals;

namespace {

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const QString kLastCaller = u"01099999999"_s;

// Lives on a thread of its own, so that the flood keeps its pace whatever the desk does.
class FloodServer : public QObject {
public:
    FloodServer(const QString& host, int perSecond, int seconds)
        : m_host(host)
        , m_perSecond(perSecond)
        , m_total(qint64(perSecond) * seconds) {}

    std::atomic<bool> loggedIn{false};
    std::atomic<qint64> endNs{0};

    void listen() {
        m_server = new QWebSocketServer(u"flood"_s, QWebSocketServer::NonSecureMode, this);
        if (!m_server->listen(QHostAddress(m_host), coTCPPort))
            qFatal("the flood server cannot listen on %s:%d", qPrintable(m_host), coTCPPort);
        connect(m_server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* s = m_server->nextPendingConnection()) {
                s->setParent(this);
                m_client = s;
                connect(s, &QWebSocket::textMessageReceived, this, [this, s](const QString& t) {
                    // The desk's login: accepted, so the desk reads its lists as at work.
                    if (t.contains(u"\"login\""_s)) {
                        s->sendTextMessage(QString::fromUtf8(envelope(
                            u"pc"_s, {u"login"_s, kAgent, u"벤치"_s, {}, {}, {}, {}, u"1"_s})));
                        loggedIn = true;
                    }
                });
            }
        });
    }

    // Called on the server's thread once a client is there.
    void flood() {
        endNs = 0;
        m_sent = 0;
        const QList<QString> kinds = {
            QString::fromUtf8(envelope(u"ring"_s, {kAgent, u"01012340000"_s})),
            QString::fromUtf8(envelope(u"sms"_s, {kAgent})),
            QString::fromUtf8(envelope(u"updateresult"_s, {kAgent})),
            QString::fromUtf8(envelope(u"idle"_s, {kAgent})),
        };
        auto* tick = new QTimer(this);
        tick->setTimerType(Qt::PreciseTimer);
        QElapsedTimer* clock = new QElapsedTimer;
        clock->start();
        connect(tick, &QTimer::timeout, this, [this, tick, clock, kinds] {
            // As many frames as the pace asks for by now.
            const qint64 due = std::min(m_total, clock->elapsed() * m_perSecond / 1000);
            for (; m_sent < due && m_client; ++m_sent)
                m_client->sendTextMessage(kinds.at(int(m_sent % kinds.size())));
            if (m_sent < m_total)
                return;
            m_client->sendTextMessage(
                QString::fromUtf8(envelope(u"ring"_s, {kAgent, kLastCaller})));
            m_client->flush();
            endNs = nowNs();
            tick->deleteLater();
            delete clock;
        });
        tick->start(5);
    }

private:
    QString m_host;
    int m_perSecond;
    qint64 m_total;
    qint64 m_sent = 0;
    QWebSocketServer* m_server = nullptr;
    QWebSocket* m_client = nullptr;
};

// Runs the event loop until done() or the limit; the longest gap between two ticks of a
// 5 ms timer is how long the thread did not answer.
struct Watch {
    qint64 longestGapMs = 0;
    bool run(const std::function<bool()>& done, int limitMs) {
        QElapsedTimer total, gap;
        total.start();
        gap.start();
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout,
                         [&] { longestGapMs = std::max(longestGapMs, gap.restart()); });
        probe.start(5);
        while (!done() && total.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longestGapMs = std::max(longestGapMs, gap.elapsed());
        return done();
    }
};

void invokeFlood(FloodServer* server) {
    QMetaObject::invokeMethod(
        server, [server] { server->flood(); }, Qt::QueuedConnection);
}

} // namespace

int main(int argc, char** argv) {
    OrbApplication app(argc, argv);
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s DIR [FRAMES_PER_SECOND SECONDS]\n", argv[0]);
        return 2;
    }
    const QDir dir(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
    const int perSecond = argc == 4 ? std::atoi(argv[2]) : 100000;
    const int seconds = argc == 4 ? std::atoi(argv[3]) : 10;
    const Server server = readServer(dir);
    FatalDialogs boxes;
    dialogs::setHost(&boxes);
    QTemporaryDir base;
    if (!base.isValid() || !QDir::setCurrent(base.path()))
        qFatal("cannot make a working folder");
    setConfig(ClientConfig::load(dir.filePath(u"orbelin.conf"_s)));
    session().MyHost = server.company.host;

    QThread thread;
    auto* flood = new FloodServer(server.company.host, perSecond, seconds);
    flood->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, flood, &QObject::deleteLater);
    thread.start();
    QMetaObject::invokeMethod(
        flood, [flood] { flood->listen(); }, Qt::BlockingQueuedConnection);

    out() << "flood: " << perSecond << " frames/s for " << seconds << " s, then one ring\n";

    // The floor: a socket that only waits for the last frame.
    {
        QWebSocket bare;
        bool last = false;
        qint64 lastNs = 0;
        QObject::connect(&bare, &QWebSocket::textMessageReceived, [&](const QString& t) {
            if (t.contains(kLastCaller)) {
                last = true;
                lastNs = nowNs();
            }
        });
        bare.open(QUrl(u"ws://%1:%2/"_s.arg(server.company.host).arg(coTCPPort)));
        Watch connectWatch;
        if (!connectWatch.run([&] { return bare.state() == QAbstractSocket::ConnectedState; },
                              10000))
            qFatal("the bare socket did not connect");
        QThread::msleep(50);
        invokeFlood(flood);
        Watch w;
        if (!w.run([&] { return last; }, 120000))
            qFatal("the bare socket never got the last frame");
        out() << "floor (bare socket): last frame " << (lastNs - flood->endNs) / 1000000
              << " ms after the flood's end, longest gap " << w.longestGapMs << " ms\n";
        bare.abort();
    }

    // The desk.
    int status = 0;
    {
        flood->loggedIn = false;
        DeskWindows windows;
        windows.fmMain.show();
        Watch loginWatch;
        if (!loginWatch.run([&] { return flood->loggedIn.load(); }, 20000))
            qFatal("the desk did not log in");
        // The lists read on the login, then the flood.
        Watch settle;
        settle.run([] { return false; }, 500);
        invokeFlood(flood);
        qint64 shownNs = 0;
        Watch w;
        const bool shown = w.run(
            [&] {
                if (!shownNs && windows.fmRing.isVisible() &&
                    windows.fmRing.lbNumber->text() == kLastCaller && flood->endNs)
                    shownNs = nowNs();
                return shownNs != 0;
            },
            180000);
        if (!shown)
            qFatal("the desk never showed the last call");
        const qint64 afterMs = (shownNs - flood->endNs) / 1000000;
        out() << "desk: last call shown " << afterMs << " ms after the flood's end, longest gap "
              << w.longestGapMs << " ms\n";
        // The desk must be answering within a second of the flood's end.
        if (afterMs > 1000) {
            out() << "FAIL: the desk answered more than a second after the flood\n";
            status = 1;
        }
    }
    out().flush();
    thread.quit();
    thread.wait();
    return status;
}
