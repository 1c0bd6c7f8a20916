// The note templates' and message text's files, the message byte measure and the rules of
// the template and send buttons, without a window.

#include "desk/notes.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using textfile::Encoding;

// The macro has to stand at global scope, outside the unnamed namespace below. With it addColumn
// and QFETCH can carry the enum through the test table, which holds its cells as metatypes.
Q_DECLARE_METATYPE(textfile::Encoding)
Q_DECLARE_METATYPE(TCallStatus)

namespace {

// The marks are kept apart from the encoders below, so a row shows the exact bytes a file begins
// with: mark + text. None of the three holds a zero byte, so building them from plain literals
// loses nothing.
const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QByteArray kUtf16LeBom("\xFF\xFE");
const QByteArray kUtf16BeBom("\xFE\xFF");

// The encoder writes no byte order mark unless asked to, which is why rows put kUtf16LeBom in
// front themselves. "b" becomes 62 00, low byte first.
QByteArray utf16le(const QString& s) {
    QStringEncoder e(QStringEncoder::Utf16LE);
    return e.encode(s);
}
// "b" becomes 00 62, high byte first. The result is a QByteArray with its own length, so the zero
// bytes do not end it early.
QByteArray utf16be(const QString& s) {
    QStringEncoder e(QStringEncoder::Utf16BE);
    return e.encode(s);
}

} // namespace

