// How long the window's thread goes without answering while the company database
// misbehaves. A 10 ms timer on that thread records the gaps between its ticks, the longest
// and the 99th percentile, in four stretches:
//   1. the desk idle, logged in, its lists read;
//   2. another connection holds the working record's row (SELECT ... FOR UPDATE in a
//      transaction) for 15 s while the agent presses a result after a call;
//   3. the server stopped (SIGSTOP) for 15 s while a result is pressed and a call rings,
//      once with the desk's connection open and once with it closed;
//   and the floor: the same timer with no desk at all.
// Besides: how the press ended and when, how soon the ring window appeared, and every box
// the desk showed (answered at once, as tests answer them).
//
//   QT_QPA_PLATFORM=offscreen bench_stall DIR [N]
//
// DIR is a private server's folder made by scripts/testdb.sh (bench/run-bench.sh or
// bench/run-stall.sh start it); its company tables are filled for N call targets (1,000
// unless given). The times are printed, never judged: the exit status is non-zero only
// when a press never ended or the ring window never appeared. The server is never left
// stopped: it is continued by the code that stopped it, by the handler of any signal that
// ends the bench, and by a watchdog process that outlives a bench killed outright.

#include "app/application.h"
#include "app/config.h"
#include "app/session.h"
#include "bench/benchdata.h"
#include "data/companydb.h"
#include "data/database.h"
#include "data/dbworker.h"
#include "desk/callpanel.h"
#include "desk/ringwindow.h"
#include "desk/worklistgrid.h"
#include "desk/worklistmodel.h"
#include "desk/worklisttabs.h"
#include "entry/client.h"
#include "link/phonelink.h"
#include "work/resultrecorder.h"
#include "work/workingrecord.h"

#include "scripteddialogs.h"
#include "scriptedserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orbbench;
using namespace Qt::StringLiterals;

namespace {

constexpr int kTickMs = 10;
// How long the row stays locked and the server stopped.
constexpr int kHoldMs = 15000;
// The quiet stretches: the idle desk and the floor.
constexpr int kQuietMs = 5000;
// A watchdog continues the server after this long whatever the bench does.
constexpr int kMaxStopMs = 60000;
const QString kCaller = u"01099990000"_s;

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ms(qint64 ns) {
    return double(ns) / 1e6;
}

// Runs the event loop until done() or the limit, checking every 2 ms. Unlike QTest's
// waits it never sleeps on the thread, so the probe's gaps are the desk's own.
bool spin(const std::function<bool()>& done, int limitMs) {
    if (done())
        return true;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= limitMs)
            loop.quit();
    });
    check.start(2);
    loop.exec();
    return done();
}

void idle(int forMs) {
    spin([] { return false; }, forMs);
}

// The window's thread's own account of its time (/proc/thread-self/schedstat): on a CPU,
// and runnable but waiting for one, in nanoseconds. What is neither was spent asleep.
struct ThreadTimes {
    qint64 runNs = 0;
    qint64 queuedNs = 0;
};
ThreadTimes threadTimes() {
    ThreadTimes t;
    const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return t;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return t;
    text[n] = 0;
    long long run = 0, queued = 0;
    if (std::sscanf(text, "%lld %lld", &run, &queued) == 2)
        t = {run, queued};
    return t;
}

// The timer on the window's thread: the gaps between its ticks, and for each how much of
// it the thread ran and how much it waited for a CPU; the rest it slept. A gap the thread
// slept through is a wait of the desk's; one it ran through is its own work; one it spent
// queued is the machine's load.
class Probe {
public:
    struct Stats {
        double longestMs = 0;
        double p99Ms = 0;
        double atMs = 0;     // where the longest gap ended, from the start
        double runMs = 0;    // of the longest gap: on a CPU
        double queuedMs = 0; // runnable, waiting for a CPU
        int ticks = 0;
    };

    Probe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        m_gaps.clear();
        m_last = nowNs();
        m_lastTimes = threadTimes();
        m_timer.start(kTickMs);
    }
    Stats stop() {
        m_timer.stop();
        // A stall still going on at the end counts as well.
        tick();
        std::vector<qint64> sorted;
        for (const Gap& g : m_gaps)
            sorted.push_back(g.ns);
        std::sort(sorted.begin(), sorted.end());
        Stats s;
        s.ticks = int(sorted.size());
        s.longestMs = ms(sorted.back());
        s.p99Ms = ms(sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)]);
        const auto longest = std::max_element(
            m_gaps.begin(), m_gaps.end(), [](const Gap& a, const Gap& b) { return a.ns < b.ns; });
        qint64 at = 0;
        for (auto g = m_gaps.begin(); g != longest + 1; ++g)
            at += g->ns;
        s.atMs = ms(at);
        s.runMs = ms(longest->runNs);
        s.queuedMs = ms(longest->queuedNs);
        return s;
    }

