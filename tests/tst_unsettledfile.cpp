// The presses a run could not settle, read back by the next run exactly as they were
// written, whatever the agent typed; a damaged section is left out, never half read.

#include "work/unsettledfile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// Registers the type so a test column can hold it: addColumn and QFETCH carry values through
// QVariant. The macro specialises one of Qt's own templates, so it has to stand outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(UnsettledPress)

namespace {

// Builds a press with every field that differences() compares filled in, except the two number
// fields, which stay at their defaults; the registration row sets those itself.
UnsettledPress pressOf(const QString& note, const QStringList& infor = {}) {
    UnsettledPress u;
    u.list = 0;
    u.page.UserDataId = 41;
    u.page.UsingId = 7;
    // 4294967301 is 2^32 + 5, so a reader or writer that went through 32 bits would bring back 5
    // and fail the comparison.
    u.check.connection = 4294967301ULL; // past 32 bits: the server's numbers grow that far
    u.check.peer = u"127.0.0.1:51234"_s;
    u.check.list = 0;
    u.check.rowId = 41;
    u.check.callsBefore = 3;
    u.check.ucode = u"U001"_s;
    u.press.code = 4;
    u.press.number = u"01011112222"_s;
    u.press.numberAsShown = u"010-1111-2222"_s;
    // An empty list stands for these four values, so a row that wants empty fields must pass four
    // empty strings. The second default is empty between filled ones: a reader that dropped empty
    // parts would move the later ones up.
    u.press.infor = infor.isEmpty() ? QStringList{u"홍길동"_s, u""_s, u"서울"_s, u"구분"_s} : infor;
    u.press.note = note;
    return u;
}

// Names each group of fields in which the two presses differ; an empty result means they are
// equal. QString counts a null and an empty text as equal, so a null note that is read back as an
// empty one is no difference.
QString differences(const UnsettledPress& a, const UnsettledPress& b) {
    QStringList d;
    if (a.list != b.list || a.page.UserDataId != b.page.UserDataId ||
        a.page.UsingId != b.page.UsingId)
        d << u"record"_s;
    if (a.number != b.number || a.check.number != b.check.number)
        d << u"number"_s;
    if (a.check.connection != b.check.connection || a.check.peer != b.check.peer)
        d << u"connection"_s;
    if (a.check.list != b.check.list || a.check.rowId != b.check.rowId ||
        a.check.callsBefore != b.check.callsBefore || a.check.ucode != b.check.ucode)
        d << u"check"_s;
    if (a.press.code != b.press.code || a.press.number != b.press.number ||
        a.press.numberAsShown != b.press.numberAsShown)
        d << u"press"_s;
    if (a.press.infor != b.press.infor)
        d << u"infor %1 vs %2"_s.arg(a.press.infor.join(u'|'), b.press.infor.join(u'|'));
    if (a.press.note != b.press.note)
        d << u"note [%1] vs [%2]"_s.arg(a.press.note, b.press.note);
    return d.join(u", "_s);
}

} // namespace

