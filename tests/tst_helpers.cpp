// The small text helpers every window leans on: the display form of a telephone
// number, digits out of typed text, call durations, dates relative to today, the
// trimming of blanks and control characters at both ends, and the line breaks of memos
// versus stored texts.

#include "app/contrast.h"
#include "app/helpers.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestHelpers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addToHiphone_data();
    void addToHiphone();
    void transNumber_data();
    void transNumber();
    void sec2Time_data();
    void sec2Time();
    void ldate5Str_data();
    void ldate5Str();
    void trim_data();
    void trim();
    void crLf_data();
    void crLf();
    void readableGrey_data();
    void readableGrey();
};

void TestHelpers::addToHiphone_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("expected");

    QTest::newRow("11 digits, mobile") << u"01012345678"_s << u"010-1234-5678"_s;
    QTest::newRow("10 digits, area code") << u"0311234567"_s << u"031-123-4567"_s;
    QTest::newRow("9 digits, leading 0") << u"012123456"_s << u"012-12-3456"_s;
    QTest::newRow("10 digits, Seoul") << u"0212345678"_s << u"02-1234-5678"_s;
    QTest::newRow("9 digits, Seoul") << u"021234567"_s << u"02-123-4567"_s;
    QTest::newRow("11 digits, Seoul") << u"02123456789"_s << u"02-12345-6789"_s;
    QTest::newRow("9 digits, no leading 0") << u"112345678"_s << u"11234-5678"_s;
    QTest::newRow("8 digits, company number") << u"15881234"_s << u"1588-1234"_s;
    QTest::newRow("7 digits, leading 0") << u"0123456"_s << u"012-3456"_s;
    // Below nine characters the area code is not split off, even after a 0.
    QTest::newRow("8 digits, leading 0") << u"01234567"_s << u"0123-4567"_s;
    QTest::newRow("5 digits") << u"12345"_s << u"1-2345"_s;
    QTest::newRow("4 digits") << u"1234"_s << u"1234"_s;
    QTest::newRow("1 digit") << u"7"_s << u"7"_s;
    QTest::newRow("empty") << QString() << QString();
    // Cut by position only: a number that already has hyphens gets more.
    QTest::newRow("already hyphenated") << u"010-1234-5678"_s << u"010--1234--5678"_s;
}

void TestHelpers::addToHiphone() {
    QFETCH(QString, number);
    QFETCH(QString, expected);
    QCOMPARE(AddToHiphone(number), expected);
}

void TestHelpers::transNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("hyphenated") << u"010-1234-5678"_s << u"01012345678"_s;
    QTest::newRow("spaces and brackets") << u" (02) 123 4567 "_s << u"021234567"_s;
    QTest::newRow("international") << u"+82 10-1234-5678"_s << u"821012345678"_s;
    QTest::newRow("letters") << u"tel.0311234567 ext"_s << u"0311234567"_s;
    QTest::newRow("Hangul around digits") << u"집 031-123-4567 (김)"_s << u"0311234567"_s;
    QTest::newRow("only Hangul") << u"전화없음"_s << QString();
    // Full-width digits are not ASCII digits: the dialler would not take them.
    QTest::newRow("full-width digits") << u"０１０"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestHelpers::transNumber() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TransNumber(text), expected);
}

void TestHelpers::sec2Time_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << qint64(0) << u"00:00:00"_s;
    QTest::newRow("59 s") << qint64(59) << u"00:00:59"_s;
    QTest::newRow("one minute") << qint64(60) << u"00:01:00"_s;
    QTest::newRow("1 h 1 min 1 s") << qint64(3661) << u"01:01:01"_s;
    QTest::newRow("last second of a day") << qint64(86399) << u"23:59:59"_s;
    QTest::newRow("one day, no wrap") << qint64(86400) << u"24:00:00"_s;
    QTest::newRow("100 hours") << qint64(360000) << u"100:00:00"_s;
}

void TestHelpers::sec2Time() {
    QFETCH(qint64, seconds);
    QFETCH(QString, expected);
    QCOMPARE(Sec2Time(seconds), expected);
}

void TestHelpers::ldate5Str_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("expected");

    QTest::newRow("today") << 0 << QDate(2025, 6, 9) << u"2025-06-09"_s;
    QTest::newRow("tomorrow in the month") << 1 << QDate(2025, 6, 9) << u"2025-06-10"_s;
    QTest::newRow("end of January") << 1 << QDate(2027, 1, 31) << u"2027-02-01"_s;
    QTest::newRow("end of February") << 1 << QDate(2027, 2, 28) << u"2027-03-01"_s;
    QTest::newRow("28 Feb of a leap year") << 1 << QDate(2028, 2, 28) << u"2028-02-29"_s;
    QTest::newRow("29 Feb of a leap year") << 1 << QDate(2028, 2, 29) << u"2028-03-01"_s;
    QTest::newRow("end of year") << 1 << QDate(2026, 12, 31) << u"2027-01-01"_s;
    QTest::newRow("back across a month") << -3 << QDate(2026, 3, 2) << u"2026-02-27"_s;
    QTest::newRow("back across a year") << -1 << QDate(2027, 1, 1) << u"2026-12-31"_s;
    QTest::newRow("a week ahead") << 7 << QDate(2026, 12, 28) << u"2027-01-04"_s;
    // The year is a four-wide field, padded with spaces like the "%4d" it replaces.
    QTest::newRow("three-digit year") << 0 << QDate(999, 5, 4) << u" 999-05-04"_s;
}

