// The settings file: agents and installers edit it by hand, so writing one key must
// leave the rest of their file alone, and whatever is in it, broken or from an earlier
// version, must read without surprises.

#include "app/codec.h"
#include "app/inifile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A hand-edited file as the installer leaves it: a mark, CR LF, comments of both
// kinds, a commented-out key, odd spacing, the same key name in two sections, and a
// blank line at the end.
const QByteArray kFixture = "\xEF\xBB\xBF"
                            "; Orbelin settings\r\n"
                            "\r\n"
                            "[Server]\r\n"
                            "; Port=1\r\n"
                            "Host=db.example.kr\r\n"
                            "Port=3306\r\n"
                            "  Name = \xEA\xB9\x80 \xEC\xB2\xA0\xEC\x88\x98  \r\n"
                            "# end of server\r\n"
                            "\r\n"
                            "[Proxy]\r\n"
                            "Port=8080\r\n"
                            "Empty=\r\n"
                            "\r\n"
                            "[Unknown.Plugin]\r\n"
                            "opaque line without equals\r\n"
                            "Z=1\r\n"
                            "A=2\r\n"
                            "\r\n";

// A file that can't be opened reads as empty bytes, the same as an empty file. The callers compare
// against or search for non-empty content, so a file that is not there fails their check.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Literal bytes with every NUL they hold.
template <qsizetype N> QByteArray bytesOf(const char (&s)[N]) {
    // N counts the terminator the compiler adds to a literal, hence N - 1: "\xFF\xFE\x41" has N =
    // 4 and gives 3 bytes. Building a QByteArray from the bare pointer would stop at the first NUL
    // instead.
    return QByteArray(s, N - 1);
}

// The same content as save() gives it: the UTF-8 mark first.
QByteArray withMark(const char* body) {
    // The body is taken as a C string and ends at its first NUL, so content with NULs goes through
    // bytesOf() instead.
    return QByteArray("\xEF\xBB\xBF") + QByteArray(body);
}

// Truncate matters because the rows of one test share a path: a shorter file would otherwise keep
// the tail of the row before. Leaving the function closes the file, so its buffer is flushed
// before the caller opens an IniFile on it.
bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

// Qt Test calls each private slot as a test, and a slot ending in _data fills the rows its
// namesake runs through, one call per row. The tests share only m_dir: each one writes, removes or
// never creates its own path there, so none depends on what another left behind.
class TestIniFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before the other slots; a failure here keeps them from running, as all of them build
    // their paths from m_dir.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void readsFixture_data();
    void readsFixture();
    void writeKeepsOtherLines_data();
    void writeKeepsOtherLines();
    void newKeyPlacement_data();
    void newKeyPlacement();
    void valueRoundTrip_data();
    void valueRoundTrip();
    void missingFile();
    void corruptFile_data();
    void corruptFile();
    void readInteger_data();
    void readInteger();
    void namesIgnoreCase();
    void earlierCodePageFile();
    void saveFailsWhenFolderMissing();
    void saveFailsInReadOnlyFolder();
    void savedFileIsOwnerOnly_data();
    void savedFileIsOwnerOnly();
    void saveFailureIsToldOnce();
    void brokenUtf16TextKeepsTheLines();

private:
    // Deleted together with its contents when the test object goes away, so tests leave their
    // files where they are.
    QTemporaryDir m_dir;
};

// For a key that is not present, value holds "-", the default that readsFixture() passes in.
void TestIniFile::readsFixture_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << u"Server"_s << u"Host"_s << true << u"db.example.kr"_s;
    // The commented-out "; Port=1" above it is not a key.
    QTest::newRow("after commented key") << u"Server"_s << u"Port"_s << true << u"3306"_s;
    QTest::newRow("spaces around") << u"Server"_s << u"Name"_s << true << u"김 철수"_s;
    QTest::newRow("same key, other section") << u"Proxy"_s << u"Port"_s << true << u"8080"_s;
    // An empty value counts as a present key, so reading it gives an empty string and not the
    // default "-".
    QTest::newRow("empty value") << u"Proxy"_s << u"Empty"_s << true << QString();
    QTest::newRow("not in that section") << u"Proxy"_s << u"Host"_s << false << u"-"_s;
    QTest::newRow("dotted section") << u"Unknown.Plugin"_s << u"A"_s << true << u"2"_s;
    QTest::newRow("no such section") << u"Nothing"_s << u"Port"_s << false << u"-"_s;
}

