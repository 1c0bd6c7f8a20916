// The messages of the messaging channel: the exact bytes of every command the client
// sends (the server reads members in order and compares text), the ordered writer the file
// channel shares, and how frames from the server are read and sorted for the dispatcher.

#include "link/envelope.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

// The classify table has a column of this type, and QTest stores table cells and fetches them
// again through the metatype system. The declaration must come before the first addColumn or
// QFETCH that uses the enum.
Q_DECLARE_METATYPE(IncomingKind)

class TestEnvelope : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest runs each private slot as a test and fills its table from the slot of the same name
    // with _data appended. A test and its table must therefore be renamed together, or the rows
    // are no longer found.
    void outgoing_data();
    void outgoing();
    void writeOrderedEscaping_data();
    void writeOrderedEscaping();
    void writeOrderedKeepsOrder();
    void frameWrittenBackReadsTheSame_data();
    void frameWrittenBackReadsTheSame();
    void cleanNote_data();
    void cleanNote();
    void callTargetId_data();
    void callTargetId();
    void parseIncoming_data();
    void parseIncoming();
    void frameBound_data();
    void frameBound();
    void classify_data();
    void classify();
    void loginReplyAccepted_data();
    void loginReplyAccepted();
    void multiLineFlags_data();
    void multiLineFlags();
    void resultReply();
};