private:
    struct Gap {
        qint64 ns;
        qint64 runNs;
        qint64 queuedNs;
    };
    void tick() {
        const qint64 now = nowNs();
        const ThreadTimes t = threadTimes();
        m_gaps.push_back(
            {now - m_last, t.runNs - m_lastTimes.runNs, t.queuedNs - m_lastTimes.queuedNs});
        m_last = now;
        m_lastTimes = t;
    }

    QTimer m_timer;
    std::vector<Gap> m_gaps;
    qint64 m_last = 0;
    ThreadTimes m_lastTimes;
};

// Another agent's session holding a row: a transaction with SELECT ... FOR UPDATE on a
// connection of its own, on a thread of its own, for holdMs or until released.
class RowLock {
public:
    RowLock(const ConnectParams& admin, int id, int holdMs)
        : m_thread([this, admin, id, holdMs] { hold(admin, id, holdMs); }) {}
    ~RowLock() {
        release();
        m_thread.join();
    }
    void release() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_release = true;
        m_wake.notify_all();
    }
    std::atomic<bool> locked{false};
    std::atomic<bool> released{false};
    std::atomic<bool> failed{false};

private:
    void hold(const ConnectParams& admin, int id, int holdMs) {
        try {
            Database db;
            db.connect(admin);
            db.exec({u"START TRANSACTION"_s, {}});
            db.query({u"SELECT Id FROM userData WHERE Id = ? FOR UPDATE"_s, {id}});
            locked = true;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait_for(lock, std::chrono::milliseconds(holdMs),
                                [this] { return m_release; });
            }
            db.exec({u"ROLLBACK"_s, {}});
        } catch (const DbError& e) {
            std::fprintf(stderr, "row lock: %s\n", qPrintable(e.report()));
            failed = true;
        }
        released = true;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_release = false;
    std::thread m_thread;
};

// The server this bench stopped, for the signal handler: 0 when none is.
volatile std::sig_atomic_t g_stopped = 0;

void continueAndDie(int sig) {
    const pid_t pid = pid_t(g_stopped);
    if (pid > 0)
        ::kill(pid, SIGCONT);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void installSignalHandlers() {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT})
        std::signal(sig, continueAndDie);
}

// The server stopped between stop() and resume() (or the object's end). The watchdog
// process, made before, continues it when this process ends in any way, SIGKILL included
// (its end of the pipe closes), or after kMaxStopMs. Made outside the measured stretch:
// forking and reaping are the bench's work, not the desk's.
class ServerStop {
public:
    explicit ServerStop(pid_t server)
        : m_server(server) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            qFatal("no pipe for the watchdog");
        m_watchdog = ::fork();
        if (m_watchdog < 0)
            qFatal("no watchdog process");
        if (m_watchdog == 0) {
            // Only calls safe after fork in a threaded process. Out of the terminal's
            // process group, deaf to the signals that end the bench.
            ::setpgid(0, 0);
            for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
                std::signal(sig, SIG_IGN);
            ::close(fds[1]);
            pollfd p{fds[0], POLLIN, 0};
            const qint64 until = nowNs() + qint64(kMaxStopMs) * 1000000;
            for (;;) {
                const int left = int((until - nowNs()) / 1000000);
                if (left <= 0 || ::poll(&p, 1, left) != -1 || errno != EINTR)
                    break;
            }
            ::kill(server, SIGCONT);
            ::_exit(0);
        }
        ::close(fds[0]);
        m_pipe = fds[1];
    }
    ~ServerStop() {
        resume();
        ::waitpid(m_watchdog, nullptr, 0);
    }
    ServerStop(const ServerStop&) = delete;
    ServerStop& operator=(const ServerStop&) = delete;

    void stop() {
        g_stopped = std::sig_atomic_t(m_server);
        if (::kill(m_server, SIGSTOP) != 0)
            qFatal("cannot stop the server");
        stoppedNs = nowNs();
    }
    void resume() {
        if (m_pipe < 0)
            return;
        ::kill(m_server, SIGCONT);
        g_stopped = 0;
        ::close(m_pipe);
        m_pipe = -1;
    }

    qint64 stoppedNs = 0;