void TestIniFile::readsFixture() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(bool, present);
    QFETCH(QString, value);

    const QString path = m_dir.filePath(u"read.ini"_s);
    QVERIFY(writeAll(path, kFixture));
    const IniFile ini(path);
    QCOMPARE(ini.hasKey(section, key), present);
    // No value in the fixture is "-", so getting it back shows that the default was used.
    QCOMPARE(ini.readString(section, key, u"-"_s), value);
}

// oldLine and newLine carry the line break on both sides, so a match is one whole line and never
// part of a longer one.
void TestIniFile::writeKeepsOtherLines_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("oldLine");
    QTest::addColumn<QByteArray>("newLine");

    QTest::newRow("key after a comment")
        << u"Server"_s << u"Port"_s << u"3307"_s << QByteArray("\r\nPort=3306\r\n")
        << QByteArray("\r\nPort=3307\r\n");
    QTest::newRow("same name in second section")
        << u"Proxy"_s << u"Port"_s << u"3128"_s << QByteArray("\r\nPort=8080\r\n")
        << QByteArray("\r\nPort=3128\r\n");
    QTest::newRow("empty value filled")
        << u"Proxy"_s << u"Empty"_s << u"채움"_s << QByteArray("\r\nEmpty=\r\n")
        << QByteArray("\r\nEmpty=\xEC\xB1\x84\xEC\x9B\x80\r\n");
    // Z stands before A in the fixture, so a writer that sorted keys would fail the byte
    // comparison.
    QTest::newRow("first of unordered keys")
        << u"Unknown.Plugin"_s << u"Z"_s << u"9"_s << QByteArray("\r\nZ=1\r\n")
        << QByteArray("\r\nZ=9\r\n");
}

void TestIniFile::writeKeepsOtherLines() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, oldLine);
    QFETCH(QByteArray, newLine);

    const QString path = m_dir.filePath(u"keep.ini"_s);
    QVERIFY(writeAll(path, kFixture));
    // The expected bytes come from a replace() on the fixture. With no match it would change
    // nothing, and with two it would change a line that save() must leave alone.
    QCOMPARE(kFixture.count(oldLine), 1);

    IniFile ini(path);
    ini.writeString(section, key, value);
    QVERIFY(ini.save());

    // The whole file is compared, not just the changed line: the mark, the odd spaces around Name,
    // the line without equals and the closing blank line must all come back byte for byte.
    QByteArray expected = kFixture;
    expected.replace(oldLine, newLine);
    QCOMPARE(readAll(path), expected);
}

void TestIniFile::newKeyPlacement_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("after");

    // After the section's last key: a commented-out key and the blank line that close it
    // stay below.
    QTest::newRow("into existing section")
        << withMark("[A]\r\nx=1\r\n; was x=0\r\n\r\n[B]\r\ny=2\r\n") << u"A"_s << u"k"_s
        << withMark("[A]\r\nx=1\r\nk=v\r\n; was x=0\r\n\r\n[B]\r\ny=2\r\n");
    QTest::newRow("section named in other case")
        << withMark("[Login]\r\nUser=kim\r\n\r\n[B]\r\n") << u"LOGIN"_s << u"k"_s
        << withMark("[Login]\r\nUser=kim\r\nk=v\r\n\r\n[B]\r\n");
    QTest::newRow("into last section") << withMark("[A]\r\nx=1\r\n[B]\r\ny=2\r\n") << u"B"_s
                                       << u"k"_s << withMark("[A]\r\nx=1\r\n[B]\r\ny=2\r\nk=v\r\n");
    // With no key to follow, the new one goes right under the header and the blank line still
    // separates it from [B].
    QTest::newRow("into section without keys")
        << withMark("[A]\r\n\r\n[B]\r\ny=2\r\n") << u"A"_s << u"k"_s
        << withMark("[A]\r\nk=v\r\n\r\n[B]\r\ny=2\r\n");
    // A blank line is put before the new header when the file does not end in one; the next row
    // shows that one already there is used and not doubled.
    QTest::newRow("new section appended") << withMark("[A]\r\nx=1\r\n") << u"New"_s << u"k"_s
                                          << withMark("[A]\r\nx=1\r\n\r\n[New]\r\nk=v\r\n");
    QTest::newRow("new section after trailing blank")
        << withMark("[A]\r\nx=1\r\n\r\n") << u"New"_s << u"k"_s
        << withMark("[A]\r\nx=1\r\n\r\n[New]\r\nk=v\r\n");
    // Empty bytes mean that no file is written beforehand. The result starts with the mark and
    // then the header, with no blank line between them.
    QTest::newRow("new file") << QByteArray() << u"New"_s << u"k"_s << withMark("[New]\r\nk=v\r\n");
}

