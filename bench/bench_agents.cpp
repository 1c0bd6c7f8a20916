// Many agents at once: N desks as threads, each on its own connection, each agent with its
// own call targets, working as the desk does: a result press stored through the desk's own
// write path, the agent's call-target list read again after it, now and then a number
// registered by the press and the phone book read. Once at a realistic pace (a result every
// 30 to 120 s an agent, time compressed) and once as fast as the server takes it.
//
// Two ways of taking a press's change back into the agent's list: "whole" reads list 0 again
// after every press, as the desk does; "row" reads only the row the press changed (or
// registered) by its Id, with the list's own columns and conditions, and puts it in place of
// the one held, or drops the held one when the list no longer shows it. The whole list is then
// read only where the row cannot be put in place by itself: a list ordered by a column the
// press changes (the desk's list 0 is in Id order unless a header is clicked, and these desks
// never click one). At the end of every run each agent reads its whole list once more and
// compares it row for row with the rows it holds, in either way: a row that differs counts as
// a mismatch.
//
//   bench_agents DIR [--mode=whole|row|both] [--pace=realistic|stress|both]
//                [TARGETS [SECONDS [SPEEDUP [N...]]]]
//       default both ways, both paces, 1,000 targets an agent, 10 s a run, time 100 times
//       faster, N = 1 10 100 300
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

enum class Refresh { Whole, Row };

// Whether a list in this order keeps a row where it was whatever the press changes in it.
bool orderIsId(const SortState& s) {
    // Names outside the list's set order by Id, as the statement writes them.
    return s.column == u"Id"_s || !sortableColumns(wlUserData).contains(s.column);
}

// A row as the agent holds it: its Id and a digest of every column's text and NULL, so
// that 300 agents' 10,000 rows can be compared at the end without holding their texts.
struct Held {
    int id = 0;
    std::size_t digest = 0;
    bool operator==(const Held&) const = default;
};

Held heldRow(const ResultSet& rows, int r, QByteArray& cell) {
    std::size_t h = std::size_t(rows.columnCount());
    for (int c = 0; c < rows.columnCount(); ++c) {
        rows.utf8(r, c, cell);
        h = qHash(QByteArrayView(cell), h) ^ (rows.isNull(r, c) ? 0x9e3779b97f4a7c15u : 0u);
        h = qHash(c, h);
    }
    return {int(rows.integer(r, 0)), h};
}

// The list read as the desk's worker reads it: rows taken as they arrive.
std::vector<Held> readList(Database& db, const Statement& s) {
    std::vector<Held> held;
    QByteArray cell;
    db.query(
        s,
        [&](ResultSet& rows, bool) {
            const ResultSet taken = rows.takeRows();
            for (int r = 0; r < taken.rowCount(); ++r)
                held.push_back(heldRow(taken, r, cell));
            return true;
        },
        256);
    return held;
}

// The row of that Id read alone and put where the list in Id order has it: in place of the
// one held, added, or dropped when the list no longer shows it.
void refreshRow(Database& db, const WorkListFilters& f, int id, std::vector<Held>& held) {
    const ResultSet one = db.query(targetRowStatement(f, id));
    const auto at = std::lower_bound(held.begin(), held.end(), id,
                                     [](const Held& h, int v) { return h.id < v; });
    const bool holds = at != held.end() && at->id == id;
    if (one.rowCount() == 0) {
        if (holds)
            held.erase(at);
        return;
    }
    QByteArray cell;
    const Held fresh = heldRow(one, 0, cell);
    if (holds)
        *at = fresh;
    else
        held.insert(at, fresh);
}

// Rows of the agent's list that differ from the whole list read now: by position, and
// every row one side has beyond the other.
int mismatches(const std::vector<Held>& held, const std::vector<Held>& now) {
    int off = int(std::max(held.size(), now.size()) - std::min(held.size(), now.size()));
    for (std::size_t i = 0; i < std::min(held.size(), now.size()); ++i)
        off += held[i] == now[i] ? 0 : 1;
    return off;
}

struct Figures {
    std::vector<qint64> writeNs, readNs, phoneNs;
    int presses = 0;
    int failed = 0;
    int wholeReads = 0; // after presses; the first reading and the comparison's left out
    int mismatched = 0;
};

