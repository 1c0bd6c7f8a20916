/*
 * Checks the statements built by workListStatement and its companions by running them on a MariaDB
 * test database. Before a test function or data row runs, the tables are reset and a small fixed
 * fixture is loaded through m_admin; the statements then run through m_db, a second connection
 * that lives as long as the test class. Most tests set a few filters on top of mine() and compare
 * Ids, column names and texts with values read off the fixture. The later ones add thousands of
 * generated rows and compare results with referenceStatement, or look at EXPLAIN and the server's
 * read counters to hold the query plans steady. Session settings outlive a test on m_db, so the
 * init step also puts the optimizer back to its defaults.
 */
#include "data/database.h"
#include "data/worklists.h"
#include "testdb.h"

#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The agent whose lists most tests read. The other agent's rows sit in the same tables with the
// same dates and results, so a list that lost its agent condition would show them.
const QString kMe = u"A001"_s;
const QString kOther = u"B002"_s;

// Takes ISO dates such as 2026-03-10. The lists count both ends in, so a single day is the same
// date given twice. A text that is no ISO date gives an invalid QDate, the state "no dates" tests
// with a default Period.
Period period(const char16_t* from, const char16_t* to) {
    return {QDate::fromString(QString::fromUtf16(from), Qt::ISODate),
            QDate::fromString(QString::fromUtf16(to), Qt::ISODate)};
}

// Keeps the order the rows came in, so comparing with a literal list checks the ordering as well
// as the membership. Lists with no ordering of their own go through sortedIds instead.
QList<int> ids(const ResultSet& r) {
    QList<int> out;
    for (int row = 0; row < r.rowCount(); ++row)
        out.append(int(r.integer(row, u"Id"_s, -1)));
    return out;
}

// For the lists that come in the database's order.
QList<int> sortedIds(const ResultSet& r) {
    QList<int> out = ids(r);
    // Sorting drops the order but not the duplicates: a row that a join gave twice comes out as 1,
    // 1, 2 and still fails against 1, 2.
    std::sort(out.begin(), out.end());
    return out;
}

// Returns the first row with this Id, or -1 when the list does not hold it. The -1 is no valid
// row, so a caller must know the Id is there, either by checking the result or by having compared
// the whole list of Ids before.
int rowOf(const ResultSet& r, int id) {
    for (int row = 0; row < r.rowCount(); ++row) {
        if (r.integer(row, u"Id"_s, -1) == id)
            return row;
    }
    return -1;
}

// Two agents' call targets with every kind of result, the calls of a few numbers (one with
// hyphens, one whose latest call is the older date but the higher Id), and received calls,
// messages and callbacks inside and outside a period. Reservations are relative to the
// server's own date, as the list's "today" is.
void loadFixture(TestDb& db) {
    // The Ids are fixed because the rows below and the tests' result filters refer to them by
    // number: 2 is the name the prospects list looks for, 3 the one for reservations. An Id past 5
    // has no name until loadBulk adds more.
    db.exec(u"INSERT INTO result (Id, item) VALUES (1,'부재'),(2,'가망'),(3,'예약'),"
            "(4,'통화완료'),(5,'재통화')"_s);
    db.exec(u"INSERT INTO user (ucode, name) VALUES ('A001','김상담'),('B002','이상담')"_s);
    // The expected lists are read off these rows. Targets 3, 5 and 12 are finished, 9 and 10
    // belong to the other agent and 13 to an agent with a Korean code, which leaves 1, 2, 4, 6, 7,
    // 8 and 11 open for A001. Their numbers and call counts are all different, so a sort by either
    // has one right answer. A row added here also changes the count of 13 in hostileSortInput.
    db.exec(u"INSERT INTO userData (Id, date, ucode, number, infor1, infor2, infor3, lastcall, "
            "callcnt, result, note, exnote, rdate, done) VALUES "
            "(1,'2026-02-01','A001','01050000001','홍길동','서울 강남구','회사원',"
            "'2026-03-01 09:05:42',3,1,'/부재중',NULL,NULL,0),"
            "(2,'2026-02-01','A001','01030000002','김영희','부산','자영업',"
            "'2026-03-02 10:00:00',1,2,'/관심 있음 똠',NULL,NULL,0),"
            "(3,'2026-02-01','A001','01080000003','이철수','','','2026-03-02 11:00:00',7,2,"
            "'/가입함',NULL,NULL,1),"
            "(4,'2026-02-02','A001','01070000004','박민수','','','2026-03-03 09:00:00',5,3,"
            "'/예약',NULL,CURDATE(),0),"
            "(5,'2026-02-02','A001','01090000005','최지우','','','2026-03-03 09:10:00',8,3,"
            "'/예약',NULL,CURDATE(),1),"
            "(6,'2026-02-02','A001','01010000006','정하나','','','2026-03-03 09:20:00',2,3,"
            "'/예약',NULL,CURDATE() + INTERVAL 1 DAY,0),"
            "(7,'2026-02-03','A001','01060000007','강감찬','','','2026-03-04 09:00:00',4,5,"
            "'/가망 있어 보임','가망',NULL,0),"
            "(8,CURDATE(),'A001','01040000008','신규','','',NULL,0,NULL,'',NULL,NULL,0),"
            "(9,'2026-02-01','B002','01030000009','남의고객','','','2026-03-01 09:00:00',1,2,"
            "'/남','',NULL,0),"
            "(10,'2026-02-01','B002','01070000010','남의예약','','','2026-03-01 09:00:00',1,3,"
            "'/남',NULL,CURDATE(),0),"
            "(11,'2026-02-04','A001','01020000011','어제예약','','','2026-03-05 09:00:00',6,3,"
            "'/예약',NULL,CURDATE() - INTERVAL 1 DAY,0),"
            "(12,'2026-02-04','A001','01099000012','끝난고객','','','2026-03-05 10:00:00',9,4,"
            "'/완료',NULL,NULL,1),"
            "(13,'2026-02-05','상담07','01012340013','한글코드','','','2026-03-05 10:00:00',1,2,"
            "'/한글',NULL,NULL,0)"_s);
    // The sign of recId decides the kind of call shown: 1 for a call to a target, 0 for one
    // dialled directly, -5 for an incoming one. The latest call of a number is the one with the
    // highest Id: call 2 for 010-1111-0001, call 5 for 01022220003, and call 7 for 01033330004
    // although call 6 is four days younger.
    db.exec(u"INSERT INTO called (Id, date, time, ucode, number, recId, calltime, recfile, "
            "result, note) VALUES "
            "(1,'2026-03-09','10:00:00','A001','010-1111-0001',1,30,'20260309_1.wav',1,'첫 통화'),"
            "(2,'2026-03-10','11:30:15','A001','010-1111-0001',0,45,'',2,'두번째 통화 똠'),"
            "(3,'2026-03-10','12:00:00','B002','01022220003',-1,10,'',3,'다른 상담원'),"
            "(4,'2026-03-11','09:00:00','A001','01022220003',-5,60,'',3,'예약 잡음'),"
            "(5,'2026-03-12','08:15:00','B002','01022220003',0,5,'',1,'부재 확인'),"
            "(6,'2026-03-05','14:20:00','B002','01033330004',0,0,'',3,'메모'),"
            "(7,'2026-03-01','08:30:00','A001','01033330004',0,0,'',NULL,NULL)"_s);
    // Row 3 is done and still belongs in the list, row 4 has the digits of row 1 without hyphens,
    // row 5 is the other agent's, and row 6 lies outside the period of mine(), so a test must
    // widen the period to see it.
    db.exec(u"INSERT INTO ring (Id, date, time, number, ucode, done) VALUES "
            "(1,'2026-03-10','10:05:00','010-1111-0001','A001',0),"
            "(2,'2026-03-11','08:00:00','01099990000','A001',0),"
            "(3,'2026-03-11','13:00:00','01022220003','A001',1),"
            "(4,'2026-03-11','14:00:00','01011110001','A001',0),"
            "(5,'2026-03-11','15:00:00','010-1111-0001','B002',0),"
            "(6,'2026-03-20','10:00:00','01033330004','A001',0)"_s);
    // Message 2 falls after the period of mine(), message 3 is the other agent's, and message 4 is
    // done but still listed. The percent sign in message 2 checks that the content comes back
    // unchanged.
    db.exec(u"INSERT INTO sms (Id, date, time, number, content, ucode, done) VALUES "
            "(1,'2026-03-10','10:00:00','010-1111-0001','안녕하세요 똠 문의드립니다','A001',0),"
            "(2,'2026-03-15','11:00:00','01099990000','견적 부탁 100%','A001',0),"
            "(3,'2026-03-15','12:00:00','01022220003','다른 사람','B002',0),"
            "(4,'2026-03-11','16:00:00','01022220003','예약 확인','A001',1)"_s);
    // The req values 0 to 3 have a text of their own and 7 has none. Row 3 has no agent, so no
    // user name can be found for it; row 6 is two days later than the rest and stays out of a
    // one-day list.
    db.exec(u"INSERT INTO callback (Id, date, time, number, req, ucode, done) VALUES "
            "(1,'2026-03-10','09:00:00','010-1111-0001',0,'A001',0),"
            "(2,'2026-03-10','09:10:00','01099990000',1,'B002',0),"
            "(3,'2026-03-10','09:20:00','01022220003',2,NULL,0),"
            "(4,'2026-03-10','09:30:00','01033330004',3,'A001',1),"
            "(5,'2026-03-10','09:40:00','01099990000',7,'A001',0),"
            "(6,'2026-03-12','10:00:00','010-1111-0001',1,'A001',0)"_s);
}

