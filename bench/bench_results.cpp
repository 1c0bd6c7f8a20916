// Result presses under contention: many desks, each on its own connection, storing results
// on the same few call targets at once. The press as the desk stores it (the note joined by
// the server in the one UPDATE) against the earlier way (the note read, joined by the
// client, written back whole), for the presses a second and the notes each keeps, with a
// bare CONCAT on the server beside them. Then a single desk on a note grown to its column,
// where every press drops the oldest part.
//
//   bench_results DIR [DESKS [PRESSES [ROWS]]]   default 50 desks, 100 presses, 5 rows
//
// DIR is a private server's folder made by scripts/testdb.sh; its company tables are
// emptied. It prints figures only: nothing here passes or fails on a number.

#include "app/codec.h"
#include "bench/benchdata.h"
#include "data/results.h"
#include "data/worklists.h"
#include "work/resultrecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>

#include <algorithm>
#include <array>
#include <cstdio>
#include <latch>
#include <thread>

using namespace orbbench;
using namespace Qt::StringLiterals;

namespace {

// The press as the desk stores it; the note read, joined here and written back; and the
// bare join on the server without the size rule, the floor of any one-statement press: it
// shows what the row's lock costs when many desks wait on it.
enum class Way { Server, Client, Concat };

QString token(int desk, int press) {
    return u"통화%1-%2"_s.arg(desk).arg(press);
}

// The earlier press: read the note, join it here, cut its front to the column, write it
// back whole.
void clientPress(Database& db, int id, const QString& note) {
    const ResultSet r = db.query({u"SELECT note FROM userdata WHERE Id = ?"_s, {id}});
    QString joined = (r.rowCount() > 0 ? r.text(0, 0) : QString()) + u'/' + note;
    qsizetype excess = cp949::encode(joined).size() - kNoteColumnBytes;
    qsizetype cut = 0;
    while (excess > 0 && cut < joined.size())
        excess -= cp949::encode(QStringView(joined).mid(cut++, 1)).size();
    db.exec({u"UPDATE userdata SET result = ?, note = ?, lastcall = NOW(), callcnt = callcnt+1 "
             "WHERE Id = ?"_s,
             {3, joined.mid(cut), id}});
}

void press(Way way, Database& db, int id, const QString& note) {
    if (way == Way::Concat) {
        db.exec({u"UPDATE userdata SET result = ?, note = CONCAT(IFNULL(note, ''), '/', ?), "
                 "lastcall = NOW(), callcnt = callcnt+1 WHERE Id = ?"_s,
                 {3, note, id}});
        return;
    }
    if (way == Way::Client) {
        clientPress(db, id, note);
        return;
    }
    StoreJob job;
    job.list = wlUserData;
    job.ucode = kAgent;
    job.press.code = 3;
    job.page = TPage{0, id, 0};
    job.press.note = note;
    const PressResult r = storeResult(db, job);
    if (r.outcome != PressOutcome::Stored)
        qFatal("a press was not stored: %s", r.error ? qPrintable(r.error->report()) : "");
}

std::vector<int> freshRows(Database& admin, int rows, const QString& note) {
    admin.exec({u"TRUNCATE TABLE userData"_s, {}});
    std::vector<int> ids;
    for (int i = 0; i < rows; ++i) {
        admin.exec({u"INSERT INTO userData (date, ucode, number, note) VALUES (CURDATE(), ?, ?, "
                    "?)"_s,
                    {kAgent, u"0102222%1"_s.arg(i, 4, 10, QChar(u'0')), note}});
        ids.push_back(int(admin.lastInsertId()));
    }
    return ids;
}

struct Run {
    qint64 ns = 0;
    int lost = 0;
};

Run contended(Way way, const Server& server, Database& admin, int desks, int presses, int rows) {
    const std::vector<int> ids = freshRows(admin, rows, QString());
    std::latch start(desks + 1);
    std::vector<std::thread> threads;
    for (int desk = 0; desk < desks; ++desk) {
        threads.emplace_back([&, desk] {
            Database db;
            db.connect(server.company);
            start.arrive_and_wait();
            for (int p = 0; p < presses; ++p)
                press(way, db, ids[std::size_t((desk + p) % rows)], token(desk, p));
        });
    }
    Run run;
    run.ns = timeOnce([&] {
        start.arrive_and_wait(); // the connections are open: only the presses are timed
        for (std::thread& t : threads)
            t.join();
    });
    QSet<QString> kept;
    for (int id : ids) {
        const ResultSet r = admin.query({u"SELECT note FROM userData WHERE Id = ?"_s, {id}});
        for (const QString& part : r.text(0, 0).split(u'/', Qt::SkipEmptyParts))
            kept.insert(part);
    }
    run.lost = desks * presses - int(kept.size());
    return run;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_results DIR [DESKS [PRESSES [ROWS]]]\n");
        return 2;
    }
    const Server server = readServer(QDir(QString::fromLocal8Bit(argv[1])));
    const auto arg = [&](int i, int fallback) {
        return argc > i ? std::max(1, QString::fromLocal8Bit(argv[i]).toInt()) : fallback;
    };
    const int desks = arg(2, 50);
    const int presses = arg(3, 100);
    const int rows = arg(4, 5);
    Database admin;
    admin.connect(server.admin);

    const std::array<std::pair<Way, const char*>, 3> ways = {
        std::pair{Way::Server, "joined by the server"},
        std::pair{Way::Concat, "bare CONCAT on the server, no size rule"},
        std::pair{Way::Client, "read, joined by the client, written back"}};
    out() << "result presses, " << presses << " a desk on " << rows << " shared rows, medians of "
          << kRuns << " runs\n";
    for (const int n : {1, 10, desks}) {
        for (const auto& [way, name] : ways) {
            std::vector<qint64> times;
            std::vector<int> lost;
            for (int i = 0; i < kRuns; ++i) {
                const Run r = contended(way, server, admin, n, presses, rows);
                times.push_back(r.ns);
                lost.push_back(r.lost);
            }
            std::sort(lost.begin(), lost.end());
            const double ms = medianMs(times);
            out() << "  " << n << " desks, " << name << ": " << qRound(n * presses * 1000.0 / ms)
                  << " presses/s, notes lost " << lost.front() << "-" << lost.back() << " of "
                  << n * presses << "\n";
        }
    }

    // One desk on a note at its column's size: every press drops the front.
    QString full;
    while (cp949::encode(full).size() < kNoteColumnBytes - 40)
        full += u"/고객과 통화함 abc"_s;
    out() << "one desk, a note at its column's size (" << cp949::encode(full).size() << " bytes), "
          << presses << " presses\n";
    for (const auto& [way, name] : ways) {
        if (way == Way::Concat)
            continue; // a full column refuses it
        std::vector<qint64> times;
        for (int i = 0; i < kRuns; ++i) {
            const int id = freshRows(admin, 1, full).front();
            Database db;
            db.connect(server.company);
            times.push_back(timeOnce([&] {
                for (int p = 0; p < presses; ++p)
                    press(way, db, id, token(0, p));
            }));
        }
        out() << "  " << name << ": " << medianMs(times) / presses << " ms a press\n";
    }
    out().flush();
    return 0;
}
