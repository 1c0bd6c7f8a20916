/*
 * Checks the figures read for an agent's day and week against values counted by hand.
 * fillFixture() writes calls, reservations and callbacks on both sides of the day and week
 * boundaries, readDayStats() reads them for a given date, and compare() holds the outcome against
 * an Expected turned into DayFigures. The database is reset before each test function and data
 * row, so a test that needs rows has to write them itself. The start of the week and the median
 * are also checked on their own, on plain values.
 */
#include "data/database.h"
#include "data/daystats.h"
#include "testdb.h"

#include <QtTest>

#include <map>

using namespace Qt::StringLiterals;

namespace {

// The figures are read for this agent; rows of the other one are there to be left out. The
// fixture's structs keep references to both strings, which is sound because they live as long as
// the program.
const QString kAgent = u"U001"_s;
const QString kOther = u"U002"_s;

// What one stretch of days should come to, counted by hand from the fixture below.
struct Expected {
    // The zero defaults let a data row name only the fields that differ. Designated initializers
    // must follow the order of declaration, so moving a field here means reordering the rows as
    // well.
    int made = 0;
    int received = 0;
    int answered = 0;
    qint64 talk = 0;
    double median = 0;
    std::map<int, int> results; // result Id -> calls; every other caption counts 0
};

// QVERIFY2 prints only the text it is given, so both sides of a failed comparison are spelled out
// through this.
QString describe(const DayFigures& f) {
    QStringList results;
    for (const ResultCount& r : f.results)
        results << u"%1:%2=%3"_s.arg(r.id).arg(r.caption).arg(r.count);
    return u"made %1, received %2, answered %3, talk %4, median %5, results [%6]"_s.arg(f.made)
        .arg(f.received)
        .arg(f.answered)
        .arg(f.talkSeconds)
        .arg(f.medianTalkSeconds)
        .arg(results.join(u", "_s));
}

// The captions of the fixture, in Id order, with the counts expected; an Id without a
// caption row comes after them under its number.
QList<ResultCount> expectedResults(const Expected& e) {
    // Captions without calls are listed with 0, so the figures under test must name them too and
    // not leave them out.
    QList<ResultCount> list{{1, u"가망"_s, 0}, {2, u"예약"_s, 0}, {3, u"통화완료"_s, 0}};
    // The map runs in rising Id order, so several Ids without a caption would also follow in that
    // order. For {2: 2, 9: 1} the list becomes 1 with 0, 2 with 2, 3 with 0, and then 9 with 1
    // under its number.
    for (const auto& [id, count] : e.results) {
        bool named = false;
        for (ResultCount& r : list) {
            if (r.id == id) {
                r.count = count;
                named = true;
            }
        }
        if (!named)
            list.append({id, u"결과 %1"_s.arg(id), count});
    }
    return list;
}

// A failure here returns only from this function, so the caller goes on and a wrong day does not
// hide a wrong week. The expected medians are whole or half seconds, which a double holds exactly,
// so plain equality will do.
void compare(const DayFigures& got, const Expected& e, const char* which) {
    DayFigures want;
    want.made = e.made;
    want.received = e.received;
    want.answered = e.answered;
    want.talkSeconds = e.talk;
    want.medianTalkSeconds = e.median;
    want.results = expectedResults(e);
    QVERIFY2(got == want, qPrintable(u"%1: got %2, expected %3"_s.arg(
                              QString::fromLatin1(which), describe(got), describe(want))));
}

QDate day(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

// Needed for the Expected columns of figuresOfTheDay_data(). The macro specializes a Qt template
// and therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Expected)

class TestDayStats : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void weekStartsOnMonday_data();
    void weekStartsOnMonday();
    void median_data();
    void median();
    void figuresOfTheDay_data();
    void figuresOfTheDay();
    void noCallbackTable();
    void theServersToday();

private:
    void fillFixture();
    // The fixture's rows are written through this object, while the code under test reads through
    // m_db. Being declared first, it is destroyed after m_db.
    TestDb m_testDb;
    Database m_db;
};

// The connection is opened once and kept for all tests; only the data is reset between them.
void TestDayStats::initTestCase() {
    m_db.connect(m_testDb.companyParams());
}

void TestDayStats::init() {
    m_testDb.reset();
}

void TestDayStats::weekStartsOnMonday_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QDate>("monday");
    QTest::newRow("monday") << day("2026-12-14") << day("2026-12-14");
    QTest::newRow("wednesday") << day("2026-12-16") << day("2026-12-14");
    // Sunday closes the week and does not open one, so it goes back six days, in the next row from
    // January into December.
    QTest::newRow("sunday") << day("2026-12-20") << day("2026-12-14");
    QTest::newRow("sunday across the year") << day("2027-01-03") << day("2026-12-28");
}