// The starting point for nearly every test: agent A001, all of March for the call history, and
// short periods for the other three. Filters not set here keep their defaults, which give open
// targets only, unconfirmed prospects only and today's reservations; the expected lists below
// count on those defaults.
WorkListFilters mine() {
    WorkListFilters f;
    f.ucode = kMe;
    f.called = period(u"2026-03-01", u"2026-03-31");
    f.ring = period(u"2026-03-10", u"2026-03-11");
    f.sms = period(u"2026-03-10", u"2026-03-11");
    f.callback = period(u"2026-03-10", u"2026-03-10");
    return f;
}

// Bulk rows on top of the fixture, made by the server: numbers, dates and counts that
// repeat (ties for every ordering), NULLs in every nullable column a list shows, Korean
// text, results of every kind and none, calls by both agents, numbers never called.
void loadBulk(TestDb& db) {
    // Id 7 repeats the name of Id 3, so a reservation is now a target with either Id. A statement
    // that took only one Id for that name would lose rows here, which the small fixture could not
    // show.
    db.exec(u"INSERT INTO result (Id, item) VALUES (6,'통화중'),(7,'예약')"_s);
    // MariaDB's seq_1_to_3000 table supplies the numbers, and remainders by different divisors mix
    // the columns. Number 8, for instance, gives agent B002, date 2026-02-09, number 01000000008,
    // call count 0, result 2, no note, a reservation for today and an open row. Two thirds of the
    // rows go to A001.
    db.exec(u"INSERT INTO userData (date, ucode, number, infor1, infor2, infor3, lastcall, "
            "callcnt, result, note, exnote, rdate, done) SELECT "
            "IF(seq % 11 = 0, NULL, '2026-02-01' + INTERVAL (seq % 9) DAY), "
            "ELT(1 + seq % 3, 'A001', 'A001', 'B002'), "
            "IF(seq % 13 = 0, NULL, CONCAT('010', LPAD(seq % 97, 8, '0'))), "
            "IF(seq % 7 = 0, NULL, ELT(1 + seq % 4, '홍길동', '김똠펲', '이영희', '')), "
            "ELT(1 + seq % 3, '서울', '부산', NULL), '회사원', "
            "IF(seq % 5 = 0, NULL, '2026-03-01 09:00:00' + INTERVAL (seq % 17) HOUR), "
            "seq % 4, IF(seq % 9 = 0, NULL, 1 + seq % 7), "
            "IF(seq % 8 = 0, NULL, CONCAT('/메모 ', seq % 6)), NULL, "
            "IF(seq % 4 = 0, CURDATE(), IF(seq % 4 = 1, NULL, CURDATE() + INTERVAL 1 DAY)), "
            "seq % 2 FROM seq_1_to_3000"_s);
    // The cast is needed because seq is unsigned: 0 - 1 would be an out-of-range error, while the
    // signed form gives -1, 0 and 1. Only 61 different numbers are called, so the other tables,
    // which go up to 89 or 97, keep some that never were. Rows without a date or a time make the
    // joined date text NULL even though a call exists.
    db.exec(u"INSERT INTO called (date, time, ucode, number, recId, calltime, recfile, result, "
            "note) SELECT IF(seq % 17 = 0, NULL, '2026-03-01' + INTERVAL (seq % 20) DAY), "
            "IF(seq % 19 = 0, NULL, SEC_TO_TIME(seq * 37 % 86400)), "
            "IF(seq % 2 = 0, 'A001', 'B002'), CONCAT('010', LPAD(seq % 61, 8, '0')), "
            "CAST(seq % 3 AS SIGNED) - 1, seq % 50, '', IF(seq % 6 = 0, NULL, 1 + seq % 7), "
            "IF(seq % 5 = 0, NULL, CONCAT('통화 ', seq % 4, ' 똠')) FROM seq_1_to_2000"_s);
    // The two tables share these columns, so one statement fills both. Every fifth row gets a
    // number starting with 070, which no call has, and every fourth row goes to the other agent.
    for (const char16_t* table : {u"ring", u"sms"}) {
        db.exec(u"INSERT INTO "_s + QString::fromUtf16(table) +
                u" (date, time, number, ucode, done) SELECT "
                "'2026-03-10' + INTERVAL (seq % 3) DAY, SEC_TO_TIME(seq * 53 % 86400), "
                "IF(seq % 23 = 0, NULL, CONCAT(IF(seq % 5 = 0, '070', '010'), "
                "LPAD(seq % 89, 8, '0'))), IF(seq % 4 = 0, 'B002', 'A001'), seq % 2 "
                "FROM seq_1_to_1500"_s);
    }
    // The req values run from 0 to 5, so 4 and 5 take the branch for unknown requests. A third of
    // the rows have no agent, because ELT gives NULL for the third choice.
    db.exec(u"INSERT INTO callback (date, time, number, req, ucode, done) SELECT "
            "'2026-03-10' + INTERVAL (seq % 3) DAY, SEC_TO_TIME(seq * 53 % 86400), "
            "IF(seq % 23 = 0, NULL, CONCAT('010', LPAD(seq % 89, 8, '0'))), seq % 6, "
            "ELT(1 + seq % 3, 'A001', 'B002', NULL), seq % 2 FROM seq_1_to_1500"_s);
    // Fresh statistics let the optimizer plan for the thousands of rows just added instead of the
    // handful before. ANALYZE TABLE answers with a result set, hence query and not exec.
    for (const char16_t* table : {u"userData", u"called", u"ring", u"sms", u"callback"})
        db.query(u"ANALYZE TABLE "_s + QString::fromUtf16(table));
}

// The lists' statements as first written, the reference the faster ones must match row
// for row: the latest call looked up once per column, the result's name looked up per
// target. The call targets, whose statement is the one first written, are read by walking
// the whole table (an empty index list names no index), so that a plan through an index
// must give the same rows in the same order as the walk.
Statement referenceStatement(WorkList list, const WorkListFilters& f) {
    // Starting from the real statement keeps its bound values, and only the text is changed below.
    // Each replacement text must therefore have the same question marks in the same order: agent,
    // from, to for received calls and messages, and only from, to for callbacks.
    Statement s = workListStatement(list, f);
    // Builds one sub-select that finds the number's call with the highest Id and gives a single
    // column of it. A number that is NULL or was never called matches nothing and gives NULL.
    const auto latest = [](const QString& column, QChar alias) -> QString {
        return u"(SELECT "_s + column + u" FROM called C WHERE C.number="_s + alias +
               u".number ORDER BY Id DESC LIMIT 0,1)"_s;
    };
    // Nests the latest call's result Id inside a lookup of its name. The inner alias is a
    // parameter because it must differ from the outer table's: the received calls already use R,
    // so they pass T, while callbacks can pass R.
    const auto result = [&](QChar alias, QChar r) -> QString {
        return u"(SELECT item FROM result "_s + r + u" WHERE "_s + r + u".Id="_s +
               latest(u"result"_s, alias) + u')';
    };
    // CONCAT gives NULL as soon as one part is NULL, so a latest call without a time shows no date
    // text at all. The faster statement has to do the same.
    const QString dt = u"CONCAT(date,' ',time)"_s;
    switch (list) {
    case wlUserData:
        // The replacement looks for this exact text. Should workListStatement spell its FROM
        // differently, nothing is replaced, and the test that compares both statements stops
        // because their texts are equal.
        s.text.replace(u" FROM userData U"_s, u" FROM userData U USE INDEX ()"_s);
        break;
    case wlPromising:
    case wlReserved:
        // One pair of replacements serves both lists: the name that does not occur leaves the text
        // as it is. The sub-select looks up the name of the target's own result and compares it,
        // so it accepts any number of Ids with the same name, and a target without a result fails
        // the comparison.
        s.text.replace(u"U.result IN (SELECT Id FROM result WHERE item='가망')"_s,
                       u"(SELECT item FROM result R WHERE R.Id=U.Result)='가망'"_s);
        s.text.replace(u"U.result IN (SELECT Id FROM result WHERE item='예약')"_s,
                       u"(SELECT item FROM result R WHERE R.Id=U.Result)='예약'"_s);
        break;
    case wlRing:
        s.text = u"SELECT R.Id, R.date, R.time, R.number, R.done, "_s + latest(dt, u'R') +
                 u" datetime1, "_s + latest(u"note"_s, u'R') + u" callnote, "_s +
                 result(u'R', u'T') +
                 u" resultStr FROM ring R WHERE ucode=? AND date BETWEEN ? AND ?"_s;
        break;
    case wlSMS:
        s.text = u"SELECT S.Id, S.date, S.time, S.number, S.content, S.done, "_s +
                 latest(dt, u'S') + u" datetime1, "_s + result(u'S', u'T') +
                 u" resultStr FROM sms S WHERE ucode=? AND date BETWEEN ? AND ?"_s;
        break;
    case wlCallback:
        // Has no agent condition, as the list shows the callbacks of all agents, so only the two
        // dates are bound. The outer select names no order although the cells are compared row by
        // row, so both statements must deliver their rows in the same order.
        s.text = u"SELECT B.*, (CASE WHEN req=0 THEN '무시' WHEN req=1 THEN '음성안내' WHEN "
                 "req=2 THEN '문자전송' WHEN req=3 THEN '담당연결' ELSE '' END) reqstr, "_s +
                 latest(dt, u'B') + u" datetime1, "_s + latest(u"note"_s, u'B') + u" callnote, "_s +
                 result(u'B', u'R') +
                 u" resultStr, (SELECT name FROM user U WHERE U.ucode=B.ucode) username "
                 "FROM callback B WHERE date BETWEEN ? AND ?"_s;
        break;
    // The call history has no reference form and is returned unchanged. It must stay out of the
    // comparing test's data, since that test demands two different texts.
    case wlCalled:
        break;
    }
    return s;
}

