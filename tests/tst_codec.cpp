// Code page 949 as the company database and the agents' text files use it. The bytes
// below are those of the Windows table (checked against glibc's CP949 as well); ICU's
// "CP949" is IBM-949, a different table that still maps the common syllables the same
// way, so only the syllables outside KS X 1001 tell the two apart.

#include "app/codec.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(textfile::Encoding)

namespace {

QByteArray twoBytes(int first, int second) {
    QByteArray b;
    b.append(char(first)).append(char(second));
    return b;
}

} // namespace

class TestCodec : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cp949RoundTrip_data();
    void cp949RoundTrip();
    void cp949Unencodable_data();
    void cp949Unencodable();
    void cp949CallsAreIndependent();
    void cp949TruncatedLeadByte();
    void cp949Utf8MatchesDecode_data();
    void cp949Utf8MatchesDecode();
    void cp949Utf8EveryPair_data();
    void cp949Utf8EveryPair();
    void cp949Utf8ReachesEverySyllable();
    void cp949Utf8KeepsTheBuffer();
    void textfileDecode_data();
    void textfileDecode();
    void textfileEncode_data();
    void textfileEncode();
    void textfileOddTextSurvives_data();
    void textfileOddTextSurvives();
};

void TestCodec::cp949RoundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // Outside KS X 1001: the Windows extension; IBM-949 gives AF FE for it.
    QTest::newRow("ttom") << u"똠"_s << QByteArray::fromHex("8c63");
    QTest::newRow("pwelp") << u"펲"_s << QByteArray::fromHex("bc84");
    QTest::newRow("ga") << u"가"_s << QByteArray::fromHex("b0a1");
    QTest::newRow("ASCII") << u"Orbelin 1588-1234 ~!@#$%^&*()_+{}|:\"<>?"_s
                           << QByteArray("Orbelin 1588-1234 ~!@#$%^&*()_+{}|:\"<>?");
    QTest::newRow("ASCII control chars") << u"a\tb\r\nc"_s << QByteArray("a\tb\r\nc");
    QTest::newRow("mixed sentence") << u"고객 똠방각하 님, 010-1234-5678 OK"_s
                                    << QByteArray::fromHex("b0edb0b420"
                                                           "8c63b9e6b0a2c7cf20b4d42c20"
                                                           "3031302d313233342d35363738204f4b");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestCodec::cp949RoundTrip() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    QCOMPARE(cp949::encode(text), bytes);
    QCOMPARE(cp949::decode(bytes), text);
}

void TestCodec::cp949Unencodable_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // One "?" per character, whatever its UTF-16 length: field widths are counted in
    // bytes, so a character the code page lacks must cost exactly one byte.
    QTest::newRow("emoji") << u"a\U0001F600b"_s << QByteArray("a?b");
    QTest::newRow("two emoji") << u"\U0001F600\U0001F4DE"_s << QByteArray("??");
    QTest::newRow("capital sharp s") << u"Gro\u1E9E"_s << QByteArray("Gro?");
    QTest::newRow("e acute") << u"caf\u00e9"_s << QByteArray("caf?");
    QTest::newRow("between Hangul") << u"가\U0001F600가"_s << QByteArray::fromHex("b0a13fb0a1");
    // A text cut inside an emoji still counts one byte for the broken character.
    QTest::newRow("cut high surrogate") << (u"a"_s + QChar(0xD83D)) << QByteArray("a?");
}

void TestCodec::cp949Unencodable() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(cp949::encode(text), bytes);
}

void TestCodec::cp949CallsAreIndependent() {
    // The converters are kept between calls; nothing one call leaves pending may reach
    // the next. A text cut in the middle of a surrogate pair leaves the encoder waiting
    // for the low half...
    cp949::encode(QString(QChar(0xD83D)));
    QCOMPARE(cp949::encode(u"가"_s), QByteArray::fromHex("b0a1"));

    // ...and bytes cut after a lead byte leave the decoder waiting for a trail byte,
    // which B0 41 would be.
    cp949::decode(QByteArray::fromHex("41b0"));
    QCOMPARE(cp949::decode(QByteArray::fromHex("41b0a1")), u"A가"_s);
}

void TestCodec::cp949TruncatedLeadByte() {
    // A file cut off inside a double-byte character keeps a visible mark of it.
    QCOMPARE(cp949::decode(QByteArray::fromHex("41b0")), u"A\uFFFD"_s);
    QCOMPARE(cp949::decode(QByteArray::fromHex("41b0a1")), u"A가"_s);
    // 0x80 and 0xFF are whole characters of the code page, not lead bytes: nothing is cut.
    QCOMPARE(cp949::decode(QByteArray::fromHex("4180")), u"A\u0080"_s);
    QCOMPARE(cp949::decode(QByteArray::fromHex("41ff")), u"A\uF8F7"_s);
    QCOMPARE(cp949::decode(cp949::encode(u"가\u0080"_s)), u"가\u0080"_s);
}

