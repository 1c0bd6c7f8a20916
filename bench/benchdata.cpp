/*
 * Supplies the benchmarks with a filled database, timings and a rival client to measure against.
 * readServer reads two accounts: the administrator's is for fill, which must run before anything
 * is measured, the company one for the timed statements. inlineValues turns a statement with
 * placeholders into plain text, which Client::run hands to a new mariadb process. Unusable
 * settings, files or processes end the program through qFatal, while a failed statement in fill
 * throws DbError.
 */
#include "bench/benchdata.h"

#include "app/inifile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orbbench {

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

// Sorts its own copy, so the caller's list keeps its order; it needs at least one time. Times of
// 4, 1, 3 and 2 ms sort to 1, 2, 3, 4 with mid 2, giving 2.5.
double medianMs(std::vector<qint64> ns) {
    std::sort(ns.begin(), ns.end());
    const std::size_t mid = ns.size() / 2;
    // An even count has two middle values; their mean keeps the median fair to both.
    const double m = ns.size() % 2 ? double(ns[mid]) : (double(ns[mid - 1]) + double(ns[mid])) / 2;
    return m / 1e6;
}

double worstMs(const std::vector<qint64>& ns) {
    return double(*std::max_element(ns.begin(), ns.end())) / 1e6;
}

qint64 timeOnce(const std::function<void()>& fn) {
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed();
}

Server readServer(const QDir& dir) {
    const IniFile admin(dir.filePath(u"testdb.conf"_s));
    const IniFile client(dir.filePath(u"orbelin.conf"_s));
    Server s;
    s.admin.host = admin.readString(u"admin"_s, u"host"_s);
    s.admin.port = unsigned(admin.readInteger(u"admin"_s, u"port"_s, 3306));
    s.admin.user = admin.readString(u"admin"_s, u"user"_s);
    s.admin.password = admin.readString(u"admin"_s, u"password"_s);
    s.admin.database = u"orbdata"_s;
    // Filling a million targets is one statement that runs well past a desk's timeout.
    s.admin.readTimeoutSec = 600;
    s.admin.writeTimeoutSec = 600;
    if (s.admin.host.isEmpty() || s.admin.user.isEmpty())
        qFatal("no server settings in %s", qPrintable(dir.path()));
    // The client's own account, as the desk connects.
    s.company = s.admin;
    // The copy comes first so that host, port, database and the long timeouts carry over; only the
    // login differs.
    s.company.user = client.readString(u"company"_s, u"user"_s);
    s.company.password = client.readString(u"company"_s, u"password"_s);
    return s;
}

