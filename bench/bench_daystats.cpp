// The agent's day at a glance: the whole reading the desk's panel makes (the captions, the
// week's calls grouped, the reservations due, the callbacks left over), on the client's own
// account, for an agent with a million calls in the call history: once spread over the last
// three years as a long-serving agent has them, once all in this week, the most a week's
// grouping can ever meet. The plan of the calls' statement beside each.
//
//   bench_daystats DIR [CALLS]   default 1,000,000
//
// DIR is a private server's folder made by scripts/testdb.sh; its company tables are
// emptied. It prints figures only: nothing here passes or fails on a number.

#include "bench/benchdata.h"
#include "data/daystats.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace orbbench;
using namespace Qt::StringLiterals;

namespace {

void run(Database& admin, const QString& sql, std::vector<SqlValue> values = {}) {
    admin.exec({sql, std::move(values)});
}

// The agent's calls: a quarter never answered, talk of up to ten minutes, a fifth incoming,
// two in three with a result; `days` is the SQL for the number of days before today.
void fillCalls(Database& admin, int calls, const QString& days) {
    for (const char16_t* table : {u"called", u"userData", u"callback", u"result"})
        run(admin, u"TRUNCATE TABLE "_s + QString::fromUtf16(table));
    run(admin, u"INSERT INTO result (Id, item) VALUES (1,'부재'),(2,'가망'),(3,'예약'),"
               "(4,'통화완료'),(5,'거절'),(6,'결번'),(7,'재통화'),(8,'기타')"_s);
    run(admin,
        u"INSERT INTO called (date, time, ucode, number, recId, calltime, recfile, "
        "result, note) SELECT CURDATE() - INTERVAL ("_s +
            days +
            u") DAY, SEC_TO_TIME(seq % 86400), ?, CONCAT('010', seq % 100000000), "
            "IF(seq % 5 = 0, -1, seq % 1000), IF(seq % 4 = 0, 0, seq % 599), '', "
            "IF(seq % 3 = 0, NULL, 1 + seq % 8), '' FROM seq_1_to_"_s +
            QString::number(calls),
        {kAgent});
    // Another agent busy this week, whose calls the index must step over.
    run(admin, u"INSERT INTO called (date, time, ucode, number, recId, calltime, recfile, "
               "result, note) SELECT CURDATE() - INTERVAL (seq % 7) DAY, '10:00:00', 'B002', "
               "'0101', 1, seq % 300, '', 1 + seq % 8, '' FROM seq_1_to_200000"_s);
    // Call targets with reservations spread over a year, callbacks over a month.
    run(admin,
        u"INSERT INTO userData (date, ucode, number, result, note, rdate, done) SELECT "
        "CURDATE(), IF(seq % 6 = 0, 'B002', ?), CONCAT('011', seq), 1 + seq % 8, '', "
        "CURDATE() + INTERVAL (seq % 365) DAY, seq % 10 = 0 FROM seq_1_to_100000"_s,
        {kAgent});
    run(admin,
        u"INSERT INTO callback (date, time, number, req, ucode, done) SELECT "
        "CURDATE() - INTERVAL (seq % 30) DAY, '09:00:00', '0107', 3, "
        "IF(seq % 3 = 0, NULL, ?), seq % 2 FROM seq_1_to_10000"_s,
        {kAgent});
    admin.query({u"ANALYZE TABLE called, userData, callback"_s, {}});
}

QString planOf(Database& admin, const Statement& s) {
    const ResultSet r = admin.query({u"EXPLAIN "_s + inlineValues(s), {}});
    QStringList parts;
    for (int i = 0; i < r.rowCount(); ++i)
        parts << u"%1 by %2 (%3 rows)"_s.arg(
            r.text(i, u"table"_s),
            r.isNull(i, r.columnIndex(u"key"_s)) ? u"a full scan"_s : r.text(i, u"key"_s),
            r.text(i, u"rows"_s));
    return parts.join(u"; "_s);
}

void measure(const Server& server, Database& admin, const char* what) {
    Database db;
    db.connect(server.company);
    DayStats stats;
    std::vector<qint64> ns;
    for (int i = 0; i < kRuns; ++i)
        ns.push_back(timeOnce([&] { stats = readDayStats(db, kAgent, true); }));
    out() << u"  %1: %2 ms median, %3 ms worst of %4; today %5 calls, this week %6, "
             "median talk %7 s\n"_s.arg(QString::fromLatin1(what))
                 .arg(medianMs(ns), 0, 'f', 1)
                 .arg(worstMs(ns), 0, 'f', 1)
                 .arg(kRuns)
                 .arg(stats.today.calls())
                 .arg(stats.week.calls())
                 .arg(stats.week.medianTalkSeconds);
    out() << u"    plan: "_s
          << planOf(admin, dayCallsStatement(kAgent, stats.weekStart, stats.weekStart.addDays(7)))
          << u"\n"_s;
    out().flush();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_daystats DIR [CALLS]\n");
        return 2;
    }
    const Server server = readServer(QDir(QString::fromLocal8Bit(argv[1])));
    const int calls = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 1000000;
    Database admin;
    admin.connect(server.admin);

    out() << u"day at a glance, %1 calls of the agent:\n"_s.arg(calls);
    fillCalls(admin, calls, u"seq % 1095"_s);
    measure(server, admin, "spread over three years");
    // Only the days of this week up to today, Monday being the first.
    fillCalls(admin, calls, u"seq % (WEEKDAY(CURDATE()) + 1)"_s);
    measure(server, admin, "all in this week");
    return 0;
}