void TestCodec::cp949Utf8MatchesDecode_data() {
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("ASCII") << QByteArray("Orbelin 1588-1234\t~\r\n");
    QTest::newRow("ttom") << QByteArray::fromHex("8c63");
    QTest::newRow("mixed sentence")
        << QByteArray::fromHex("b0edb0b4208c63b9e6b0a2c7cf20b4d42c203031302d313233342d35363738");
    // What is not a pair of the table: the converter's own reading, mark and all.
    QTest::newRow("cut lead byte") << QByteArray::fromHex("41b0");
    QTest::newRow("lead byte alone") << QByteArray::fromHex("b0");
    QTest::newRow("lead then ASCII") << QByteArray::fromHex("b041b0a1");
    QTest::newRow("lead then control") << QByteArray::fromHex("b00ab0a1");
    QTest::newRow("lead then lead") << QByteArray::fromHex("b0b0a1");
    QTest::newRow("0x80 alone") << QByteArray::fromHex("418042");
    QTest::newRow("0xFF alone") << QByteArray::fromHex("41ff42");
    QTest::newRow("unmapped pair") << QByteArray::fromHex("c9a1b0a1");
    QTest::newRow("pair after a broken one") << QByteArray::fromHex("a1ffb0a1");
    QTest::newRow("valid then cut") << QByteArray::fromHex("b0a18c");
    QTest::newRow("NUL inside") << QByteArray::fromHex("b0a100b0a1");
    // Long enough that the buffer grows past any first guess.
    QTest::newRow("long Hangul") << QByteArray::fromHex("8c63b0a1").repeated(5000);
}

void TestCodec::cp949Utf8MatchesDecode() {
    QFETCH(QByteArray, bytes);
    QByteArray out("left over from an earlier cell");
    cp949::toUtf8(bytes, out);
    const QByteArray expected = cp949::decode(bytes).toUtf8();
    QVERIFY2(out == expected, qPrintable(u"%1: %2 instead of %3"_s.arg(
                                  QString::fromLatin1(bytes.left(40).toHex()),
                                  QString::fromLatin1(out.left(60).toHex()),
                                  QString::fromLatin1(expected.left(60).toHex()))));
}

void TestCodec::cp949Utf8EveryPair_data() {
    QTest::addColumn<int>("lead");
    // Every byte that could begin a pair, and the two that stand alone.
    for (int lead = 0x80; lead <= 0xFF; ++lead)
        QTest::newRow(qPrintable(u"lead %1"_s.arg(lead, 2, 16))) << lead;
}

void TestCodec::cp949Utf8EveryPair() {
    QFETCH(int, lead);
    // Every second byte after the lead, alone, between ASCII, after a pair and before a
    // cut lead: a pair must read the same wherever it stands, and a byte that is no
    // character must be read as the converter reads it.
    QByteArray out;
    for (int trail = 0; trail < 256; ++trail) {
        const QByteArray pair = twoBytes(lead, trail);
        const QByteArray cases[] = {pair, "A" + pair + "Z", QByteArray::fromHex("8c63") + pair,
                                    pair + QByteArray::fromHex("b0"), pair + pair};
        for (const QByteArray& bytes : cases) {
            cp949::toUtf8(bytes, out);
            const QByteArray expected = cp949::decode(bytes).toUtf8();
            QVERIFY2(out == expected,
                     qPrintable(u"%1: %2 instead of %3"_s.arg(
                         QString::fromLatin1(bytes.toHex()), QString::fromLatin1(out.toHex()),
                         QString::fromLatin1(expected.toHex()))));
        }
    }
}

void TestCodec::cp949Utf8ReachesEverySyllable() {
    // The modern Hangul syllables all have a pair in the Windows table (the IBM one lacks
    // 8,822 of them): the pairs reach every one.
    QSet<char16_t> syllables;
    QByteArray out;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            cp949::toUtf8(twoBytes(lead, trail), out);
            const QString s = QString::fromUtf8(out);
            if (s.size() == 1 && s[0].unicode() >= 0xAC00 && s[0].unicode() <= 0xD7A3)
                syllables.insert(s[0].unicode());
        }
    }
    QVERIFY2(syllables.size() == 11172,
             qPrintable(u"%1 of 11172 syllables reached"_s.arg(syllables.size())));
}

void TestCodec::cp949Utf8KeepsTheBuffer() {
    // A buffer that held a longer text takes a shorter one where it is.
    QByteArray out;
    out.reserve(256);
    cp949::toUtf8(QByteArray::fromHex("8c63b0a1").repeated(40), out);
    const char* where = out.constData();
    for (const QByteArray& bytes :
         {QByteArray::fromHex("b0a1"), QByteArray("010-1234-5678"), QByteArray()}) {
        cp949::toUtf8(bytes, out);
        QVERIFY2(out.constData() == where,
                 qPrintable(u"%1 took a new buffer"_s.arg(QString::fromLatin1(bytes.toHex()))));
        QCOMPARE(out, cp949::decode(bytes).toUtf8());
    }
}

