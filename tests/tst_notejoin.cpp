#include "app/codec.h"
#include "data/results.h"
#include "testdb.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// The note a result leaves on its call target, joined by the server, and what is dropped
// when it would no longer fit its column: the same for each of the three result statements.
class TestNoteJoin : public QObject {
    Q_OBJECT
    TestDb m_db;
    Database m_company; // the client's own account, as the desk connects

    enum Kind { Target, Reservation, Prospect };
    static Statement result(Kind kind, int id, const QString& added, qsizetype limit) {
        switch (kind) {
        case Reservation:
            return reservationResultStatement(id, 2, added, u"메모"_s, QDate(2026, 12, 1),
                                              QTime(14, 0), limit);
        case Prospect:
            return prospectResultStatement(id, 1, added, u"메모"_s, limit);
        case Target:
            break;
        }
        return targetResultStatement(id, 3, added, limit);
    }
    int addTarget(const SqlValue& note) {
        m_db.exec(u"INSERT INTO userData (date, ucode, number, note) VALUES (CURDATE(), 'U001', "
                  "'01011112222', ?)"_s,
                  {note});
        return int(m_db.admin().lastInsertId());
    }
    ResultSet row(int id) {
        return m_db.query(u"SELECT note, callcnt, OCTET_LENGTH(note), result, exnote FROM "
                          "userData WHERE Id = ?"_s,
                          {id});
    }

private Q_SLOTS:
    void initTestCase() { m_company.setParams(m_db.companyParams()); }
    void init() { m_db.reset(); }

    void joinsAndDropsTheOldest_data() {
        QTest::addColumn<SqlValue>("stored");
        QTest::addColumn<QString>("added");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first result") << SqlValue() << u"부재"_s << 100 << u"/부재"_s;
        QTest::newRow("empty note") << SqlValue(u""_s) << u"부재"_s << 100 << u"/부재"_s;
        QTest::newRow("appended") << SqlValue(u"/첫통화"_s) << u"재통화"_s << 100
                                  << u"/첫통화/재통화"_s;
        // "/a/b/c" is 6 bytes.
        QTest::newRow("exactly full") << SqlValue(u"/a/b"_s) << u"c"_s << 6 << u"/a/b/c"_s;
        QTest::newRow("one byte over") << SqlValue(u"/a/b"_s) << u"c"_s << 5 << u"a/b/c"_s;
        // Hangul takes two bytes: dropping one byte's worth takes the whole syllable.
        QTest::newRow("Korean over by one") << SqlValue(u"가나"_s) << u"c"_s << 5 << u"나/c"_s;
        QTest::newRow("Korean over by two") << SqlValue(u"가나"_s) << u"c"_s << 4 << u"나/c"_s;
        // The excess ends inside the second syllable: both go.
        QTest::newRow("Korean over by three") << SqlValue(u"가나"_s) << u"c"_s << 3 << u"/c"_s;
        // 똠 lies outside KS X 1001 but inside the Windows code page: two bytes too.
        QTest::newRow("extended syllable") << SqlValue(u"똠a"_s) << u"b"_s << 3 << u"a/b"_s;
        // A character the code page cannot hold is sent as one "?": a surrogate pair is
        // dropped whole, never split.
        QTest::newRow("emoji") << SqlValue(u"\U0001F600a"_s) << u"b"_s << 3 << u"a/b"_s;
        QTest::newRow("line breaks") << SqlValue(u"a\r\nb"_s) << u"c"_s << 4 << u"\nb/c"_s;
        // Even a new note longer than the column: its newest end is what is kept.
        QTest::newRow("new note alone too long")
            << SqlValue(u"old"_s) << u"abcdefgh"_s << 4 << u"efgh"_s;
        QTest::newRow("new Korean note alone too long")
            << SqlValue(u"old"_s) << u"가나다라"_s << 5 << u"다라"_s;
        // Text that looks like SQL or a placeholder is a note like any other.
        QTest::newRow("quote, question mark, backslash")
            << SqlValue(u"x"_s) << u"?', NULL) -- \\"_s << 100 << u"x/?', NULL) -- \\"_s;
    }
    void joinsAndDropsTheOldest() {
        QFETCH(SqlValue, stored);
        QFETCH(QString, added);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        for (Kind kind : {Target, Reservation, Prospect}) {
            const int id = addTarget(stored);
            QCOMPARE(m_company.exec(result(kind, id, added, limit)), quint64(1));
            const ResultSet r = row(id);
            QVERIFY2(r.text(0, 0) == expected,
                     qPrintable(u"statement %1: %2"_s.arg(int(kind)).arg(r.text(0, 0))));
            QVERIFY2(r.integer(0, 2) <= limit, qPrintable(r.text(0, 0)));
            QCOMPARE(r.integer(0, 1), 1);
            QCOMPARE(r.integer(0, 3), kind == Target ? 3 : kind == Reservation ? 2 : 1);
            QCOMPARE(r.text(0, 4), kind == Target ? QString() : u"메모"_s);
        }
    }

    // The column as it is: a note grown over months still takes the next result, each of
    // the three statements, and keeps its newest part.
    void fullColumnTakesTheNextResult_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("call target") << int(Target);
        QTest::newRow("reservation") << int(Reservation);
        QTest::newRow("prospect") << int(Prospect);
    }
    void fullColumnTakesTheNextResult() {
        QFETCH(int, kind);
        QString stored;
        while (cp949::encode(stored).size() < kNoteColumnBytes - 1)
            stored += u"/고객과 통화함 똠 abc"_s;
        // Cut so that it fits: the column refuses more.
        while (cp949::encode(stored).size() > kNoteColumnBytes)
            stored.chop(1);
        const int id = addTarget(stored);
        QCOMPARE(row(id).text(0, 0), stored);
        QCOMPARE(m_company.exec(result(Kind(kind), id, u"오늘 통화"_s, kNoteColumnBytes)),
                 quint64(1));
        const ResultSet r = row(id);
        const QString note = r.text(0, 0);
        const qint64 bytes = r.integer(0, 2);
        QVERIFY2(bytes <= kNoteColumnBytes && bytes >= kNoteColumnBytes - 1,
                 qPrintable(QString::number(bytes)));
        QCOMPARE(bytes, qint64(cp949::encode(note).size()));
        QVERIFY(note.endsWith(u"/오늘 통화"_s));
        QVERIFY(stored.endsWith(note.chopped(u"/오늘 통화"_s.size()))); // only the front went
        QCOMPARE(r.integer(0, 1), 1);
    }
};

QTEST_GUILESS_MAIN(TestNoteJoin)
#include "tst_notejoin.moc"