// The command builders run while the table is being filled, so a row already holds the finished
// bytes. A crash inside a builder shows up here and not in the row that names it.
void TestEnvelope::outgoing_data() {
    QTest::addColumn<QByteArray>("actual");
    QTest::addColumn<QByteArray>("expected");

    // An empty list still produces all eight slots, each as an empty string. A shorter list is
    // padded the same way, so no member is ever left out of the object.
    QTest::newRow("envelope, no values")
        << envelope(u"x"_s, {})
        << R"({"cmd":"x","v1":"","v2":"","v3":"","v4":"","v5":"","v6":"","v7":"","v8":""})"_ba;
    QTest::newRow("envelope, eight values in slot order")
        << envelope(u"x"_s, {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s})
        << R"({"cmd":"x","v1":"1","v2":"2","v3":"3","v4":"4","v5":"5","v6":"6","v7":"7","v8":"8"})"_ba;

    QTest::newRow("pc login")
        << pcLogin(u"010-1234-5678"_s)
        << R"({"cmd":"pc","v1":"login","v2":"010-1234-5678","v3":"","v4":"","v5":"","v6":"","v7":"","v8":""})"_ba;
    QTest::newRow("pc reqresult")
        << pcReqResult()
        << R"({"cmd":"pc","v1":"reqresult","v2":"","v3":"","v4":"","v5":"","v6":"","v7":"","v8":""})"_ba;

    // The number is reduced to its digits, so 010-1234-5678 becomes 01012345678. The integer 4711
    // and the flag are written as JSON strings, "4711" and "1", and not as a number and a boolean.
    QTest::newRow("call, hyphenated, target, two-number on")
        << callCommand(u"U0007"_s, u"010-1234-5678"_s, 4711, true)
        << R"({"cmd":"call","v1":"U0007","v2":"01012345678","v3":"4711","v4":"1","v5":"","v6":"","v7":"","v8":""})"_ba;
    // Spaces and brackets go as well as hyphens: " (02) 123-4567 " becomes 021234567. A target of
    // 0 is sent as "0" and the flag as "0"; neither may turn into an empty slot.
    QTest::newRow("call, no target, two-number off")
        << callCommand(u"U0007"_s, u" (02) 123-4567 "_s, 0, false)
        << R"({"cmd":"call","v1":"U0007","v2":"021234567","v3":"0","v4":"0","v5":"","v6":"","v7":"","v8":""})"_ba;

    QTest::newRow("hangup")
        << hangupCommand(u"U0007"_s)
        << R"({"cmd":"hangup","v1":"U0007","v2":"","v3":"","v4":"","v5":"","v6":"","v7":"","v8":""})"_ba;
    QTest::newRow("answer")
        << answerCommand(u"U0007"_s)
        << R"({"cmd":"answer","v1":"U0007","v2":"","v3":"","v4":"","v5":"","v6":"","v7":"","v8":""})"_ba;
    QTest::newRow("reject")
        << rejectCommand(u"U0007"_s)
        << R"({"cmd":"reject","v1":"U0007","v2":"","v3":"","v4":"","v5":"","v6":"","v7":"","v8":""})"_ba;
    QTest::newRow("reqcalldata")
        << reqCallDataCommand(u"U0007"_s)
        << R"({"cmd":"reqcalldata","v1":"U0007","v2":"","v3":"","v4":"","v5":"","v6":"","v7":"","v8":""})"_ba;

    QTest::newRow("button, quote and percent")
        << buttonCommand(u"U0007"_s, true, 3, u"it's 100%"_s)
        << R"({"cmd":"button","v1":"U0007","v2":"1","v3":"3","v4":"it s 100\u001f","v5":"","v6":"","v7":"","v8":""})"_ba;
    // Double quotes and backslashes pass through the cleaning and are only escaped by the writer,
    // whereas the apostrophe is replaced. The single LF grows to CR LF before it is written as
    // \r\n.
    QTest::newRow("button, Korean, quotes, backslash, line break")
        << buttonCommand(u"U0007"_s, false, 8, u"고객 \"김\"님's C:\\메모\n재통화 50%"_s)
        << R"({"cmd":"button","v1":"U0007","v2":"0","v3":"8","v4":"고객 \"김\"님 s C:\\메모\r\n재통화 50\u001f","v5":"","v6":"","v7":"","v8":""})"_ba;
    // A null QString must give the same empty slot as an empty one, not a JSON null.
    QTest::newRow("button, empty note")
        << buttonCommand(u"U0007"_s, false, 1, QString())
        << R"({"cmd":"button","v1":"U0007","v2":"0","v3":"1","v4":"","v5":"","v6":"","v7":"","v8":""})"_ba;

    // The first argument chooses between reqsms and reqlms. The text keeps its leading space and
    // its final line break, and both LFs become CR LF, so nothing of what was typed is trimmed.
    // The number, in contrast, loses its hyphens.
    QTest::newRow("reqsms, text in full with CR LF")
        << textMessageCommand(false, u"U0007"_s, u"010-1234-5678"_s,
                              u" 안녕하세요\n내일 뵙겠습니다 \n"_s, false)
        << R"({"cmd":"reqsms","v1":"U0007","v2":"01012345678","v3":" 안녕하세요\r\n내일 뵙겠습니다 \r\n","v4":"0","v5":"","v6":"","v7":"","v8":""})"_ba;
    QTest::newRow("reqlms, two-number on")
        << textMessageCommand(true, u"U0007"_s, u"031-123-4567"_s, u"긴 \"안내\" 문자"_s, true)
        << R"({"cmd":"reqlms","v1":"U0007","v2":"0311234567","v3":"긴 \"안내\" 문자","v4":"1","v5":"","v6":"","v7":"","v8":""})"_ba;

    // This command prepares its values differently from the text messages: the number keeps its
    // hyphens, and a line break in the text becomes the single character U+0010, seen here in its
    // escaped form. Sharing one preparation step between the two would break one of them.
    QTest::newRow("reqmms, two lines")
        << mmsCommand(u"U0007"_s, u"010-1234-5678"_s, u"행사 안내"_s, u"a\nb"_s, u"*.jpg"_s)
        << R"({"cmd":"reqmms","v1":"U0007","v2":"010-1234-5678","v3":"행사 안내","v4":"a\u0010b","v5":"*.jpg","v6":"","v7":"","v8":""})"_ba;
    // The number and the text are trimmed at both ends, line breaks included, before the inner
    // breaks are replaced. Of the five LFs in "  a\n\nb\n\n\n" only the two between a and b
    // remain, giving two U+0010 in a row, so the blank line is kept. The slash in the title stays
    // unescaped.
    QTest::newRow("reqmms, trimmed ends, blank line inside, hyphens kept")
        << mmsCommand(u"U0007"_s, u" \t010-1234-5678\n"_s, u"제목/부제"_s, u"  a\n\nb\n\n\n"_s,
                      u"photo_*.png"_s)
        << R"({"cmd":"reqmms","v1":"U0007","v2":"010-1234-5678","v3":"제목/부제","v4":"a\u0010\u0010b","v5":"photo_*.png","v6":"","v7":"","v8":""})"_ba;
    // A text read from a file may already hold CR LF: it must not become CR CR LF.
    QTest::newRow("reqmms, text already CR LF")
        << mmsCommand(u"U0007"_s, u"0212345678"_s, QString(), u"a\r\nb"_s, QString())
        << R"({"cmd":"reqmms","v1":"U0007","v2":"0212345678","v3":"","v4":"a\u0010b","v5":"","v6":"","v7":"","v8":""})"_ba;
}