// Rows are computed from seq, so the same n gives the same data apart from dates and times. Each
// statement stands by itself: a failure midway leaves the tables partly filled. With n = 100000,
// 120000 targets are made: 1200 with seq % 100 = 7 go to C003, 20000 multiples of 6 to B002 and
// 98800 to A001.
void fill(Database& admin, int n) {
    const auto run = [&admin](const QString& sql) {
        admin.exec({sql, {}});
    };
    const auto seq = [](qint64 count) -> QString {
        return u" FROM seq_1_to_"_s + QString::number(count);
    };
    for (const char16_t* table :
         {u"userData", u"called", u"ring", u"sms", u"callback", u"phone", u"result", u"user"})
        run(u"TRUNCATE TABLE "_s + QString::fromUtf16(table));

    // Ids are fixed at 1 to 8 because the rows below choose their result with 1 + seq % 8.
    run(u"INSERT INTO result (Id, item) VALUES (1,'부재'),(2,'가망'),(3,'예약'),(4,'통화완료'),"
        "(5,'거절'),(6,'결번'),(7,'재통화'),(8,'기타')"_s);
    run(u"INSERT INTO user (ucode, name) VALUES ('A001','김상담'),('B002','이상담'),"
        "('C003','박상담')"_s);

    // Call targets: mostly the agent's, a sixth of another agent, a hundredth of a third;
    // one in ten done.
    run(u"INSERT INTO userData (date, ucode, number, infor1, infor2, infor3, infor4, lastcall, "
        "callcnt, result, note, done) SELECT CURDATE() - INTERVAL (seq % 365) DAY, "
        "IF(seq % 100 = 7, 'C003', IF(seq % 6 = 0, 'B002', 'A001')), "
        "CONCAT('010', LPAD(seq, 8, '0')), "
        "CONCAT(ELT(1 + seq % 5, '김', '이', '박', '최', '정'), "
        "ELT(1 + seq % 7, '민준', '서연', '도윤', '하은', '지호', '수아', '예준')), "
        "CONCAT('서울시 ', ELT(1 + seq % 4, '강남구', '마포구', '종로구', '송파구')), "
        "ELT(1 + seq % 3, '회사원', '자영업', '주부'), '메모', NOW() - INTERVAL seq MINUTE, "
        "seq % 9, 1 + seq % 8, CONCAT('/부재중 ', seq, '/다시 걸기로 함, 고객 반응 좋음'), "
        "IF(seq % 10 = 0, 1, 0)"_s +
        seq(qint64(n) * 6 / 5));

    // Three calls for each of the first n numbers, by both agents.
    run(u"INSERT INTO called (date, time, ucode, number, recId, calltime, recfile, result, note) "
        "SELECT CURDATE() - INTERVAL (seq % 30) DAY, SEC_TO_TIME(seq % 86400), "
        "IF(seq % 4 = 0, 'B002', 'A001'), CONCAT('010', LPAD(1 + (seq - 1) % "_s +
        QString::number(n) +
        u", 8, '0')), 0, seq % 300, '', 1 + seq % 8, CONCAT('통화 메모 ', seq, ' 상담 완료')"_s +
        seq(qint64(n) * 3));

    // The busy number's calls, after all others: its latest call has the highest Id.
    run(u"INSERT INTO called (date, time, ucode, number, recId, calltime, recfile, result, note) "
        "SELECT CURDATE(), SEC_TO_TIME(seq % 86400), 'A001', '"_s +
        kBusyNumber + u"', 0, seq % 300, '', 1 + seq % 8, '대표번호'"_s + seq(qMax(1, n / 10)));

    // Received calls, messages and callbacks of the last week; one in ten from a number
    // never called.
    const QString number = u"IF(seq % 10 = 0, CONCAT('070', LPAD(seq, 8, '0')), "
                           "CONCAT('010', LPAD(seq, 8, '0')))"_s;
    // For seq 10 the number is 07000000010, unknown to called; for seq 11 it is 01000000011, which
    // has three calls there.
    run(u"INSERT INTO ring (date, time, number, ucode, done) "
        "SELECT CURDATE() - INTERVAL (seq % 7) DAY, SEC_TO_TIME(seq % 86400), "_s +
        number + u", 'A001', seq % 2"_s + seq(n));
    run(u"INSERT INTO sms (date, time, number, content, ucode, done) "
        "SELECT CURDATE() - INTERVAL (seq % 7) DAY, SEC_TO_TIME(seq % 86400), "_s +
        number + u", CONCAT('문의드립니다 ', seq), 'A001', seq % 2"_s + seq(n));
    run(u"INSERT INTO callback (date, time, number, req, ucode, done) "
        "SELECT CURDATE() - INTERVAL (seq % 7) DAY, SEC_TO_TIME(seq % 86400), "_s +
        number + u", seq % 5, ELT(1 + seq % 3, 'A001', 'B002', NULL), seq % 2"_s + seq(n));

    // The short lists: called numbers spread over the history, one in ten the busy one.
    const QString shortNumber = u"IF(seq % 10 = 0, '"_s + kBusyNumber +
                                u"', CONCAT('010', LPAD(1 + seq * 7919 % "_s + QString::number(n) +
                                u", 8, '0')))"_s;
    const QString shortRows = seq(kShortList);
    // The received calls above all went to A001, so these are B002's whole list. With n = 100000,
    // seq 1 gives 01000007920, while seq 10, 20 and 30 give the busy number.
    run(u"INSERT INTO ring (date, time, number, ucode, done) "
        "SELECT CURDATE() - INTERVAL (seq % 7) DAY, SEC_TO_TIME(seq * 997 % 86400), "_s +
        shortNumber + u", 'B002', 0"_s + shortRows);
    run(u"INSERT INTO sms (date, time, number, content, ucode, done) "
        "SELECT CURDATE() - INTERVAL (seq % 7) DAY, SEC_TO_TIME(seq * 997 % 86400), "_s +
        shortNumber + u", '견적 부탁드립니다', 'B002', 0"_s + shortRows);
    // The bulk callbacks reach back six days at most, so the day 20 days ago holds these rows
    // alone.
    run(u"INSERT INTO callback (date, time, number, req, ucode, done) "
        "SELECT CURDATE() - INTERVAL 20 DAY, SEC_TO_TIME(seq * 997 % 86400), "_s +
        shortNumber + u", seq % 5, 'A001', 0"_s + shortRows);

    run(u"INSERT INTO phone (number, grName, name, address, note) SELECT "
        "CONCAT('010', LPAD(seq, 8, '0')), ELT(1 + seq % 3, '친구', '거래처', '가족'), "
        "CONCAT(ELT(1 + seq % 5, '김', '이', '박', '최', '정'), '고객', seq), "
        "CONCAT('서울시 ', ELT(1 + seq % 4, '강남구', '마포구', '종로구', '송파구'), ' ', seq, "
        "'번지'), IF(seq % 4 = 0, NULL, '연락 요망')"_s +
        seq(n));

    // Brings the optimiser's statistics up to date after the bulk inserts, so plans suit the new
    // sizes. ANALYZE TABLE answers with rows, hence query; they are dropped.
    for (const char16_t* table : {u"userData", u"called", u"ring", u"sms", u"callback", u"phone"})
        admin.query({u"ANALYZE TABLE "_s + QString::fromUtf16(table), {}});
}

