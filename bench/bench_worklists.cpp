// How long the two biggest work lists take through our wrapper, measured against the
// mariadb command-line client fetching the same statement in the same run.
//
//   bench_worklists DIR
//
// DIR is a private server's folder made by scripts/testdb.sh (its testdb.conf and
// orbelin.conf). The company tables there are emptied and filled: 100,000 call targets of
// one agent, 100,000 received calls whose numbers have 300,000 earlier calls. Run it through
// bench/run-bench.sh, which starts and stops that server.

#include "bench/benchdata.h"
#include "data/database.h"
#include "data/worklists.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace orbbench;

namespace {

void printPlan(Database& db, const QString& name, const Statement& s) {
    const ResultSet plan = db.query({u"EXPLAIN "_s + s.text, s.params});
    out() << "EXPLAIN " << name << ":\n";
    const QStringList cols = {u"id"_s,  u"select_type"_s, u"table"_s, u"type"_s,
                              u"key"_s, u"rows"_s,        u"Extra"_s};
    for (int r = 0; r < plan.rowCount(); ++r) {
        QStringList cells;
        for (const QString& c : cols)
            cells << c + u'=' + (plan.isNull(r, plan.columnIndex(c)) ? u"NULL"_s : plan.text(r, c));
        out() << "  " << cells.join(u"  "_s) << "\n";
    }
}

void bench(Database& db, Client& client, double clientStartMs, const QString& name,
           const Statement& s) {
    int rows = db.query(s).rowCount(); // warms the server's caches for both contestants
    std::vector<qint64> ours, theirs;
    for (int i = 0; i < kRuns; ++i)
        ours.push_back(timeOnce([&] { rows = db.query(s).rowCount(); }));
    const QString filled = inlineValues(s);
    for (int i = 0; i < kRuns; ++i)
        theirs.push_back(timeOnce([&] { client.run(filled); }));
    const double a = medianMs(ours), b = medianMs(theirs);
    out() << name << ": " << rows << " rows\n"
          << "  Database::query  median " << QString::number(a, 'f', 1) << " ms\n"
          << "  mariadb client   median " << QString::number(b, 'f', 1) << " ms (of which about "
          << QString::number(clientStartMs, 'f', 1) << " ms start and login)\n"
          << "  ratio ours/client " << QString::number(a / b, 'f', 2) << "\n";
    out().flush();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR (a folder made by scripts/testdb.sh start)\n", argv[0]);
        return 2;
    }
    const Server server = readServer(QDir(QString::fromLocal8Bit(argv[1])));

    try {
        Database adminDb;
        adminDb.connect(server.admin);
        out() << "filling the company tables...\n";
        out().flush();
        fill(adminDb);

        Database db;
        db.connect(server.company);
        Client cli(server.company);

        std::vector<qint64> starts;
        for (int i = 0; i < kRuns; ++i)
            starts.push_back(timeOnce([&] { cli.run(u"SELECT 1"_s); }));
        const double startMs = medianMs(starts);

        WorkListFilters f;
        f.ucode = kAgent;
        const QDate today =
            QDate::fromString(db.query({u"SELECT CURDATE()"_s, {}}).text(0, 0), Qt::ISODate);
        f.ring = {today.addDays(-7), today};

        const Statement targets = workListStatement(wlUserData, f);
        const Statement rings = workListStatement(wlRing, f);
        printPlan(db, u"list 0"_s, targets);
        printPlan(db, u"list 4"_s, rings);
        bench(db, cli, startMs, u"list 0, call targets (open only, Id ASC)"_s, targets);
        bench(db, cli, startMs, u"list 4, received calls (7 days, latest-call columns)"_s, rings);
    } catch (const DbError& e) {
        std::fprintf(stderr, "database error %u: %s\n  in: %s\n", e.code(),
                     qPrintable(e.serverMessage()), qPrintable(e.statement()));
        return 1;
    }
    return 0;
}
