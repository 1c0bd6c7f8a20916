/*
 * Runs Database, ResultSet and DbError against a live MySQL-type server and checks what comes
 * back. The tests share two connections: m_admin resets the data, fills tables in bulk and looks
 * at the server from outside, while m_db runs the statements under test. Tests that break a
 * connection open a Database of their own, several of them through a TcpProxy that can stall or
 * refuse traffic, so that m_db stays usable for the tests that follow. Rows are read either as a
 * whole ResultSet or through a sink called while they arrive, and failures are judged by the texts
 * that DbError offers for the box and for the log.
 */
#include "app/codec.h"
#include "data/database.h"
#include "logcapture.h"
#include "tcpproxy.h"
#include "testdb.h"

#include <QtTest>

#include <mysql.h>

using namespace Qt::StringLiterals;

namespace {

ConnectParams appParams(const TestDb& db) {
    return db.companyParams();
}

// Syllables inside and outside KS X 1001 (똠, 펲 only in the Windows extension), Hanja,
// full-width signs and the quote characters a note may hold.
const QString kKorean = u"홍길동 똠펲 漢字 ＡＢ '100%' \"따옴표\" 끝"_s;

} // namespace

// The private slots named initTestCase and init are called by Qt Test itself: the first once
// before the tests, the second before each test and before each row of a data-driven one. A slot
// ending in _data supplies the rows for the test of the same name.
class TestDatabase : public QObject {
    Q_OBJECT
    TestDb m_admin;
    // One connection serves the whole run, so a test that kills, stops or stalls a connection must
    // not use this one. It is declared after m_admin and is therefore destroyed before it.
    Database m_db;

private Q_SLOTS:
    void initTestCase() { m_db.connect(appParams(m_admin)); }
    // The tests rely on finding the tables without rows of an earlier test: many read with no
    // WHERE clause and expect exactly their own rows, for instance one row after one INSERT.
    void init() { m_admin.reset(); }