// The comparison is byte for byte, so a different member order, a different but equivalent escape
// or an added space all count as failures.
void TestEnvelope::outgoing() {
    QFETCH(QByteArray, actual);
    QFETCH(QByteArray, expected);
    QCOMPARE(actual, expected);
}

// Rows whose expected text contains a backslash escape use raw literals. Those that expect bare
// UTF-8 use ordinary literals with the bytes spelled out, so the result does not depend on the
// writer's own encoding.
void TestEnvelope::writeOrderedEscaping_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain") << u"abc"_s << R"({"k":"abc"})"_ba;
    QTest::newRow("empty") << QString() << R"({"k":""})"_ba;
    QTest::newRow("double quote") << u"a\"b"_s << R"({"k":"a\"b"})"_ba;
    QTest::newRow("backslash") << u"a\\b"_s << R"({"k":"a\\b"})"_ba;
    // JSON permits \/ as well, and a reader would accept it, but the exact bytes matter here.
    QTest::newRow("slash not escaped") << u"rec/2024/a.wav"_s << R"({"k":"rec/2024/a.wav"})"_ba;
    QTest::newRow("short escapes") << u"\b\f\n\r\t"_s << R"({"k":"\b\f\n\r\t"})"_ba;
    // This string is one character long, not empty. The writer has to go by the length, since
    // stopping at a NUL would lose the rest of the text.
    QTest::newRow("NUL") << QString(QChar(0)) << R"({"k":"\u0000"})"_ba;
    QTest::newRow("U+0001") << QString(QChar(0x01)) << R"({"k":"\u0001"})"_ba;
    QTest::newRow("U+000B") << QString(QChar(0x0B)) << R"({"k":"\u000b"})"_ba;
    QTest::newRow("U+0010") << QString(QChar(0x10)) << R"({"k":"\u0010"})"_ba;
    QTest::newRow("U+001F") << QString(QChar(0x1F)) << R"({"k":"\u001f"})"_ba;
    // DEL lies above the range JSON requires to be escaped, so it goes out as a plain byte.
    QTest::newRow("space and DEL as they are") << u" \x7f "_s << "{\"k\":\" \x7f \"}"_ba;
    QTest::newRow("Korean as UTF-8")
        << u"홍길동"_s << "{\"k\":\"\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99\"}"_ba;
    // In the QString this character is the pair D83D DE00. The two halves must be joined before
    // encoding to give the four bytes F0 9F 98 80; encoding each half separately would give
    // invalid UTF-8.
    QTest::newRow("outside the BMP as UTF-8") << u"😀"_s << "{\"k\":\"\xF0\x9F\x98\x80\"}"_ba;
    // U+2028 is a line separator in some languages but an ordinary character inside a JSON string,
    // so it is not escaped.
    QTest::newRow("U+2028 as UTF-8") << QString(QChar(0x2028)) << "{\"k\":\"\xE2\x80\xA8\"}"_ba;
    // Text a server frame or a file brought may hold half a pair; UTF-8 has no form for it.
    QTest::newRow("lone low surrogate") << QString(QChar(0xDDDD)) << R"({"k":"\udddd"})"_ba;
    // Nothing follows the high surrogate, so a writer looking ahead for its partner must check for
    // the end first.
    QTest::newRow("lone high surrogate at the end")
        << (u"a"_s + QChar(0xD83D)) << R"({"k":"a\ud83d"})"_ba;
    // The letter after the lone half must still be written on its own, not swallowed as if it were
    // the second half of a pair.
    QTest::newRow("lone high surrogate before a letter")
        << (QString(QChar(0xD83D)) + u"x"_s) << R"({"k":"\ud83dx"})"_ba;
    // Only a high surrogate followed by a low one makes a pair. In this order both halves are
    // escaped separately.
    QTest::newRow("low then high: two halves, no pair")
        << (QString(QChar(0xDE00)) + QChar(0xD83D)) << R"({"k":"\ude00\ud83d"})"_ba;
    // The units are D83D, D83D, DE00. The first has no partner and is escaped, and the second then
    // pairs with DE00. Skipping two units after an unpaired half would lose the emoji.
    QTest::newRow("a pair after a lone high surrogate")
        << (QString(QChar(0xD83D)) + u"😀"_s) << "{\"k\":\"\\ud83d\xF0\x9F\x98\x80\"}"_ba;
}