private:
    pid_t m_server;
    pid_t m_watchdog = -1;
    int m_pipe = -1;
};

// How each press ended, as the recorder hands it back.
struct PressWatch {
    qint64 pressedNs = 0;
    qint64 endedNs = 0;
    PressResult result;
    bool ended() const { return endedNs != 0; }
    QString describe() const {
        if (!ended())
            return u"never ended"_s;
        const QString after = QString::number((endedNs - pressedNs) / 1e9, 'f', 1) + u" s"_s;
        switch (result.outcome) {
        case PressOutcome::Stored:
            return u"stored, "_s + after;
        case PressOutcome::Failed:
            if (result.error && result.error->timedOut())
                return u"failed (timed out), "_s + after;
            return u"failed (error %1), "_s.arg(result.error ? result.error->code() : 0) + after;
        default:
            return u"ended (%1), "_s.arg(int(result.outcome)) + after;
        }
    }
};

// When the ring window appears.
class ShowWatch : public QObject {
public:
    qint64 shownNs = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !shownNs)
            shownNs = nowNs();
        return QObject::eventFilter(watched, event);
    }
};

struct Row {
    QString phase;
    Probe::Stats stats;
    QString press = u"–"_s;
    QString ring = u"–"_s;
    QString boxes = u"–"_s;
};

QString fixed(double v) {
    return QString::number(v, 'f', 1);
}

void printTable(const QList<Row>& rows) {
    out() << "\n| phase | longest gap | of it: ran / queued | p99 gap | the press | ring window "
             "| boxes |\n"
          << "|---|---|---|---|---|---|---|\n";
    for (const Row& r : rows)
        out() << "| " << r.phase << " | " << fixed(r.stats.longestMs) << " ms | "
              << fixed(r.stats.runMs) << " / " << fixed(r.stats.queuedMs) << " ms | "
              << fixed(r.stats.p99Ms) << " ms | " << r.press << " | " << r.ring << " | " << r.boxes
              << " |\n";
    out().flush();
}

QString boxCount(const ScriptedDialogs& boxes) {
    return QString::number(boxes.shown.size());
}

void listBoxes(const QString& phase, const ScriptedDialogs& boxes) {
    for (const ScriptedDialogs::Shown& s : boxes.shown)
        out() << "  " << phase << " box: " << QString(s.text).replace(u'\n', u" / "_s) << "\n";
    out().flush();
}

// The result and call count the row holds.
QString rowState(Database& admin, int id) {
    const ResultSet r = admin.query({u"SELECT result, callcnt FROM userData WHERE Id = ?"_s, {id}});
    if (r.rowCount() == 0)
        return u"gone"_s;
    return u"result %1, callcnt %2"_s.arg(r.text(0, 0), r.text(0, 1));
}

} // namespace