void TestIniFile::newKeyPlacement() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, after);

    const QString path = m_dir.filePath(u"place.ini"_s);
    // The row before leaves its file here, and the "new file" row needs the path to be absent.
    QFile::remove(path);
    if (!before.isEmpty())
        QVERIFY(writeAll(path, before));

    IniFile ini(path);
    ini.writeString(section, key, u"v"_s);
    QVERIFY(ini.save());
    QCOMPARE(readAll(path), after);
}

// Only the "line breaks" row expects something other than what it wrote: each CR and each LF turns
// into one space, so "\r\n" gives two spaces and a lone "\n" gives one.
void TestIniFile::valueRoundTrip_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Korean") << u"휴대폰오토콜오벨린입니다"_s << u"휴대폰오토콜오벨린입니다"_s;
    QTest::newRow("outside KS X 1001") << u"똠펲 안내"_s << u"똠펲 안내"_s;
    QTest::newRow("comma") << u"a,b"_s << u"a,b"_s;
    QTest::newRow("equals") << u"x=y"_s << u"x=y"_s;
    QTest::newRow("double quotes")
        << u"\"quoted, with = and ;\""_s << u"\"quoted, with = and ;\""_s;
    QTest::newRow("single quotes") << u"'a','b'"_s << u"'a','b'"_s;
    QTest::newRow("semicolon inside") << u"a; b"_s << u"a; b"_s;
    QTest::newRow("brackets") << u"[not a section]"_s << u"[not a section]"_s;
    // A line break would start a stray line; it is kept as a space instead.
    QTest::newRow("line breaks") << u"one\r\ntwo\nthree"_s << u"one  two three"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestIniFile::valueRoundTrip() {
    QFETCH(QString, value);
    QFETCH(QString, expected);

    const QString path = m_dir.filePath(u"value.ini"_s);
    QFile::remove(path);
    {
        IniFile ini(path);
        ini.writeString(u"Call"_s, u"Title"_s, value);
        // A second key after the tested one shows that the value did not spill over its line and
        // swallow or break what follows.
        ini.writeString(u"Call"_s, u"After"_s, u"kept"_s);
        QVERIFY(ini.save());
    }
    // A new object has to read the file, so the values compared can't come from the memory of the
    // one that wrote them.
    const IniFile back(path);
    QVERIFY(back.hasKey(u"Call"_s, u"Title"_s));
    QCOMPARE(back.readString(u"Call"_s, u"Title"_s, u"-"_s), expected);
    QCOMPARE(back.readString(u"Call"_s, u"After"_s), u"kept"_s);
}

void TestIniFile::missingFile() {
    const QString path = m_dir.filePath(u"missing/none.ini"_s);
    const IniFile ini(path);
    QCOMPARE(ini.path(), path);
    QVERIFY(!ini.hasKey(u"Server"_s, u"Host"_s));
    QCOMPARE(ini.readString(u"Server"_s, u"Host"_s, u"localhost"_s), u"localhost"_s);
    QCOMPARE(ini.readString(u"Server"_s, u"Host"_s), QString());
    QCOMPARE(ini.readInteger(u"Server"_s, u"Port"_s, 3306), 3306);
    // Reading never creates it.
    QVERIFY(!QFile::exists(path));
}