// Each value is checked twice: against the exact bytes, and by reading those bytes with Qt's own
// JSON parser. The second check would catch an expected value that was itself mistyped into
// something that is not JSON.
void TestEnvelope::writeOrderedEscaping() {
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);

    const QByteArray written = writeOrdered({{u"k"_s, value}});
    QCOMPARE(written, expected);
    // Whatever we write, a standard reader must get the same text back.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(written, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    // QString compares by UTF-16 unit, so lone halves must also return unchanged; a replacement
    // character in their place would fail.
    QCOMPARE(doc.object().value(u"k"_s).toString(), value);
}

void TestEnvelope::writeOrderedKeepsOrder() {
    // The file channel's order is not alphabetical; a sorting writer would put cmd first.
    QCOMPARE(
        writeOrdered({{u"filename"_s, u"20240105_093000_01012345678.wav"_s},
                      {u"ucode"_s, u"2024-01-05"_s},
                      {u"cmd"_s, u"recordfile"_s}}),
        R"({"filename":"20240105_093000_01012345678.wav","ucode":"2024-01-05","cmd":"recordfile"})"_ba);
    // Keys are escaped like values. The order z, a"b, m is neither ascending nor descending, so a
    // writer that sorts either way is caught.
    QCOMPARE(writeOrdered({{u"z"_s, u"1"_s}, {u"a\"b"_s, u"2"_s}, {u"m"_s, u"3"_s}}),
             R"({"z":"1","a\"b":"2","m":"3"})"_ba);
    // With no members there is no comma or stray separator between the braces.
    QCOMPARE(writeOrdered({}), "{}"_ba);
}

// Each frame is itself valid JSON made of ASCII bytes only, because the halves are written as
// escapes. They become lone surrogates only once parsed, which is how such text can reach the
// writer.
void TestEnvelope::frameWrittenBackReadsTheSame_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("lone low surrogate as cmd") << R"({"cmd":"\udddd"})"_ba;
    QTest::newRow("lone high surrogate in a slot") << R"({"cmd":"ring","v2":"010\ud800"})"_ba;
    QTest::newRow("halves the wrong way round") << R"({"cmd":"sms","v1":"\ude00\ud83d"})"_ba;
    QTest::newRow("escaped pair") << R"({"cmd":"\ud83d\ude00","v8":"\ud83d\ud83d\ude00"})"_ba;
}

// What the dispatcher read from a frame, written back by our writer, reads the same: the
// property the envelope fuzzer checks, for the inputs that once broke it.
void TestEnvelope::frameWrittenBackReadsTheSame() {
    QFETCH(QByteArray, frame);
    // The leading :: is needed here and in the other tests: inside the class the plain name finds
    // the test slot of the same name, which hides the function under test.
    const std::optional<Incoming> m = ::parseIncoming(frame);
    QVERIFY2(m.has_value(), frame.constData());
    // envelope takes a list, so the slots are copied over in order, v1 first.
    QStringList v;
    for (const QString& s : m->v)
        v.append(s);
    // Only cmd and the eight slots are written back. A filename or ucode read from a frame would
    // not survive this trip, so neither is compared below.
    const QByteArray written = envelope(m->cmd, v);
    const std::optional<Incoming> back = ::parseIncoming(written);
    // The second parse fails if the writer let a lone surrogate out as invalid UTF-8. The written
    // bytes are given as the message, since the frame's text alone would not show what went wrong.
    QVERIFY2(back.has_value(), written.constData());
    QVERIFY2(back->cmd == m->cmd, written.constData());
    QVERIFY2(back->v == m->v, written.constData());
    QVERIFY2(written.startsWith("{\"cmd\":\""), written.constData());
}