int main(int argc, char** argv) {
    OrbApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s DIR [N] (a folder made by scripts/testdb.sh start)\n",
                     argv[0]);
        return 2;
    }
    installSignalHandlers();
    const QDir dir(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
    const int targets = argc > 2 ? std::atoi(argv[2]) : 1000;
    const Server server = readServer(dir);
    const pid_t mariadbd = serverPid(dir);

    QTemporaryDir base;
    if (!base.isValid() || !QDir::setCurrent(base.path()))
        qFatal("cannot make a working folder");
    setConfig(ClientConfig::load(dir.filePath(u"orbelin.conf"_s)));
    session().MyHost = server.company.host;

    Database admin;
    admin.connect(server.admin);
    fill(admin, targets);
    QFile load(u"/proc/loadavg"_s);
    const QString loadNow =
        load.open(QIODevice::ReadOnly) ? QString::fromLatin1(load.readAll().trimmed()) : QString();
    out() << "bench_stall: " << targets << " call targets; company time-out "
          << config().companyTimeoutSec << " s, connect time-out " << config().connectTimeoutSec
          << " s; " << std::thread::hardware_concurrency() << " cores, load " << loadNow << "\n";
    out().flush();

    QList<Row> rows;
    Probe probe;
    int status = 0;
    {
        ScriptedDialogs boxes;
        ScriptedServer phone(server.company.host, coTCPPort);
        if (!phone.isListening())
            qFatal("the scripted server cannot listen on %s:%d", qPrintable(server.company.host),
                   coTCPPort);
        DeskWindows windows;
        TfmMain& desk = windows.fmMain;
        ShowWatch ringShown;
        windows.fmRing.installEventFilter(&ringShown);
        desk.show();

        // The login as the company server answers it, then the result buttons' names.
        if (!spin([&] { return phone.received.size() >= 1; }, 20000))
            qFatal("the desk did not log in");
        phone.sendEnvelope(u"pc"_s, {u"login"_s, kAgent, u"벤치"_s, {}, {}, {}, u"0"_s, u"1"_s});
        if (!spin([&] { return phone.received.size() >= 2; }, 20000))
            qFatal("the desk did not ask for the result buttons");
        phone.sendEnvelope(u"pc"_s, {u"reqresult"_s, u"가망"_s, u"예약"_s, u"통화완료"_s,
                                     u"재통화"_s, u"거절"_s, u"기타"_s, u"000000"_s});
        WorkListTabs* lists = desk.workLists();
        const auto settled = [&] {
            return !lists->isBusy() && lists->model(wlUserData)->rowCount() > 1;
        };
        if (!spin(settled, 60000))
            qFatal("the lists were not read");
        idle(500);
        if (!boxes.shown.isEmpty()) {
            listBoxes(u"login"_s, boxes);
            qFatal("the desk showed a box before the measurements");
        }

        auto* bn3 = desk.callPanel()->findChild<QPushButton*>(u"bn3"_s);
        if (!bn3)
            qFatal("no result button bn3");
        PressWatch press;
        QObject::connect(&desk.recorder(), &ResultRecorder::finished,
                         [&press](const PressResult& r, const ResultPress&) {
                             press.result = r;
                             press.endedNs = nowNs();
                         });
        // A call on row `row` of the call targets, up to its end as the phone reports it:
        // the record taken by a double click, "connect", then "idle". A call given back by a
        // press the database did not take is pressed again as it is.
        const auto callOn = [&](int row) -> int {
            if (!bn3->isEnabled()) {
                // A second double click on the working record's row would release it.
                if (desk.record().selected() && desk.record().list() == wlUserData &&
                    desk.record().current().GridRow == row)
                    ++row;
                WorkListGrid* grid = lists->grid(wlUserData);
                const QRect r = grid->visualRect(grid->model()->index(row, 2));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
                phone.sendEnvelope(u"connect"_s);
                spin([&] { return desk.phoneLink()->callStatus() == csConnected; }, 10000);
                phone.sendEnvelope(u"idle"_s);
                if (!spin([&] { return bn3->isEnabled(); }, 10000))
                    qFatal("the result buttons did not come after the call");
            }
            if (!desk.record().selected())
                qFatal("no working record after the double click");
            return desk.record().current().UserDataId;
        };
        const auto pressBn3 = [&] {
            press = {};
            press.pressedNs = nowNs();
            bn3->click();
        };

        // 1. The idle desk.
        {
            boxes.clear();
            probe.start();
            idle(kQuietMs);
            Row row{u"1. desk idle, logged in, lists read"_s, probe.stop()};
            row.boxes = boxCount(boxes);
            rows.append(row);
        }

        // 2. The working record's row locked by another session while its result is pressed.
        {
            const int id = callOn(0);
            spin([&] { return !lists->isBusy(); }, 30000);
            const QString before = rowState(admin, id);
            boxes.clear();
            probe.start();
            RowLock lock(server.admin, id, kHoldMs);
            if (!spin([&] { return lock.locked || lock.failed; }, 10000) || lock.failed)
                qFatal("the row could not be locked");
            const qint64 lockedNs = nowNs();
            idle(200);
            pressBn3();
            const bool ended = spin([&] { return press.ended(); }, kHoldMs + 60000);
            spin([&] { return lock.released.load(); }, kHoldMs + 5000);
            const qint64 releasedNs = nowNs();
            spin([&] { return !lists->isBusy() && !desk.recorder().busy(); }, 60000);
            idle(1000);
            Row row{u"2. row locked 15 s, result pressed"_s, probe.stop()};
            if (!ended) {
                out() << "FAIL: the press on a locked row never ended\n";
                status = 1;
            }
            row.press = press.describe();
            row.boxes = boxCount(boxes);
            rows.append(row);
            const QString after = rowState(admin, id);
            out() << "2.: longest gap " << fixed(row.stats.longestMs) << " ms at "
                  << fixed(row.stats.atMs / 1000) << " s; lock held "
                  << fixed(ms(releasedNs - lockedNs) / 1000) << " s; the row before: " << before
                  << "; after: " << after << "\n";
            // The server may run the update once the lock goes, after the desk stopped
            // waiting for it: then the database holds a result the agent was told it lacks.
            if (press.ended() && press.result.outcome == PressOutcome::Failed && after != before) {
                out() << "2.: the desk reported the press failed, yet the row holds it\n";
                rows.last().press += u"; yet the row holds it"_s;
            }
            listBoxes(u"2."_s, boxes);
        }

        // 3. The server stopped while a result is pressed and a call rings: once with the
        // desk's connection open, as after any reading, once with it closed, as after a
        // statement that timed out. The press comes 2 s into the stop and the ring 1 s
        // later, so that each time-out falls well clear of the server's return.
        const auto stopped = [&](bool connectionOpen, const QString& phase) {
            const int id = callOn(1);
            spin([&] { return !lists->isBusy(); }, 30000);
            const QString before = rowState(admin, id);
            if (connectionOpen) {
                bool answered = false;
                desk.database().run<ResultSet>(
                    &desk,
                    [](Database& db) {
                        return db.query({u"SELECT 1"_s, {}});
                    },
                    [&answered](const DbOutcome<ResultSet>&) { answered = true; });
                spin([&] { return answered; }, 30000);
            } else {
                desk.database().setParams(companydb::connectParams(session().MyHost, config()));
            }
            boxes.clear();
            ringShown.shownNs = 0;
            windows.fmRing.lbCallList->clear();
            qint64 listFilledNs = 0;
            const QString reading = u"콜내역을 읽는 중…"_s;
            QLabel* callList = windows.fmRing.lbCallList;
            const auto watchList = [&] {
                if (ringShown.shownNs && !listFilledNs && callList->text() != reading)
                    listFilledNs = nowNs();
            };
            ServerStop stop(mariadbd);
            probe.start();
            stop.stop();
            idle(2000);
            pressBn3();
            idle(1000);
            const qint64 ringSentNs = nowNs();
            phone.sendEnvelope(u"ring"_s, {kAgent, kCaller});
            spin(
                [&] {
                    watchList();
                    return nowNs() - stop.stoppedNs >= qint64(kHoldMs) * 1000000;
                },
                kHoldMs + 1000);
            stop.resume();
            const qint64 resumedNs = nowNs();
            spin(
                [&] {
                    watchList();
                    return press.ended() && listFilledNs && !lists->isBusy() &&
                           !desk.recorder().busy();
                },
                60000);
            idle(1000);
            Row row{phase, probe.stop()};
            if (!press.ended()) {
                out() << "FAIL: the press while the server was stopped never ended\n";
                status = 1;
            }
            if (!ringShown.shownNs) {
                out() << "FAIL: the ring window never appeared\n";
                status = 1;
            }
            row.press = press.describe();
            row.ring = ringShown.shownNs ? fixed(ms(ringShown.shownNs - ringSentNs)) + u" ms"_s
                                         : u"never"_s;
            row.boxes = boxCount(boxes);
            rows.append(row);
            out() << phase << ": longest gap " << fixed(row.stats.longestMs) << " ms at "
                  << fixed(row.stats.atMs / 1000) << " s; the server continued "
                  << fixed(ms(resumedNs - ringSentNs) / 1000)
                  << " s after the ring; the ring's call list filled "
                  << (listFilledNs ? fixed(ms(listFilledNs - ringSentNs) / 1000) + u" s"_s
                                   : u"never"_s)
                  << " after it; the row before: " << before << ", after: " << rowState(admin, id)
                  << "\n";
            listBoxes(phase, boxes);
            phone.sendEnvelope(u"idle"_s);
            spin([&] { return !windows.fmRing.isVisible(); }, 5000);
        };
        stopped(true, u"3. server stopped 15 s, result pressed, a call rings"_s);
        stopped(false, u"3b. the same, the desk's connection closed before"_s);
        desk.close();
    }

    // The floor: the same probe, nothing else on the thread.
    probe.start();
    idle(kQuietMs);
    rows.append({u"floor: the probe alone, no desk"_s, probe.stop()});

    printTable(rows);
    return status;
}