QString inlineValues(const Statement& s) {
    QString text;
    std::size_t next = 0;
    bool quoted = false;
    for (const QChar c : s.text) {
        // A doubled quote inside a literal flips the flag twice and leaves it as it was.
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
            // Backslashes and quotes are doubled so that the server reads them as plain
            // characters: it's becomes 'it''s'.
            QString t = v.text();
            t.replace(u'\\', u"\\\\"_s).replace(u'\'', u"''"_s);
            text += u'\'' + t + u'\'';
        }
    }
    return text;
}

Client::Client(const ConnectParams& p) {
    // Credentials go through an option file only this user can read, never the command
    // line, where every process could see them.
    if (!m_options.open())
        qFatal("cannot write a temporary option file");
    QTextStream s(&m_options);
    s << "[client]\nhost=" << p.host << "\nport=" << p.port << "\nuser=" << p.user
      << "\npassword=" << p.password << "\n";
    // Two buffers lie between the text and the file, the stream's and then the file's own; both
    // must be emptied, in this order, before another process reads it.
    s.flush();
    m_options.flush();
}

void Client::run(const QString& sql) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // The client accepts --defaults-extra-file only as its first argument. --quick makes it print
    // rows as they arrive rather than hold the whole result.
    p.start(u"mariadb"_s,
            {u"--defaults-extra-file="_s + m_options.fileName(), u"--default-character-set=euckr"_s,
             u"--batch"_s, u"--quick"_s, u"-e"_s, sql, u"orbdata"_s});
    // Waits without limit; a client that could not start, crashed or returned an error ends the
    // program, so no failed run is counted as a time.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("mariadb failed: %s", p.readAllStandardError().constData());
}

pid_t serverPid(const QDir& dir) {
    const QString pidFile = dir.filePath(u"mysqld.pid"_s);
    QFile f(pidFile);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("no pid file %s", qPrintable(pidFile));
    const pid_t pid = pid_t(f.readAll().trimmed().toInt());
    QFile comm(u"/proc/%1/comm"_s.arg(pid));
    QFile cmdline(u"/proc/%1/cmdline"_s.arg(pid));
    // A stale pid file may name a process that took over the number, so both name and arguments
    // must match. The path is compared byte for byte: dir must be spelled as when the server
    // started.
    if (pid <= 0 || !comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "mariadbd" ||
        !cmdline.open(QIODevice::ReadOnly) ||
        !cmdline.readAll().split('\0').contains("--pid-file=" + QFile::encodeName(pidFile)))
        qFatal("%s names no mariadbd of this folder", qPrintable(pidFile));
    return pid;
}

} // namespace orbbench