// Every cell of every row, NULL told from empty, in the order the rows came.
QStringList cells(const ResultSet& r) {
    QStringList out;
    for (int row = 0; row < r.rowCount(); ++row) {
        QStringList line;
        for (int c = 0; c < r.columnCount(); ++c)
            line << (r.isNull(row, c) ? u"<NULL>"_s : r.text(row, c));
        // One string per row, so a mismatch can be reported with the whole row in view. A NULL
        // number followed by an empty name reads as <NULL> and then nothing between the bars,
        // which a plain text comparison of the two cells would treat as equal.
        out << line.join(u'|');
    }
    return out;
}

// The two ways the tests have the server plan a statement: MariaDB's defaults, and without
// its lateral derived tables, the way servers that lack them plan a derived table that is
// joined per row.
struct Profile {
    // A label for row names and failure messages; the server does not see it.
    const char* name;
    // Goes straight into optimizer_switch. The value "default" resets all switches, while a single
    // "name=off" changes that one and leaves the others as they were.
    QString optimizerSwitch;
};
// The order counts: init applies entry 0 to return to the defaults, and the plan test compares the
// plan of entry 1 with that of entry 0.
const Profile kProfiles[] = {{"defaults", u"default"_s},
                             {"no lateral derived tables", u"split_materialized=off"_s}};

// The setting belongs to the session, so it works only on the connection passed in and stays until
// the next call. The value is joined into the text, which is fine for the constants above but
// makes this no place for outside input.
void setProfile(Database& db, const Profile& p) {
    db.exec({u"SET SESSION optimizer_switch='"_s + p.optimizerSwitch + u"'"_s, {}});
}

// Rows the server has read on this connection so far, by every kind of read.
qint64 rowReads(Database& db) {
    // The counters are kept per session, so this must be asked on the connection that runs the
    // measured statement. The query itself reads rows and raises the counters, so a caller has to
    // subtract the cost of looking. Summing all the read handlers catches index lookups, index
    // steps and table scans alike.
    return db
        .query({u"SELECT SUM(VARIABLE_VALUE) FROM information_schema.SESSION_STATUS "
                "WHERE VARIABLE_NAME LIKE 'HANDLER_READ%'"_s,
                {}})
        .integer(0, 0);
}

} // namespace

// QTest keeps data-row values in QVariant, so a type used with addColumn and QFETCH has to be
// known to the meta-type system. A new enum or struct used as a test column needs a line here too.
Q_DECLARE_METATYPE(WorkList)
Q_DECLARE_METATYPE(ReserveView)
Q_DECLARE_METATYPE(Period)
Q_DECLARE_METATYPE(SortState)
Q_DECLARE_METATYPE(WorkListFilters)

// Failure messages name the sort state.
char* toString(const SortState& s) {
    // QCOMPARE frees the returned text with delete[], so it has to be a fresh allocation, which
    // QTest::toString makes. A state prints as "number asc".
    return QTest::toString(s.column + u' ' + s.direction);
}

// QTest calls the private slots in the order they stand, pairs a slot with the one of the same
// name ending in _data, and runs init before each data row. A test may therefore change the tables
// as it likes, but anything it must not leave behind has to be undone in init or in the test
// itself.
class TestWorkLists : public QObject {
    Q_OBJECT
    TestDb m_admin;
    // Connected once and used by all tests. Fixture changes go through m_admin, so what is read
    // here is what another connection has written.
    Database m_db;

    // For tests that care only about the rows. Those that also look at the text or the bound
    // values call workListStatement themselves and query its result.
    ResultSet read(WorkList list, const WorkListFilters& f) {
        return m_db.query(workListStatement(list, f));
    }

private Q_SLOTS:
    // Uses the parameters of m_admin, so both connections work on the same database.
    void initTestCase() { m_db.connect(m_admin.companyParams()); }
    // The reset must come first: the fixture inserts fixed Ids, and rows left from the test before
    // would collide with them. The profile is set again because the plan tests end with another
    // one in force on m_db.
    void init() {
        m_admin.reset();
        loadFixture(m_admin);
        setProfile(m_db, kProfiles[0]);
    }