void TestHelpers::ldate5Str() {
    QFETCH(int, offset);
    QFETCH(QDate, today);
    QFETCH(QString, expected);
    QCOMPARE(GetLDate5Str(offset, today), expected);
}

void TestHelpers::trim_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("spaces") << u"  김철수  "_s << u"김철수"_s;
    QTest::newRow("tabs") << u"\t\tabc\t"_s << u"abc"_s;
    QTest::newRow("CR LF") << u"\r\nabc\r\n"_s << u"abc"_s;
    QTest::newRow("other control chars") << u"\x01\x1f\x0b"
                                            "abc"
                                            "\x07\x1b\x00"_s
                                         << u"abc"_s;
    QTest::newRow("inner spaces kept") << u"  a b\tc  "_s << u"a b\tc"_s;
    QTest::newRow("ideographic space kept") << u"\u3000abc\u3000"_s << u"\u3000abc\u3000"_s;
    QTest::newRow("no-break space kept") << u" \u00a0abc\u00a0 "_s << u"\u00a0abc\u00a0"_s;
    QTest::newRow("DEL kept") << u"\x7f"
                                 "abc"_s
                              << u"\x7f"
                                 "abc"_s;
    QTest::newRow("only blanks") << u" \t\r\n "_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestHelpers::trim() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(Trim(text), expected);
}

void TestHelpers::crLf_data() {
    QTest::addColumn<QString>("memo");   // as a memo field holds it
    QTest::addColumn<QString>("stored"); // as notes and files carry it
    QTest::addColumn<QString>("input");  // what comes in, in any of the three forms

    QTest::newRow("LF") << u"a\nb"_s << u"a\r\nb"_s << u"a\nb"_s;
    QTest::newRow("lone CR") << u"a\nb"_s << u"a\r\nb"_s << u"a\rb"_s;
    QTest::newRow("CR LF not doubled") << u"a\nb"_s << u"a\r\nb"_s << u"a\r\nb"_s;
    QTest::newRow("CR then CR LF: two breaks") << u"a\n\nb"_s << u"a\r\n\r\nb"_s << u"a\r\r\nb"_s;
    QTest::newRow("LF CR: two breaks") << u"a\n\nb"_s << u"a\r\n\r\nb"_s << u"a\n\rb"_s;
    QTest::newRow("mixed, trailing")
        << u"가\n나\n다\n"_s << u"가\r\n나\r\n다\r\n"_s << u"가\r\n나\r다\n"_s;
    QTest::newRow("no breaks") << u"abc"_s << u"abc"_s << u"abc"_s;
    QTest::newRow("empty") << QString() << QString() << QString();
}

void TestHelpers::crLf() {
    QFETCH(QString, memo);
    QFETCH(QString, stored);
    QFETCH(QString, input);

    QCOMPARE(toCrLf(input), stored);
    QCOMPARE(fromCrLf(input), memo);
    // Both directions are stable: converting again changes nothing.
    QCOMPARE(toCrLf(stored), stored);
    QCOMPARE(fromCrLf(memo), memo);
    QCOMPARE(fromCrLf(toCrLf(memo)), memo);
    QCOMPARE(toCrLf(fromCrLf(stored)), stored);
}

// A disabled caption: the lightest grey that still reads 3:1 on the button's face.
void TestHelpers::readableGrey_data() {
    QTest::addColumn<uint>("face");
    QTest::newRow("Fusion's face") << uint(0xEFEFEF);
    QTest::newRow("the desk's 3D light") << uint(0xE3E3E3);
    QTest::newRow("white") << uint(0xFFFFFF);
    QTest::newRow("silver") << uint(0xC0C0C0);
}

void TestHelpers::readableGrey() {
    QFETCH(uint, face);
    // The scale itself: black on white is 21:1, a colour on itself 1:1, white on the face
    // of a disabled button about 1.2:1, which is what the grey replaces.
    QVERIFY(qAbs(contrastRatio(0x000000, 0xFFFFFF) - 21.0) < 0.01);
    QVERIFY(qAbs(contrastRatio(face, face) - 1.0) < 1e-9);
    QVERIFY(contrastRatio(0xFFFFFF, 0xEFEFEF) < 1.3);

    const std::uint32_t grey = readableGreyOn(face);
    QVERIFY2((grey >> 16) == (grey & 0xFF) && ((grey >> 8) & 0xFF) == (grey & 0xFF), "not a grey");
    QVERIFY2(contrastRatio(grey, face) >= 3.0, qPrintable(QString::number(grey, 16)));
    // The lightest such grey: one step lighter no longer reads.
    const std::uint32_t lighter = grey + 0x010101;
    QVERIFY2(contrastRatio(lighter, face) < 3.0, qPrintable(QString::number(grey, 16)));
}

QTEST_APPLESS_MAIN(TestHelpers)
#include "tst_helpers.moc"