// The note is checked before JSON escaping, so U+001F appears here as the character itself.
void TestEnvelope::cleanNote_data() {
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("expected");

    const QString us(QChar(0x1F));
    QTest::newRow("quote and percent") << u"it's 100%"_s << u"it s 100"_s + us;
    // Each character is replaced one for one and runs are not merged: four characters in, four
    // out.
    QTest::newRow("several of each") << u"'%'%"_s << u" "_s + us + u" "_s + us;
    QTest::newRow("double quote kept") << u"\"a\""_s << u"\"a\""_s;
    // The final LF is converted too and does not count as something to trim.
    QTest::newRow("LF to CR LF") << u"a\nb\n"_s << u"a\r\nb\r\n"_s;
    // An LF that already follows a CR gets no second one, so cleaning a cleaned note leaves its
    // line breaks alone.
    QTest::newRow("CR LF stays") << u"a\r\nb"_s << u"a\r\nb"_s;
    QTest::newRow("not trimmed") << u"  메모  "_s << u"  메모  "_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestEnvelope::cleanNote() {
    QFETCH(QString, note);
    QFETCH(QString, expected);
    QCOMPARE(::cleanNote(note), expected);
}

// The id is passed on only when page 0 is selected and the id is a real one. Every other
// combination gives 0, which the call command then sends as "0".
void TestEnvelope::callTargetId_data() {
    QTest::addColumn<int>("selectedPage");
    QTest::addColumn<int>("userDataId");
    QTest::addColumn<int>("expected");

    QTest::newRow("call-target list") << 0 << 4711 << 4711;
    // The id is the same 4711 as in the row above. Only the page differs, so it is the page that
    // drops it.
    QTest::newRow("prospect list") << 2 << 4711 << 0;
    QTest::newRow("call history") << 1 << 0 << 0;
    QTest::newRow("nothing selected") << -1 << -1 << 0;
    // The right page alone is not enough: an id of -1 must become 0 and not be sent as "-1".
    QTest::newRow("call-target list, page cleared") << 0 << -1 << 0;
}

void TestEnvelope::callTargetId() {
    QFETCH(int, selectedPage);
    QFETCH(int, userDataId);
    QFETCH(int, expected);
    QCOMPARE(::callTargetId(selectedPage, userDataId), expected);
}

// Rows with parsed set to false still need a value in every column, but the test stops before
// comparing those.
void TestEnvelope::parseIncoming_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QStringList>("v"); // v1 to v8
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("ucode");

    // Eight default strings, one for each slot. Qt compares a null and an empty string as equal,
    // so this matches both a missing slot and one sent as "".
    const QStringList none(8);

    QTest::newRow("login reply")
        << R"({"cmd":"pc","v1":"login","v2":"U0007","v3":"홍길동","v4":"","v5":"","v6":"","v7":"0","v8":"1"})"_ba
        << true << u"pc"_s
        << QStringList{u"login"_s, u"U0007"_s, u"홍길동"_s, {}, {}, {}, u"0"_s, u"1"_s} << QString()
        << QString();
    QTest::newRow("ring, Korean and escapes")
        << R"({"cmd":"r\u0069ng","v1":"U0007","v2":"01012345678","v3":"\ud55c \"a\"\\\/"})"_ba
        << true << u"ring"_s
        << QStringList{u"U0007"_s, u"01012345678"_s, u"한 \"a\"\\/"_s, {}, {}, {}, {}, {}}
        << QString() << QString();
    QTest::newRow("updateAPP")
        << R"({"cmd":"updateAPP","filename":"orbelin","ucode":"updateAPP"})"_ba << true
        << u"updateAPP"_s << none << u"orbelin"_s << u"updateAPP"_s;
    QTest::newRow("white space around tokens") << " \r\n{ \"cmd\" : \"idle\" }\n"_ba << true
                                               << u"idle"_s << none << QString() << QString();
    QTest::newRow("members missing")
        << R"({"cmd":"offhook"})"_ba << true << u"offhook"_s << none << QString() << QString();
    // An object without members is a valid message with an empty cmd. Refusing it is not the
    // parser's job; classify reports an empty cmd as Unknown.
    QTest::newRow("empty object") << "{}"_ba << true << QString() << none << QString() << QString();
    // A value that is not a string reads as empty and is not converted, so 12 does not become
    // "12". The message as a whole is still accepted.
    QTest::newRow("members of the wrong type")
        << R"({"cmd":"ring","v1":12,"v2":null,"v3":{"a":"b"},"v4":["x"],"v5":true,"v6":1.5,"filename":7,"ucode":false})"_ba
        << true << u"ring"_s << none << QString() << QString();
    QTest::newRow("cmd not a string")
        << R"({"cmd":5,"v1":"login"})"_ba << true << QString()
        << QStringList{u"login"_s, {}, {}, {}, {}, {}, {}, {}} << QString() << QString();
    // Slots run from v1 to v8 only, so v0 and v9 are dropped. Names are case-sensitive: V2 does
    // not fill v2.
    QTest::newRow("extra members ignored")
        << R"({"x":"y","cmd":"sms","v0":"a","v1":"U0007","v9":"z","V2":"big"})"_ba << true
        << u"sms"_s << QStringList{u"U0007"_s, {}, {}, {}, {}, {}, {}, {}} << QString()
        << QString();

    QTest::newRow("not JSON") << "hello"_ba << false << QString() << none << QString() << QString();
    QTest::newRow("empty frame") << QByteArray() << false << QString() << none << QString()
                                 << QString();
    QTest::newRow("cut short") << R"({"cmd":"idle")"_ba << false << QString() << none << QString()
                               << QString();
    QTest::newRow("garbage after the object")
        << R"({"cmd":"idle"}x)"_ba << false << QString() << none << QString() << QString();
    // A frame carries one message. The parser must not take the first object and quietly drop the
    // second.
    QTest::newRow("two objects") << R"({"cmd":"idle"}{"cmd":"idle"})"_ba << false << QString()
                                 << none << QString() << QString();
    // From here on the frames are valid JSON, but a message must be an object at the top level.
    QTest::newRow("array") << R"([{"cmd":"idle"}])"_ba << false << QString() << none << QString()
                           << QString();
    QTest::newRow("number") << "42"_ba << false << QString() << none << QString() << QString();
    QTest::newRow("string") << R"("idle")"_ba << false << QString() << none << QString()
                            << QString();
    QTest::newRow("null") << "null"_ba << false << QString() << none << QString() << QString();
}