    // A result of -1 means no item chosen yet and 0 means all results; neither filters. A positive
    // value is a result Id. For "open only, item 3" the reserved targets are 4, 5, 6, 10 and 11; 5
    // is finished and 10 is the other agent's, which leaves 4, 6 and 11.
    void callTargets_data() {
        QTest::addColumn<QString>("ucode");
        QTest::addColumn<bool>("openOnly");
        QTest::addColumn<int>("result");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("open only, no item yet")
            << kMe << true << -1 << QList<int>{1, 2, 4, 6, 7, 8, 11};
        QTest::newRow("open only, all results")
            << kMe << true << 0 << QList<int>{1, 2, 4, 6, 7, 8, 11};
        QTest::newRow("open only, item 3") << kMe << true << 3 << QList<int>{4, 6, 11};
        QTest::newRow("all records, no item yet")
            << kMe << false << -1 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 11, 12};
        QTest::newRow("all records, item 3") << kMe << false << 3 << QList<int>{4, 5, 6, 11};
        QTest::newRow("all records, item 2") << kMe << false << 2 << QList<int>{2, 3};
        QTest::newRow("item with no targets") << kMe << false << 8 << QList<int>{};
        QTest::newRow("the other agent") << kOther << true << 0 << QList<int>{9, 10};
        QTest::newRow("Korean user code") << u"상담07"_s << true << 2 << QList<int>{13};
        // Placed into the text, this code would make the condition true for the whole table. As a
        // bound value it is simply a code nobody has, so the list is empty.
        QTest::newRow("quote in the user code")
            << u"A001' OR '1'='1"_s << false << -1 << QList<int>{};
    }
    void callTargets() {
        QFETCH(QString, ucode);
        QFETCH(bool, openOnly);
        QFETCH(int, result);
        QFETCH(QList<int>, expected);
        WorkListFilters f = mine();
        f.ucode = ucode;
        f.userDataOpenOnly = openOnly;
        f.userDataResult = result;
        // Compared unsorted, so this also holds the default order, which is by Id.
        QCOMPARE(ids(read(wlUserData, f)), expected);
    }

    // The expected column names are asked from the server with LIMIT 0, which gives names without
    // rows. A column added to the table is thus expected in the list at once, ahead of the two
    // computed ones, and the comparison covers the order too.
    void callTargetColumns() {
        WorkListFilters f = mine();
        f.userDataOpenOnly = false;
        const ResultSet r = read(wlUserData, f);
        // Every column of the table as the server names them, then the two computed ones.
        QStringList wanted = m_admin.query(u"SELECT * FROM userData LIMIT 0"_s).columns();
        wanted << u"lastdate"_s << u"resultStr"_s;
        QCOMPARE(r.columns(), wanted);

        const int first = rowOf(r, 1);
        // The fixture has 09:05:42; the list cuts the time to minutes and does not round it up.
        QCOMPARE(r.text(first, u"lastdate"_s), u"2026-03-01 09:05"_s);
        QCOMPARE(r.text(first, u"resultStr"_s), u"부재"_s);
        QCOMPARE(r.text(first, u"infor2"_s), u"서울 강남구"_s);
        QCOMPARE(r.text(rowOf(r, 2), u"note"_s), u"/관심 있음 똠"_s);
        QCOMPARE(r.text(rowOf(r, 4), u"resultStr"_s), u"예약"_s);
        // Never called: no last call and no result, yet an empty note rather than none.
        const int fresh = rowOf(r, 8);
        // Checked with isNull because the text of a NULL cell and of an empty one would compare as
        // equal.
        QVERIFY(r.isNull(fresh, r.columnIndex(u"lastdate"_s)));
        QVERIFY(r.isNull(fresh, r.columnIndex(u"resultStr"_s)));
        QVERIFY(!r.isNull(fresh, r.columnIndex(u"note"_s)));
    }

    // A001 made calls 1, 2, 4 and 7, on the 9th, 10th, 11th and 1st of March. Call 3 shares its
    // day with call 2 but is the other agent's, so "one day" gives only call 2.
    void callHistory_data() {
        QTest::addColumn<Period>("range");
        QTest::addColumn<int>("result");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("one day") << period(u"2026-03-10", u"2026-03-10") << -1 << QList<int>{2};
        QTest::newRow("both ends belong")
            << period(u"2026-03-09", u"2026-03-11") << -1 << QList<int>{1, 2, 4};
        QTest::newRow("whole month")
            << period(u"2026-03-01", u"2026-03-31") << -1 << QList<int>{1, 2, 4, 7};
        QTest::newRow("all results")
            << period(u"2026-03-01", u"2026-03-31") << 0 << QList<int>{1, 2, 4, 7};
        // Calls 3 and 6 have this result as well but were made by the other agent.
        QTest::newRow("item 3") << period(u"2026-03-01", u"2026-03-31") << 3 << QList<int>{4};
        QTest::newRow("item 1, own calls only")
            << period(u"2026-03-01", u"2026-03-31") << 1 << QList<int>{1};
        QTest::newRow("start after end")
            << period(u"2026-03-11", u"2026-03-09") << -1 << QList<int>{};
        // A period without valid dates must give no rows. Treating it as no limit would read the
        // whole history.
        QTest::newRow("no dates") << Period{} << -1 << QList<int>{};
    }
    void callHistory() {
        QFETCH(Period, range);
        QFETCH(int, result);
        QFETCH(QList<int>, expected);
        WorkListFilters f = mine();
        f.called = range;
        f.calledResult = result;
        // In the order received: without a chosen sort the history comes by Id, which is why call
        // 7 stands last although its date is the earliest.
        QCOMPARE(ids(read(wlCalled, f)), expected);
    }

    // One call for each sign of recId: 1 for call 1, 0 for calls 2 and 7, -5 for call 4. Call 7
    // has no result, which tells whether the list keeps a call that has no name to look up.
    void callHistoryColumns_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("callType");
        QTest::addColumn<QString>("resultStr");
        QTest::newRow("call to a target") << 1 << u"자료콜"_s << u"부재"_s;
        QTest::newRow("dialled directly") << 2 << u"직접콜"_s << u"가망"_s;
        QTest::newRow("incoming") << 4 << u"착신콜"_s << u"예약"_s;
        QTest::newRow("no result") << 7 << u"직접콜"_s << QString();
    }
    void callHistoryColumns() {
        QFETCH(int, id);
        QFETCH(QString, callType);
        QFETCH(QString, resultStr);
        const ResultSet r = read(wlCalled, mine());
        QStringList wanted = m_admin.query(u"SELECT * FROM called LIMIT 0"_s).columns();
        wanted << u"callType"_s << u"resultStr"_s;
        QCOMPARE(r.columns(), wanted);
        const int row = rowOf(r, id);
        // The row is checked before it is used, since rowOf gives -1 for a missing Id and the
        // reads below would then ask for a row that does not exist.
        QVERIFY(row >= 0);
        QCOMPARE(r.text(row, u"callType"_s), callType);
        QCOMPARE(r.text(row, u"resultStr"_s), resultStr);
    }

    // Four targets have the result looked for: 2, 3, 9 and 13. Target 3 is finished, so it shows
    // only with all records; 9 and 13 belong to other agents.
    void prospects_data() {
        QTest::addColumn<QString>("ucode");
        QTest::addColumn<bool>("unconfirmedOnly");
        QTest::addColumn<QList<int>>("expected");
        // Target 7's result is "재통화": "가망" in its note and extra note does not count.
        QTest::newRow("unconfirmed only") << kMe << true << QList<int>{2};
        QTest::newRow("all records") << kMe << false << QList<int>{2, 3};
        QTest::newRow("the other agent") << kOther << false << QList<int>{9};
    }
    void prospects() {
        QFETCH(QString, ucode);
        QFETCH(bool, unconfirmedOnly);
        QFETCH(QList<int>, expected);
        WorkListFilters f = mine();
        f.ucode = ucode;
        f.prospectUnconfirmedOnly = unconfirmedOnly;
        const ResultSet r = read(wlPromising, f);
        // Sorted here because this list takes no sort state and its order is left to the database.
        QCOMPARE(sortedIds(r), expected);
        for (int row = 0; row < r.rowCount(); ++row)
            QCOMPARE(r.text(row, u"resultStr"_s), u"가망"_s);
    }

    // Targets 4, 5, 6 and 11 are A001's reservations: 4 open for today, 5 finished for today, 6
    // for tomorrow and 11 for yesterday. The first view needs both today's date and an open row,
    // the second drops the date and the third drops both, so an overdue one such as 11 stays
    // visible in the wider views.
    void reservations_data() {
        QTest::addColumn<ReserveView>("view");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("today's open ones") << ReserveView::Today << QList<int>{4};
        QTest::newRow("every open one") << ReserveView::AllOpen << QList<int>{4, 6, 11};
        QTest::newRow("confirmed ones too") << ReserveView::All << QList<int>{4, 5, 6, 11};
    }
    void reservations() {
        QFETCH(ReserveView, view);
        QFETCH(QList<int>, expected);
        WorkListFilters f = mine();
        f.reserveView = view;
        // The call-target list's order is not the reservation list's.
        f.userDataSort = {u"number"_s, u"desc"_s};
        const ResultSet r = read(wlReserved, f);
        // By number descending, the open ones would come as 4, 11, 6, so a sort taken from the
        // wrong list shows up in this comparison.
        QCOMPARE(ids(r), expected);
        // Row 0 is target 4 in all three views, so the same two texts fit whichever view is read.
        QCOMPARE(r.text(0, u"resultStr"_s), u"예약"_s);
        QCOMPARE(r.text(0, u"infor1"_s), u"박민수"_s);
    }

    void receivedCalls_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("datetime1");
        QTest::addColumn<QString>("callnote");
        QTest::addColumn<QString>("resultStr");
        QTest::newRow("latest of two own calls")
            << 1 << u"2026-03-10 11:30:15"_s << u"두번째 통화 똠"_s << u"가망"_s;
        QTest::newRow("never called") << 2 << QString() << QString() << QString();
        QTest::newRow("latest call by another agent")
            << 3 << u"2026-03-12 08:15:00"_s << u"부재 확인"_s << u"부재"_s;
        // The list compares numbers as they are stored: 01011110001 does not find the calls kept
        // as 010-1111-0001. The call list tested further down accepts either spelling, so the two
        // rules must not be mixed up.
        QTest::newRow("same digits without hyphens") << 4 << QString() << QString() << QString();
        // Highest Id, though another call of the number has a later date.
        QTest::newRow("latest by Id, empty note and result")
            << 6 << u"2026-03-01 08:30:00"_s << QString() << QString();
    }
    // The list is read whole for each data row, which then picks its own Id from it. A missing
    // call therefore fails on the Ids before any text is compared.
    void receivedCalls() {
        QFETCH(int, id);
        QFETCH(QString, datetime1);
        QFETCH(QString, callnote);
        QFETCH(QString, resultStr);
        WorkListFilters f = mine();
        // Reaches to the 20th so that call 6, the one whose latest call has the older date, falls
        // inside.
        f.ring = period(u"2026-03-10", u"2026-03-20");
        const ResultSet r = read(wlRing, f);
        QCOMPARE(r.columns(), (QStringList{u"Id"_s, u"date"_s, u"time"_s, u"number"_s, u"done"_s,
                                           u"datetime1"_s, u"callnote"_s, u"resultStr"_s}));
        // Five of the six rows: number 5 is the other agent's. Number 3 is done and still
        // expected, so this list does not filter on that column.
        QCOMPARE(sortedIds(r), (QList<int>{1, 2, 3, 4, 6}));
        const int row = rowOf(r, id);
        QCOMPARE(r.text(row, u"datetime1"_s), datetime1);
        // An expected QString() equals both an empty text and a NULL here, since QCOMPARE treats a
        // null and an empty QString as the same. The comparison with the reference is the one that
        // tells them apart.
        QCOMPARE(r.text(row, u"callnote"_s), callnote);
        QCOMPARE(r.text(row, u"resultStr"_s), resultStr);
    }

    // Message 4 is called by both agents, and its latest call is the other one's; the lookup goes
    // by number alone and does not ask who called.
    void receivedMessages_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("datetime1");
        QTest::addColumn<QString>("resultStr");
        QTest::newRow("called number")
            << 1 << u"안녕하세요 똠 문의드립니다"_s << u"2026-03-10 11:30:15"_s << u"가망"_s;
        QTest::newRow("never called") << 2 << u"견적 부탁 100%"_s << QString() << QString();
        QTest::newRow("confirmed, called by another agent")
            << 4 << u"예약 확인"_s << u"2026-03-12 08:15:00"_s << u"부재"_s;
    }
    void receivedMessages() {
        QFETCH(int, id);
        QFETCH(QString, content);
        QFETCH(QString, datetime1);
        QFETCH(QString, resultStr);
        WorkListFilters f = mine();
        // Longer than in mine(), to take in message 2 on the 15th. Message 3 has the same day but
        // another agent and must stay out.
        f.sms = period(u"2026-03-10", u"2026-03-15");
        const ResultSet r = read(wlSMS, f);
        QCOMPARE(r.columns(), (QStringList{u"Id"_s, u"date"_s, u"time"_s, u"number"_s, u"content"_s,
                                           u"done"_s, u"datetime1"_s, u"resultStr"_s}));
        QCOMPARE(sortedIds(r), (QList<int>{1, 2, 4}));
        const int row = rowOf(r, id);
        QCOMPARE(r.text(row, u"content"_s), content);
        QCOMPARE(r.text(row, u"datetime1"_s), datetime1);
        QCOMPARE(r.text(row, u"resultStr"_s), resultStr);
    }

    // Each row pairs a req value with a different way the joined columns can be found or missing:
    // no agent gives no user name, an uncalled number gives no call columns, and a latest call
    // without note and result still gives its date.
    void callbacks_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("reqstr");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("datetime1");
        QTest::addColumn<QString>("callnote");
        QTest::addColumn<QString>("resultStr");
        QTest::newRow("req 0") << 1 << u"무시"_s << u"김상담"_s << u"2026-03-10 11:30:15"_s
                               << u"두번째 통화 똠"_s << u"가망"_s;
        QTest::newRow("req 1, another agent, never called")
            << 2 << u"음성안내"_s << u"이상담"_s << QString() << QString() << QString();
        QTest::newRow("req 2, nobody took it")
            << 3 << u"문자전송"_s << QString() << u"2026-03-12 08:15:00"_s << u"부재 확인"_s
            << u"부재"_s;
        QTest::newRow("req 3, latest by Id") << 4 << u"담당연결"_s << u"김상담"_s
                                             << u"2026-03-01 08:30:00"_s << QString() << QString();
        QTest::newRow("req 7") << 5 << QString() << u"김상담"_s << QString() << QString()
                               << QString();
    }
    void callbacks() {
        QFETCH(int, id);
        QFETCH(QString, reqstr);
        QFETCH(QString, username);
        QFETCH(QString, datetime1);
        QFETCH(QString, callnote);
        QFETCH(QString, resultStr);
        WorkListFilters f = mine();
        f.ucode = kOther; // the list holds every agent's callbacks
        const ResultSet r = read(wlCallback, f);
        QStringList wanted = m_admin.query(u"SELECT * FROM callback LIMIT 0"_s).columns();
        wanted << u"reqstr"_s << u"datetime1"_s << u"callnote"_s << u"resultStr"_s << u"username"_s;
        QCOMPARE(r.columns(), wanted);
        // Rows of both agents and the one without an agent appear although the filter names B002.
        // Row 6 is left out only by its date.
        QCOMPARE(sortedIds(r), (QList<int>{1, 2, 3, 4, 5}));
        const int row = rowOf(r, id);
        QCOMPARE(r.text(row, u"reqstr"_s), reqstr);
        // An unknown request is an empty text, not a missing one.
        QVERIFY(!r.isNull(row, r.columnIndex(u"reqstr"_s)));
        QCOMPARE(r.text(row, u"username"_s), username);
        QCOMPARE(r.text(row, u"datetime1"_s), datetime1);
        QCOMPARE(r.text(row, u"callnote"_s), callnote);
        QCOMPARE(r.text(row, u"resultStr"_s), resultStr);
    }

    // The four periods differ, so a list reading another list's period would give other rows. On
    // the 15th only message 2 matches, as message 3 is the other agent's. Changing the message
    // period afterwards brings messages 1 and 4 while the other three lists still follow their
    // own.
    void periodsAreIndependent() {
        WorkListFilters f = mine();
        f.ring = period(u"2026-03-10", u"2026-03-11");
        f.sms = period(u"2026-03-15", u"2026-03-15");
        f.callback = period(u"2026-03-12", u"2026-03-12");
        f.called = period(u"2026-03-09", u"2026-03-09");
        QCOMPARE(sortedIds(read(wlSMS, f)), QList<int>{2});
        f.sms = period(u"2026-03-10", u"2026-03-11");
        QCOMPARE(sortedIds(read(wlSMS, f)), (QList<int>{1, 4}));
        QCOMPARE(sortedIds(read(wlRing, f)), (QList<int>{1, 2, 3, 4}));
        QCOMPARE(sortedIds(read(wlCallback, f)), QList<int>{6});
        QCOMPARE(ids(read(wlCalled, f)), QList<int>{1});
    }

    void startAfterEndIsEmpty_data() {
        QTest::addColumn<WorkList>("list");
        QTest::newRow("call history") << wlCalled;
        QTest::newRow("received calls") << wlRing;
        QTest::newRow("received messages") << wlSMS;
        QTest::newRow("callbacks") << wlCallback;
    }
    // The first half alone would also pass for a list that never gives rows, so the same list is
    // read again with the dates in the right order.
    void startAfterEndIsEmpty() {
        QFETCH(WorkList, list);
        WorkListFilters f = mine();
        const Period reversed = period(u"2026-03-31", u"2026-03-01");
        f.called = f.ring = f.sms = f.callback = reversed;
        QCOMPARE(read(list, f).rowCount(), 0);
        // The same month the right way round has rows, so the list itself is not empty.
        f.called = f.ring = f.sms = f.callback = period(u"2026-03-01", u"2026-03-31");
        QVERIFY(read(list, f).rowCount() > 0);
    }

    // Names all seven lists and is used by two tests. A new list added here gets both checks.
    void valuesAreBound_data() {
        QTest::addColumn<WorkList>("list");
        QTest::newRow("call targets") << wlUserData;
        QTest::newRow("call history") << wlCalled;
        QTest::newRow("prospects") << wlPromising;
        QTest::newRow("reservations") << wlReserved;
        QTest::newRow("received calls") << wlRing;
        QTest::newRow("received messages") << wlSMS;
        QTest::newRow("callbacks") << wlCallback;
    }
    // The values are picked so that they cannot occur in a statement by chance: a strange agent
    // code with a quote, a year far from the fixture's and a result Id that no fixed comparison in
    // the text uses. Finding one of them means a value was joined into the text.
    void valuesAreBound() {
        QFETCH(WorkList, list);
        WorkListFilters f;
        f.ucode = u"Zq'9"_s;
        f.userDataResult = f.calledResult = 7;
        f.called = f.ring = f.sms = f.callback = period(u"2031-07-19", u"2031-08-23");
        const Statement s = workListStatement(list, f);
        QVERIFY(!s.text.contains(u"Zq"_s));
        QVERIFY(!s.text.contains(u"2031"_s));
        QVERIFY(!s.text.contains(u"=7"_s));
        // Counts question marks in the whole text, so a literal containing one would upset the
        // check even if the statement were right.
        QCOMPARE(qsizetype(s.params.size()), s.text.count(u'?'));
        m_db.query(s); // runs with its values bound
    }

    // A data slot has to carry the name of its test, so sharing the rows takes this small
    // forwarding slot.
    void unorderedListsIgnoreTheSortState_data() { valuesAreBound_data(); }
    // Sets all three sort states at once. The statement must change for the three lists that have
    // an order and be exactly the same for the other four.
    void unorderedListsIgnoreTheSortState() {
        QFETCH(WorkList, list);
        WorkListFilters f = mine();
        const Statement plain = workListStatement(list, f);
        f.userDataSort = f.calledSort = f.reserveSort = {u"number"_s, u"desc"_s};
        const Statement sorted = workListStatement(list, f);
        const bool ordered = list == wlUserData || list == wlCalled || list == wlReserved;
        QCOMPARE(plain == sorted, !ordered);
    }

    // The state is kept in f between clicks, so the steps depend on their order: each click starts
    // from the column and direction the one before left.
    void headerClickOnTheTargets() {
        WorkListFilters f = mine();
        const auto click = [&](int column) {
            f.userDataSort = headerClickSort(wlUserData, column, f.userDataSort);
            return ids(read(wlUserData, f));
        };
        QCOMPARE(click(3), (QList<int>{6, 11, 2, 8, 1, 7, 4})); // "전화번호" ascending
        QCOMPARE(f.userDataSort, (SortState{u"number"_s, u"asc"_s}));
        QCOMPARE(click(3), (QList<int>{4, 7, 1, 8, 2, 11, 6})); // again: descending
        QCOMPARE(f.userDataSort, (SortState{u"number"_s, u"desc"_s}));
        // The count is a new column, yet the click gives ascending because the state before was
        // descending: the direction flips whether or not the column changes. The counts run 0, 1,
        // 2, 3, 4, 5, 6 for targets 8, 2, 6, 1, 7, 4 and 11.
        QCOMPARE(click(8), (QList<int>{8, 2, 6, 1, 7, 4, 11})); // "횟수" ascending
        QCOMPARE(f.userDataSort, (SortState{u"callcnt"_s, u"asc"_s}));
        // The row number is no column of the table, so the click falls back to Id and flips the
        // ascending state left by the count.
        QCOMPARE(click(0), (QList<int>{11, 8, 7, 6, 4, 2, 1})); // row number: Id, flipped
        QCOMPARE(f.userDataSort, (SortState{u"Id"_s, u"desc"_s}));
    }

    void headerClickOnTheCallHistory() {
        WorkListFilters f = mine();
        const auto click = [&](int column) {
            f.calledSort = headerClickSort(wlCalled, column, f.calledSort);
            return ids(read(wlCalled, f));
        };
        // The times are 08:30, 09:00, 10:00 and 11:30 for calls 7, 4, 1 and 2. This leaves the
        // state ascending, which is why the next click, on another column, sorts descending.
        QCOMPARE(click(2), (QList<int>{7, 4, 1, 2})); // "시간" ascending
        // "콜결과" descending by the computed text, Korean order, no result last.
        QCOMPARE(click(7), (QList<int>{4, 1, 2, 7}));
        QCOMPARE(f.calledSort, (SortState{u"resultStr"_s, u"desc"_s}));
    }

    // Only the exact lower-case "asc" turns into "desc"; any other direction, such as the "ASC" of
    // a list not yet clicked, turns into "asc". That makes the first click ascending and the later
    // ones alternate.
    void headerClickSortState_data() {
        QTest::addColumn<WorkList>("list");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<SortState>("expected");
        QTest::newRow("first click")
            << wlUserData << 3 << u"ASC"_s << SortState{u"number"_s, u"asc"_s};
        QTest::newRow("asc flips")
            << wlUserData << 3 << u"asc"_s << SortState{u"number"_s, u"desc"_s};
        QTest::newRow("desc flips")
            << wlUserData << 9 << u"desc"_s << SortState{u"resultstr"_s, u"asc"_s};
        QTest::newRow("upper-case DESC is not asc")
            << wlUserData << 11 << u"DESC"_s << SortState{u"done"_s, u"asc"_s};
        QTest::newRow("row number") << wlUserData << 0 << u"asc"_s << SortState{u"Id"_s, u"desc"_s};
        QTest::newRow("hidden id column")
            << wlUserData << 1 << u"ASC"_s << SortState{u"Id"_s, u"asc"_s};
        QTest::newRow("last column of list 0")
            << wlUserData << 10 << u"ASC"_s << SortState{u"note"_s, u"asc"_s};
        // A column index outside the known ones sorts by Id and does not fail, while the direction
        // is still worked out as usual.
        QTest::newRow("past the last column")
            << wlUserData << 12 << u"ASC"_s << SortState{u"Id"_s, u"asc"_s};
        QTest::newRow("call kind")
            << wlCalled << 4 << u"ASC"_s << SortState{u"callType"_s, u"asc"_s};
        QTest::newRow("call note") << wlCalled << 8 << u"asc"_s << SortState{u"note"_s, u"desc"_s};
        // Starts from "asc" on purpose: a flip would show as "desc", so an unchanged state proves
        // that the click did nothing for a list without sorting.
        QTest::newRow("received calls keep their state")
            << wlRing << 3 << u"asc"_s << SortState{u"Id"_s, u"asc"_s};
        QTest::newRow("prospects keep their state")
            << wlPromising << 3 << u"asc"_s << SortState{u"Id"_s, u"asc"_s};
    }
    void headerClickSortState() {
        QFETCH(WorkList, list);
        QFETCH(int, column);
        QFETCH(QString, direction);
        QFETCH(SortState, expected);
        // The state before is always on Id, so an expected state with another column shows that
        // the click chose it.
        QCOMPARE(headerClickSort(list, column, {u"Id"_s, direction}), expected);
    }

    // Takes its rows from sortableColumns, so a column added to that set is run against the server
    // without touching this test. The three directions are the spellings a statement may carry:
    // the upper-case start value and the two a click produces.
    void everySortableColumnRuns_data() {
        QTest::addColumn<WorkList>("list");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("direction");
        for (const WorkList list : {wlUserData, wlCalled, wlReserved}) {
            for (const QString& c : sortableColumns(list)) {
                for (const QString& d : {u"ASC"_s, u"asc"_s, u"desc"_s}) {
                    QTest::newRow(qPrintable(u"%1 %2 %3"_s.arg(int(list)).arg(c, d)))
                        << list << c << d;
                }
            }
        }
    }
    void everySortableColumnRuns() {
        QFETCH(WorkList, list);
        QFETCH(QString, column);
        QFETCH(QString, direction);
        WorkListFilters f = mine();
        // The widest view gives four reservations instead of one, so there is something to put in
        // order.
        f.reserveView = ReserveView::All;
        const QList<int> unsorted = sortedIds(read(list, f));
        f.userDataSort = f.calledSort = f.reserveSort = {column, direction};
        const Statement s = workListStatement(list, f);
        // The ORDER BY must end the statement with the column and direction as given, including
        // the case of the letters.
        QVERIFY(s.text.endsWith(u" ORDER BY "_s + column + u' ' + direction));
        // Ordering may neither lose nor repeat a row. Rows with a NULL in the sorted column are
        // the likely ones to go missing, and target 8 has several.
        QCOMPARE(sortedIds(m_db.query(s)), unsorted);
    }

    // Column and direction are judged apart. A column outside the list's own set becomes Id and
    // keeps a valid direction; a direction other than the three known spellings becomes ASC and
    // keeps a valid column. So "number" with "desc, (SELECT 1)" ends as "number ASC", and an
    // unknown column with "desc" as "Id desc".
    void hostileSortInput_data() {
        QTest::addColumn<WorkList>("list");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<QList<int>>("expected");
        const QList<int> targets = {1, 2, 4, 6, 7, 8, 11};
        QTest::newRow("statement after the column")
            << wlUserData << u"number; DROP TABLE userData"_s << u"asc"_s << u" ORDER BY Id asc"_s
            << targets;
        QTest::newRow("sub-select as column")
            << wlUserData << u"(SELECT SLEEP(3))"_s << u"desc"_s << u" ORDER BY Id desc"_s
            << QList<int>{11, 8, 7, 6, 4, 2, 1};
        // The table does have this column, so the server would accept it. What counts is the
        // list's set and not what happens to exist.
        QTest::newRow("real column outside the set")
            << wlUserData << u"infor4"_s << u"ASC"_s << u" ORDER BY Id ASC"_s << targets;
        QTest::newRow("column of the other list")
            << wlUserData << u"recfile"_s << u"ASC"_s << u" ORDER BY Id ASC"_s << targets;
        QTest::newRow("quoted column") << wlCalled << u"`resultStr`; --"_s << u"asc"_s
                                       << u" ORDER BY Id asc"_s << QList<int>{1, 2, 4, 7};
        QTest::newRow("second ordering term in the direction")
            << wlUserData << u"number"_s << u"desc, (SELECT 1)"_s << u" ORDER BY number ASC"_s
            << QList<int>{6, 11, 2, 8, 1, 7, 4};
        QTest::newRow("limit in the direction")
            << wlCalled << u"time"_s << u"asc LIMIT 1"_s << u" ORDER BY time ASC"_s
            << QList<int>{7, 4, 1, 2};
        QTest::newRow("reservations") << wlReserved << u"done DESC, number"_s << u"ASC"_s
                                      << u" ORDER BY Id ASC"_s << QList<int>{4};
    }
    void hostileSortInput() {
        QFETCH(WorkList, list);
        QFETCH(QString, column);
        QFETCH(QString, direction);
        QFETCH(QString, tail);
        QFETCH(QList<int>, expected);
        WorkListFilters f = mine();
        f.userDataSort = f.calledSort = f.reserveSort = {column, direction};
        const Statement s = workListStatement(list, f);
        QVERIFY2(s.text.endsWith(tail), qPrintable(s.text));
        // Picks the half of the input that should have been dropped: with a sortable column it is
        // the direction, otherwise the column.
        const QString hostile = sortableColumns(list).contains(column) ? direction : column;
        // Looks through the whole text, not just its end. For infor4 and recfile this means the
        // targets' statement may not spell out those names anywhere else either.
        QVERIFY(!s.text.contains(hostile));
        QCOMPARE(ids(m_db.query(s)), expected);
        // The fixture's 13 targets are still there, counted through the other connection after the
        // statement has run.
        QCOMPARE(m_admin.query(u"SELECT COUNT(*) FROM userData"_s).integer(0, 0), 13);
    }

    // A line holds date, time to the minute, agent, result and note, and ends with a carriage
    // return and line feed. Calls of all agents are listed, in the order of their Ids.
    void callList_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");
        const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
        const QLocale german(QLocale::German, QLocale::Germany);
        // One date form whatever the locale.
        for (const QLocale& l : {korean, german}) {
            QTest::newRow(qPrintable(u"two earlier calls, "_s + l.name()))
                << u"010-1111-0001"_s << l
                << u"2026-03-09 10:00 A001 부재 첫 통화\r\n"
                   u"2026-03-10 11:30 A001 가망 두번째 통화 똠\r\n"_s;
        }
        // Call 6 comes before call 7 although its date is later, so the order is by Id. A missing
        // result and note leave their separating spaces behind, hence the two blanks after the
        // agent.
        QTest::newRow("empty result and note") << u"01033330004"_s << korean
                                               << u"2026-03-05 14:20 B002 예약 메모\r\n"
                                                  u"2026-03-01 08:30 A001  \r\n"_s;
        QTest::newRow("never called") << u"01099990000"_s << korean << QString();
        // Server data fills the panel with hyphens; the calls may be stored either way.
        QTest::newRow("digits, stored with hyphens")
            << u"01011110001"_s << korean
            << u"2026-03-09 10:00 A001 부재 첫 통화\r\n"
               u"2026-03-10 11:30 A001 가망 두번째 통화 똠\r\n"_s;
        QTest::newRow("hyphens, stored as digits") << u"010-2222-0003"_s << korean
                                                   << u"2026-03-10 12:00 B002 예약 다른 상담원\r\n"
                                                      u"2026-03-11 09:00 A001 예약 예약 잡음\r\n"
                                                      u"2026-03-12 08:15 B002 부재 부재 확인\r\n"_s;
        QTest::newRow("other digits") << u"010-2222-0004"_s << korean << QString();
        QTest::newRow("quote in the number") << u"0' OR '1'='1"_s << korean << QString();
    }
    // The default locale is global to the process. It is put back before the comparison, because a
    // failing QCOMPARE returns from the function at once and would leave the following tests in
    // the wrong locale.
    void callList() {
        QFETCH(QString, number);
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        const QLocale before;
        QLocale::setDefault(locale);
        const QString text = formatCallList(m_db.query(callListStatement(number)));
        QLocale::setDefault(before);
        QCOMPARE(text, expected);
    }

    // The captions are one row of a table that may be empty. No row must be a normal answer with a
    // count of 0, and of two rows only the first is read.
    void captions() {
        const Statement s = captionsStatement();
        QCOMPARE(s.text, u"SELECT * FROM cnt LIMIT 0,1"_s);
        QCOMPARE(m_db.query(s).rowCount(), 0);
        m_admin.exec(u"INSERT INTO cnt (infor1, infor2, infor3, infor4) VALUES "
                     "('고객명','주소','직업','메모'),('둘째','행','은','안읽음')"_s);
        const ResultSet r = m_db.query(s);
        QCOMPARE(r.rowCount(), 1);
        QCOMPARE(r.text(0, u"infor1"_s), u"고객명"_s);
        QCOMPARE(r.text(0, u"infor4"_s), u"메모"_s);
    }

    // Each row is a set of filters changed from mine(), run with the bulk data. The call history
    // is missing because it has no reference form to compare with.
    void rewrittenStatementsMatchTheReference_data() {
        QTest::addColumn<WorkList>("list");
        QTest::addColumn<WorkListFilters>("filters");
        // Widens the three short periods first, since the bulk rows lie on the 10th to 12th, and
        // then lets the row make its own change, so that a row can still narrow a period again.
        const auto row = [](const char* name, WorkList list, auto change) {
            WorkListFilters f = mine();
            f.ring = f.sms = f.callback = period(u"2026-03-09", u"2026-03-20");
            change(f);
            QTest::newRow(name) << list << f;
        };
        const auto same = [](WorkListFilters&) {
        };
        row("targets, open", wlUserData, same);
        // One row among thousands: read through an index on the agent where there is one.
        row("targets, agent with one row", wlUserData,
            [](WorkListFilters& f) { f.ucode = u"상담07"_s; });
        row("targets, all", wlUserData, [](WorkListFilters& f) { f.userDataOpenOnly = false; });
        row("targets, result 2", wlUserData, [](WorkListFilters& f) { f.userDataResult = 2; });
        row("targets, other agent, all, result 3", wlUserData, [](WorkListFilters& f) {
            f.ucode = kOther;
            f.userDataOpenOnly = false;
            f.userDataResult = 3;
        });
        row("targets by Id desc", wlUserData, [](WorkListFilters& f) {
            f.userDataSort = {u"Id"_s, u"desc"_s};
        });
        row("targets by Id asc, all", wlUserData, [](WorkListFilters& f) {
            f.userDataOpenOnly = false;
            f.userDataSort = {u"Id"_s, u"asc"_s};
        });
        row("prospects, unconfirmed", wlPromising, same);
        row("prospects, all", wlPromising,
            [](WorkListFilters& f) { f.prospectUnconfirmedOnly = false; });
        row("prospects, other agent", wlPromising, [](WorkListFilters& f) { f.ucode = kOther; });
        row("reservations, today", wlReserved, same);
        row("reservations, open", wlReserved,
            [](WorkListFilters& f) { f.reserveView = ReserveView::AllOpen; });
        row("reservations, all", wlReserved,
            [](WorkListFilters& f) { f.reserveView = ReserveView::All; });
        row("received calls", wlRing, same);
        row("received calls, other agent", wlRing, [](WorkListFilters& f) { f.ucode = kOther; });
        row("received messages", wlSMS, same);
        row("callbacks", wlCallback, same);
        row("callbacks, one day", wlCallback,
            [](WorkListFilters& f) { f.callback = period(u"2026-03-11", u"2026-03-11"); });
    }
    void rewrittenStatementsMatchTheReference() {
        QFETCH(WorkList, list);
        QFETCH(WorkListFilters, filters);
        // Loaded anew for each data row, because init has just reset the tables.
        loadBulk(m_admin);
        const Statement reference = referenceStatement(list, filters);
        const Statement faster = workListStatement(list, filters);
        // Guards the test against itself: if the replacements in referenceStatement no longer find
        // their text, both statements are the same and the comparison would prove nothing.
        QVERIFY2(reference.text != faster.text, qPrintable(faster.text));
        // Read once, under the default profile that init has set, and used as the measure for both
        // profiles.
        const ResultSet expected = m_db.query(reference);
        QVERIFY2(expected.rowCount() > 0, "the fixture has rows for this list");
        const QStringList want = cells(expected);
        // The same rows however the server plans the statement.
        for (const Profile& profile : kProfiles) {
            setProfile(m_db, profile);
            const ResultSet actual = m_db.query(faster);
            QCOMPARE(actual.columns(), expected.columns());
            const QStringList got = cells(actual);
            // Compares the rows both results have before looking at their numbers. With a row
            // missing in the middle, the message names the first place where they part and not
            // just two different sizes.
            for (qsizetype i = 0; i < qMin(want.size(), got.size()); ++i)
                QVERIFY2(want.at(i) == got.at(i),
                         qPrintable(u"%1, row %2: %3 instead of %4"_s
                                        .arg(QString::fromLatin1(profile.name))
                                        .arg(i)
                                        .arg(got.at(i), want.at(i))));
            QVERIFY2(
                got.size() == want.size(),
                qPrintable(u"%1: %2 rows instead of %3"_s.arg(QString::fromLatin1(profile.name))
                               .arg(got.size())
                               .arg(want.size())));
        }
    }

    void latestCallIsOneIndexRead_data() {
        QTest::addColumn<WorkList>("list");
        QTest::newRow("received calls") << wlRing;
        QTest::newRow("received messages") << wlSMS;
        QTest::newRow("callbacks") << wlCallback;
    }
    // Reads the plan and not the data: EXPLAIN takes the same bound values as the statement, since
    // the agent and dates influence the choice. The plan names tables by alias, which is how the
    // checks below tell the steps apart. Renaming an alias in workListStatement breaks this test
    // even if the plan stays good.
    void latestCallIsOneIndexRead() {
        QFETCH(WorkList, list);
        if (!m_admin.hasIndexOn(u"called"_s, u"number"_s))
            QSKIP("no index of called starts with number here: every plan reads all of called");
        // Enough calls that a scan of called per row would cost more than the index.
        m_admin.exec(u"INSERT INTO called (date, time, ucode, number, result, note) SELECT "
                     "'2026-02-01', '10:00:00', 'A001', CONCAT('010', LPAD(seq, 8, '0')), 1, "
                     "'메모' FROM seq_1_to_5000"_s);
        // Without fresh statistics the optimizer might still take the table for a few rows long
        // and choose a scan.
        m_admin.query(u"ANALYZE TABLE called"_s);
        const Statement s = workListStatement(list, mine());
        QStringList plans;
        for (const Profile& profile : kProfiles) {
            setProfile(m_db, profile);
            const ResultSet plan = m_db.query({u"EXPLAIN "_s + s.text, s.params});
            QStringList steps;
            // Counted to show that the call table is entered once to find the latest Id and once
            // to fetch that call. The reference form for received calls would enter it three
            // times: for the date, the note and the result.
            int latest = 0, byId = 0;
            for (int r = 0; r < plan.rowCount(); ++r) {
                const QString table = plan.text(r, u"table"_s);
                const QString type = plan.text(r, u"type"_s);
                const QString key = plan.text(r, u"key"_s);
                const QString extra = plan.text(r, u"Extra"_s);
                steps << table + u' ' + type + u' ' + key;
                // A filesort would mean that a number's calls are collected and sorted to find the
                // highest Id, which gets slower with each call made.
                QVERIFY2(!extra.contains(u"filesort"_s), qPrintable(extra));
                // No table of every number's latest call, grouped from the whole of called.
                QVERIFY2(table != u"called"_s, qPrintable(steps.join(u", "_s)));
                if (table == u"C"_s) {
                    // The Id of the row's latest call, from the index alone, once per row.
                    ++latest;
                    // The type "ref" is a lookup of the equal values in an index that may hold
                    // several, as a number can have many calls.
                    QCOMPARE(type, u"ref"_s);
                    QVERIFY2(!key.isEmpty() && key != u"PRIMARY"_s, qPrintable(key));
                    // "Using index" means the table's rows are not touched. In InnoDB an index on
                    // the number also carries the primary key, so the Id can be read from it
                    // directly.
                    QVERIFY2(extra.contains(u"Using index"_s), qPrintable(extra));
                } else if (table == u"L"_s) {
                    ++byId;
                    QCOMPARE(key, u"PRIMARY"_s);
                    // The type "eq_ref" promises at most one match for each row before it, so
                    // fetching the call adds a single read.
                    QCOMPARE(type, u"eq_ref"_s);
                }
            }
            QCOMPARE(latest, 1);
            QCOMPARE(byId, 1);
            plans << steps.join(u", "_s);
        }
        // Nothing in the statement depends on the lateral derived tables.
        QCOMPARE(plans.at(1), plans.at(0));
    }

    // Passes the profile as an index into kProfiles, as a plain int needs no meta-type. Three
    // lists with two profiles make six rows.
    void latestCallCostFollowsTheList_data() {
        QTest::addColumn<WorkList>("list");
        QTest::addColumn<int>("profile");
        for (int p = 0; p < int(std::size(kProfiles)); ++p) {
            const QString suffix = u", "_s + QString::fromLatin1(kProfiles[p].name);
            QTest::newRow(qPrintable(u"received calls"_s + suffix)) << wlRing << p;
            QTest::newRow(qPrintable(u"received messages"_s + suffix)) << wlSMS << p;
            QTest::newRow(qPrintable(u"callbacks"_s + suffix)) << wlCallback << p;
        }
    }
    // Measures what the plan test can only infer: how many rows the server really reads. The even
    // numbers of the 20,000 give the busy number 10,000 new calls, and the odd ones give 10,000
    // numbers with one call each.
    void latestCallCostFollowsTheList() {
        QFETCH(WorkList, list);
        QFETCH(int, profile);
        if (!m_admin.hasIndexOn(u"called"_s, u"number"_s))
            QSKIP("no index of called starts with number here: every plan reads all of called");
        // A big call history in which one number of the short lists was called 10,000 times
        // (a company's own line, say), the last of them the latest.
        m_admin.exec(u"INSERT INTO called (date, time, ucode, number, result, note) SELECT "
                     "'2026-02-01', SEC_TO_TIME(seq), 'A001', IF(seq % 2 = 0, '010-1111-0001', "
                     "CONCAT('010', LPAD(seq, 8, '0'))), 1 + seq % 5, CONCAT('메모 ', seq) "
                     "FROM seq_1_to_20000"_s);
        m_admin.query(u"ANALYZE TABLE called"_s);
        setProfile(m_db, kProfiles[profile]);
        const Statement s = workListStatement(list, mine());
        // Looking at the counters reads rows too; as often as between two looks.
        const qint64 before = rowReads(m_db);
        // The cost of one look, taken from two looks with nothing between them.
        const qint64 looking = rowReads(m_db) - before;
        const qint64 start = rowReads(m_db);
        const ResultSet r = m_db.query(s);
        // The last look counts the statement and one look's own cost, so both the start and that
        // cost come off. With a cost of 400 and a start of 5,000, a last look of 5,460 leaves 60
        // reads for the statement.
        const qint64 reads = rowReads(m_db) - start - looking;
        // The limit below is a multiple of the row count, so an empty list would make it 0 and the
        // check meaningless. Four received calls allow 80 reads, far below the 10,000 that going
        // through the busy number would take.
        QVERIFY(r.rowCount() >= 2);
        // A few reads for each row of the list, however big called is: no grouping of every
        // number and no read of every call of the busy one.
        QVERIFY2(reads <= 20 * qint64(r.rowCount()),
                 qPrintable(u"%1 rows read for a list of %2"_s.arg(reads).arg(r.rowCount())));
        // Row 1 has the busy number in all three tables, so the same Id fits each list.
        const int busy = rowOf(r, 1);
        QVERIFY(busy >= 0);
        // The last call inserted has seq 20000, and 20,000 seconds are 5 hours, 33 minutes and 20
        // seconds. Its date is older than the fixture's calls of this number, so it wins by its Id
        // alone.
        QCOMPARE(r.text(busy, u"datetime1"_s), u"2026-02-01 05:33:20"_s);
    }

    // Two agents of very different size, each with an open and a full list and both directions of
    // Id, because the better plan depends on the agent's share of the table.
    void targetsPlannedByTheAgentsShare_data() {
        QTest::addColumn<QString>("ucode");
        QTest::addColumn<bool>("openOnly");
        QTest::addColumn<QString>("direction");
        QTest::newRow("a hundredth, open, by Id") << u"C003"_s << true << u"ASC"_s;
        QTest::newRow("a hundredth, all, by Id descending") << u"C003"_s << false << u"desc"_s;
        QTest::newRow("most, open, by Id") << kMe << true << u"ASC"_s;
        QTest::newRow("most, all, by Id descending") << kMe << false << u"desc"_s;
    }
    // Looks only at the first step of the plan. An index on the agent pays off when it leads to
    // few rows; for an agent who owns most of the table it would mean fetching nearly all rows one
    // by one and then sorting them.
    void targetsPlannedByTheAgentsShare() {
        QFETCH(QString, ucode);
        QFETCH(bool, openOnly);
        QFETCH(QString, direction);
        const bool small = ucode != kMe;
        // Only the small agent needs the index. The large one's list is expected to walk the table
        // anyway, so those rows run on a server without it too.
        if (small && !m_admin.hasIndexOn(u"userData"_s, u"ucode"_s))
            QSKIP("no index of userData starts with ucode here: every plan walks the table");
        // Every hundredth row goes to C003, 200 in all. Of the others each sixth goes to B002 and
        // the rest, about 16,500 of the 20,000, to A001.
        m_admin.exec(u"INSERT INTO userData (ucode, number, done) SELECT IF(seq % 100 = 7, "
                     "'C003', IF(seq % 6 = 0, 'B002', 'A001')), CONCAT('010', seq), seq % 2 "
                     "FROM seq_1_to_20000"_s);
        m_admin.query(u"ANALYZE TABLE userData"_s);
        WorkListFilters f = mine();
        f.ucode = ucode;
        f.userDataOpenOnly = openOnly;
        f.userDataSort = {u"Id"_s, direction};
        const Statement s = workListStatement(wlUserData, f);
        const ResultSet plan = m_db.query({u"EXPLAIN "_s + s.text, s.params});
        // The targets must be the first table read, with the result's name looked up afterwards;
        // the checks below are about this one step.
        QCOMPARE(plan.text(0, u"table"_s), u"U"_s);
        const QString step = plan.text(0, u"type"_s) + u' ' + plan.text(0, u"key"_s) + u' ' +
                             plan.text(0, u"Extra"_s);
        if (small) {
            // The agent's own rows, not the whole table.
            const QString type = plan.text(0, u"type"_s);
            // Either type reads just the part of the index that belongs to the agent; which one
            // the optimizer picks does not matter here.
            QVERIFY2(type == u"ref"_s || type == u"range"_s, qPrintable(step));
        } else {
            // Most of the table: walked in the list's order, never all of it sorted.
            QVERIFY2(!step.contains(u"filesort"_s), qPrintable(step));
        }
    }
};

// Creates a QCoreApplication, so the tests run without a display. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWorkLists)
#include "tst_worklists.moc"