void TestDayStats::weekStartsOnMonday() {
    QFETCH(QDate, day);
    QFETCH(QDate, monday);
    QCOMPARE(weekStart(day), monday);
}

void TestDayStats::median_data() {
    QTest::addColumn<QList<int>>("talks"); // pairs: seconds, calls
    QTest::addColumn<double>("median");
    QTest::newRow("no calls") << QList<int>{} << 0.0;
    QTest::newRow("one call") << QList<int>{42, 1} << 42.0;
    QTest::newRow("odd") << QList<int>{10, 1, 30, 1, 200, 1} << 30.0;
    // The middle two are 30 and 45, so the median is 37.5.
    QTest::newRow("even: the mean of the middle two")
        << QList<int>{10, 1, 30, 1, 45, 1, 200, 1} << 37.5;
    // Written out these are 10, 10, 10 and 100: both middle calls fall into the same counted
    // value.
    QTest::newRow("counted values, middle inside one") << QList<int>{10, 3, 100, 1} << 10.0;
    // Written out these are 10, 10, 100 and 100: the middle pair takes one call from each value,
    // (10 + 100) / 2.
    QTest::newRow("counted values, middle across two") << QList<int>{10, 2, 100, 2} << 55.0;
}

void TestDayStats::median() {
    QFETCH(QList<int>, talks);
    QFETCH(double, median);
    // Maps the seconds to the number of calls that lasted so long, sorted by seconds.
    std::map<qint64, qint64> counted;
    for (qsizetype i = 0; i + 1 < talks.size(); i += 2)
        counted[talks[i]] += talks[i + 1];
    QCOMPARE(medianOf(counted), median);
}