void TestEnvelope::parseIncoming() {
    QFETCH(QByteArray, frame);
    QFETCH(bool, parsed);
    QFETCH(QString, cmd);
    QFETCH(QStringList, v);
    QFETCH(QString, filename);
    QFETCH(QString, ucode);

    const std::optional<Incoming> m = ::parseIncoming(frame);
    QCOMPARE(m.has_value(), parsed);
    // A refused frame has no message behind the optional, so reading its fields would be
    // undefined.
    if (!parsed)
        return;
    QCOMPARE(m->cmd, cmd);
    QCOMPARE(QStringList(m->v.begin(), m->v.end()), v);
    QCOMPARE(m->filename, filename);
    QCOMPARE(m->ucode, ucode);
}

// The bound is inclusive: a frame of exactly kMaxIncomingFrame bytes is still read.
void TestEnvelope::frameBound_data() {
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("parsed");

    QTest::newRow("exactly the bound") << kMaxIncomingFrame << true;
    QTest::newRow("one byte over") << kMaxIncomingFrame + 1 << false;
    QTest::newRow("far over") << 8 * kMaxIncomingFrame << false;
}

void TestEnvelope::frameBound() {
    QFETCH(qsizetype, size);
    QFETCH(bool, parsed);

    // A valid message of exactly the given size.
    const QByteArray head = R"({"cmd":"sms","v1":")"_ba;
    const QByteArray tail = R"("})"_ba;
    // The head is 19 bytes and the tail 2, so the padding is the wanted size less 21. The content
    // is valid at any size, which leaves the length as the only possible reason for a refusal.
    const QByteArray frame = head + QByteArray(size - head.size() - tail.size(), 'a') + tail;
    QCOMPARE(frame.size(), size);

    const std::optional<Incoming> m = ::parseIncoming(frame);
    QCOMPARE(m.has_value(), parsed);
    // The padding is ASCII, so the number of characters in v1 equals the number of bytes added,
    // and the frame has not been cut at the bound.
    if (parsed)
        QCOMPARE(m->v[0].size(), size - head.size() - tail.size());
}