    void koreanRoundTripsInEveryTextColumn_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        // A text column missing from this list is not tested, so a new one in the schema needs an
        // entry here.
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
        // The row's tag is table and column, as in "userData.note", so a failure names the column
        // at once.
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
        // Placeholders can stand for values only, not for names, so table and column are put into
        // the text with arg() and only the value is bound.
        m_db.exec({u"INSERT INTO %1 (%2) VALUES (?)"_s.arg(table, column), {value}});
        // The arguments are swapped against the INSERT above, because here the column comes first
        // in the statement.
        const ResultSet r = m_db.query({u"SELECT %1 FROM %2"_s.arg(column, table), {}});
        QCOMPARE(r.rowCount(), 1);
        QCOMPARE(r.text(0, 0), value);
        // The server must hold the Windows code page's bytes, not the IBM table's.
        const ResultSet hex = m_admin.query(u"SELECT HEX(%1) FROM orbdata.%2"_s.arg(column, table));
        // The round trip alone would also pass if writing and reading shared the same wrong table,
        // so the stored bytes are compared too. HEX() writes capitals and toHex() small letters,
        // hence toUpper().
        QCOMPARE(hex.text(0, 0).toLatin1(), cp949::encode(value).toHex().toUpper());
    }

    // Covers three cells: note bound as an empty string, exnote bound as NULL through a default
    // SqlValue, and rdate, which the INSERT leaves out and which must come back as NULL.
    void nullAndEmptyAreDifferent() {
        m_db.exec({u"INSERT INTO userData (ucode, note, exnote) VALUES (?, ?, ?)"_s,
                   {u"U1"_s, u""_s, SqlValue()}});
        const ResultSet r = m_db.query({u"SELECT note, exnote, rdate FROM userData"_s, {}});
        QVERIFY(!r.isNull(0, 0));
        // A NULL cell and an empty one give equal texts, since a null QString compares equal to an
        // empty one. Only isNull() tells them apart.
        QCOMPARE(r.text(0, 0), QString());
        QVERIFY(r.isNull(0, 1));
        QVERIFY(r.isNull(0, 2));
        QCOMPARE(r.text(0, 2), QString());
        // Both read as no text at all in the export's form as well.
        QByteArray utf8("held before");
        // The buffer is filled beforehand so that a utf8() that merely left it alone for a NULL
        // cell would be caught. The same is done for the empty cell below.
        r.utf8(0, 2, utf8);
        QVERIFY2(utf8.isEmpty(), utf8.constData());
        utf8 = "held before";
        r.utf8(0, 0, utf8);
        QVERIFY2(utf8.isEmpty(), utf8.constData());
    }

    // Columns the INSERT does not name must take the schema's defaults. The -1 handed to integer()
    // differs from the expected 0, so it cannot pass for a real zero.
    void schemaDefaultsOfAnInsertedTarget() {
        m_db.exec(
            {u"INSERT INTO userData (date, recid, ucode, number) VALUES (CURDATE(), 0, ?, ?)"_s,
             {u"U1"_s, u"01012345678"_s}});
        const ResultSet r =
            m_db.query({u"SELECT done, callcnt, note, CONCAT(note, '/', 'x') FROM userData"_s, {}});
        QCOMPARE(r.integer(0, 0, -1), 0);
        QCOMPARE(r.integer(0, 1, -1), 0);
        QVERIFY(!r.isNull(0, 2));
        // CONCAT gives NULL as soon as one argument is NULL. The result "/x" therefore shows that
        // note starts as an empty string, which lets a statement append to it without a NULL
        // check.
        QCOMPARE(r.text(0, 3), u"/x"_s);
    }

    // Pasted between quotes, the text would turn the condition into name = 'x' OR '1'='1', which
    // is true for any row. The table holds one row at that point, so a count of 0 shows that the
    // text was compared as a value.
    void boundValuesNeverChangeTheStatement() {
        const QString hostile = u"x' OR '1'='1"_s;
        m_db.exec({u"INSERT INTO phone (number, name) VALUES (?, ?)"_s, {u"1"_s, u"a"_s}});
        QCOMPARE(m_db.query({u"SELECT * FROM phone WHERE name = ?"_s, {hostile}}).rowCount(), 0);
        // The same text must also be storable and findable, quotes included. Finding only number 2
        // shows that it matched its own row and not the first one.
        m_db.exec({u"INSERT INTO phone (number, name) VALUES (?, ?)"_s, {u"2"_s, hostile}});
        const ResultSet r = m_db.query({u"SELECT number FROM phone WHERE name = ?"_s, {hostile}});
        QCOMPARE(r.rowCount(), 1);
        QCOMPARE(r.text(0, 0), u"2"_s);
    }

    // Mixes int, qint64, text and NULL in one statement, with two rows in a single VALUES list, so
    // that a value bound to the wrong position would show.
    void integersAndNullsAreBound() {
        // The values are read by the connector only at execution, after binding returned.
        m_db.exec({u"INSERT INTO result (Id, item) VALUES (?, ?), (?, ?)"_s,
                   {7, u"결번"_s, qint64(8), SqlValue()}});
        // The shifts run from left to right: 1 << 40 is shifted back by 20, giving 1 << 20 =
        // 1048576. The type stays qint64 throughout, so the 64-bit binding is used with a modest
        // value; with a plain int the first shift would overflow.
        m_db.exec({u"INSERT INTO userData (recId, callcnt, result, ucode) VALUES (?, ?, ?, ?)"_s,
                   {-57, qint64(1) << 40 >> 20, SqlValue(), u"U1"_s}});
        // ORDER BY Id fixes which row is which: row 0 is Id 7 with its text, row 1 is Id 8 with
        // the NULL.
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

    // The values stand as literals in the statement, so nothing is bound on the way in and only
    // the reading of typed columns is tested. Cells are fetched by column name here, including the
    // alias lastdate.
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
        // The text has 1501 characters of two bytes each in the code page, 3002 bytes in all, so
        // the doubled cell read back takes 6004.
        m_db.exec({u"INSERT INTO userData (note) VALUES (?)"_s, {longText}});
        const ResultSet r = m_db.query({u"SELECT CONCAT(note, note) FROM userData"_s, {}});
        QCOMPARE(r.text(0, 0), longText + longText);
    }

    // seq_1_to_20000 is a virtual table of MariaDB's Sequence engine with the numbers 1 to 20000
    // in its column seq, which makes bulk rows without a loop of INSERTs.
    void manyRows() {
        m_admin.exec(u"INSERT INTO userData (ucode, number, infor1) SELECT 'U1', "
                     "CONCAT('010', seq), '김철수' FROM seq_1_to_20000"_s);
        const ResultSet r = m_db.query(
            {u"SELECT Id, number, infor1 FROM userData WHERE ucode = ? ORDER BY Id"_s, {u"U1"_s}});
        QCOMPARE(r.rowCount(), 20000);
        // Rows count from 0, so row 19999 is seq 20000, and "010" followed by "20000" gives
        // 01020000. This relies on the Ids rising in the order of insertion.
        QCOMPARE(r.text(19999, 1), u"01020000"_s);
        QCOMPARE(r.text(12345, 2), u"김철수"_s);
    }

    // Each row is an SQL expression that the test puts into a SELECT. Values that depend on a
    // column's type or that a plain literal cannot give, such as zero dates and zero-filled
    // numbers, are read by subquery from the one-row table zeros.
    void typedCellsReadAsTheServersText_data() {
        QTest::addColumn<QString>("expression");
        QTest::newRow("date") << u"DATE '2026-12-31'"_s;
        QTest::newRow("zero date") << u"(SELECT rdate FROM zeros)"_s;
        QTest::newRow("time") << u"TIME '09:05:07'"_s;
        QTest::newRow("time of many hours") << u"TIME '100:00:00'"_s;
        QTest::newRow("negative time") << u"TIME '-838:59:59'"_s;
        QTest::newRow("time with fractions") << u"CAST('01:02:03.45' AS TIME(2))"_s;
        QTest::newRow("datetime") << u"TIMESTAMP '2026-01-02 03:04:05'"_s;
        QTest::newRow("zero datetime") << u"(SELECT lastcall FROM zeros)"_s;
        QTest::newRow("datetime with fractions")
            << u"CAST('2026-01-02 03:04:05.5' AS DATETIME(1))"_s;
        QTest::newRow("smallest bigint") << u"CAST(-9223372036854775808 AS SIGNED)"_s;
        // This is 2^64 - 1, which does not fit a signed 64-bit integer, so reading it as signed
        // would give another text. The row above is the other end, the lowest signed value.
        QTest::newRow("largest unsigned") << u"CAST(18446744073709551615 AS UNSIGNED)"_s;
        QTest::newRow("negative tinyint") << u"(SELECT t FROM zeros)"_s;
        QTest::newRow("zero-filled") << u"(SELECT z FROM zeros)"_s;
        QTest::newRow("decimal") << u"CAST(12.5 AS DECIMAL(10,2))"_s;
        QTest::newRow("floating point") << u"(SELECT f FROM zeros)"_s;
        QTest::newRow("Korean text") << u"_euckr X'8c63b9e6b0a2c7cf'"_s;
    }
    void typedCellsReadAsTheServersText() {
        // Whole numbers, dates and times come in binary; each must read as the very text
        // the server itself writes for the value.
        QFETCH(QString, expression);
        // A temporary table is visible only to the session that made it, so this test must run its
        // SELECT through m_admin as well and not through m_db.
        m_admin.exec(u"CREATE TEMPORARY TABLE zeros (rdate DATE, lastcall DATETIME, "
                     "t TINYINT, z INT(6) ZEROFILL, f DOUBLE)"_s);
        // With the usual strict modes the server may refuse the zero dates inserted next; an empty
        // sql_mode lets them in.
        m_admin.exec(u"SET SESSION sql_mode = ''"_s);
        m_admin.exec(u"INSERT INTO zeros VALUES ('0000-00-00', '0000-00-00 00:00:00', -128, 42, "
                     "0.1)"_s);
        // arg() replaces each of the three %1 marks. Column 0 is the typed value, column 1 the
        // server's own text for it, and column 2 tells whether the value is NULL.
        const ResultSet r =
            m_admin.query(u"SELECT %1, CAST(%1 AS CHAR), %1 IS NULL FROM DUAL"_s.arg(expression));
        // Dropped before the checks, because a failing QCOMPARE returns from the function at once.
        // The table would then still exist and the CREATE for the next data row would fail.
        m_admin.exec(u"DROP TEMPORARY TABLE zeros"_s);
        // Without the two NULL checks, an expression that came out as NULL would pass unnoticed,
        // since both texts would be empty and so equal.
        QCOMPARE(r.integer(0, 2), 0);
        QVERIFY2(!r.isNull(0, 0), qPrintable(expression));
        QCOMPARE(r.text(0, 0), r.text(0, 1));
        // The export's form of the cell, into a buffer that held a longer one before.
        QByteArray utf8("a longer text than any of the cells above");
        r.utf8(0, 0, utf8);
        QCOMPARE(utf8, r.text(0, 1).toUtf8());
    }

    void cellsWiderThanTheirBuffer() {
        // Columns that announce more than the fetch buffers hold get a small buffer; a
        // cell wider than it, and one wider than a block of rows, must come whole, with
        // the rows around them intact.
        const QString longText = QString(1500, u'가') + u"끝"_s;
        m_db.exec({u"INSERT INTO userData (note) VALUES (?)"_s, {longText}});
        // userData holds one row, so the join yields four, one for each seq. Rows 1 and 4 carry
        // the plain 3002 bytes, row 2 carries 20 times that (60040 bytes) and row 3 carries 400
        // times (1200800 bytes), which puts short rows on both sides of the wide ones.
        const ResultSet r =
            m_db.query({u"SELECT seq, IF(seq = 2, REPEAT(note, 20), IF(seq = 3, REPEAT(note, 400), "
                        "note)) FROM seq_1_to_4, userData ORDER BY seq"_s,
                        {}});
        QCOMPARE(r.rowCount(), 4);
        QCOMPARE(r.text(0, 1), longText);
        QCOMPARE(r.text(1, 1), longText.repeated(20));
        QCOMPARE(r.text(2, 1), longText.repeated(400)); // 1.2 MB in the code page
        QCOMPARE(r.text(3, 1), longText);
        // The narrow column of the last row shows that the wide cells before it did not shift or
        // overwrite its neighbours.
        QCOMPARE(r.integer(3, 0), 4);
    }

    // Reads the same statement twice, once whole and once through a sink, and expects the same
    // cells. Every third infor1 is NULL and the dates move on by a day per row, so misplaced rows
    // or lost NULL marks show up.
    void rowsComeAsTheyArrive() {
        m_admin.exec(u"INSERT INTO userData (ucode, number, infor1, date) SELECT 'U1', "
                     "CONCAT('010', seq), IF(seq % 3 = 0, NULL, '김철수'), "
                     "'2026-01-01' + INTERVAL seq DAY FROM seq_1_to_5000"_s);
        const Statement s{u"SELECT Id, number, infor1, date FROM userData WHERE ucode = ? "
                          "ORDER BY Id"_s,
                          {u"U1"_s}};
        const ResultSet whole = m_db.query(s);
        // A reader passing the rows on in batches while they arrive.
        ResultSet joined;
        // Both are plain counters; adding the bool complete counts the calls that announce the
        // end.
        int calls = 0, completes = 0;
        bool columnsKnown = true;
        m_db.query(
            s,
            [&](ResultSet& rows, bool complete) {
                ++calls;
                completes += complete;
                columnsKnown = columnsKnown && rows.columns() == whole.columns();
                // Rows are taken only at every third call, so those not taken must still be there
                // at the next one. The last call takes whatever is left, whatever its number;
                // without that the tail of the result would be lost.
                if (complete || calls % 3 == 0)
                    joined.append(rows.takeRows());
                return true;
            },
            500);
        QCOMPARE(completes, 1);
        QVERIFY2(columnsKnown, "every call knows the columns");
        QVERIFY2(calls > 5, "the sink is called while the rows arrive");
        QCOMPARE(joined.rowCount(), 5000);
        QCOMPARE(joined.columns(), whole.columns());
        for (int row = 0; row < whole.rowCount(); ++row) {
            for (int c = 0; c < whole.columnCount(); ++c) {
                QCOMPARE(joined.text(row, c), whole.text(row, c));
                QCOMPARE(joined.isNull(row, c), whole.isNull(row, c));
            }
        }
        // Row 4999 is seq 5000, hence 0105000. Row 0 is seq 1, one day after 2026-01-01. Row 2 is
        // seq 3, the first one divisible by three and so the first NULL.
        QCOMPARE(joined.text(4999, 1), u"0105000"_s);
        QCOMPARE(joined.text(0, 3), u"2026-01-02"_s);
        QVERIFY(joined.isNull(2, 2));
    }

    // The sink must be called even when there are no rows, since that call is the reader's only
    // way to learn the column names and that the result has ended.
    void emptyResultStillNamesItsColumns() {
        QStringList columns;
        bool complete = false;
        m_db.query({u"SELECT Id, note FROM userData WHERE ucode = ?"_s, {u"nobody"_s}},
                   [&](ResultSet& rows, bool last) {
                       columns = rows.columns();
                       complete = last;
                       return true;
                   });
        QVERIFY2(complete, "the sink hears of the end");
        QCOMPARE(columns, (QStringList{u"Id"_s, u"note"_s}));
    }

    // Uses a Database of its own, because stopping in mid-result costs the connection. The 20000
    // notes of 400 characters come to about 16 MB in the code page, so much of the result is still
    // to come when the sink stops.
    void stoppedReadingLeavesTheConnectionUsable() {
        m_admin.exec(u"INSERT INTO userData (ucode, note) SELECT 'U1', REPEAT('메모', 200) "
                     "FROM seq_1_to_20000"_s);
        Database db;
        db.connect(appParams(m_admin));
        // The connection's id on the server is noted now, so that m_admin can look for it in the
        // process list afterwards.
        const qint64 before = db.query({u"SELECT CONNECTION_ID()"_s, {}}).integer(0, 0);
        int seen = 0;
        db.query({u"SELECT * FROM userData"_s, {}}, [&](ResultSet& rows, bool) {
            seen = rows.rowCount();
            // Returning false ends the reading. The sink must not be called again, so seen keeps
            // the row count of that first call.
            return false;
        });
        QCOMPARE(seen, 256);
        // The next statement runs on a fresh connection; the stopped one is gone.
        const ResultSet r = db.query({u"SELECT COUNT(*) FROM userData"_s, {}});
        QCOMPARE(r.integer(0, 0), 20000);
        const ResultSet gone = m_admin.query(
            u"SELECT COUNT(*) FROM information_schema.processlist WHERE id = ?"_s, {before});
        QCOMPARE(gone.integer(0, 0), 0);
    }

    void rowsTakeLittleMoreThanTheirText() {
        m_admin.exec(u"INSERT INTO userData (date, ucode, number, infor1, lastcall, callcnt, "
                     "result, note, done) SELECT CURDATE(), 'A001', CONCAT('010', LPAD(seq, 8, "
                     "'0')), '홍길동', NOW(), seq % 9, 1 + seq % 8, CONCAT('/부재중 ', seq), "
                     "seq % 2 FROM seq_1_to_30000"_s);
        const ResultSet r = m_db.query({u"SELECT * FROM userData"_s, {}});
        QCOMPARE(r.rowCount(), 30000);
        qint64 text = 0;
        // Adds up the cells' size in the code page as the yardstick for memoryUsed(). NULL cells
        // add nothing here. Twice that sum leaves room for bookkeeping, but not for a separate
        // string object per cell.
        for (int row = 0; row < r.rowCount(); ++row) {
            for (int c = 0; c < r.columnCount(); ++c)
                text += cp949::encode(r.text(row, c)).size();
        }
        QVERIFY2(r.memoryUsed() <= 2 * text,
                 qPrintable(u"%1 bytes held for %2 bytes of text"_s.arg(r.memoryUsed()).arg(text)));
        // A copy shares the rows rather than holding them twice.
        const ResultSet copy = r;
        QCOMPARE(copy.text(29999, 3), r.text(29999, 3));
    }

    // The statement's text with its ? marks may go into the detail, but the bound value must
    // appear in neither text, as it may be personal data.
    void failureCarriesTheStatementText() {
        const QString sql = u"SELECT nosuchcolumn FROM userData WHERE ucode = ?"_s;
        try {
            m_db.query({sql, {u"비밀값"_s}});
            QFAIL("a bad statement must fail");
        } catch (const DbError& e) {
            QCOMPARE(e.statement(), sql);
            // The statement is for the log, not the agent's box.
            QVERIFY2(!e.message().contains(u"nosuchcolumn"_s), qPrintable(e.message()));
            QVERIFY2(e.detail().contains(sql), qPrintable(e.detail()));
            QVERIFY(!e.message().contains(u"비밀값"_s));
            QVERIFY(!e.detail().contains(u"비밀값"_s));
            QVERIFY(e.code() != 0);
        }
        // The connection stays usable after a failing statement.
        QCOMPARE(m_db.query({u"SELECT 1"_s, {}}).text(0, 0), u"1"_s);
    }

    // Two placeholders and one value must end in a DbError instead of a statement run with a value
    // left unset.
    void placeholderCountMustMatch() {
        QVERIFY_THROWS_EXCEPTION(DbError, m_db.query({u"SELECT ? , ?"_s, {u"only one"_s}}));
    }

    // The caller must see no error: the statement that meets the closed connection is run again on
    // a new one. A different CONNECTION_ID() proves that a new connection was made.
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
        // Kept before it is overwritten, so that the error can be checked for the real password as
        // well.
        const QString password = p.password;
        p.password = u"wrong"_s;
        try {
            db.connect(p);
            QFAIL("a wrong password must not connect");
        } catch (const DbError& e) {
            // The failure came from connect() itself, so there is no statement to report. The
            // query further down fails for the same reason but does carry its text.
            QVERIFY(e.statement().isEmpty());
            QVERIFY(!e.serverMessage().contains(password));
        }
        QVERIFY(!db.isOpen());
        // Still the wrong account: the statement reports with its own text.
        try {
            // query() on a Database that never connected makes its own attempt with the parameters
            // given before, so a failed connect() does not make the object useless.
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
        // An empty host must fail as well, and not fall back on some default server.
        p.host.clear();
        QVERIFY_THROWS_EXCEPTION(DbError, db.connect(p));
    }

    // A server process that stops answering (TCP still up) must fail the statement after
    // the connection's time-out, say so in words, and leave the next statement free to
    // connect again once the server is back.
    void stalledServerTimesOutAndTheNextStatementRecovers() {
        TcpProxy proxy(m_admin.host(), m_admin.host(), 3306);
        ConnectParams p = appParams(m_admin);
        // The connection runs through the proxy, so the test can cut off answers without touching
        // the real server.
        p.port = proxy.port();
        p.readTimeoutSec = 1;
        p.writeTimeoutSec = 1;
        Database db;
        db.connect(p);
        // A first statement that succeeds shows that the route through the proxy works, so the
        // later failure can only come from the stall.
        QCOMPARE(db.query({u"SELECT 1"_s, {}}).integer(0, 0), 1);

        proxy.stall();
        try {
            db.query({u"SELECT 2"_s, {}});
            QFAIL("a stalled server must not answer");
        } catch (const DbError& e) {
            QVERIFY2(e.timedOut(), qPrintable(u"%1 %2"_s.arg(e.code()).arg(e.serverMessage())));
            QCOMPARE(e.statement(), u"SELECT 2"_s);
            QVERIFY2(e.cause().contains(u"제한 시간"_s), qPrintable(e.cause()));
            // Whether it ran is not known, and the box says so.
            QVERIFY2(e.report().startsWith(e.cause()) && e.report().contains(u"알 수 없습니다"_s),
                     qPrintable(e.report()));
            QVERIFY2(e.detail().contains(u"SELECT 2"_s) && e.detail().contains(u"timed out"_s),
                     qPrintable(e.detail()));
        }
        // The same Database object is used again after the time-out: it must not wait for the late
        // answer to SELECT 2 but deliver the result of SELECT 3.
        proxy.resume();
        QCOMPARE(db.query({u"SELECT 3"_s, {}}).integer(0, 0), 3);
    }

    // What the agent's box says beside the statement, for the failures an agent meets.
    void causeIsToldInWords() {
        // Nothing listens: cannot connect.
        TcpProxy proxy(m_admin.host(), m_admin.host(), 3306);
        ConnectParams p = appParams(m_admin);
        p.port = proxy.port();
        Database db;
        db.connect(p);
        proxy.refuse();
        try {
            db.query({u"SELECT 1"_s, {}});
            QFAIL("a refused connection must fail");
        } catch (const DbError& e) {
            QVERIFY2(!e.timedOut(), qPrintable(e.cause()));
            // Two causes are accepted, because this statement starts on a connection that was open
            // until refuse(): it may report the broken connection or the failed attempt to make a
            // new one.
            QVERIFY2(e.cause().contains(u"연결할 수 없습니다"_s) ||
                         e.cause().contains(u"연결이 끊어졌습니다"_s),
                     qPrintable(e.cause()));
        }
        // By now no connection is left to lose, so only "cannot connect" is a right answer.
        try {
            db.query({u"SELECT 1"_s, {}});
            QFAIL("still refused");
        } catch (const DbError& e) {
            QVERIFY2(e.cause().contains(u"연결할 수 없습니다"_s), qPrintable(e.cause()));
        }

        // The number for support, for a statement the server refuses; its own English
        // message goes to the log.
        try {
            m_db.exec({u"UPDATE nosuchtable SET a = 1"_s, {}});
            QFAIL("an unknown table must fail");
        } catch (const DbError& e) {
            // 1146 is the server's number for an unknown table. The check that serverMessage() is
            // not empty matters, because contains() is true for an empty string.
            QVERIFY2(e.cause().contains(u"1146"_s) && !e.cause().contains(e.serverMessage()) &&
                         !e.serverMessage().isEmpty(),
                     qPrintable(e.cause()));
            QVERIFY2(e.detail().contains(e.serverMessage()), qPrintable(e.detail()));
        }

        // A wrong account: said without the account's name.
        ConnectParams wrong = appParams(m_admin);
        wrong.password = u"wrong"_s;
        try {
            Database other;
            other.connect(wrong);
            QFAIL("a wrong password must not connect");
        } catch (const DbError& e) {
            // The server's own message for error 1045 names the user, so the cause and the detail
            // must not simply pass it on.
            QVERIFY2(!e.cause().contains(wrong.user), qPrintable(e.cause()));
            QVERIFY2(e.cause().contains(u"1045"_s), qPrintable(e.cause()));
            QVERIFY2(e.report().startsWith(e.cause()), qPrintable(e.report()));
            QVERIFY2(!e.detail().contains(wrong.user), qPrintable(e.detail()));
        }
    }

    // The failures an agent meets, each in a box of plain Korean (no statement, none of the
    // server's English) that says what to do, and each with its detail in the log, which
    // never holds the account or its password.
    void boxesSayWhatHappenedAndTheLogWhy_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("says");     // in the box
        QTest::addColumn<QString>("nextStep"); // in the box
        QTest::addColumn<QString>("logged");   // in the log besides the statement
        QTest::newRow("database down")
            << u"down"_s << u"연결할 수 없습니다"_s << u"처리되지 않았습니다"_s << u"2002"_s;
        QTest::newRow("statement refused")
            << u"refused"_s << u"오류 번호 1146"_s << u"관리자에게"_s << u"doesn't exist"_s;
        QTest::newRow("time-out") << u"stall"_s << u"제한 시간"_s << u"알 수 없습니다"_s
                                  << u"timed out"_s;
        QTest::newRow("wrong password")
            << u"password"_s << u"계정"_s << u"관리자에게"_s << u"1045"_s;
    }
    // Brings about one failure per data row, then compares the box text from report() with the
    // captured log. A wrong password fails in connect(); the other three connect first and fail in
    // query().
    void boxesSayWhatHappenedAndTheLogWhy() {
        QFETCH(QString, failure);
        QFETCH(QString, says);
        QFETCH(QString, nextStep);
        QFETCH(QString, logged);
        TcpProxy proxy(m_admin.host(), m_admin.host(), 3306);
        ConnectParams p = appParams(m_admin);
        p.port = proxy.port();
        p.readTimeoutSec = 1;
        p.writeTimeoutSec = 1;
        if (failure == u"password")
            p.password = u"NotThePassword9"_s;
        Statement statement{u"SELECT ucode FROM userData WHERE ucode = ?"_s, {u"값"_s}};
        // The replacement also has exactly one placeholder, so the bound value still fits and the
        // server's refusal is what fails, not the count of values.
        if (failure == u"refused")
            statement.text = u"UPDATE nosuchtable SET a = ?"_s;
        Database db;
        // Set up before connect(), so that what is logged about a failed login is captured too.
        LogCapture log;
        // Carries the error out of the try block, so that one set of checks serves both places
        // where it can be thrown, and an empty one shows that nothing failed.
        std::optional<DbError> error;
        try {
            db.connect(p);
            if (failure == u"down")
                proxy.refuse();
            if (failure == u"stall")
                proxy.stall();
            db.query(statement);
        } catch (const DbError& e) {
            error = e;
        }
        proxy.resume();
        QVERIFY2(error, "the statement must fail");
        const QString box = error->report();
        QVERIFY2(box.contains(says) && box.contains(nextStep), qPrintable(box));
        // No statement, no server text, no English word at all.
        QVERIFY2(!box.contains(u"SELECT"_s) && !box.contains(u"UPDATE"_s), qPrintable(box));
        QVERIFY2(error->serverMessage().isEmpty() || !box.contains(error->serverMessage()),
                 qPrintable(box));
        // Three Latin letters in a row count as a word. Digits such as 1146 and two-letter
        // abbreviations may appear in the box.
        QVERIFY2(!box.contains(QRegularExpression(u"[A-Za-z]{3,}"_s)), qPrintable(box));
        const QString text = log.text();
        QVERIFY2(text.contains(logged), qPrintable(text));
        // With a wrong password connect() throws before the statement is reached, so its text
        // cannot be expected in the log.
        if (failure != u"password")
            QVERIFY2(text.contains(statement.text), qPrintable(text));
        QVERIFY2(!text.contains(p.user) && !text.contains(p.password), qPrintable(text));
    }
};

// Builds a main() with a QCoreApplication, so the tests run without a display. The .moc file must
// be included below because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