struct Row {
    int agents = 0;
    const char* pace = "";
    Refresh mode = Refresh::Whole;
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
        double speedup, bool stress, Refresh mode) {
    const int runNo = (mode == Refresh::Row ? 2 : 0) + (stress ? 1 : 0);
    Row row;
    row.agents = agents;
    row.pace = stress ? "stress" : "realistic";
    row.mode = mode;
    std::vector<Figures> figures(static_cast<std::size_t>(agents));
    std::vector<int> pressesOf(std::size_t(agents), 0);
    std::latch ready(agents + 1);
    std::atomic<bool> go{false};
    std::atomic<int> done{0};
    // The desks compare their lists only after the server's time is taken.
    std::latch measured(agents + 1);
    const auto runFor = std::chrono::duration<double>(seconds);
    std::chrono::steady_clock::time_point end;
    std::mutex endMutex;

    std::vector<std::thread> threads;
    for (int a = 0; a < agents; ++a) {
        threads.emplace_back([&, a] {
            Figures& f = figures[std::size_t(a)];
            const QString ucode = agentCode(a);
            const WorkListFilters filters = deskFilters(ucode);
            const Statement list = workListStatement(wlUserData, filters);
            const bool rowInPlace = mode == Refresh::Row && orderIsId(filters.userDataSort);
            const Statement phone = phonebook::listStatement(u"Id"_s, QString());
            std::mt19937 random(std::uint32_t(a) * 7919u + 1u);
            std::uniform_real_distribution<double> gap(30.0 / speedup, 120.0 / speedup);
            Database db;
            std::vector<Held> ids;
            // Hundreds of desks starting at once on a loaded machine: a connection or first
            // read that times out is tried again, as the desk's next statement would.
            for (int attempt = 1;; ++attempt) {
                try {
                    db.connect(server.company);
                    // The desk's first read: the list the agent works down.
                    ids = readList(db, list);
                    break;
                } catch (const DbError& e) {
                    if (attempt == 3)
                        qFatal("desk %d could not start: %s", a, qPrintable(e.report()));
                    db.close();
                    std::this_thread::sleep_for(std::chrono::seconds(attempt));
                }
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
                    job.page = TPage{0, ids.empty() ? 0 : ids[at++ % ids.size()].id, 0};
                }
                QElapsedTimer t;
                t.start();
                bool stored = false;
                int changed = job.page.UserDataId;
                try {
                    const PressResult result = storeResult(db, job);
                    stored = result.outcome == PressOutcome::Stored;
                    if (job.list < 0)
                        changed = result.registeredId;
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
                    if (!rowInPlace) {
                        ids = readList(db, list);
                        ++f.wholeReads;
                    } else if (changed > 0) {
                        refreshRow(db, filters, changed, ids);
                    }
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
            measured.arrive_and_wait();
            try {
                f.mismatched = mismatches(ids, readList(db, list));
            } catch (const DbError&) {
                ++f.failed;
            }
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
    row.seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = serverCpuSeconds(serverProcess) - cpu0;
    measured.arrive_and_wait();
    for (std::thread& t : threads)
        t.join();
    for (const Figures& f : figures) {
        row.f.writeNs.insert(row.f.writeNs.end(), f.writeNs.begin(), f.writeNs.end());
        row.f.readNs.insert(row.f.readNs.end(), f.readNs.begin(), f.readNs.end());
        row.f.phoneNs.insert(row.f.phoneNs.end(), f.phoneNs.begin(), f.phoneNs.end());
        row.f.failed += f.failed;
        row.f.wholeReads += f.wholeReads;
        row.f.mismatched += f.mismatched;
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
    QStringList args = app.arguments().mid(1);
    std::vector<Refresh> modes = {Refresh::Whole, Refresh::Row};
    std::vector<bool> paces = {false, true};
    bool usage = args.isEmpty();
    for (auto i = args.begin(); i != args.end();) {
        if (*i == u"--mode=whole"_s)
            modes = {Refresh::Whole};
        else if (*i == u"--mode=row"_s)
            modes = {Refresh::Row};
        else if (*i == u"--pace=realistic"_s)
            paces = {false};
        else if (*i == u"--pace=stress"_s)
            paces = {true};
        else if (i->startsWith(u"--"_s) && *i != u"--mode=both"_s && *i != u"--pace=both"_s)
            usage = true;
        else if (!i->startsWith(u"--"_s)) {
            ++i;
            continue;
        }
        i = args.erase(i);
    }
    if (usage || args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_agents DIR [--mode=whole|row|both] "
                             "[--pace=realistic|stress|both] "
                             "[TARGETS [SECONDS [SPEEDUP [N...]]]]\n");
        return 2;
    }
    // As the server's command line has it: the folder resolved, links and all.
    const QDir dir(QFileInfo(args.at(0)).canonicalFilePath());
    const Server server = readServer(dir);
    const pid_t serverProcess = serverPid(dir);
    const auto arg = [&](int i, double fallback) {
        return args.size() > i ? std::max(1.0, args.at(i).toDouble()) : fallback;
    };
    const int targets = int(arg(1, 1000));
    const double seconds = arg(2, 10);
    const double speedup = arg(3, 100);
    std::vector<int> counts;
    for (int i = 4; i < args.size(); ++i)
        counts.push_back(std::max(1, args.at(i).toInt()));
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
          << " times faster; stress: as fast as the server takes them; whole: list 0 read "
             "again after every press; row: the changed row read alone\n";
    out() << "  agents  mode   pace       presses  write p50/p99 ms  re-read p50/p99 ms  phone "
             "book p50 ms  server CPU ms/press  connections  lost/doubled/count off  failed  "
             "whole reads  mismatched at the end\n";
    out().flush();
    for (const int n : counts) {
        for (const Refresh mode : modes) {
            // Each way starts from the same rows, so their lists are the same length.
            fillAgents(admin, n, targets);
            for (const bool stress : paces) {
                const Row r = run(server, admin, serverProcess, n, seconds, speedup, stress, mode);
                out() << "  " << QString::number(r.agents).rightJustified(6) << "  "
                      << (r.mode == Refresh::Row ? u"row"_s : u"whole"_s).leftJustified(5) << "  "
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
                      << "  " << QString::number(r.f.failed).rightJustified(6) << "  "
                      << QString::number(r.f.wholeReads).rightJustified(11) << "  "
                      << QString::number(r.f.mismatched).rightJustified(21) << "\n";
                out().flush();
            }
        }
    }
    return 0;
}