// Calls around the week of Monday 2026-12-14 to Sunday 2026-12-20, each on the last second
// of a day or the first of the next where a boundary is near.
void TestDayStats::fillFixture() {
    // Id 9 is given no caption on purpose: call 7 uses it and must still be counted, under its
    // number.
    m_testDb.exec(u"INSERT INTO orbdata.result (Id, item) VALUES (1, '가망'), (2, '예약'), "
                  "(3, '통화완료')"_s);
    struct Call {
        const char* date;
        const char* time;
        const QString& ucode;
        // -1 marks a call that came in. Any other value, 0 included, counts as a call made, which
        // gives 5 made and 3 received among calls 2 to 9.
        int recId;
        // 0 means not answered. Such a call still counts in the total, but not among the answered
        // ones.
        int calltime;
        // Neither NULL nor 0 counts as a result, so calls 3 and 6 add nothing and the week's 8
        // calls carry 6 results.
        int result; // -1 for NULL
    };
    const Call calls[] = {
        {"2026-12-13", "23:59:59", kAgent, 5, 100, 1},  //  1 the Sunday before the week
        {"2026-12-14", "00:00:00", kAgent, -1, 30, 3},  //  2 the week's first second, came in
        {"2026-12-14", "10:00:00", kAgent, 0, 0, -1},   //  3 not answered, no result
        {"2026-12-16", "09:00:00", kAgent, 7, 60, 2},   //  4
        {"2026-12-16", "09:10:00", kAgent, 8, 120, 2},  //  5
        {"2026-12-16", "09:20:00", kAgent, -1, 0, 0},   //  6 missed, result 0
        {"2026-12-16", "23:59:59", kAgent, -1, 200, 9}, // 7 result without a caption
        {"2026-12-17", "00:00:00", kAgent, 0, 45, 1},   //  8
        {"2026-12-20", "23:59:59", kAgent, 3, 10, 3},   //  9 the week's last second
        {"2026-12-21", "00:00:00", kAgent, 3, 50, 1},   // 10 the next week
        {"2026-12-16", "10:00:00", kOther, 1, 500, 1},  // 11 another agent's
    };
    for (const Call& c : calls) {
        m_testDb.exec(u"INSERT INTO orbdata.called (date, time, ucode, number, recId, calltime, "
                      "recfile, result, note) VALUES (?, ?, ?, '0101234', ?, ?, '', ?, '')"_s,
                      {QString::fromLatin1(c.date), QString::fromLatin1(c.time), c.ucode, c.recId,
                       c.calltime, c.result < 0 ? SqlValue() : SqlValue(c.result)});
    }

    // Each row after the first two breaks one condition for being due on the 16th: it is done, has
    // another result or none, falls on another day, or belongs to another agent.
    struct Target {
        const QString& ucode;
        const char* rdate;
        int result; // -1 for NULL
        int done;
    };
    const Target targets[] = {
        {kAgent, "2026-12-16", 2, 0},  // due on the 16th
        {kAgent, "2026-12-16", 2, 0},  // due on the 16th
        {kAgent, "2026-12-16", 2, 1},  // confirmed
        {kAgent, "2026-12-16", 1, 0},  // a prospect, not a reservation
        {kAgent, "2026-12-16", -1, 0}, // no result
        {kAgent, "2026-12-17", 2, 0},  // due on the 17th
        {kOther, "2026-12-16", 2, 0},  // another agent's
    };
    for (const Target& t : targets) {
        // The row's own date is the same early day for all of them, so a count that went by date
        // instead of rdate would find nothing.
        m_testDb.exec(u"INSERT INTO orbdata.userData (date, recId, ucode, number, result, note, "
                      "rdate, rtime, done) VALUES ('2026-12-01', 0, ?, '0105555', ?, '', ?, "
                      "'10:00:00', ?)"_s,
                      {t.ucode, t.result < 0 ? SqlValue() : SqlValue(t.result),
                       QString::fromLatin1(t.rdate), t.done});
    }

    struct Callback {
        const char* date;
        // NULL and the empty string are both stored, because either can mean that nobody has taken
        // the callback; both count for every agent.
        std::optional<QString> ucode;
        int done;
    };
    // A callback is overdue from the day after its date. On the 16th that makes three: the agent's
    // of the 10th and the two unclaimed ones of the 15th. The agent's own of the 16th makes it
    // four from the 17th.
    const Callback callbacks[] = {
        {"2026-12-10", kAgent, 0},       // overdue from the 11th
        {"2026-12-15", std::nullopt, 0}, // nobody's yet: overdue from the 16th
        {"2026-12-15", u""_s, 0},        // nobody's yet
        {"2026-12-15", kOther, 0},       // another agent's
        {"2026-12-14", kAgent, 1},       // checked
        {"2026-12-16", kAgent, 0},       // overdue from the 17th
    };
    for (const Callback& c : callbacks) {
        m_testDb.exec(
            u"INSERT INTO orbdata.callback (date, time, number, req, ucode, done) "
            "VALUES (?, '09:00:00', '0107777', 3, ?, ?)"_s,
            {QString::fromLatin1(c.date), c.ucode ? SqlValue(*c.ucode) : SqlValue(), c.done});
    }
}