// For pc the kind depends on v1 as well; the other rows are settled by cmd alone. Both are
// compared exactly, without trimming or folding case.
void TestEnvelope::classify_data() {
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QString>("v1");
    QTest::addColumn<IncomingKind>("kind");

    QTest::newRow("pc login") << u"pc"_s << u"login"_s << IncomingKind::LoginReply;
    QTest::newRow("pc reqresult") << u"pc"_s << u"reqresult"_s << IncomingKind::ResultReply;
    QTest::newRow("pc other") << u"pc"_s << u"logout"_s << IncomingKind::PcOther;
    QTest::newRow("pc empty v1") << u"pc"_s << QString() << IncomingKind::PcOther;
    QTest::newRow("pc, v1 in capitals") << u"pc"_s << u"LOGIN"_s << IncomingKind::PcOther;
    QTest::newRow("reqcalldata") << u"reqcalldata"_s << u"U0007"_s << IncomingKind::ReqCallData;
    QTest::newRow("offhook") << u"offhook"_s << QString() << IncomingKind::OffHook;
    QTest::newRow("connect") << u"connect"_s << QString() << IncomingKind::Connect;
    QTest::newRow("updateresult") << u"updateresult"_s << QString() << IncomingKind::UpdateResult;
    QTest::newRow("idle") << u"idle"_s << QString() << IncomingKind::Idle;
    QTest::newRow("hangup") << u"hangup"_s << QString() << IncomingKind::Hangup;
    // Not the pc's login reply: the phone's own login state, whatever v1 holds.
    QTest::newRow("login") << u"login"_s << u"login"_s << IncomingKind::PhoneLogin;
    QTest::newRow("disconnected") << u"disconnected"_s << QString() << IncomingKind::Disconnected;
    QTest::newRow("ring") << u"ring"_s << QString() << IncomingKind::Ring;
    QTest::newRow("sms") << u"sms"_s << QString() << IncomingKind::Sms;
    QTest::newRow("updateAPP") << u"updateAPP"_s << QString() << IncomingKind::UpdateApp;
    QTest::newRow("updateapp, wrong case") << u"updateapp"_s << QString() << IncomingKind::Unknown;
    QTest::newRow("Idle, wrong case") << u"Idle"_s << QString() << IncomingKind::Unknown;
    QTest::newRow("idle with a blank") << u"idle "_s << QString() << IncomingKind::Unknown;
    // Commands that only go out have no incoming kind, so one coming back is Unknown.
    QTest::newRow("a command we send") << u"call"_s << QString() << IncomingKind::Unknown;
    // A v1 of login means nothing unless cmd is pc.
    QTest::newRow("empty cmd") << QString() << u"login"_s << IncomingKind::Unknown;
}

void TestEnvelope::classify() {
    QFETCH(QString, cmd);
    QFETCH(QString, v1);
    QFETCH(IncomingKind, kind);

    // The message is filled by hand rather than parsed, so a fault in the parser cannot fail these
    // rows. Index 0 is v1.
    Incoming m;
    m.cmd = cmd;
    m.v[0] = v1;
    QCOMPARE(::classify(m), kind);
}

// Only a v7 of exactly "1" refuses the login. An empty slot, "11" or "1 " all count as accepted,
// so the comparison must not trim the text or look at its first character only.
void TestEnvelope::loginReplyAccepted_data() {
    QTest::addColumn<QString>("v7");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("1") << u"1"_s << false;
    QTest::newRow("0") << u"0"_s << true;
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("11") << u"11"_s << true;
    QTest::newRow("1 with a blank") << u"1 "_s << true;
}