// No row may hold a usable Host or Port inside [Server], because corruptFile() expects the
// defaults for both in all of them.
void TestIniFile::corruptFile_data() {
    QTest::addColumn<QByteArray>("bytes");

    QByteArray noise(4096, Qt::Uninitialized);
    // The fixed seed gives the same 4096 bytes on each run, so a failure can be repeated.
    QRandomGenerator gen(949);
    // bounded() leaves out its upper limit, so 256 yields 0 to 255, any byte value.
    for (char& c : noise)
        c = char(gen.bounded(256));
    QTest::newRow("random bytes") << noise;
    QTest::newRow("NULs") << QByteArray(512, '\0');
    // The literal is split before "12" on purpose: written together, \012 would be a single octal
    // escape, a line feed, and not a NUL followed by two digits.
    QTest::newRow("NULs inside lines") << bytesOf("[Ser\0ver]\r\nHo\0st=x\r\nPort=\0"
                                                  "12\r\n");
    QTest::newRow("lines without equals")
        << QByteArray("Server\r\nHost\r\nPort 3306\r\n[\r\n]\r\n");
    // Both names exist but stand above any header, so a lookup in [Server] must not find them.
    QTest::newRow("keys without section") << QByteArray("Host=x\r\nPort=1\r\n");
    QTest::newRow("empty key") << QByteArray("[Server]\r\n=x\r\n = y\r\n");
    // The mark announces two-byte units, but a single byte follows, half a unit.
    QTest::newRow("lone UTF-16 mark, odd length") << bytesOf("\xFF\xFE\x41");
    // 0xB0 opens a two-byte character whose second byte is cut off by the end of the file.
    QTest::newRow("truncated code page 949") << bytesOf("[Server]\r\nHost\xB0");
}

void TestIniFile::corruptFile() {
    QFETCH(QByteArray, bytes);

    const QString path = m_dir.filePath(u"corrupt.ini"_s);
    QVERIFY(writeAll(path, bytes));
    IniFile ini(path);
    QVERIFY(!ini.hasKey(u"Server"_s, u"Host"_s));
    QCOMPARE(ini.readString(u"Server"_s, u"Host"_s, u"localhost"_s), u"localhost"_s);
    QCOMPARE(ini.readInteger(u"Server"_s, u"Port"_s, 3306), 3306);

    // Still usable: a key written now is there after saving.
    ini.writeInteger(u"Server"_s, u"Port"_s, 3307);
    QVERIFY(ini.save());
    // The default is 0 here, so 3307 can only come from the saved file.
    QCOMPARE(IniFile(path).readInteger(u"Server"_s, u"Port"_s, 0), 3307);
}

// readInteger() passes 42 as the default, so a row expecting 42 says that the text is refused as a
// whole: "7x" does not read as 7, nor "1.5" as 1.
void TestIniFile::readInteger_data() {
    QTest::addColumn<QByteArray>("line"); // empty: the key is not in the file
    QTest::addColumn<int>("expected");

    QTest::newRow("one") << QByteArray("N=1") << 1;
    QTest::newRow("zero") << QByteArray("N=0") << 0;
    QTest::newRow("negative") << QByteArray("N=-3") << -3;
    // Spaces around a value are not part of it, as in every INI reader.
    QTest::newRow("spaces around") << QByteArray("N= 7 ") << 7;
    QTest::newRow("spaces around the key") << QByteArray(" N = 7") << 7;
    QTest::newRow("tab") << QByteArray("N=\t8\t") << 8;
    QTest::newRow("largest") << QByteArray("N=2147483647") << 2147483647;
    QTest::newRow("letters") << QByteArray("N=abc") << 42;
    QTest::newRow("trailing letters") << QByteArray("N=7x") << 42;
    QTest::newRow("decimal") << QByteArray("N=1.5") << 42;
    QTest::newRow("inner space") << QByteArray("N=1 2") << 42;
    // One above the largest int of the row "largest"; it falls back to the default and neither
    // wraps nor is clipped.
    QTest::newRow("overflow") << QByteArray("N=2147483648") << 42;
    QTest::newRow("empty") << QByteArray("N=") << 42;
    QTest::newRow("missing") << QByteArray() << 42;
}

