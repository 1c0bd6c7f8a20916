// Many agents at once: N desks as threads, each on its own connection, each agent with its
// own call targets, working as the desk does: a result press stored through the desk's own
// write path, the agent's call-target list read again after it, now and then a number
// registered by the press and the phone book read. Once at a realistic pace (a result every
// 30 to 120 s an agent, time compressed) and once as fast as the server takes it.
//
//   bench_agents DIR [TARGETS [SECONDS [SPEEDUP [N...]]]]
//       default 1,000 targets an agent, 10 s a run, time 100 times faster, N = 1 10 100 300
//
// DIR is a private server's folder made by scripts/testdb.sh, its max_connections above the
// largest N + 10; its company tables are emptied. Every press leaves a token of its own in
// the note, so after each run a press stored twice or not at all shows. It prints figures
// only: nothing here passes or fails on a number.

#include "bench/benchdata.h"
#include "data/phonebookstatements.h"
#include "data/worklists.h"
#include "work/resultrecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
#include <mutex>
#include <random>
#include <thread>

#include <unistd.h>

using namespace orbbench;
using namespace Qt::StringLiterals;

namespace {

// Every so many presses of an agent, the press is on a number not yet the agent's, which
// the press registers first; every so many, the phone book is read after the list.
constexpr int kRegisterEvery = 10;
constexpr int kPhoneBookEvery = 5;
constexpr int kPhoneBookRows = 1000;

QString agentCode(int agent) {
    return u"G%1"_s.arg(agent, 4, 10, QChar(u'0'));
}

// The runs of one N share the rows, each its own tokens.
QString token(int run, int agent, int press) {
    return u"통화%1.%2-%3"_s.arg(run).arg(agent).arg(press);
}

// User and system time the server's process has used, in seconds.
double serverCpuSeconds(pid_t pid) {
    QFile f(u"/proc/%1/stat"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("the server's /proc/%d/stat is gone", int(pid));
    const QByteArray stat = f.readAll();
    // The command name may hold spaces: the fields count from after its closing bracket.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // utime and stime, the 14th and 15th fields of the line, 12th and 13th after the name.
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

// The rows of n agents, targets each, every one open, without a note or a call yet; and the
// phone book.
void fillAgents(Database& admin, int n, int targets) {
    for (const char16_t* table : {u"userData", u"callData", u"phone"})
        admin.exec({u"TRUNCATE TABLE "_s + QString::fromUtf16(table), {}});
    const qint64 rows = qint64(n) * targets;
    admin.exec({u"INSERT INTO userData (date, ucode, number, infor1, infor2, infor3, infor4, "
                "callcnt, result, note, done) SELECT CURDATE() - INTERVAL (seq % 365) DAY, "
                "CONCAT('G', LPAD((seq - 1) DIV ?, 4, '0')), CONCAT('010', LPAD(seq, 8, '0')), "
                "CONCAT(ELT(1 + seq % 5, '김', '이', '박', '최', '정'), "
                "ELT(1 + seq % 7, '민준', '서연', '도윤', '하은', '지호', '수아', '예준')), "
                "CONCAT('서울시 ', ELT(1 + seq % 4, '강남구', '마포구', '종로구', '송파구')), "
                "ELT(1 + seq % 3, '회사원', '자영업', '주부'), '메모', 0, NULL, '', 0 "
                "FROM seq_1_to_"_s +
                    QString::number(rows),
                {targets}});
    admin.exec({u"INSERT INTO phone (number, grName, name, address, note) SELECT "
                "CONCAT('010', LPAD(seq, 8, '0')), ELT(1 + seq % 3, '친구', '거래처', '가족'), "
                "CONCAT(ELT(1 + seq % 5, '김', '이', '박', '최', '정'), '고객', seq), "
                "CONCAT('서울시 ', ELT(1 + seq % 4, '강남구', '마포구', '종로구', '송파구'), ' ', "
                "seq, '번지'), '연락 요망' FROM seq_1_to_"_s +
                    QString::number(kPhoneBookRows),
                {}});
    for (const char16_t* table : {u"userData", u"phone"})
        admin.query({u"ANALYZE TABLE "_s + QString::fromUtf16(table), {}});
}

// The list 0 filters as the desk sets them at its start: open targets only, every result,
// in Id order.
WorkListFilters deskFilters(const QString& ucode) {
    WorkListFilters f;
    f.ucode = ucode;
    f.userDataOpenOnly = true;
    f.userDataResult = 0;
    return f;
}

// The list read as the desk's worker reads it: rows taken as they arrive. Its rows' Ids.
std::vector<int> readList(Database& db, const Statement& s) {
    std::vector<int> ids;
    db.query(
        s,
        [&](ResultSet& rows, bool) {
            const ResultSet taken = rows.takeRows();
            for (int r = 0; r < taken.rowCount(); ++r)
                ids.push_back(int(taken.integer(r, 0)));
            return true;
        },
        256);
    return ids;
}

struct Figures {
    std::vector<qint64> writeNs, readNs, phoneNs;
    int presses = 0;
    int failed = 0;
};

struct Row {
    int agents = 0;
    const char* pace = "";
    Figures f;
    double cpuPerPress = 0;
    int connections = 0;
    int lost = 0, doubled = 0, countOff = 0;
    double seconds = 0;
};

double percentileMs(std::vector<qint64> ns, double p) {
    if (ns.empty())
        return 0;
    std::sort(ns.begin(), ns.end());
    const std::size_t i = std::min(ns.size() - 1, std::size_t(p * double(ns.size())));
    return double(ns[i]) / 1e6;
}

// Every press's token once, and each row's call count its tokens.
void account(Database& admin, Row& row, int runNo, const std::vector<int>& pressesOf) {
    const ResultSet r =
        admin.query({u"SELECT note, callcnt FROM userData WHERE callcnt > 0 OR note <> ''"_s, {}});
    QHash<QString, int> seen;
    for (int i = 0; i < r.rowCount(); ++i) {
        const QStringList parts = r.text(i, 0).split(u'/', Qt::SkipEmptyParts);
        if (parts.size() != r.integer(i, 1))
            ++row.countOff;
        for (const QString& part : parts)
            ++seen[part];
    }
    for (int a = 0; a < int(pressesOf.size()); ++a) {
        for (int p = 0; p < pressesOf[std::size_t(a)]; ++p) {
            const int times = seen.value(token(runNo, a, p));
            if (times == 0)
                ++row.lost;
            else if (times > 1)
                row.doubled += times - 1;
        }
    }
}

Row run(const Server& server, Database& admin, pid_t serverProcess, int agents, double seconds,
        double speedup, bool stress) {
    const int runNo = stress ? 1 : 0;
    Row row;
    row.agents = agents;
    row.pace = stress ? "stress" : "realistic";
    std::vector<Figures> figures(static_cast<std::size_t>(agents));
    std::vector<int> pressesOf(std::size_t(agents), 0);
    std::latch ready(agents + 1);
    std::atomic<bool> go{false};
    std::atomic<int> done{0};
    const auto runFor = std::chrono::duration<double>(seconds);
    std::chrono::steady_clock::time_point end;
    std::mutex endMutex;

    std::vector<std::thread> threads;
    for (int a = 0; a < agents; ++a) {
        threads.emplace_back([&, a] {
            Figures& f = figures[std::size_t(a)];
            const QString ucode = agentCode(a);
            const Statement list = workListStatement(wlUserData, deskFilters(ucode));
            const Statement phone = phonebook::listStatement(u"Id"_s, QString());
            std::mt19937 random(std::uint32_t(a) * 7919u + 1u);
            std::uniform_real_distribution<double> gap(30.0 / speedup, 120.0 / speedup);
            Database db;
            std::vector<int> ids;
            try {
                db.connect(server.company);
                // The desk's first read: the list the agent works down.
                ids = readList(db, list);
            } catch (const DbError& e) {
                qFatal("desk %d could not start: %s", a, qPrintable(e.report()));
            }
            ready.arrive_and_wait();
            while (!go.load())
                std::this_thread::yield();
            std::chrono::steady_clock::time_point stop;
            {
                std::lock_guard lock(endMutex);
                stop = end;
            }
            // The agents do not all press at the same moment: each starts somewhere in its
            // first gap.
            auto next = std::chrono::steady_clock::now();
            if (!stress)
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(
                        gap(random) * std::uniform_real_distribution<>(0.0, 1.0)(random)));
            int p = 0;
            std::size_t at = 0;
            while (true) {
                if (!stress)
                    std::this_thread::sleep_until(next);
                if (std::chrono::steady_clock::now() >= stop)
                    break;
                StoreJob job;
                job.ucode = ucode;
                job.press.code = 1 + p % 8;
                job.press.note = token(runNo, a, p);
                if (p % kRegisterEvery == kRegisterEvery - 1) {
                    job.list = -1; // a number of no call target of the agent's yet
                    job.press.number = u"07%1%2%3"_s.arg(runNo)
                                           .arg(a, 4, 10, QChar(u'0'))
                                           .arg(p / kRegisterEvery, 5, 10, QChar(u'0'));
                    job.press.numberAsShown = job.press.number;
                    job.press.infor = {u"신규"_s, QString(), QString(), QString()};
                } else {
                    job.list = wlUserData;
                    job.page = TPage{0, ids.empty() ? 0 : ids[at++ % ids.size()], 0};
                }
                QElapsedTimer t;
                t.start();
                bool stored = false;
                try {
                    stored = storeResult(db, job).outcome == PressOutcome::Stored;
                } catch (const DbError&) {
                    // Counted, as the desk would tell the agent; its token then shows as lost.
                }
                f.writeNs.push_back(t.nsecsElapsed());
                if (!stored)
                    ++f.failed;
                ++p;
                // The desk reads the lists the press changed again at once.
                t.restart();
                try {
                    ids = readList(db, list);
                } catch (const DbError&) {
                    ++f.failed;
                }
                f.readNs.push_back(t.nsecsElapsed());
                if (p % kPhoneBookEvery == 0) {
                    t.restart();
                    try {
                        db.query(phone);
                    } catch (const DbError&) {
                        ++f.failed;
                    }
                    f.phoneNs.push_back(t.nsecsElapsed());
                }
                if (!stress)
                    next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(gap(random)));
            }
            pressesOf[std::size_t(a)] = p;
            ++done;
        });
    }
    ready.arrive_and_wait(); // every connection open, every first list read
    const double cpu0 = serverCpuSeconds(serverProcess);
    QElapsedTimer wall;
    wall.start();
    {
        std::lock_guard lock(endMutex);
        end = std::chrono::steady_clock::now() +
              std::chrono::duration_cast<std::chrono::steady_clock::duration>(runFor);
    }
    go = true;
    // The connections the server holds, looked at while the desks work.
    while (done.load() < agents) {
        const ResultSet s = admin.query({u"SHOW GLOBAL STATUS LIKE 'Threads_connected'"_s, {}});
        row.connections = std::max(row.connections, int(s.integer(0, 1)) - 1); // less ours
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (std::thread& t : threads)
        t.join();
    row.seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = serverCpuSeconds(serverProcess) - cpu0;
    for (const Figures& f : figures) {
        row.f.writeNs.insert(row.f.writeNs.end(), f.writeNs.begin(), f.writeNs.end());
        row.f.readNs.insert(row.f.readNs.end(), f.readNs.begin(), f.readNs.end());
        row.f.phoneNs.insert(row.f.phoneNs.end(), f.phoneNs.begin(), f.phoneNs.end());
        row.f.failed += f.failed;
    }
    for (int p : pressesOf)
        row.f.presses += p;
    row.cpuPerPress = row.f.presses > 0 ? cpu / row.f.presses : 0;
    account(admin, row, runNo, pressesOf);
    return row;
}

QString fixed(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_agents DIR [TARGETS [SECONDS [SPEEDUP [N...]]]]\n");
        return 2;
    }
    // As the server's command line has it: the folder resolved, links and all.
    const QDir dir(QFileInfo(QString::fromLocal8Bit(argv[1])).canonicalFilePath());
    const Server server = readServer(dir);
    const pid_t serverProcess = serverPid(dir);
    const auto arg = [&](int i, double fallback) {
        return argc > i ? std::max(1.0, QString::fromLocal8Bit(argv[i]).toDouble()) : fallback;
    };
    const int targets = int(arg(2, 1000));
    const double seconds = arg(3, 10);
    const double speedup = arg(4, 100);
    std::vector<int> counts;
    for (int i = 5; i < argc; ++i)
        counts.push_back(std::max(1, QString::fromLocal8Bit(argv[i]).toInt()));
    if (counts.empty())
        counts = {1, 10, 100, 300};

    Database admin;
    admin.connect(server.admin);
    const int allowed = int(admin.query({u"SELECT @@max_connections"_s, {}}).integer(0, 0));
    const int most = *std::max_element(counts.begin(), counts.end());
    if (allowed < most + 10)
        qFatal("max_connections is %d: %d agents need %d at least", allowed, most, most + 10);

    out() << "many agents, " << targets << " call targets each, " << seconds
          << " s a run; realistic: a result every 30-120 s an agent, " << speedup
          << " times faster; stress: as fast as the server takes them\n";
    out() << "  agents  pace       presses  write p50/p99 ms  re-read p50/p99 ms  phone book p50 "
             "ms  server CPU ms/press  connections  lost/doubled/count off  failed\n";
    out().flush();
    for (const int n : counts) {
        for (const bool stress : {false, true}) {
            if (!stress)
                fillAgents(admin, n, targets);
            const Row r = run(server, admin, serverProcess, n, seconds, speedup, stress);
            out() << "  " << QString::number(r.agents).rightJustified(6) << "  "
                  << QString::fromLatin1(r.pace).leftJustified(9) << "  "
                  << QString::number(r.f.presses).rightJustified(7) << "  "
                  << QString(fixed(percentileMs(r.f.writeNs, 0.5), 2) + u" / "_s +
                             fixed(percentileMs(r.f.writeNs, 0.99), 2))
                         .rightJustified(16)
                  << "  "
                  << QString(fixed(percentileMs(r.f.readNs, 0.5), 2) + u" / "_s +
                             fixed(percentileMs(r.f.readNs, 0.99), 2))
                         .rightJustified(18)
                  << "  "
                  << (r.f.phoneNs.empty() ? u"-"_s : fixed(percentileMs(r.f.phoneNs, 0.5), 2))
                         .rightJustified(17)
                  << "  " << fixed(r.cpuPerPress * 1e3, 2).rightJustified(19) << "  "
                  << QString::number(r.connections).rightJustified(11) << "  "
                  << QString(QString::number(r.lost) + u"/"_s + QString::number(r.doubled) +
                             u"/"_s + QString::number(r.countOff))
                         .rightJustified(23)
                  << "  " << QString::number(r.f.failed).rightJustified(6) << "\n";
            out().flush();
        }
    }
    return 0;
}
