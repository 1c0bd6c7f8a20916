// How long the two biggest work lists take through our wrapper, measured against the
// mariadb command-line client fetching the same statement in the same run.
//
//   bench_worklists DIR
//
// DIR is a private server's folder made by scripts/testdb.sh (its testdb.conf and
// orbelin.conf). The company tables there are emptied and filled: 100,000 call targets of
// one agent, 100,000 received calls whose numbers have 300,000 earlier calls. Run it through
// bench/run-bench.sh, which starts and stops that server.

#include "app/inifile.h"
#include "data/database.h"
#include "data/worklists.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRuns = 5;
const QString kAgent = u"A001"_s;

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

double medianMs(std::vector<qint64> ns) {
    std::sort(ns.begin(), ns.end());
    return double(ns[ns.size() / 2]) / 1e6;
}

// The statement with its values written in, for the command-line client only: the values
// here are the bench's own, never anything typed or received.
QString inlineValues(const Statement& s) {
    QString text;
    std::size_t next = 0;
    bool quoted = false;
    for (const QChar c : s.text) {
        if (c == u'\'')
            quoted = !quoted;
        if (c != u'?' || quoted) {
            text += c;
            continue;
        }
        const SqlValue& v = s.params.at(next++);
        if (v.isNull()) {
            text += u"NULL"_s;
        } else if (v.isInteger()) {
            text += QString::number(v.integer());
        } else {
            QString t = v.text();
            t.replace(u'\\', u"\\\\"_s).replace(u'\'', u"''"_s);
            text += u'\'' + t + u'\'';
        }
    }
    return text;
}

void fill(Database& admin) {
    const auto run = [&admin](const QString& sql) {
        admin.exec({sql, {}});
    };
    for (const char16_t* table : {u"userData", u"called", u"ring", u"result", u"user"})
        run(u"TRUNCATE TABLE "_s + QString::fromUtf16(table));

    run(u"INSERT INTO result (Id, item) VALUES (1,'부재'),(2,'가망'),(3,'예약'),(4,'통화완료'),"
        "(5,'거절'),(6,'결번'),(7,'재통화'),(8,'기타')"_s);
    run(u"INSERT INTO user (ucode, name) VALUES ('A001','김상담'),('B002','이상담')"_s);

    // Call targets: mostly the agent's, some of another agent; one in ten done.
    run(u"INSERT INTO userData (date, ucode, number, infor1, infor2, infor3, infor4, lastcall, "
        "callcnt, result, note, done) SELECT CURDATE() - INTERVAL (seq % 365) DAY, "
        "IF(seq % 6 = 0, 'B002', 'A001'), CONCAT('010', LPAD(seq, 8, '0')), "
        "CONCAT(ELT(1 + seq % 5, '김', '이', '박', '최', '정'), "
        "ELT(1 + seq % 7, '민준', '서연', '도윤', '하은', '지호', '수아', '예준')), "
        "CONCAT('서울시 ', ELT(1 + seq % 4, '강남구', '마포구', '종로구', '송파구')), "
        "ELT(1 + seq % 3, '회사원', '자영업', '주부'), '메모', NOW() - INTERVAL seq MINUTE, "
        "seq % 9, 1 + seq % 8, CONCAT('/부재중 ', seq, '/다시 걸기로 함, 고객 반응 좋음'), "
        "IF(seq % 10 = 0, 1, 0) FROM seq_1_to_120000"_s);

    // Three calls for each of the first 100,000 numbers, by both agents.
    run(u"INSERT INTO called (date, time, ucode, number, recId, calltime, recfile, result, note) "
        "SELECT CURDATE() - INTERVAL (seq % 30) DAY, SEC_TO_TIME(seq % 86400), "
        "IF(seq % 4 = 0, 'B002', 'A001'), CONCAT('010', LPAD(1 + (seq - 1) % 100000, 8, '0')), "
        "0, seq % 300, '', 1 + seq % 8, CONCAT('통화 메모 ', seq, ' 상담 완료') "
        "FROM seq_1_to_300000"_s);

    // Received calls of the last week; one in ten from a number never called.
    run(u"INSERT INTO ring (date, time, number, ucode, done) "
        "SELECT CURDATE() - INTERVAL (seq % 7) DAY, SEC_TO_TIME(seq % 86400), "
        "IF(seq % 10 = 0, CONCAT('070', LPAD(seq, 8, '0')), CONCAT('010', LPAD(seq, 8, '0'))), "
        "'A001', seq % 2 FROM seq_1_to_100000"_s);

    for (const char16_t* table : {u"userData", u"called", u"ring"})
        admin.query({u"ANALYZE TABLE "_s + QString::fromUtf16(table), {}});
}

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

// Time of one run of fn, in nanoseconds.
qint64 timeOnce(const std::function<void()>& fn) {
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed();
}

class Client {
public:
    Client(const QString& host, unsigned port, const QString& user, const QString& password) {
        // Credentials go through an option file only this user can read, never the
        // command line, where every process could see them.
        if (!m_options.open())
            qFatal("cannot write a temporary option file");
        QTextStream s(&m_options);
        s << "[client]\nhost=" << host << "\nport=" << port << "\nuser=" << user
          << "\npassword=" << password << "\n";
        s.flush();
        m_options.flush();
    }

    void run(const QString& sql) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(u"mariadb"_s, {u"--defaults-extra-file="_s + m_options.fileName(),
                               u"--default-character-set=euckr"_s, u"--batch"_s, u"--quick"_s,
                               u"-e"_s, sql, u"orbdata"_s});
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            qFatal("mariadb failed: %s", p.readAllStandardError().constData());
    }

private:
    QTemporaryFile m_options;
};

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
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const IniFile admin(dir.filePath(u"testdb.conf"_s));
    const IniFile client(dir.filePath(u"orbelin.conf"_s));

    ConnectParams p;
    p.host = admin.readString(u"admin"_s, u"host"_s);
    p.port = unsigned(admin.readInteger(u"admin"_s, u"port"_s, 3306));
    p.user = admin.readString(u"admin"_s, u"user"_s);
    p.password = admin.readString(u"admin"_s, u"password"_s);
    p.database = u"orbdata"_s;
    if (p.host.isEmpty() || p.user.isEmpty())
        qFatal("no server settings in %s", qPrintable(dir.path()));

    try {
        Database adminDb;
        adminDb.connect(p);
        out() << "filling the company tables...\n";
        out().flush();
        fill(adminDb);

        // The client's own account, as the desk connects.
        p.user = client.readString(u"company"_s, u"user"_s);
        p.password = client.readString(u"company"_s, u"password"_s);
        Database db;
        db.connect(p);
        Client cli(p.host, p.port, p.user, p.password);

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