void TestIniFile::readInteger() {
    QFETCH(QByteArray, line);
    QFETCH(int, expected);

    const QString path = m_dir.filePath(u"int.ini"_s);
    // For the "missing" row the empty line leaves just a blank line, while Other=5 keeps the
    // section itself in place.
    QVERIFY(writeAll(path, "[S]\r\nOther=5\r\n" + line + "\r\n"));
    QCOMPARE(IniFile(path).readInteger(u"S"_s, u"N"_s, 42), expected);
}

void TestIniFile::namesIgnoreCase() {
    const QString path = m_dir.filePath(u"case.ini"_s);
    QVERIFY(writeAll(path, "[Login]\r\nUserId=kim\r\n"));

    IniFile ini(path);
    QCOMPARE(ini.readString(u"LOGIN"_s, u"userid"_s), u"kim"_s);
    QCOMPARE(ini.readString(u"login"_s, u"USERID"_s), u"kim"_s);

    // Written under another spelling it is still the same key: replaced, not doubled.
    ini.writeString(u"LOGIN"_s, u"USERID"_s, u"lee"_s);
    QVERIFY(ini.save());
    const QByteArray saved = readAll(path);
    // The value is counted and not the key, so the test does not fix which spelling of the key the
    // saved line uses.
    QCOMPARE(saved.count("lee"), 1);
    QVERIFY(!saved.contains("kim"));
    // The header keeps the spelling found in the file, though the write asked for LOGIN.
    QCOMPARE(saved.count("[Login]"), 1);
    QCOMPARE(IniFile(path).readString(u"Login"_s, u"UserId"_s), u"lee"_s);
}

void TestIniFile::earlierCodePageFile() {
    const QString title = u"휴대폰오토콜오벨린입니다 똠"_s;
    const QString path = m_dir.filePath(u"old.ini"_s);
    const QByteArray old =
        cp949::encode(QString(u"; 설정\r\n[Call]\r\nTitle="_s + title + u"\r\n"_s));
    // Makes sure the input has no UTF-8 mark, so the reader has to tell the encoding from the
    // bytes themselves.
    QVERIFY(!old.startsWith("\xEF\xBB\xBF"));
    QVERIFY(writeAll(path, old));

    IniFile ini(path);
    QCOMPARE(ini.readString(u"Call"_s, u"Title"_s), title);

    // Saved again it changes form but keeps its text, comment included.
    ini.writeInteger(u"Call"_s, u"Count"_s, 1);
    QVERIFY(ini.save());
    const IniFile back(path);
    QCOMPARE(back.readString(u"Call"_s, u"Title"_s), title);
    // Searching for the UTF-8 bytes of the comment checks two things at once: the file is no
    // longer in code page 949, and a line that is not a key was converted along with the rest.
    QVERIFY(readAll(path).contains(u"; 설정"_s.toUtf8()));
}

void TestIniFile::saveFailsWhenFolderMissing() {
    const QString path = m_dir.filePath(u"no/such/folder/orbelin.ini"_s);
    IniFile ini(path);
    ini.writeString(u"A"_s, u"k"_s, u"v"_s);
    // Has to come before save(). It also makes the warning compulsory, since Qt Test fails the
    // test if an announced message never arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot write settings file"_s));
    QVERIFY(!ini.save());
    QVERIFY(!QFile::exists(path));
}

