#include "app/codec.h"
#include "app/inifile.h"
#include "data/database.h"
#include "testdb.h"

#include <QtTest>

#include <mysql.h>

using namespace Qt::StringLiterals;

namespace {

ConnectParams appParams(const TestDb& db) {
    // The client's own company account, as the configuration gives it.
    ConnectParams p;
    p.host = db.host();
    const IniFile ini(TestDb::configPath());
    p.user = ini.readString(u"company"_s, u"user"_s);
    p.password = ini.readString(u"company"_s, u"password"_s);
    p.database = u"orbdata"_s;
    return p;
}

// Syllables inside and outside KS X 1001 (똠, 펲 only in the Windows extension), Hanja,
// full-width signs and the quote characters a note may hold.
const QString kKorean = u"홍길동 똠펲 漢字 ＡＢ '100%' \"따옴표\" 끝"_s;

} // namespace

class TestDatabase : public QObject {
    Q_OBJECT
    TestDb m_admin;
    Database m_db;

private Q_SLOTS:
    void initTestCase() { m_db.connect(appParams(m_admin)); }
    void init() { m_admin.reset(); }

    void koreanRoundTripsInEveryTextColumn_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        const QList<std::pair<QString, QStringList>> columns = {
            {u"userData"_s,
             {u"ucode"_s, u"number"_s, u"infor1"_s, u"infor2"_s, u"infor3"_s, u"infor4"_s,
              u"note"_s, u"exnote"_s}},
            {u"called"_s, {u"ucode"_s, u"number"_s, u"recfile"_s, u"note"_s}},
            {u"callData"_s, {u"number"_s, u"note"_s}},
            {u"result"_s, {u"item"_s}},
            {u"ring"_s, {u"number"_s, u"ucode"_s}},
            {u"sms"_s, {u"number"_s, u"content"_s, u"ucode"_s}},
            {u"callback"_s, {u"number"_s, u"ucode"_s}},
            {u"user"_s, {u"ucode"_s, u"name"_s}},
            {u"cnt"_s, {u"infor1"_s, u"infor2"_s, u"infor3"_s, u"infor4"_s}},
            {u"phone"_s, {u"number"_s, u"grName"_s, u"name"_s, u"address"_s, u"note"_s}},
        };
        for (const auto& [table, cols] : columns) {
            for (const QString& c : cols)
                QTest::newRow(qPrintable(table + u'.' + c)) << table << c;
        }
    }
    void koreanRoundTripsInEveryTextColumn() {
        QFETCH(QString, table);
        QFETCH(QString, column);
        // Short columns (numbers, codes) take a cut of the text that still holds 똠.
        const QString value = column == u"number"_s || column == u"ucode"_s ? u"똠펲가"_s
                              : column == u"item"_s                         ? u"가망 똠"_s
                                                                            : kKorean;
        m_db.exec({u"INSERT INTO %1 (%2) VALUES (?)"_s.arg(table, column), {value}});
        const ResultSet r = m_db.query({u"SELECT %1 FROM %2"_s.arg(column, table), {}});
        QCOMPARE(r.rowCount(), 1);
        QCOMPARE(r.text(0, 0), value);
        // The server must hold the Windows code page's bytes, not the IBM table's.
        const ResultSet hex = m_admin.query(u"SELECT HEX(%1) FROM orbdata.%2"_s.arg(column, table));
        QCOMPARE(hex.text(0, 0).toLatin1(), cp949::encode(value).toHex().toUpper());
    }

    void nullAndEmptyAreDifferent() {
        m_db.exec({u"INSERT INTO userData (ucode, note, exnote) VALUES (?, ?, ?)"_s,
                   {u"U1"_s, u""_s, SqlValue()}});
        const ResultSet r = m_db.query({u"SELECT note, exnote, rdate FROM userData"_s, {}});
        QVERIFY(!r.isNull(0, 0));
        QCOMPARE(r.text(0, 0), QString());
        QVERIFY(r.isNull(0, 1));
        QVERIFY(r.isNull(0, 2));
        QCOMPARE(r.text(0, 2), QString());
    }

    void schemaDefaultsOfAnInsertedTarget() {
        m_db.exec(
            {u"INSERT INTO userData (date, recid, ucode, number) VALUES (CURDATE(), 0, ?, ?)"_s,
             {u"U1"_s, u"01012345678"_s}});
        const ResultSet r =
            m_db.query({u"SELECT done, callcnt, note, CONCAT(note, '/', 'x') FROM userData"_s, {}});
        QCOMPARE(r.integer(0, 0, -1), 0);
        QCOMPARE(r.integer(0, 1, -1), 0);
        QVERIFY(!r.isNull(0, 2));
        QCOMPARE(r.text(0, 3), u"/x"_s);
    }

    void boundValuesNeverChangeTheStatement() {
        const QString hostile = u"x' OR '1'='1"_s;
        m_db.exec({u"INSERT INTO phone (number, name) VALUES (?, ?)"_s, {u"1"_s, u"a"_s}});
        QCOMPARE(m_db.query({u"SELECT * FROM phone WHERE name = ?"_s, {hostile}}).rowCount(), 0);
        m_db.exec({u"INSERT INTO phone (number, name) VALUES (?, ?)"_s, {u"2"_s, hostile}});
        const ResultSet r = m_db.query({u"SELECT number FROM phone WHERE name = ?"_s, {hostile}});
        QCOMPARE(r.rowCount(), 1);
        QCOMPARE(r.text(0, 0), u"2"_s);
    }

    void integersAndNullsAreBound() {
        // The values are read by the connector only at execution, after binding returned.
        m_db.exec({u"INSERT INTO result (Id, item) VALUES (?, ?), (?, ?)"_s,
                   {7, u"결번"_s, qint64(8), SqlValue()}});
        m_db.exec({u"INSERT INTO userData (recId, callcnt, result, ucode) VALUES (?, ?, ?, ?)"_s,
                   {-57, qint64(1) << 40 >> 20, SqlValue(), u"U1"_s}});
        const ResultSet r =
            m_db.query({u"SELECT Id, item FROM result WHERE Id >= ? ORDER BY Id"_s, {7}});
        QCOMPARE(r.rowCount(), 2);
        QCOMPARE(r.integer(0, 0), 7);
        QCOMPARE(r.text(0, 1), u"결번"_s);
        QVERIFY(r.isNull(1, 1));
        const ResultSet u = m_db.query(
            {u"SELECT recId, callcnt, result FROM userData WHERE ucode = ?"_s, {u"U1"_s}});
        QCOMPARE(u.integer(0, 0), -57);
        QCOMPARE(u.integer(0, 1), 1 << 20);
        QVERIFY(u.isNull(0, 2));
    }

    void datesTimesAndNumbersComeAsText() {
        m_db.exec({u"INSERT INTO userData (date, rtime, lastcall, callcnt, recId) VALUES "
                   "('2026-12-31', '14:00:00', '2026-12-31 09:05:07', 42, -7)"_s,
                   {}});
        const ResultSet r =
            m_db.query({u"SELECT date, rtime, lastcall, callcnt, recId, "
                        "DATE_FORMAT(lastcall,'%Y-%m-%d %H:%i') lastdate FROM userData"_s,
                        {}});
        QCOMPARE(r.text(0, u"date"_s), u"2026-12-31"_s);
        QCOMPARE(r.text(0, u"rtime"_s), u"14:00:00"_s);
        QCOMPARE(r.text(0, u"lastcall"_s), u"2026-12-31 09:05:07"_s);
        QCOMPARE(r.integer(0, u"callcnt"_s), 42);
        QCOMPARE(r.integer(0, u"RECID"_s), -7); // names resolve without regard to case
        QCOMPARE(r.text(0, u"lastdate"_s), u"2026-12-31 09:05"_s);
    }

    void cellsWiderThanAnnounced() {
        // An expression's width is only known from the rows: the long cell must come whole.
        const QString longText = QString(1500, u'가') + u"끝"_s;
        m_db.exec({u"INSERT INTO userData (note) VALUES (?)"_s, {longText}});
        const ResultSet r = m_db.query({u"SELECT CONCAT(note, note) FROM userData"_s, {}});
        QCOMPARE(r.text(0, 0), longText + longText);
    }

    void manyRows() {
        m_admin.exec(u"INSERT INTO userData (ucode, number, infor1) SELECT 'U1', "
                     "CONCAT('010', seq), '김철수' FROM seq_1_to_20000"_s);
        const ResultSet r = m_db.query(
            {u"SELECT Id, number, infor1 FROM userData WHERE ucode = ? ORDER BY Id"_s, {u"U1"_s}});
        QCOMPARE(r.rowCount(), 20000);
        QCOMPARE(r.text(19999, 1), u"01020000"_s);
        QCOMPARE(r.text(12345, 2), u"김철수"_s);
    }

    void failureCarriesTheStatementText() {
        const QString sql = u"SELECT nosuchcolumn FROM userData WHERE ucode = ?"_s;
        try {
            m_db.query({sql, {u"비밀값"_s}});
            QFAIL("a bad statement must fail");
        } catch (const DbError& e) {
            QCOMPARE(e.statement(), sql);
            QCOMPARE(e.message(), sql);
            QVERIFY(!e.message().contains(u"비밀값"_s));
            QVERIFY(e.code() != 0);
        }
        // The connection stays usable after a failing statement.
        QCOMPARE(m_db.query({u"SELECT 1"_s, {}}).text(0, 0), u"1"_s);
    }

    void placeholderCountMustMatch() {
        QVERIFY_THROWS_EXCEPTION(DbError, m_db.query({u"SELECT ? , ?"_s, {u"only one"_s}}));
    }

    void reconnectsOnceAfterTheConnectionIsKilled() {
        Database db;
        db.connect(appParams(m_admin));
        const qint64 id = db.query({u"SELECT CONNECTION_ID()"_s, {}}).integer(0, 0);
        m_admin.exec(u"KILL %1"_s.arg(id));
        // The next statement finds the connection closed, connects again and runs.
        const ResultSet r = db.query({u"SELECT CONNECTION_ID()"_s, {}});
        QVERIFY(r.integer(0, 0) != id);
        QVERIFY(db.isOpen());
    }

    void connectsLaterWhenTheFirstConnectFailed() {
        Database db;
        ConnectParams p = appParams(m_admin);
        const QString password = p.password;
        p.password = u"wrong"_s;
        try {
            db.connect(p);
            QFAIL("a wrong password must not connect");
        } catch (const DbError& e) {
            QVERIFY(e.statement().isEmpty());
            QVERIFY(!e.serverMessage().contains(password));
        }
        QVERIFY(!db.isOpen());
        // Still the wrong account: the statement reports with its own text.
        try {
            db.query({u"SELECT 1"_s, {}});
            QFAIL("must fail");
        } catch (const DbError& e) {
            QCOMPARE(e.statement(), u"SELECT 1"_s);
        }
    }

    void unreachableServerFailsWithinTheTimeout() {
        Database db;
        ConnectParams p = appParams(m_admin);
        p.host = u"127.0.0.79"_s; // nothing listens there
        p.connectTimeoutSec = 2;
        QVERIFY_THROWS_EXCEPTION(DbError, db.connect(p));
        p.host.clear();
        QVERIFY_THROWS_EXCEPTION(DbError, db.connect(p));
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