void TestCodec::textfileDecode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<textfile::Encoding>("encoding");

    const QString sample = u"가A\r\n똠"_s;
    QTest::newRow("UTF-8 mark") << QByteArray::fromHex("efbbbf"
                                                       "eab080410d0aeb98a0")
                                << sample << textfile::Encoding::Utf8Bom;
    QTest::newRow("UTF-16 LE mark") << QByteArray::fromHex("fffe"
                                                           "00ac41000d000a0020b6")
                                    << sample << textfile::Encoding::Utf16LeBom;
    QTest::newRow("UTF-16 BE mark") << QByteArray::fromHex("feff"
                                                           "ac000041000d000ab620")
                                    << sample << textfile::Encoding::Utf16BeBom;
    QTest::newRow("no mark") << QByteArray::fromHex("b0a1410d0a8c63") << sample
                             << textfile::Encoding::Cp949;
    // UTF-8 without a mark is not guessed at: an earlier version never wrote it.
    QTest::newRow("UTF-8 without mark, plain ASCII")
        << QByteArray("key=value\r\n") << u"key=value\r\n"_s << textfile::Encoding::Cp949;
    QTest::newRow("mark only, UTF-8")
        << QByteArray::fromHex("efbbbf") << QString() << textfile::Encoding::Utf8Bom;
    QTest::newRow("mark only, UTF-16 LE")
        << QByteArray::fromHex("fffe") << QString() << textfile::Encoding::Utf16LeBom;
    QTest::newRow("empty file") << QByteArray() << QString() << textfile::Encoding::Cp949;
}

void TestCodec::textfileDecode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(textfile::Encoding, encoding);

    const textfile::Decoded d = textfile::decode(bytes);
    QCOMPARE(d.text, text);
    QCOMPARE(d.encoding, encoding);
}

void TestCodec::textfileEncode_data() {
    QTest::addColumn<textfile::Encoding>("encoding");
    QTest::addColumn<QByteArray>("mark");

    QTest::newRow("code page 949") << textfile::Encoding::Cp949 << QByteArray();
    QTest::newRow("UTF-8") << textfile::Encoding::Utf8Bom << QByteArray::fromHex("efbbbf");
    QTest::newRow("UTF-16 LE") << textfile::Encoding::Utf16LeBom << QByteArray::fromHex("fffe");
    QTest::newRow("UTF-16 BE") << textfile::Encoding::Utf16BeBom << QByteArray::fromHex("feff");
}

void TestCodec::textfileEncode() {
    QFETCH(textfile::Encoding, encoding);
    QFETCH(QByteArray, mark);

    // A file keeps the form it was read in: the mark comes back exactly once.
    const QString text = u"[상담]\r\n제목=휴대폰 똠 안내\r\n"_s;
    const QByteArray bytes = textfile::encode(text, encoding);
    QVERIFY(bytes.startsWith(mark));

    const textfile::Decoded back = textfile::decode(bytes);
    QCOMPARE(back.encoding, encoding);
    QCOMPARE(back.text, text);
    QCOMPARE(textfile::encode(back.text, back.encoding), bytes);
}

// Texts a save and a load must not change: a text that itself begins with U+FEFF (behind
// the file's own mark), and halves of surrogate pairs, which UTF-16 carries as they are
// and UTF-8, which cannot hold them, stores as U+FFFD.
void TestCodec::textfileOddTextSurvives_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<textfile::Encoding>("encoding");
    QTest::addColumn<QString>("loaded");

    const QString feff = QChar(0xFEFF) + u"제목"_s;
    const QString high = u"a"_s + QChar(0xD800) + u"b"_s;
    const QString low = u"a"_s + QChar(0xDC00);
    const QString pair = u"a😀"_s;
    const QString fffd = QString(QChar::ReplacementCharacter);
    for (const auto& [name, e] : {std::pair{"UTF-8", textfile::Encoding::Utf8Bom},
                                  std::pair{"UTF-16 LE", textfile::Encoding::Utf16LeBom},
                                  std::pair{"UTF-16 BE", textfile::Encoding::Utf16BeBom}}) {
        const bool utf8 = e == textfile::Encoding::Utf8Bom;
        QTest::addRow("%s, leading U+FEFF", name) << feff << e << feff;
        QTest::addRow("%s, lone high half", name)
            << high << e << (utf8 ? u"a"_s + fffd + u"b"_s : high);
        QTest::addRow("%s, lone low half at the end", name)
            << low << e << (utf8 ? u"a"_s + fffd : low);
        QTest::addRow("%s, whole pair", name) << pair << e << pair;
    }
}

void TestCodec::textfileOddTextSurvives() {
    QFETCH(QString, text);
    QFETCH(textfile::Encoding, encoding);
    QFETCH(QString, loaded);
    const textfile::Decoded back = textfile::decode(textfile::encode(text, encoding));
    QCOMPARE(back.encoding, encoding);
    QCOMPARE(back.text, loaded);
    if (encoding == textfile::Encoding::Utf8Bom)
        QCOMPARE(textfile::storable(text), loaded);
}

QTEST_APPLESS_MAIN(TestCodec)
#include "tst_codec.moc"