void TestIniFile::saveFailsInReadOnlyFolder() {
    if (::geteuid() == 0)
        QSKIP("running as root: folder permissions do not bind");

    const QString folder = m_dir.filePath(u"readonly"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/orbelin.ini"_s;
    QVERIFY(writeAll(path, "[A]\r\nk=old\r\n"));
    // 0500 lets the owner list and enter the folder but not create, rename or delete anything in
    // it. The file's own mode is left as it was, so the folder alone is what makes save() fail.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0500), 0);

    IniFile ini(path);
    ini.writeString(u"A"_s, u"k"_s, u"new"_s);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot write settings file"_s));
    // The result is kept and checked only after the mode is restored: a failing QVERIFY returns at
    // once and would leave the folder read-only when m_dir is to be removed.
    const bool saved = ini.save();
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    QVERIFY(!saved);
    // A failed save must leave the old content whole, neither emptied nor half written.
    QCOMPARE(readAll(path), QByteArray("[A]\r\nk=old\r\n"));
}

// The file holds the agent's id, phone number and protected password: nobody else on the
// machine may read it, whether it is new or was left readable by an earlier run.
void TestIniFile::savedFileIsOwnerOnly_data() {
    QTest::addColumn<int>("before"); // -1: no file yet
    QTest::newRow("new file") << -1;
    QTest::newRow("readable by all") << 0644;
    QTest::newRow("writable by all") << 0666;
    QTest::newRow("already owner only") << 0600;
}

void TestIniFile::savedFileIsOwnerOnly() {
    QFETCH(int, before);
    const QString path = m_dir.filePath(u"mode.ini"_s);
    QFile::remove(path);
    if (before >= 0) {
        QVERIFY(writeAll(path, "[login]\r\nuser=old\r\n"));
        // The mode is set explicitly because the one a new file gets depends on the umask of
        // whoever runs the test.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(before)), 0);
    }
    IniFile ini(path);
    ini.writeString(u"login"_s, u"user"_s, u"agent7"_s);
    QVERIFY(ini.save());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type and keeps the permission and special bits: a regular file's
    // 0100600 becomes 0600. On failure the mode is printed in octal.
    QVERIFY2((st.st_mode & 07777) == 0600, qPrintable(QString::number(st.st_mode & 07777, 8)));
    QCOMPARE(IniFile(path).readString(u"login"_s, u"user"_s), u"agent7"_s);
}

// The agent hears once that settings cannot be stored, not at every later save.
void TestIniFile::saveFailureIsToldOnce() {
    QStringList told;
    // The setter is static, so one notice serves all IniFile objects and must be set before the
    // first failing save.
    IniFile::setSaveFailureNotice([&told](const QString& p) { told.append(p); });
    const QString missing = m_dir.filePath(u"gone/a.ini"_s);
    const QString other = m_dir.filePath(u"gone/b.ini"_s);
    // Four failing saves give two notices. The last one, going back to the first path after
    // another, shows that more than the latest path is remembered; a new object each time shows
    // that the memory is not kept in the object.
    for (const QString& p : {missing, missing, other, missing}) {
        IniFile ini(p);
        ini.writeString(u"A"_s, u"k"_s, u"v"_s);
        // The warning in the log, unlike the notice, is expected at each of the four saves.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot write settings file"_s));
        QVERIFY(!ini.save());
    }
    // The handler refers to the local list, so it is unset before that list is gone and a later
    // failing save could call it.
    IniFile::setSaveFailureNotice({});
    QCOMPARE(told, (QStringList{missing, other}));
}

// A UTF-16 file may hold half of a surrogate pair; the lines around it are still lines, and
// a key written into its section lands there.
void TestIniFile::brokenUtf16TextKeepsTheLines() {
    const QString path = m_dir.filePath(u"utf16.ini"_s);
    // 0xDC00 is the second half of a surrogate pair with no first half before it. It sits at the
    // end of the user line, right before the line break that must survive.
    QString text = u"[login]\r\nuser=a"_s + QChar(0xDC00) + u"\r\n[mms]\r\nTitle=제목\r\n"_s;
    QVERIFY(writeAll(path, textfile::encode(text, textfile::Encoding::Utf16LeBom)));
    IniFile ini(path);
    QCOMPARE(ini.readString(u"mms"_s, u"Title"_s), u"제목"_s);
    ini.writeString(u"login"_s, u"save"_s, u"1"_s);
    QVERIFY(ini.save());
    const IniFile back(path);
    QCOMPARE(back.readString(u"login"_s, u"save"_s), u"1"_s);
    // The stray half reads back as U+FFFD while the "a" before it stays, so the damage is limited
    // to that one character.
    QCOMPARE(back.readString(u"login"_s, u"user"_s), u"a"_s + QChar::ReplacementCharacter);
    QCOMPARE(back.readString(u"mms"_s, u"Title"_s), u"제목"_s);
    // Counting plain ASCII bytes works because the saved file is no longer UTF-16, where a zero
    // byte would follow each letter. A count of two would mean that the key went into a second
    // [login] section.
    QCOMPARE(readAll(path).count("[login]"), 1);
}

// The guiless main runs on QCoreApplication and needs no display. The moc file has to be included
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