// The tests share one temporary folder and one path in it. That works because init() clears the
// path before each of them.
class TestUnsettledFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(u"orbelin.unsettled.ini"_s); }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no row finds
    // the file of the row before. The result is ignored because there may be nothing to remove.
    void init() { QFile::remove(path()); }

    void namedAfterTheSettingsFile() {
        QCOMPARE(unsettledfile::fileFor(u"/home/a/orbelin.ini"_s),
                 u"/home/a/orbelin.unsettled.ini"_s);
    }

    void readsBackWhatWasWritten_data() {
        QTest::addColumn<UnsettledPress>("press");
        QTest::newRow("plain") << pressOf(u"통화 완료"_s);
        // Both kinds of line end stand in one note, so a writer or reader that turned one into the
        // other would be noticed.
        QTest::newRow("line breaks") << pressOf(u"첫 줄\r\n둘째 줄\n셋째"_s);
        // Text that is syntax in an ini file: an equals sign, %41, which percent decoding would
        // turn into "A", and the very header the second section has.
        QTest::newRow("equals, percent, brackets") << pressOf(u"a=b %41 [press2] key=value"_s);
        QTest::newRow("spaces kept at both ends") << pressOf(u"  앞뒤 공백  "_s);
        QTest::newRow("syllables code page 949 lacks in IBM's map") << pressOf(u"똠방각하 뷁"_s);
        QTest::newRow("empty note and fields") << pressOf(QString(), {u""_s, u""_s, u""_s, u""_s});
        // The row for a press with no list row behind it: list, rowId and callsBefore are -1, and
        // both number fields are set. A reader that took a negative number for damage would lose
        // it.
        UnsettledPress registration = pressOf(u"등록"_s);
        registration.list = -1;
        registration.check.list = -1;
        registration.check.rowId = -1;
        registration.check.callsBefore = -1;
        registration.number = u"01099998888"_s;
        registration.check.number = registration.number;
        QTest::newRow("a registration") << registration;
    }
    void readsBackWhatWasWritten() {
        QFETCH(UnsettledPress, press);
        QVERIFY2(unsettledfile::write(path(), {press}), "the file was not written");
        const QList<UnsettledPress> back = unsettledfile::read(path());
        // Must come before first(), which may not be called on an empty list; a failed QVERIFY2
        // returns from the function.
        QVERIFY2(back.size() == 1, qPrintable(u"%1 presses read back"_s.arg(back.size())));
        QVERIFY2(differences(back.first(), press).isEmpty(),
                 qPrintable(differences(back.first(), press)));
    }

    void writingReplacesEverything() {
        QVERIFY(unsettledfile::write(path(), {pressOf(u"one"_s), pressOf(u"two"_s)}));
        QCOMPARE(unsettledfile::read(path()).size(), 2);
        QVERIFY(unsettledfile::write(path(), {pressOf(u"three"_s)}));
        const QList<UnsettledPress> back = unsettledfile::read(path());
        QVERIFY2(back.size() == 1 && back.first().press.note == u"three"_s,
                 "an earlier press is still in the file");
        // Writing no presses removes the file and counts as success. The second such call below
        // finds no file to remove and must succeed as well.
        QVERIFY(unsettledfile::write(path(), {}));
        QVERIFY2(!QFileInfo::exists(path()), "nothing to settle left a file");
        QVERIFY(unsettledfile::write(path(), {}));
    }

    void missingFileHasNone() {
        QVERIFY(unsettledfile::read(m_dir.filePath(u"nothing.ini"_s)).isEmpty());
    }

    // A section missing what settles it, or holding something else where a number belongs,
    // is left out; the whole presses around it are read.
    void damagedSectionIsLeftOut_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // A null value means that the key's line is taken out; any other value, such as "0", is
        // written in its place.
        QTest::newRow("no connection") << u"connection"_s << QString();
        QTest::newRow("connection zero") << u"connection"_s << u"0"_s;
        QTest::newRow("count not a number") << u"callsBefore"_s << u"three"_s;
        QTest::newRow("no peer") << u"peer"_s << QString();
        QTest::newRow("no agent") << u"ucode"_s << QString();
    }
    // Writes three whole presses, spoils one line of the second in the file itself, and expects
    // the notes of the first and third in their order.
    void damagedSectionIsLeftOut() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QVERIFY(unsettledfile::write(
            path(), {pressOf(u"first"_s), pressOf(u"second"_s), pressOf(u"third"_s)}));
        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        f.close();
        // The second section's line of that key, replaced.
        const qsizetype section = text.indexOf(u"[press2]"_s);
        // The search starts at the second header, so the first section's line of the same key is
        // passed over. The newline in front ties the match to the start of a line, so a key that
        // ends in the same letters does not match.
        const qsizetype line = text.indexOf(u"\n"_s + key + u'=', section);
        QVERIFY2(section >= 0 && line > section, "the file does not look as written");
        const qsizetype end = text.indexOf(u'\n', line + 1);
        // The span replaced ends just before the next newline, so a carriage return there goes
        // with it, and both replacements bring their own. An unrelated key takes the place of a
        // removed line, which leaves the section without the key but with as many lines.
        text.replace(line + 1, end - line - 1,
                     value.isNull() ? u"x-other=1\r"_s : key + u'=' + value + u'\r');
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();

        const QList<UnsettledPress> back = unsettledfile::read(path());
        QStringList notes;
        for (const UnsettledPress& u : back)
            notes << u.press.note;
        QCOMPARE(notes, (QStringList{u"first"_s, u"third"_s}));
    }
};

QTEST_GUILESS_MAIN(TestUnsettledFile)
#include "tst_unsettledfile.moc"