void TestEnvelope::loginReplyAccepted() {
    QFETCH(QString, v7);
    QFETCH(bool, accepted);

    Incoming m;
    m.cmd = u"pc"_s;
    // v7 sits at index 6. v8 stays "1" in every row, so reading the slot beside it would refuse
    // all of them and be noticed.
    m.v = {u"login"_s, u"U0007"_s, u"홍길동"_s, {}, {}, {}, v7, u"1"_s};
    QCOMPARE(::loginReplyAccepted(m), accepted);
}

// The character at index i sets the flag of button i + 1. Missing characters give false and
// characters past the sixth are ignored, so v8 may have any length.
void TestEnvelope::multiLineFlags_data() {
    QTest::addColumn<QString>("v8");
    QTest::addColumn<QList<bool>>("flags");

    QTest::newRow("101: buttons 1 and 3")
        << u"101"_s << QList<bool>{true, false, true, false, false, false};
    QTest::newRow("empty") << QString() << QList<bool>{false, false, false, false, false, false};
    QTest::newRow("all six") << u"111111"_s << QList<bool>{true, true, true, true, true, true};
    QTest::newRow("beyond six ignored")
        << u"0000001111"_s << QList<bool>{false, false, false, false, false, false};
    QTest::newRow("only the sixth")
        << u"000001"_s << QList<bool>{false, false, false, false, false, true};
    // An unexpected character only turns off its own flag; the 1 after it still counts for the
    // third button.
    QTest::newRow("not a 1 is false")
        << u"1x1"_s << QList<bool>{true, false, true, false, false, false};
    // The first character is the full-width digit U+FF11, whose digit value is also one. The test
    // is for the character 1 itself, not for its value as a digit.
    QTest::newRow("full-width one")
        << u"１1"_s << QList<bool>{false, true, false, false, false, false};
}

void TestEnvelope::multiLineFlags() {
    QFETCH(QString, v8);
    QFETCH(QList<bool>, flags);

    const std::array<bool, 6> got = ::multiLineFlags(v8);
    QCOMPARE(QList<bool>(got.begin(), got.end()), flags);
}

void TestEnvelope::resultReply() {
    // From the wire: v5 (the caption of bn4) is empty and must keep its place.
    const std::optional<Incoming> m = ::parseIncoming(
        R"({"cmd":"pc","v1":"reqresult","v2":"가망","v3":"예약","v4":"재통화","v5":"","v6":"거절","v7":"기타","v8":"101"})"_ba);
    // QVERIFY leaves the test on failure, so the optional is dereferenced below only when it holds
    // a message.
    QVERIFY(m);
    QCOMPARE(::classify(*m), IncomingKind::ResultReply);

    // The first six captions come from v2 to v7. The last two, 결번 and 부재, are not in the frame and
    // are added by the function.
    const std::array<QString, 8> captions = resultButtonCaptions(*m);
    QCOMPARE(QStringList(captions.begin(), captions.end()),
             (QStringList{u"가망"_s, u"예약"_s, u"재통화"_s, QString(), u"거절"_s, u"기타"_s,
                          u"결번"_s, u"부재"_s}));

    // The filter puts 전체 in front of the eight captions, so caption i is found at index i + 1.
    const QStringList items = resultFilterItems(captions);
    QCOMPARE(items.size(), 9);
    QCOMPARE(items, (QStringList{u"전체"_s, u"가망"_s, u"예약"_s, u"재통화"_s, QString(), u"거절"_s,
                                 u"기타"_s, u"결번"_s, u"부재"_s}));
    // v5 is caption 3 and therefore item 4. Dropping the empty entry would move every later item
    // up by one and break the link between an item's index and its button.
    QVERIFY(items.at(4).isEmpty());

    // Index 7 is v8, the slot that follows the captions. Its "101" marks buttons 1 and 3.
    const std::array<bool, 6> flags = ::multiLineFlags(m->v[7]);
    QCOMPARE(QList<bool>(flags.begin(), flags.end()),
             (QList<bool>{true, false, true, false, false, false}));
}

// No application object is created, so nothing tested here may depend on one.
QTEST_APPLESS_MAIN(TestEnvelope)
#include "tst_envelope.moc"