// Rows in an X_data function feed the test X, which runs once for each row. Most tests are pure
// comparisons of bytes and text; those that touch files work inside their own QTemporaryDir, so
// nothing carries over from one to the next.
class TestNotes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rule behind the rows: CR LF, a lone CR and a lone LF each end one line, and a break at
    // the very end opens no further line. So "a\r\nb\r\n" is two lines, exactly like "a\r\nb".
    void lineEnds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("one line, no break") << u"a"_s << QStringList{u"a"_s};
        QTest::newRow("CR LF, final break") << u"a\r\nb\r\n"_s << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("CR LF, no final break") << u"a\r\nb"_s << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("lone CR") << u"a\rb\r"_s << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("lone LF") << u"a\nb"_s << QStringList{u"a"_s, u"b"_s};
        // Only CR followed by LF counts as a pair. In the order LF, CR the two stand alone, which
        // leaves an empty line between a and b.
        QTest::newRow("LF then CR are two breaks")
            << u"a\n\rb"_s << QStringList{u"a"_s, QString(), u"b"_s};
        // The first CR is followed by another CR, so it ends "a" by itself; the second pairs with
        // the LF and ends an empty line.
        QTest::newRow("CR before CR LF") << u"a\r\r\nb"_s << QStringList{u"a"_s, QString(), u"b"_s};
        QTest::newRow("empty line inside")
            << u"a\r\n\r\nb\r\n"_s << QStringList{u"a"_s, QString(), u"b"_s};
        // A break ends a line even when nothing precedes it: one empty line here, against no line
        // at all for empty text.
        QTest::newRow("only a break") << u"\r\n"_s << QStringList{QString()};
        QTest::newRow("trailing empty line") << u"a\r\n\r\n"_s << QStringList{u"a"_s, QString()};
    }
    void lineEnds() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(notes::splitLines(text), lines);
    }

    // The mark at the front decides the encoding and is not part of the first line. Without a mark
    // the bytes are read as CP949, whatever they look like.
    void decodeFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<Encoding>("encoding");
        // 똠 lies outside KS X 1001: only the Windows table gives 8C 63.
        QTest::newRow("CP949") << QByteArray("\x8c\x63\r\n\xb0\xa1 a\r\n")
                               << QStringList{u"똠"_s, u"가 a"_s} << Encoding::Cp949;
        QTest::newRow("UTF-8 BOM, lone LF") << kUtf8Bom + u"똠\n가"_s.toUtf8()
                                            << QStringList{u"똠"_s, u"가"_s} << Encoding::Utf8Bom;
        QTest::newRow("UTF-16 LE BOM, lone CR")
            << kUtf16LeBom + utf16le(u"똠\r가\r"_s) << QStringList{u"똠"_s, u"가"_s}
            << Encoding::Utf16LeBom;
        // The emoji lies outside the basic plane, so it is the surrogate pair D8 3D DE 00 in this
        // byte order. A reader that took bytes singly would stop or split at the zero byte.
        QTest::newRow("UTF-16 BE BOM")
            << kUtf16BeBom + utf16be(u"😀\r\n"_s) << QStringList{u"😀"_s} << Encoding::Utf16BeBom;
        // The expected text comes from cp949::decode itself, so this row pins which decoder is
        // chosen, not what the three UTF-8 bytes of the syllable turn into.
        QTest::newRow("UTF-8 without BOM is CP949")
            << u"가"_s.toUtf8() << QStringList{cp949::decode(u"가"_s.toUtf8())} << Encoding::Cp949;
        // The encoding is reported even with no line to read, so a file emptied of its text can be
        // saved again with the same mark.
        QTest::newRow("BOM alone") << kUtf8Bom << QStringList{} << Encoding::Utf8Bom;
    }
    // Both halves of the result matter: the lines are what is shown, the encoding is what a later
    // save is given.
    void decodeFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QFETCH(Encoding, encoding);
        const notes::TextLines t = notes::decodeLines(bytes);
        QCOMPARE(t.lines, lines);
        QCOMPARE(t.encoding, encoding);
    }

    // The bytes column is used twice, as the output expected from encodeTemplates and as the input
    // of decodeLines. The readBack column is separate because writing can change the list, as the
    // rows with several lines and with "?" show.
    void templatesFile_data() {
        QTest::addColumn<QStringList>("templates");
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("readBack");
        // No templates give no bytes, and without a mark an empty file reads as CP949 again.
        QTest::newRow("none") << QStringList{} << Encoding::Cp949 << QByteArray() << QStringList{};
        QTest::newRow("every line ends, the last too")
            << QStringList{u"a"_s, u"똠"_s} << Encoding::Cp949 << QByteArray("a\r\n\x8c\x63\r\n")
            << QStringList{u"a"_s, u"똠"_s};
        // One empty template still writes its break, two bytes. That is what distinguishes it from
        // an empty list when the file is read.
        QTest::newRow("empty template") << QStringList{QString()} << Encoding::Cp949
                                        << QByteArray("\r\n") << QStringList{QString()};
        // The file has no way to mark where a template ends other than a line break, so a break
        // inside one template makes two of it: one template goes out, two come back.
        QTest::newRow("several lines come back as several templates")
            << QStringList{u"첫줄\n둘째"_s} << Encoding::Cp949 << cp949::encode(u"첫줄\r\n둘째\r\n")
            << QStringList{u"첫줄"_s, u"둘째"_s};
        QTest::newRow("UTF-8 keeps its mark")
            << QStringList{u"😀"_s} << Encoding::Utf8Bom << kUtf8Bom + u"😀\r\n"_s.toUtf8()
            << QStringList{u"😀"_s};
        QTest::newRow("UTF-16 LE keeps its mark")
            << QStringList{u"가"_s, u"b"_s} << Encoding::Utf16LeBom
            << kUtf16LeBom + utf16le(u"가\r\nb\r\n"_s) << QStringList{u"가"_s, u"b"_s};
        // CP949 has no code for the emoji, and the replacement is a single "?" although the
        // character takes two UTF-16 units. The loss is permanent: reading gives "?" back.
        QTest::newRow("outside CP949 becomes ?")
            << QStringList{u"😀"_s} << Encoding::Cp949 << QByteArray("?\r\n") << QStringList{u"?"_s};
    }
    void templatesFile() {
        QFETCH(QStringList, templates);
        QFETCH(Encoding, encoding);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, readBack);
        QCOMPARE(notes::encodeTemplates(templates, encoding), bytes);
        const notes::TextLines t = notes::decodeLines(bytes);
        QCOMPARE(t.lines, readBack);
        QCOMPARE(t.encoding, encoding);
    }

    // Unlike the templates, a message gets no break after its last line; breaks stand only where
    // the memo has them, and its LF is written as CR LF.
    void messageFile_data() {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QString() << Encoding::Cp949 << QByteArray();
        QTest::newRow("no break after the last line")
            << u"가\nb"_s << Encoding::Cp949 << QByteArray("\xb0\xa1\r\nb");
        // Here the break belongs to the memo itself, so it is written. Dropping it would lose the
        // empty line the agent left at the end.
        QTest::newRow("a final empty line is kept")
            << u"a\n"_s << Encoding::Cp949 << QByteArray("a\r\n");
        QTest::newRow("UTF-8") << u"a\nb"_s << Encoding::Utf8Bom << kUtf8Bom + "a\r\nb";
        QTest::newRow("UTF-16 BE")
            << u"똠"_s << Encoding::Utf16BeBom << kUtf16BeBom + utf16be(u"똠"_s);
    }
    void messageFile() {
        QFETCH(QString, memo);
        QFETCH(Encoding, encoding);
        QFETCH(QByteArray, bytes);
        QCOMPARE(notes::encodeMessage(memo, encoding), bytes);
    }

    // No memo here ends in a break. Written, "a\n" becomes "a\r\n", which decodeLines gives as the
    // single line "a", so the lines alone cannot tell it from "a"; messageFile_data covers that
    // case by its bytes.
    void messageRoundTrip_data() {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<Encoding>("encoding");
        QTest::newRow("CP949 lines") << u"안녕하세요\n\n똠 a"_s << Encoding::Cp949;
        QTest::newRow("UTF-8 emoji") << u"😀\nx"_s << Encoding::Utf8Bom;
        QTest::newRow("UTF-16 LE") << u"가\n나"_s << Encoding::Utf16LeBom;
    }
    void messageRoundTrip() {
        QFETCH(QString, memo);
        QFETCH(Encoding, encoding);
        const notes::TextLines t = notes::decodeLines(notes::encodeMessage(memo, encoding));
        QCOMPARE(notes::messageText(t.lines), memo);
        QCOMPARE(t.encoding, encoding);
    }

    // The measure is the size of the text in CP949 with each line break counted as CR LF. "a\nb"
    // is therefore 1 + 2 + 1 = 4, and the same text already holding CR LF is also 4, not 5.
    void byteMeasure_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("bytes");
        QTest::newRow("empty") << QString() << qsizetype(0);
        QTest::newRow("가") << u"가"_s << qsizetype(2);
        QTest::newRow("a") << u"a"_s << qsizetype(1);
        QTest::newRow("two lines a and b") << u"a\nb"_s << qsizetype(4);
        QTest::newRow("CR LF as the file holds it") << u"a\r\nb"_s << qsizetype(4);
        QTest::newRow("a break alone") << u"\n"_s << qsizetype(2);
        QTest::newRow("똠, outside KS X 1001") << u"똠"_s << qsizetype(2);
        QTest::newRow("Hanja") << u"漢字"_s << qsizetype(4);
        QTest::newRow("full-width sign") << u"Ａ！"_s << qsizetype(4);
        // Characters the code page lacks count as the one "?" they are sent as, so the emoji
        // measures less than a syllable.
        QTest::newRow("emoji") << u"😀"_s << qsizetype(1);
        QTest::newRow("Thai letter") << u"ก"_s << qsizetype(1);
        QTest::newRow("70 syllables") << QString(70, u'가') << qsizetype(140);
        // 69 syllables are 138 bytes and the break adds two, the same 140 as 70 syllables in the
        // row above.
        QTest::newRow("69 syllables and a break") << QString(69, u'가') + u"\n"_s << qsizetype(140);
    }
    void byteMeasure() {
        QFETCH(QString, text);
        QFETCH(qsizetype, bytes);
        QCOMPARE(notes::messageBytes(text), bytes);
    }

    // A note can be added when it is not empty and no template equals it as a whole, case ignored.
    void addRule_data() {
        QTest::addColumn<QStringList>("templates");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("canAdd");
        const QStringList list{u"부재중"_s, u"Call back"_s, QString()};
        QTest::newRow("empty note") << list << QString() << false;
        QTest::newRow("new text") << list << u"재통화"_s << true;
        QTest::newRow("equal") << list << u"부재중"_s << false;
        QTest::newRow("differs only in case") << list << u"CALL BACK"_s << false;
        // Blanks are compared as typed: the trailing one makes this a different text.
        QTest::newRow("differs by a blank") << list << u"Call back "_s << true;
        // The first line is already a template, but the comparison takes the whole note, not its
        // lines.
        QTest::newRow("several lines") << list << u"부재중\n재통화"_s << true;
        QTest::newRow("empty list") << QStringList{} << u"x"_s << true;
    }
    void addRule() {
        QFETCH(QStringList, templates);
        QFETCH(QString, note);
        QFETCH(bool, canAdd);
        QCOMPARE(notes::canAddTemplate(templates, note), canAdd);
    }

    // Sending needs four things together: the phone logged in, no call state, a number of at least
    // ten characters and a message that is not empty. Each refused row breaks just one of them.
    void sendAfterEdit_data() {
        QTest::addColumn<bool>("login");
        QTest::addColumn<TCallStatus>("status");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("all hold, 10 characters")
            << true << csNone << u"0101234567"_s << u"a"_s << true;
        QTest::newRow("9 characters") << true << csNone << u"010123456"_s << u"a"_s << false;
        // Eight digits and two hyphens make ten. The rule counts characters as they stand in the
        // field and does not strip the number first.
        QTest::newRow("hyphens count") << true << csNone << u"010-1234-5"_s << u"a"_s << true;
        // Ten UTF-16 units but nine characters.
        QTest::newRow("a surrogate pair is one")
            << true << csNone << u"01012345😀"_s << u"a"_s << false;
        QTest::newRow("phone not logged in")
            << false << csNone << u"01012345678"_s << u"a"_s << false;
        QTest::newRow("calling") << true << csCalling << u"01012345678"_s << u"a"_s << false;
        QTest::newRow("hung up") << true << csHangUp << u"01012345678"_s << u"a"_s << false;
        QTest::newRow("empty message") << true << csNone << u"01012345678"_s << QString() << false;
    }
    void sendAfterEdit() {
        QFETCH(bool, login);
        QFETCH(TCallStatus, status);
        QFETCH(QString, number);
        QFETCH(QString, message);
        QFETCH(bool, enabled);
        QCOMPARE(notes::sendEnabledAfterMessageEdit(login, status, number, message), enabled);
    }

    void readAndWriteFiles() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"send.txt"_s);
        QString error;
        // A file that is not there gives no value and a text in error, which is how the caller
        // tells it from an empty file.
        QVERIFY(!notes::readLines(path, &error));
        QVERIFY(!error.isEmpty());

        // Written first so that the next write has something longer to replace: 20 bytes, then 5.
        // A write that did not cut the file would leave the old tail behind and fail the
        // comparison below.
        QVERIFY(notes::writeFile(path, QByteArray("old contents, longer"), &error));
        QVERIFY(notes::writeFile(path, QByteArray("\xb0\xa1\r\nb"), &error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("\xb0\xa1\r\nb"));
        const auto read = notes::readLines(path, &error);
        QVERIFY(read);
        QCOMPARE(read->lines, (QStringList{u"가"_s, u"b"_s}));

        // Emptied so that the text checked next can come only from the call that follows.
        error.clear();
        // The folder "missing" does not exist, and writeFile does not create it: the call fails
        // and says why.
        QVERIFY(!notes::writeFile(dir.filePath(u"missing/x.txt"_s), QByteArray("x"), &error));
        QVERIFY(!error.isEmpty());
        error.clear();
        // A path that exists but is a folder has to fail as well, rather than read as a file
        // without lines.
        QVERIFY(!notes::readLines(dir.path(), &error));
        QVERIFY(!error.isEmpty());
    }

    // Templates and message texts are customer data: the written file is the agent's
    // alone whatever the umask, and a file an earlier version left open is closed.
    void writtenFilesAreTheOwnersAlone_data() {
        QTest::addColumn<int>("before"); // -1: no file yet
        QTest::newRow("new file") << -1;
        QTest::newRow("left readable by all") << 0644;
        QTest::newRow("left writable by all") << 0666;
    }
    void writtenFilesAreTheOwnersAlone() {
        QFETCH(int, before);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"note.txt"_s);
        QString error;
        // The file is first made by writeFile and then given the mode an older file might have,
        // since the test is about replacing it.
        if (before >= 0) {
            QVERIFY(notes::writeFile(path, QByteArray("earlier"), &error));
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(before)), 0);
        }
        // With a umask of 0 the system takes no permission bits away, so a mode of 0600 can come
        // only from writeFile itself. The old mask is put back before the checks, because a
        // failing check leaves the function at once.
        const mode_t oldMask = ::umask(0);
        const bool written = notes::writeFile(path, QByteArray("a\r\n"), &error);
        ::umask(oldMask);
        QVERIFY2(written, qPrintable(error));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask 07777 removes the file type from st_mode and keeps the permissions with the
        // setuid, setgid and sticky bits. On failure the mode is printed in octal.
        QVERIFY2((st.st_mode & 07777) == 0600, qPrintable(QString::number(st.st_mode & 07777, 8)));
    }

    // A write cut short (here by a file-size limit, as a full disk would) leaves the file
    // that was there, not the bytes that made it.
    void cutShortWriteKeepsTheEarlierFile() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"note.txt"_s);
        QString error;
        QVERIFY(notes::writeFile(path, QByteArray("earlier\r\n"), &error));
        // 65536 bytes against a limit of 4096, so the write cannot finish.
        const QByteArray big(64 * 1024, 'x');
        rlimit old{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
        // Writing past the limit raises SIGXFSZ, whose default action ends the process. Ignored,
        // the write fails with an error instead, which is the case wanted here.
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again afterwards.
        small.rlim_cur = 4096;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        const bool written = notes::writeFile(path, big, &error);
        // Limit and signal are restored before the first check, since a failing check returns and
        // the test's own log would then be cut short too.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        QVERIFY2(!written, "a write past the limit must fail");
        QVERIFY(!error.isEmpty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("earlier\r\n"));
        // The listing shows no half-written file left beside the one that was kept.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"note.txt"_s});
    }

    // The time goes between the base name and the suffix as date and time of day, padded with
    // zeros: 9:05:12 becomes 090512. If that name is taken, a counter starting at 2 follows it.
    void asideNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("aside");
        QTest::newRow("free") << u"note.txt"_s << QStringList{} << u"note-20261220-090512.txt"_s;
        QTest::newRow("taken once") << u"send.txt"_s << QStringList{u"send-20261220-090512.txt"_s}
                                    << u"send-20261220-090512-2.txt"_s;
        QTest::newRow("taken twice")
            << u"note.txt"_s
            << QStringList{u"note-20261220-090512.txt"_s, u"note-20261220-090512-2.txt"_s}
            << u"note-20261220-090512-3.txt"_s;
        QTest::newRow("no suffix") << u"note"_s << QStringList{} << u"note-20261220-090512"_s;
    }
    void asideNames() {
        QFETCH(QString, name);
        QFETCH(QStringList, taken);
        QFETCH(QString, aside);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Empty files are enough to occupy the names; their content plays no part.
        for (const QString& t : taken) {
            QFile f(dir.filePath(t));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QDateTime when(QDate(2026, 12, 20), QTime(9, 5, 12));
        // The file to be renamed is never created here: the new name follows from the path, the
        // time and what else lies in the folder.
        QCOMPARE(notes::asideName(dir.filePath(name), when), dir.filePath(aside));
    }

    void moveAsideKeepsWhatWasThere() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDateTime when(QDate(2026, 12, 20), QTime(9, 5, 12));
        const QString note = dir.filePath(u"note.txt"_s);
        QFile f(note);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\xb0\xa1\r\n");
        // Closed before the move, so the buffered bytes are in the file when it gets its new name.
        f.close();
        const QString aside = notes::moveAside(note, when);
        QCOMPARE(aside, dir.filePath(u"note-20261220-090512.txt"_s));
        QVERIFY2(!QFileInfo::exists(note), "the name is free for the next save");
        QFile moved(aside);
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(moved.readAll(), QByteArray("\xb0\xa1\r\n"));

        // A folder in the file's place is moved with everything in it.
        const QString send = dir.filePath(u"send.txt"_s);
        // mkpath makes send.txt itself a folder, with "inner" as the content that has to come
        // along.
        QVERIFY(QDir().mkpath(send + u"/inner"_s));
        const QString folderAside = notes::moveAside(send, when);
        QCOMPARE(folderAside, dir.filePath(u"send-20261220-090512.txt"_s));
        QVERIFY(QFileInfo(folderAside + u"/inner"_s).isDir());
        QVERIFY(!QFileInfo::exists(send));

        // An empty name is the answer when there was nothing to move, so a caller can tell it from
        // a move that happened.
        QVERIFY2(notes::moveAside(dir.filePath(u"missing.txt"_s), when).isEmpty(),
                 "nothing to move gives no name");
    }

    // These three only build paths; /base need not exist. Both text files share the db folder,
    // while sms lies directly under the base.
    void filesUnderTheBaseFolder() {
        QCOMPARE(notes::noteFile(u"/base"_s), u"/base/db/note.txt"_s);
        QCOMPARE(notes::sendFile(u"/base"_s), u"/base/db/send.txt"_s);
        QCOMPARE(notes::smsFolder(u"/base"_s), u"/base/sms"_s);
    }
};

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestNotes)
#include "tst_notes.moc"