void TestDayStats::figuresOfTheDay_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<Expected>("day");
    QTest::addColumn<Expected>("week");
    QTest::addColumn<int>("reservations");
    QTest::addColumn<int>("callbacks");

    // Calls 2 to 9.
    const Expected weekOf14{.made = 5,
                            .received = 3,
                            .answered = 6,
                            .talk = 30 + 60 + 120 + 200 + 45 + 10,
                            .median = (45 + 60) / 2.0,
                            .results = {{1, 1}, {2, 2}, {3, 2}, {9, 1}}};
    // Calls 4 to 7: two made, two received, three answered with 60 + 120 + 200 = 380 seconds, and
    // 120 in the middle. The missed call is left out of the median.
    QTest::newRow("wednesday") << day("2026-12-16")
                               << Expected{.made = 2,
                                           .received = 2,
                                           .answered = 3,
                                           .talk = 380,
                                           .median = 120,
                                           .results = {{2, 2}, {9, 1}}}
                               << weekOf14 << 2 << 3;
    // The week is the whole one from Monday to Sunday, not the part up to the day asked for, so
    // Monday already shows the calls of the days after it.
    QTest::newRow("monday: the Sunday's last second is last week") << day("2026-12-14")
                                                                   << Expected{.made = 1,
                                                                               .received = 1,
                                                                               .answered = 1,
                                                                               .talk = 30,
                                                                               .median = 30,
                                                                               .results = {{3, 1}}}
                                                                   << weekOf14 << 0 << 1;
    QTest::newRow("thursday: the call before midnight is yesterday's")
        << day("2026-12-17")
        << Expected{.made = 1, .answered = 1, .talk = 45, .median = 45, .results = {{1, 1}}}
        << weekOf14 << 1 << 4;
    QTest::newRow("sunday: the week's last day, next Monday not in it")
        << day("2026-12-20")
        << Expected{.made = 1, .answered = 1, .talk = 10, .median = 10, .results = {{3, 1}}}
        << weekOf14 << 0 << 4;
    // Used for the day and the week alike, since call 10 is the only one in that week.
    const Expected nextMonday{
        .made = 1, .answered = 1, .talk = 50, .median = 50, .results = {{1, 1}}};
    QTest::newRow("next monday: a week of one call")
        << day("2026-12-21") << nextMonday << nextMonday << 0 << 4;
    const Expected sundayBefore{
        .made = 1, .answered = 1, .talk = 100, .median = 100, .results = {{1, 1}}};
    QTest::newRow("the sunday before")
        << day("2026-12-13") << sundayBefore << sundayBefore << 0 << 1;
    // An empty Expected still stands for the three captions with 0 each, so a day without calls
    // must list them.
    QTest::newRow("a day without calls") << day("2026-12-15") << Expected{} << weekOf14 << 0 << 1;
}

void TestDayStats::figuresOfTheDay() {
    QFETCH(QDate, today);
    QFETCH(Expected, day);
    QFETCH(Expected, week);
    QFETCH(int, reservations);
    QFETCH(int, callbacks);
    // Called here and not once for all rows, because init() resets the database before each data
    // row.
    fillFixture();

    const DayStats s = readDayStats(m_db, kAgent, today, true);
    QCOMPARE(s.day, today);
    compare(s.today, day, "today");
    // Unanswered calls stay out of the week's median: 10, 30, 45, 60, 120 and 200 give (45 + 60) /
    // 2 = 52.5, where two zeros more would give 37.5.
    compare(s.week, week, "week");
    QVERIFY2(
        s.reservationsToday == reservations,
        qPrintable(
            u"reservations due: %1, expected %2"_s.arg(s.reservationsToday).arg(reservations)));
    // An unset count never equals a number, so it fails here and is printed as -1.
    QVERIFY2(s.overdueCallbacks == callbacks,
             qPrintable(u"overdue callbacks: %1, expected %2"_s.arg(s.overdueCallbacks.value_or(-1))
                            .arg(callbacks)));
}

// The fixture does hold four overdue callbacks for the 17th, so the unset count comes from the
// flag alone, and the other figures are still read.
void TestDayStats::noCallbackTable() {
    fillFixture();
    const DayStats s = readDayStats(m_db, kAgent, day("2026-12-17"), false);
    QVERIFY2(!s.overdueCallbacks, "a site without callbacks shows no count of them");
    QCOMPARE(s.reservationsToday, 1);
}

// The desk reads for the database's current date, as the work lists do.
void TestDayStats::theServersToday() {
    // The second call lies seven days back and so in the week before, whatever weekday the test
    // runs on.
    m_testDb.exec(u"INSERT INTO orbdata.called (date, time, ucode, number, recId, calltime, "
                  "recfile, result, note) VALUES (CURDATE(), '08:00:00', ?, '0101', 1, 70, '', "
                  "NULL, ''), (CURDATE() - INTERVAL 7 DAY, '08:00:00', ?, '0102', -1, 20, '', "
                  "NULL, '')"_s,
                  {kAgent, kAgent});
    // Asked of the database and not of the local clock, since the two may disagree about the date.
    const QDate serverDay =
        QDate::fromString(m_testDb.query(u"SELECT CURDATE()"_s).text(0, 0), Qt::ISODate);
    const DayStats s = readDayStats(m_db, kAgent, true);
    QCOMPARE(s.day, serverDay);
    QCOMPARE(s.today.made, 1);
    QCOMPARE(s.today.received, 0);
    QCOMPARE(s.week.calls(), 1);
}

// No widgets are used here, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestDayStats)
#include "tst_daystats.moc"
