#include "app/codec.h"
#include "data/notejoin.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// The note a result leaves on its call target, and what is dropped when it would no longer
// fit its column.
class TestNoteJoin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void joinsAndDropsTheOldest_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("added");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first result") << QString() << u"부재"_s << 100 << u"/부재"_s;
        QTest::newRow("appended") << u"/첫통화"_s << u"재통화"_s << 100 << u"/첫통화/재통화"_s;
        // "/a/b/c" is 6 bytes.
        QTest::newRow("exactly full") << u"/a/b"_s << u"c"_s << 6 << u"/a/b/c"_s;
        QTest::newRow("one byte over") << u"/a/b"_s << u"c"_s << 5 << u"a/b/c"_s;
        // Hangul takes two bytes: dropping one byte's worth takes the whole syllable.
        QTest::newRow("Korean over by one") << u"가나"_s << u"c"_s << 5 << u"나/c"_s;
        QTest::newRow("Korean over by two") << u"가나"_s << u"c"_s << 4 << u"나/c"_s;
        // 똠 lies outside KS X 1001 but inside the Windows code page: two bytes too.
        QTest::newRow("extended syllable") << u"똠a"_s << u"b"_s << 3 << u"a/b"_s;
        // A character the code page cannot hold is sent as one "?": a surrogate pair is
        // dropped whole, never split.
        QTest::newRow("emoji") << u"\U0001F600a"_s << u"b"_s << 3 << u"a/b"_s;
        QTest::newRow("line breaks") << u"a\r\nb"_s << u"c"_s << 4 << u"\nb/c"_s;
        // Even a new note longer than the column: its newest end is what is kept.
        QTest::newRow("new note alone too long") << u"old"_s << u"abcdefgh"_s << 4 << u"efgh"_s;
    }
    void joinsAndDropsTheOldest() {
        QFETCH(QString, stored);
        QFETCH(QString, added);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        const QString note = joinNote(stored, added, limit);
        QCOMPARE(note, expected);
        QVERIFY2(cp949::encode(note).size() <= limit, qPrintable(note));
    }

    // The column as it is: a note grown over months still takes the next result.
    void fullColumnTakesTheNextResult() {
        QString stored;
        while (cp949::encode(stored).size() < kNoteColumnBytes)
            stored += u"/고객과 통화함 똠 abc"_s;
        const QString note = joinNote(stored, u"오늘 통화"_s);
        const qsizetype bytes = cp949::encode(note).size();
        QVERIFY2(bytes <= kNoteColumnBytes && bytes >= kNoteColumnBytes - 1,
                 qPrintable(QString::number(bytes)));
        QVERIFY(note.endsWith(u"/오늘 통화"_s));
        QVERIFY(stored.endsWith(note.chopped(u"/오늘 통화"_s.size()))); // only the front went
    }
};

QTEST_GUILESS_MAIN(TestNoteJoin)
#include "tst_notejoin.moc"
