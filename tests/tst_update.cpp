/*
 * Tests program updates from signing to the swapped program file. Files are signed in memory,
 * spoilt in one way each, and given to the check and the receiver, whose result, reason and folder
 * contents are compared. The replacement step runs as real processes: the test program starts
 * itself as the old program, which starts it again as the step, and the tests follow through a log
 * and a marker file. main() therefore sorts out these roles before Qt Test sees the arguments. The
 * key pairs and the program bytes are made once and shared by the tests.
 */
#include "files/replacement.h"
#include "files/update.h"
#include "keyfile.h"

#include <QDirIterator>
#include <QProcess>
#include <QStorageInfo>
#include <QtTest>

#include <cstdio>

#include <sodium.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Needed for the column of expected check results, which travels through QVariant.
Q_DECLARE_METATYPE(update::Check)

namespace {

// This test program plays the old client itself: started with this argument it starts the
// replacement step exactly as the client does at exit, says so on standard output, and
// ends when its standard input closes.
constexpr char kOldProgram[] = "--play-old-program";
// Started with this argument, a base folder and a program file, it says whether the
// program could be swapped there by the user it runs as: "ok", or the problem.
constexpr char kAskSwap[] = "--ask-swap";
// Serves as user id and as group id: swapProblemsOfAnotherUser gives folders to it, and the asking
// process takes it on.
constexpr uid_t kNobody = 65534;
// The script in newProgramScript() has this number written out in its /proc path, so the two must
// be changed together. With different numbers the script would report "closed" whatever was
// inherited.
constexpr int kLeakedFd = 57;

// Takes base folder, program file, public key, running version and wait in milliseconds, in that
// order; with the program name and the role argument that makes seven. The exit code tells which
// part failed: 2 the arguments, 4 the descriptor, 3 the start of the step, and 0 is a normal end.
int playOldProgram(int argc, char** argv) {
    if (argc != 7)
        return 2;
    replacement::Plan plan;
    plan.baseFolder = QFile::decodeName(argv[2]);
    plan.programFile = QFile::decodeName(argv[3]);
    plan.publicKey = QString::fromLatin1(argv[4]);
    plan.runningVersion = QString::fromLatin1(argv[5]);
    plan.waitMs = QByteArray(argv[6]).toInt();
    // A descriptor left open without close-on-exec, as a library might leave a socket: the
    // new program must not inherit it.
    if (::dup2(STDERR_FILENO, kLeakedFd) != kLeakedFd)
        return 4;
    QString error;
    // /proc/self/exe is this test program, so the helper that gets started comes through main()
    // again and is caught there by runIfAsked().
    if (!replacement::start(u"/proc/self/exe"_s, plan, &error))
        return 3;
    // Standard output is a pipe here and so is buffered in full. Without the flush the line would
    // stay in the buffer until the process ended, while the test waits for it before letting the
    // process end.
    std::fputs("started\n", stdout);
    std::fflush(stdout);
    char c;
    // Blocks until the test closes the write channel, when read() returns 0. What is read does not
    // matter.
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}

// Runs in the process that swapProblemsOfAnotherUser starts under the other user id. Both answers
// leave with exit code 0 and differ in the text on standard output; code 2 means wrong arguments.
int askSwap(int argc, char** argv) {
    if (argc != 4)
        return 2;
    replacement::Plan plan;
    plan.baseFolder = QFile::decodeName(argv[2]);
    plan.programFile = QFile::decodeName(argv[3]);
    const std::optional<QString> problem = replacement::swapProblem(plan);
    // The temporary byte array lives until the end of the whole expression, so the pointer is
    // still valid while fputs() reads it.
    std::fputs(problem ? problem->toLocal8Bit().constData() : "ok", stdout);
    return 0;
}

// A file that cannot be opened gives the same empty result as an empty one. logSays() relies on
// that while the log does not exist yet.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is closed before chmod() so that the buffered bytes are written out and no writer still
// holds a file that may be executed next. Setting the mode afterwards makes it exactly the one
// asked for, whatever the umask.
bool writeFile(const QString& path, const QByteArray& data, mode_t mode = 0644) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size() &&
           (f.close(), ::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

// Gives the permission bits together with setuid, setgid and sticky. A failed stat() gives 0,
// which matches none of the modes the tests expect.
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Hidden entries are listed too, so a temporary file left under a dotted name shows up. Sorting
// makes two listings comparable.
QStringList entries(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                               QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

// A stand-in for a new program version: a shell script that writes where and as what it
// was started, then ends before the shell reaches the signature block behind it.
QByteArray newProgramScript() {
    // replacementAtExit compares the three lines by position: working folder, the path started,
    // and whether descriptor 57 was open. The marker's name is relative, so it appears in whatever
    // folder the program was started in. Without the exit the shell would go on into the binary
    // block appended to the script.
    return "#!/bin/sh\n"
           "if [ -e /proc/$$/fd/57 ]; then fd=inherited; else fd=closed; fi\n"
           "printf '%s\\n%s\\n%s\\n' \"$(pwd -P)\" \"$0\" \"$fd\" > started-by-update\n"
           "exit 0\n";
}

// A block of the earlier format, as the earlier orbsign wrote it: plain Ed25519 over the
// program alone, and no version.
QByteArray signUnversioned(const QByteArray& program, const QByteArray& secretKey) {
    // The size is fixed by the algorithm and libsodium fills the whole buffer, so it need not be
    // cleared first.
    QByteArray signature(update::kSignatureBytes, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(program.constData()),
                         quint64(program.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    // A libsodium Ed25519 secret key ends with its public key, so the key id can be taken from the
    // tail of the secret key. The order is program, signature, key id, magic.
    return program + signature + update::keyId(secretKey.right(update::kPublicKeyBytes)) +
           "ORBSIGv1";
}

} // namespace

// Program updates: the signature block, the receiver that stores only a checked file as
// "update.exe", the version check, the signing tool, and the replacement step run for real
// against a stand-in old program.
class TestUpdate : public QObject {
    Q_OBJECT
    signing::KeyPair m_publisher;
    // A second valid pair whose public key the client is not given. It signs the file that must
    // come back as WrongKey, and it is the key that must not overwrite the publisher's key file.
    signing::KeyPair m_stranger;
    QByteArray m_program;
    // The publisher's public key as text, the form in which verify() and receive() take it.
    QString m_key;
    // The version the tests run as, and one just above it: 10 after 9, so that a comparison
    // of the texts would get it wrong.
    const QString m_running = u"2.4.9"_s;
    const QString m_newer = u"2.4.10"_s;

    QString keyText(const signing::KeyPair& k) const { return signing::publicKeyText(k.publicKey); }

    // Bounded wait for a line of the step's log.
    static bool logSays(const QString& logPath, const QByteArray& what) {
        // Reads the whole log again every 50 ms for up to 30 seconds and returns as soon as the
        // text is there. It finds text logged before the call too, so a line written early is not
        // missed.
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            if (readAll(logPath).contains(what))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

private Q_SLOTS:
    // Runs once before the tests and before their _data functions, which already sign with these
    // keys. If a check fails here, Qt Test runs none of the tests.
    void initTestCase() {
        m_publisher = signing::generateKeyPair();
        m_stranger = signing::generateKeyPair();
        QVERIFY2(m_publisher.secretKey.size() == update::kSecretKeyBytes, "no key pair made");
        m_key = keyText(m_publisher);
        // Bytes of every value, the block's magic among them, as a real build has.
        for (int i = 0; i < 200000; ++i)
            m_program.append(char((i * 7919) >> 3));
        // The magic stands in the body but not at the very end, so a search through the whole file
        // would take this unsigned program for a signed one. The largest product in the loop
        // above, 199999 * 7919, still fits a 32-bit int.
        m_program.append("ORBSIGv1 inside the program is no block");
    }

    void blockIsAppendedAndStripped() {
        const QByteArray signedFile = update::sign(m_program, m_newer, m_publisher.secretKey);
        // The block is the version's text, one byte for its length, and a part of fixed size. For
        // "2.4.10" that is 6 + 1 bytes on top of the fixed part.
        QCOMPARE(signedFile.size(),
                 m_program.size() + m_newer.size() + 1 + update::kFixedBlockBytes);
        QVERIFY2(signedFile.startsWith(m_program), "the program's own bytes must come first");
        QVERIFY2(update::hasBlock(signedFile), "a signed file carries its block");
        QVERIFY2(!update::hasBlock(m_program), "an unsigned build has none");
        QCOMPARE(update::payload(signedFile), m_program);
        QCOMPARE(update::blockVersion(signedFile), update::parseVersion(m_newer));
        // sign() reports a refusal by returning an empty array, for a key of the wrong kind as for
        // a version that does not parse.
        QVERIFY2(update::sign(m_program, m_newer, m_publisher.publicKey).isEmpty(),
                 "a public key cannot sign");
        QVERIFY2(update::sign(m_program, u"2.4.10-beta"_s, m_publisher.secretKey).isEmpty(),
                 "a release is signed with a version that compares");

        // The earlier format: still read, named no version.
        const QByteArray old = signUnversioned(m_program, m_publisher.secretKey);
        QVERIFY2(update::hasBlock(old), "a block of the earlier format is a block");
        QCOMPARE(update::payload(old), m_program);
        // verify() judges the signature and nothing else, so a file of the earlier format is Good
        // here. It is turned away later, when receive() finds no version to compare.
        QCOMPARE(update::verify(old, m_key), update::Check::Good);
        QVERIFY2(!update::blockVersion(old), "the earlier format names no version");
    }

    // The order column says how the offered version stands to the running one. Each row is chosen
    // so that comparing the texts, or counting the parts, would mislead: as text "1.0.10" sorts
    // before "1.0.9".
    void versionsCompareAsNumbers_data() {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("running");
        QTest::addColumn<int>("order"); // 1 newer, 0 the same, -1 older
        QTest::newRow("10 after 9") << u"1.0.10"_s << u"1.0.9"_s << 1;
        QTest::newRow("9 before 10") << u"1.0.9"_s << u"1.0.10"_s << -1;
        QTest::newRow("10.0 after 9.9") << u"10.0"_s << u"9.9"_s << 1;
        QTest::newRow("a major number outweighs the rest") << u"2"_s << u"1.99.99"_s << 1;
        QTest::newRow("the same") << u"1.2.3"_s << u"1.2.3"_s << 0;
        QTest::newRow("trailing zeros change nothing") << u"1.2.3.0"_s << u"1.2.3"_s << 0;
        QTest::newRow("fewer parts, the same") << u"1.0"_s << u"1.0.0"_s << 0;
        QTest::newRow("one more part") << u"1.2.3.1"_s << u"1.2.3"_s << 1;
        QTest::newRow("older") << u"1.1.99"_s << u"1.2"_s << -1;
    }
    void versionsCompareAsNumbers() {
        QFETCH(QString, offered);
        QFETCH(QString, running);
        QFETCH(int, order);
        const std::optional<QVersionNumber> v = update::parseVersion(offered);
        QVERIFY2(v && update::parseVersion(running), "both read as versions");
        const QString problem = update::versionProblem(v, running);
        // An empty problem means "may be installed", and that holds for a strictly newer version
        // alone. The same version and an older one get different texts, and the older one must
        // name both versions.
        QCOMPARE(problem.isEmpty(), order > 0);
        if (order == 0)
            QVERIFY2(problem.contains(u"같은 버전"_s), qPrintable(problem));
        if (order < 0)
            QVERIFY2(problem.contains(offered) && problem.contains(running) &&
                         problem.contains(u"낮습니다"_s),
                     qPrintable(problem));
    }

    // Each text breaks one rule of the accepted form: parts of ASCII digits, none empty, none with
    // a leading zero, joined by single dots, and with limits on their number and length.
    void versionsThatDoNotRead_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("empty part") << u"1..0"_s;
        QTest::newRow("leading dot") << u".1"_s;
        QTest::newRow("trailing dot") << u"1."_s;
        QTest::newRow("leading zero") << u"1.01"_s;
        QTest::newRow("suffix") << u"1.0.0+e2e"_s;
        QTest::newRow("pre-release") << u"1.0-beta"_s;
        QTest::newRow("space") << u" 1.0"_s;
        QTest::newRow("sign") << u"1.-1"_s;
        QTest::newRow("nine parts") << u"1.2.3.4.5.6.7.8.9"_s;
        QTest::newRow("ten digits") << u"1234567890"_s;
        // These count as digits in Unicode, so a test with QChar::isDigit() would let them
        // through; the parser has to ask for '0' to '9'.
        QTest::newRow("full-width digits") << u"１.０"_s;
        // "1." and 31 ones are 2 + 31 = 33 characters.
        QTest::newRow("33 characters") << (u"1."_s + QString(31, u'1'));
    }
    // Signing and reading must agree on what a version is. Otherwise a release could be signed
    // under a text that the client then cannot compare.
    void versionsThatDoNotRead() {
        QFETCH(QString, text);
        QVERIFY2(!update::parseVersion(text), qPrintable(text));
        QVERIFY2(update::sign(m_program, text, m_publisher.secretKey).isEmpty(),
                 "nothing is signed under it");
    }

    // Each row has two expected results: what verify() says and the reason receive() gives. They
    // part in the last rows, where the signature is Good and the file is still refused because of
    // its version.
    void receiverStoresOnlyCheckedFiles_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("key");
        QTest::addColumn<update::Check>("check");
        QTest::addColumn<QString>("refused"); // the agent's reason; empty when accepted

        const QByteArray good = update::sign(m_program, m_newer, m_publisher.secretKey);
        QByteArray programByte = good;
        programByte[1234] = char(programByte[1234] ^ 0x01);
        QByteArray signatureByte = good;
        // The fixed part begins with the signature, so the offset of 10 lands inside it and leaves
        // key id and magic whole. The file is still recognised as signed by this key and fails at
        // the signature itself.
        const qsizetype signatureAt = good.size() - update::kFixedBlockBytes;
        signatureByte[signatureAt + 10] = char(signatureByte[signatureAt + 10] ^ 0x80);
        const QByteArray block = good.right(update::kFixedBlockBytes + m_newer.size() + 1);
        // An older release signed as it was, its version raised afterwards.
        QByteArray raised = update::sign(m_program, u"2.4.8"_s, m_publisher.secretKey);
        // Both texts have five characters, so the length byte and every offset still fit. The one
        // thing wrong is that the version is no longer the one signed.
        raised.replace("2.4.8", "9.4.8");
        // An earlier-format signature of a program that happened to end as a version and its
        // length would, renamed to this format.
        QByteArray renamed = signUnversioned(m_program + "9.9.9" + char(5), m_publisher.secretKey);
        // The program signed here ends in "9.9.9" and the byte 5, so under the new magic the tail
        // reads as version 9.9.9 with its length. The signature does cover those bytes in the
        // plain way of the earlier format. It fails only if the newer format signs something other
        // than the bare bytes.
        renamed.replace(renamed.size() - update::kMagicBytes, update::kMagicBytes, "ORBSIGv2");
        // This and the next helper take the expected texts from the functions that word them. The
        // rows thus check which reason is given and need no change when the wording does.
        const auto tooOld = [&](const QString& version) {
            return update::versionProblem(update::parseVersion(version), m_running);
        };
        const auto bad = [](update::Check c) {
            return update::checkReason(c);
        };

        QTest::newRow("signed by the publisher, newer")
            << good << m_key << update::Check::Good << QString();
        QTest::newRow("key with spaces around it")
            << good << (u"  "_s + m_key + u" "_s) << update::Check::Good << QString();
        QTest::newRow("no key configured")
            << good << QString() << update::Check::NoKey << bad(update::Check::NoKey);
        QTest::newRow("key not Base64")
            << good << u"not*base64!"_s << update::Check::BadKey << bad(update::Check::BadKey);
        // Valid Base64, but one byte short of the 32 an Ed25519 public key has, so the length must
        // be checked after decoding.
        QTest::newRow("key of 31 bytes")
            << good << QString::fromLatin1(QByteArray(31, 'k').toBase64()) << update::Check::BadKey
            << bad(update::Check::BadKey);
        QTest::newRow("unsigned build")
            << m_program << m_key << update::Check::NoBlock << bad(update::Check::NoBlock);
        QTest::newRow("empty frame")
            << QByteArray() << m_key << update::Check::NoBlock << bad(update::Check::NoBlock);
        QTest::newRow("one program byte changed")
            << programByte << m_key << update::Check::BadSignature
            << bad(update::Check::BadSignature);
        QTest::newRow("one signature byte changed")
            << signatureByte << m_key << update::Check::BadSignature
            << bad(update::Check::BadSignature);
        // The block is recognised by its last bytes. With one gone the file counts as unsigned,
        // not as wrongly signed.
        QTest::newRow("cut short by one byte")
            << good.chopped(1) << m_key << update::Check::NoBlock << bad(update::Check::NoBlock);
        QTest::newRow("program bytes missing before the block")
            << (m_program.left(m_program.size() / 2) + block) << m_key
            << update::Check::BadSignature << bad(update::Check::BadSignature);
        // The key id in the block tells this case from a damaged file, so the agent gets a reason
        // of its own for it.
        QTest::newRow("signed with another key")
            << update::sign(m_program, m_newer, m_stranger.secretKey) << m_key
            << update::Check::WrongKey << bad(update::Check::WrongKey);
        // The payload is empty here, while the signature was made over the whole program.
        QTest::newRow("block alone")
            << block << m_key << update::Check::BadSignature << bad(update::Check::BadSignature);
        QTest::newRow("version raised after signing")
            << raised << m_key << update::Check::BadSignature << bad(update::Check::BadSignature);
        QTest::newRow("earlier-format signature under this format's name")
            << renamed << m_key << update::Check::BadSignature << bad(update::Check::BadSignature);
        // The length byte is one above the limit, and as many version characters do stand in front
        // of it. The limit itself has to refuse this, since there is no lack of bytes to notice.
        QTest::newRow("length of the version out of range")
            << (m_program + QByteArray(update::kMaxVersionBytes + 1, '1') +
                char(update::kMaxVersionBytes + 1) + good.right(update::kFixedBlockBytes))
            << m_key << update::Check::BadSignature << bad(update::Check::BadSignature);
        QTest::newRow("an older release, signed")
            << update::sign(m_program, u"2.4.8"_s, m_publisher.secretKey) << m_key
            << update::Check::Good << tooOld(u"2.4.8"_s);
        QTest::newRow("the running release again")
            << update::sign(m_program, m_running, m_publisher.secretKey) << m_key
            << update::Check::Good << tooOld(m_running);
        QTest::newRow("the running release under another spelling")
            << update::sign(m_program, m_running + u".0"_s, m_publisher.secretKey) << m_key
            << update::Check::Good << tooOld(m_running);
        QTest::newRow("earlier format, no version")
            << signUnversioned(m_program, m_publisher.secretKey) << m_key << update::Check::Good
            << update::versionProblem(std::nullopt, m_running);
    }
    // Checks each row twice, by verify() alone and then through receive(), which adds the version
    // check and the storing. The folder starts with an older update.exe, so a refusal that deleted
    // or emptied it would be seen.
    void receiverStoresOnlyCheckedFiles() {
        QFETCH(QByteArray, data);
        QFETCH(QString, key);
        QFETCH(update::Check, check);
        QFETCH(QString, refused);
        QCOMPARE(update::verify(data, key), check);

        QTemporaryDir base;
        const QString updatePath = base.filePath(u"update.exe"_s);
        // An earlier run's file: replaced by an accepted update, untouched by a refused one.
        QVERIFY(writeFile(updatePath, "stale update"));
        // An accepted update has no reason and a refused one has one; the row's expected text
        // decides which of the two is due.
        const update::Received r = update::receive(base.path(), data, key, m_running);
        QCOMPARE(r.accepted, refused.isEmpty());
        if (r.accepted) {
            QVERIFY2(r.reason.isEmpty(), qPrintable(r.reason));
            // The file is stored with its block still on, because the replacement step checks the
            // signature again before the swap.
            QCOMPARE(readAll(updatePath), data);
        } else {
            QCOMPARE(r.reason, refused);
            QVERIFY2(!r.reason.isEmpty(), "a refusal needs a reason the agent can read");
            QCOMPARE(readAll(updatePath), QByteArray("stale update"));
        }
        // With update.exe as the single entry, no temporary file was left behind, whether the
        // update was taken or not.
        QCOMPARE(entries(base.path()), QStringList{u"update.exe"_s});
    }

    // A running program that cannot name its version takes nothing: it cannot tell newer.
    void runningVersionUnknown_data() {
        QTest::addColumn<QString>("running");
        QTest::newRow("none") << QString();
        QTest::newRow("not a version") << u"1.0.0+e2e-b"_s;
    }
    void runningVersionUnknown() {
        QFETCH(QString, running);
        QTemporaryDir base;
        // The update itself is in order, signed with the right key and for a version that parses,
        // so the refusal can come only from the running version's text.
        const update::Received r = update::receive(
            base.path(), update::sign(m_program, m_newer, m_publisher.secretKey), m_key, running);
        QVERIFY2(!r.accepted, "a newer version of what?");
        QVERIFY2(r.reason.contains(u"지금 쓰는 프로그램의 버전을 알 수 없어"_s),
                 qPrintable(r.reason));
        // The folder was empty before the call and must stay so: the refusal comes before anything
        // is stored.
        QCOMPARE(entries(base.path()), QStringList());
    }

    void writeFailuresLeaveNothing_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("problem"); // in the agent's words
        QTest::newRow("base folder missing") << u"missing"_s << u"폴더가 없습니다"_s;
        QTest::newRow("update.exe is a folder")
            << u"folder"_s << u"update.exe 라는 이름의 폴더가 있습니다"_s;
    }
    // Lets a properly signed, newer update fail at the storing. In one row the folder does not
    // exist and must not be created; in the other a folder with something in it stands at
    // update.exe, which a rename cannot replace.
    void writeFailuresLeaveNothing() {
        QFETCH(QString, obstacle);
        QFETCH(QString, problem);
        QTemporaryDir root;
        QString base = root.path();
        if (obstacle == u"missing")
            base = root.filePath(u"gone"_s);
        else
            QVERIFY(QDir(base).mkpath(u"update.exe/kept"_s));
        // Taken after the obstacle is set up, so the comparison at the end covers both rows:
        // nothing added, nothing removed.
        const QStringList before = entries(root.path());

        const update::Received r = update::receive(
            base, update::sign(m_program, m_newer, m_publisher.secretKey), m_key, m_running);
        QVERIFY2(!r.accepted, "a file that could not be stored must not count as accepted");
        // The reason shows the path as the platform writes it, so the expected path is converted
        // in the same way.
        QVERIFY2(r.reason.contains(QDir::toNativeSeparators(base)),
                 qPrintable(u"the reason names the folder: "_s + r.reason));
        QVERIFY2(r.reason.contains(problem), qPrintable(r.reason));
        QCOMPARE(entries(root.path()), before);
        if (obstacle == u"folder")
            QVERIFY2(QFileInfo(root.filePath(u"update.exe/kept"_s)).isDir(),
                     "what stood in the way is left alone");
        QVERIFY2(update::refusedMessage(r.reason).contains(r.reason), "the box shows the reason");
    }

    // An entry in files that ends in a slash is made as a folder, any other as an empty file. The
    // lookup must respect capitals even though the name sent is in lower case, so with "orbelin"
    // on disk a program called "Orbelin" gets no message.
    void versionCheckLooksUpTheProgram_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("sent"); // empty: nothing sent
        QTest::newRow("program in the base folder")
            << QStringList{u"orbelin"_s} << u"orbelin"_s << u"orbelin"_s;
        QTest::newRow("capitals: looked up as named, sent in lower case")
            << QStringList{u"OrbeLin"_s} << u"OrbeLin"_s << u"orbelin"_s;
        QTest::newRow("capitals: a lower-case file is another file")
            << QStringList{u"orbelin"_s} << u"Orbelin"_s << QString();
        QTest::newRow("program started from elsewhere")
            << QStringList{} << u"orbelin"_s << QString();
        QTest::newRow("a folder of that name")
            << QStringList{u"orbelin/"_s} << u"orbelin"_s << QString();
    }
    // Builds the folder the row describes and compares the whole message. No result at all is the
    // right answer where the row has nothing to send.
    void versionCheckLooksUpTheProgram() {
        QFETCH(QStringList, files);
        QFETCH(QString, program);
        QFETCH(QString, sent);
        QTemporaryDir base;
        // An odd second: the stamp goes down to the even one, as a file-system stamp has it.
        const QDateTime stamp(QDate(2026, 3, 9), QTime(7, 5, 31));
        for (const QString& f : files) {
            if (f.endsWith(u'/')) {
                QVERIFY(QDir(base.path()).mkpath(f));
                continue;
            }
            // setFileTime() needs an open file. Nothing is written to it afterwards, so closing it
            // does not move the time on.
            QFile file(base.filePath(f));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
        const std::optional<QByteArray> message = update::versionCheck(base.path(), program);
        if (sent.isEmpty()) {
            QVERIFY2(!message, message ? message->constData() : "");
            return;
        }
        QVERIFY2(message, "the program file is there: the check must be sent");
        // Compared byte for byte, so the order of the keys and the absence of spaces count as
        // well. The file's 07:05:31 is sent as 07:05:30.
        QCOMPARE(*message, QByteArray("{\"filename\":\"") + sent.toUtf8() +
                               "\",\"ucode\":\"2026-03-09 07:05:30\",\"cmd\":\"updateAPP\"}");
    }

    // Follows one key file through its life: written with mode 0600, not overwritten by a second
    // key, read back, and refused once its mode lets others read it.
    void secretKeyFiles() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"publisher.key"_s);
        QString error;
        QVERIFY2(signing::writeSecretKey(path, m_publisher.secretKey, &error), qPrintable(error));
        QCOMPARE(modeOf(path), mode_t(0600));
        // The read below shows that the failed attempt left the first key in place; a changed file
        // would give the stranger's key.
        QVERIFY2(!signing::writeSecretKey(path, m_stranger.secretKey, &error),
                 "an existing key must never be overwritten");
        const std::optional<QByteArray> back = signing::readSecretKey(path, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(*back, m_publisher.secretKey);
        QCOMPARE(signing::publicKeyOf(*back), m_publisher.publicKey);

        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        QVERIFY2(!signing::readSecretKey(path, &error), "a key others can read is refused");
        QVERIFY2(error.contains(u"chmod 600"_s), qPrintable(error));
    }

    // The tool as a publisher runs it: make a key pair, sign a build, check it.
    void signingTool() {
        // The steps build on each other: the key pair made first signs the releases, and the
        // release signed first is checked, then changed and checked again. Exit code 0 is success,
        // 1 a refusal and 2 a command the tool does not know.
        QTemporaryDir dir;
        const auto run = [&](const QStringList& args, QByteArray* output = nullptr) {
            QProcess p;
            p.start(QString::fromUtf8(ORBSIGN_PATH), args);
            // A tool that does not start, hangs for 30 seconds or crashes gives -1. None of the
            // expected codes is -1, so such a run cannot pass for a refusal.
            if (!p.waitForFinished(30000))
                return -1;
            if (output)
                *output = p.readAllStandardOutput();
            return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        };
        const QString key = dir.filePath(u"release.key"_s);
        QByteArray said;
        QString error;
        QCOMPARE(run({u"keygen"_s, key}, &said), 0);
        const QRegularExpressionMatch line =
            QRegularExpression(u"public_key=(\\S+)"_s).match(QString::fromLatin1(said));
        QVERIFY2(line.hasMatch(), said.constData());
        const QString publicKey = line.captured(1);
        QVERIFY2(update::decodePublicKey(publicKey), "keygen prints a usable public key");
        const QByteArray keyBytes = readAll(key);
        // A second keygen on the same path must fail, and the bytes compared next show that it did
        // so without touching the key.
        QCOMPARE(run({u"keygen"_s, key}), 1);
        QCOMPARE(readAll(key), keyBytes);

        // A file that names no version of its own is signed under the one given.
        const QString build = dir.filePath(u"orbelin"_s);
        const QString release = dir.filePath(u"orbelin.signed"_s);
        QVERIFY(writeFile(build, m_program, 0755));
        QCOMPARE(run({u"sign"_s, key, build, release}), 1);
        QVERIFY2(!QFileInfo::exists(release), "nothing is written without a version");
        QCOMPARE(run({u"sign"_s, key, build, release, u"--version"_s, u"2.4.x"_s}), 1);
        QCOMPARE(run({u"sign"_s, key, build, release, u"--version"_s, m_newer}, &said), 0);
        QVERIFY2(said.contains(QByteArray("as version " + m_newer.toLatin1())), said.constData());
        // The signed copy takes over the mode of the build, which was written as 0755, so it can
        // be executed like the build itself.
        QCOMPARE(modeOf(release), mode_t(0755));
        QCOMPARE(update::verify(readAll(release), publicKey), update::Check::Good);
        QCOMPARE(update::blockVersion(readAll(release)), update::parseVersion(m_newer));
        QCOMPARE(update::payload(readAll(release)), m_program);
        // The input already carries a block. Signing it again would put one block behind another,
        // so the tool refuses.
        QCOMPARE(run({u"sign"_s, key, release, dir.filePath(u"twice"_s), u"--version"_s, m_newer}),
                 1);

        // A build that names its version is signed under that one, and no other.
        const QString stamped = dir.filePath(u"orbelin-stamped"_s);
        const QString stampedRelease = dir.filePath(u"orbelin-stamped.signed"_s);
        // The stamp lies between two copies of the program, as it would in the middle of a real
        // binary, so it must be searched for. The zero byte ends the version's text; without it
        // the bytes that follow would run into "3.1.4".
        QVERIFY(writeFile(stamped, m_program + ORB_VERSION_STAMP_PREFIX "3.1.4" + '\0' + m_program,
                          0755));
        QCOMPARE(run({u"sign"_s, key, stamped, stampedRelease, u"--version"_s, u"3.1.5"_s}), 1);
        QVERIFY2(!QFileInfo::exists(stampedRelease), "a version the build does not have");
        QCOMPARE(run({u"sign"_s, key, stamped, stampedRelease}), 0);
        QCOMPARE(update::blockVersion(readAll(stampedRelease)), update::parseVersion(u"3.1.4"_s));
        QCOMPARE(run({u"sign"_s, key, stamped, stampedRelease, u"--version"_s, u"3.1.4.0"_s}), 0);

        const QString conf = dir.filePath(u"orbelin.conf"_s);
        // The key can be given on the command line or read from a configuration file of this form;
        // both ways are tried below.
        QVERIFY(writeFile(conf, "[update]\npublic_key=" + publicKey.toLatin1() + "\n"));
        QCOMPARE(run({u"verify"_s, release, u"--key"_s, publicKey}, &said), 0);
        QVERIFY2(said.contains(QByteArray("good, version " + m_newer.toLatin1())),
                 said.constData());
        QCOMPARE(run({u"verify"_s, release, u"--config"_s, conf}), 0);
        // m_key belongs to the pair made in this process, while the release was signed with the
        // tool's own key.
        QCOMPARE(run({u"verify"_s, release, u"--key"_s, m_key}), 1);
        // What the earlier orbsign wrote passes no client any more.
        const QString unversioned = dir.filePath(u"orbelin.v1"_s);
        // The tool's key is read back so that the signature in the earlier format is a valid one.
        // The verify command refuses the file all the same, although update::verify() calls such a
        // signature Good: having no version is enough.
        const std::optional<QByteArray> secret = signing::readSecretKey(key, &error);
        QVERIFY2(secret, qPrintable(error));
        QVERIFY(writeFile(unversioned, signUnversioned(m_program, *secret)));
        QCOMPARE(run({u"verify"_s, unversioned, u"--key"_s, publicKey}), 1);
        QByteArray tampered = readAll(release);
        // Flips one bit inside the program's bytes and leaves the block as it was, then writes the
        // result over the release that passed above.
        tampered[100] = char(tampered[100] ^ 0x20);
        QVERIFY(writeFile(release, tampered));
        QCOMPARE(run({u"verify"_s, release, u"--key"_s, publicKey}), 1);
        QCOMPARE(run({u"frobnicate"_s}), 2);
    }

    // The stamp of the program as built: what orbsign signs it as.
    void programNamesItsVersion() {
        // Reads the built program as plain bytes and does not run it, just as the signing tool
        // finds the version.
        QFile program(QString::fromUtf8(ORBELIN_PATH));
        QVERIFY2(program.open(QIODevice::ReadOnly), qPrintable(program.errorString()));
        const std::optional<QVersionNumber> v = update::stampedVersion(program.readAll());
        QVERIFY2(v, "the program file carries no version stamp");
        QCOMPARE(v->toString(), QString::fromUtf8(ORB_PROJECT_VERSION));
    }

    // runIfAsked() returns a value when the process was meant to be the step, and that value is
    // its exit code; no value tells main() to go on as usual. Here the step is asked for with one
    // meaningless argument, which gives 2.
    void stepArguments() {
        char prog[] = "orbelin";
        char hidden[] = "--orbelin-replace-program";
        char junk[] = "junk";
        char* asked[] = {prog, hidden, junk, nullptr};
        QCOMPARE(replacement::runIfAsked(3, asked), std::optional<int>(2));
        char other[] = "--other";
        char* normal[] = {prog, other, nullptr};
        QVERIFY2(!replacement::runIfAsked(2, normal), "another first argument is no step");
        // The same array with a count of 1, so nothing but the program's name is left to look at.
        QVERIFY2(!replacement::runIfAsked(1, normal), "no argument is no step");
        QVERIFY2(qstrcmp(replacement::stepArgument(), hidden) == 0, "the hidden argument");
    }

    // The plan is filled in completely, so the helper's path is the one thing that can fail.
    // start() has to report this itself and name the path, because no step exists that could log
    // it.
    void stepThatCannotStart() {
        QString error;
        replacement::Plan plan;
        plan.baseFolder = u"/tmp"_s;
        plan.programFile = u"/tmp/orbelin"_s;
        plan.publicKey = m_key;
        plan.runningVersion = m_running;
        plan.waitMs = 1000;
        QVERIFY2(!replacement::start(u"/nonexistent/orbelin"_s, plan, &error),
                 "a helper that does not exist cannot be started");
        QVERIFY2(error.contains(u"/nonexistent/orbelin"_s), qPrintable(error));
    }

    // Whether the program file could be swapped, asked before an update is taken.
    void swapProblems_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("problem"); // what the log line says; empty: it can
        QTest::newRow("program in the base folder") << u"beside"_s << QString();
        QTest::newRow("program in a folder of its own") << u"bin"_s << QString();
        QTest::newRow("program gone") << u"gone"_s << u"cannot be found"_s;
        QTest::newRow("program is a folder") << u"folder"_s << u"is not a regular file"_s;
        QTest::newRow("relative path") << u"relative"_s << u"no absolute, plain path"_s;
        QTest::newRow("path through ..") << u"dotdot"_s << u"no absolute, plain path"_s;
        QTest::newRow("base folder gone") << u"nobase"_s << u"the base folder"_s;
        QTest::newRow("base folder on another file system")
            << u"shm"_s << u"is on another file system"_s;
    }
    // Starts from a plan that would work, with the program in the base folder, and changes one
    // thing for each layout.
    void swapProblems() {
        QFETCH(QString, layout);
        QFETCH(QString, problem);
        QTemporaryDir root;
        replacement::Plan plan;
        plan.baseFolder = root.filePath(u"base"_s);
        QVERIFY(QDir().mkpath(plan.baseFolder));
        plan.programFile = QDir(plan.baseFolder).filePath(u"orbelin"_s);
        // A folder on the memory file system, which is normally separate from the one that holds
        // temporary files. A rename cannot cross file systems, and the swap depends on one.
        QTemporaryDir elsewhere(u"/dev/shm/tst_update-XXXXXX"_s);
        if (layout == u"bin") {
            QVERIFY(QDir().mkpath(root.filePath(u"bin"_s)));
            plan.programFile = root.filePath(u"bin/orbelin"_s);
        } else if (layout == u"folder") {
            QVERIFY(QDir().mkpath(plan.programFile));
        } else if (layout == u"relative") {
            plan.programFile = u"orbelin"_s;
        } else if (layout == u"dotdot") {
            // Leads to the very file that is written below, so the refusal is about the form of
            // the path and not about a missing file.
            plan.programFile = plan.baseFolder + u"/../base/orbelin"_s;
        } else if (layout == u"nobase") {
            // The program moves out of the base folder first. Otherwise removing the folder would
            // take the program's place away as well, and the row would test two problems at once.
            plan.programFile = root.filePath(u"orbelin"_s);
            QVERIFY(QDir(plan.baseFolder).removeRecursively());
        } else if (layout == u"shm") {
            // Where /dev/shm is missing or lies on the same file system as the temporary folder,
            // the situation cannot be set up, so the row is skipped and does not fail.
            if (!elsewhere.isValid() || QStorageInfo(elsewhere.path()) == QStorageInfo(root.path()))
                QSKIP("no other file system at /dev/shm");
            plan.baseFolder = elsewhere.path();
        }
        // The file is there, under whatever name the plan gives it, except where it is gone.
        if (layout != u"gone" && layout != u"folder") {
            // For the relative, dotted and shm layouts the file is still written at base/orbelin
            // under the root, whatever the plan says. That way a missing program is never the
            // reason in those rows.
            const QString file = layout == u"bin" || layout == u"nobase"
                                     ? plan.programFile
                                     : QDir(root.filePath(u"base"_s)).filePath(u"orbelin"_s);
            QVERIFY(writeFile(file, "program", 0755));
        }
        const std::optional<QString> said = replacement::swapProblem(plan);
        if (problem.isEmpty()) {
            QVERIFY2(!said, qPrintable(said.value_or(QString())));
            return;
        }
        QVERIFY2(said, "the swap cannot happen here: it must say so");
        QVERIFY2(said->contains(problem), qPrintable(*said));
    }

    // As a user who may not write where the program lies: the test program asks as that
    // user (root may write anywhere, so root's own answer says nothing about this).
    void swapProblemsOfAnotherUser_data() {
        // The rows go through the permissions a swap needs: on the file, on its folder, and in a
        // sticky folder on who owns the file.
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("problem");
        QTest::newRow("installed by the administrator")
            << u"installed"_s << u"is not writable by this user"_s;
        QTest::newRow("program writable, its folder not")
            << u"folder"_s << u"the program's folder"_s;
        // Anyone may create files in a folder of mode 01777, but only the owner of a file or of
        // the folder, or root, may rename or remove it there. Write permission on both is
        // therefore not enough.
        QTest::newRow("sticky folder, the program another's") << u"sticky"_s << u"is sticky"_s;
        QTest::newRow("the user's own folder") << u"own"_s << QString();
    }
    void swapProblemsOfAnotherUser() {
        QFETCH(QString, layout);
        QFETCH(QString, problem);
        if (::geteuid() != 0)
            QSKIP("acting as another user needs root");
        // QTemporaryDir makes the folder with mode 0700, so without the chmod below the other user
        // could not even reach what lies inside, and every row would report the wrong problem.
        QTemporaryDir root;
        // The user passes through; the base folder is the user's own.
        QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
        const QString base = root.filePath(u"home"_s);
        const QString bin = root.filePath(u"bin"_s);
        QVERIFY(QDir().mkpath(base) && QDir().mkpath(bin));
        QVERIFY(::chown(QFile::encodeName(base).constData(), kNobody, kNobody) == 0);
        const QString program = QDir(bin).filePath(u"orbelin"_s);
        // With 0755 the file belongs to root and the other user cannot write it. With 0666 the
        // file is no obstacle, so in the folder and sticky rows the folder must be what is
        // reported.
        QVERIFY(writeFile(program, "program", layout == u"installed" ? 0755 : 0666));
        if (layout == u"sticky")
            QVERIFY(::chmod(QFile::encodeName(bin).constData(), 01777) == 0);
        if (layout == u"own") {
            QVERIFY(::chown(QFile::encodeName(bin).constData(), kNobody, kNobody) == 0);
            QVERIFY(::chown(QFile::encodeName(program).constData(), kNobody, kNobody) == 0);
        }

        QProcess asker;
        // Runs in the child after the fork and before the test program is started anew. The groups
        // go first and the user id last, because after setuid() the process may no longer change
        // its groups. _exit() leaves without running the parent's exit handlers, and its code 99
        // fails the check of the exit code below.
        asker.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(99);
        });
        asker.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kAskSwap), base, program});
        QVERIFY2(asker.waitForFinished(30000), "the asking program did not end");
        QVERIFY2(asker.exitStatus() == QProcess::NormalExit && asker.exitCode() == 0,
                 asker.readAllStandardError().constData());
        const QString said = QString::fromLocal8Bit(asker.readAllStandardOutput());
        if (problem.isEmpty())
            QCOMPARE(said, u"ok"_s);
        else
            QVERIFY2(said.contains(problem), qPrintable(said));
    }

    // Each row is one complete run of the step. Where gaveUp is empty, the program must be
    // replaced and started; otherwise the text is what the log must say, and both files must stay
    // as they were.
    void replacementAtExit_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("bin");    // where the program lies: empty for the base folder,
                                             // "shm" for another file system
        QTest::addColumn<QString>("update"); // what "update.exe" holds: signed, changed, none
        QTest::addColumn<bool>("oldEnds");      // the old program ends within the bound
        QTest::addColumn<QByteArray>("gaveUp"); // empty: replaced and started
        QTest::newRow("plain names")
            << u"base"_s << u"orbelin"_s << QString() << u"signed"_s << true << QByteArray();
        QTest::newRow("capitals: replaced under its own name")
            << u"base"_s << u"OrbeLin"_s << QString() << u"signed"_s << true << QByteArray();
        // If any of these names reached a shell, one of the touch commands would create a file
        // whose name starts with "injected". The end of the test looks for such files.
        QTest::newRow("spaces and shell characters")
            << u"the base; $(touch injected-a) `touch injected-b` & 'q' \"x\""_s
            << u"Orb elin $(touch injected-c);|&*?'\""_s << QString() << u"signed"_s << true
            << QByteArray();
        // The step gets 300 ms, and the test keeps the old program's input open, so the wait is
        // sure to run out.
        QTest::newRow("old program does not end: gives up")
            << u"base"_s << u"orbelin"_s << QString() << u"signed"_s << false
            << QByteArray("did not end within");
        QTest::newRow("update.exe changed after it was received")
            << u"base"_s << u"orbelin"_s << QString() << u"changed"_s << true
            << QByteArray("update.exe fails its check");
        QTest::newRow("update.exe gone") << u"base"_s << u"orbelin"_s << QString() << u"none"_s
                                         << true << QByteArray("update.exe cannot be read");
        // The signature is valid, so the version has to be compared again at the swap: 2.4.8
        // against the running 2.4.9.
        QTest::newRow("update.exe replaced by an older release, signed")
            << u"base"_s << u"orbelin"_s << QString() << u"older"_s << true
            << QByteArray("update.exe (version 2.4.8) is not newer than the running version");
        QTest::newRow("program outside the base folder")
            << u"share/orbelin"_s << u"orbelin"_s << u"bin"_s << u"signed"_s << true
            << QByteArray();
        QTest::newRow("program on another file system")
            << u"base"_s << u"orbelin"_s << u"shm"_s << u"signed"_s << true
            << QByteArray("is on another file system");
    }
    // Three processes take part: this test, the old program it starts, and the step the old
    // program starts. The test waits until the step logs that it is waiting, sees that nothing has
    // changed yet, lets the old program end or not, and then checks either the swapped and started
    // program or that everything was left alone.
    void replacementAtExit() {
        QFETCH(QString, folder);
        QFETCH(QString, program);
        QFETCH(QString, bin);
        // The name does not get in the way of update::sign() below: in front of :: the compiler
        // looks for namespaces and types and passes over variables.
        QFETCH(QString, update);
        QFETCH(bool, oldEnds);
        QFETCH(QByteArray, gaveUp);

        QTemporaryDir root;
        const QString base = root.filePath(folder);
        QVERIFY(QDir().mkpath(base));
        QString programFolder = bin.isEmpty() ? base : root.filePath(bin);
        QTemporaryDir elsewhere(u"/dev/shm/tst_update-XXXXXX"_s);
        if (bin == u"shm") {
            if (!elsewhere.isValid() || QStorageInfo(elsewhere.path()) == QStorageInfo(base))
                QSKIP("no other file system at /dev/shm");
            programFolder = elsewhere.path();
        }
        QVERIFY(QDir().mkpath(programFolder));
        const QString programPath = QDir(programFolder).filePath(program);
        const QString updatePath = QDir(base).filePath(u"update.exe"_s);
        const QString marker = QDir(base).filePath(u"started-by-update"_s);
        const QByteArray oldProgram = "#!/bin/sh\necho old version\n";
        // An unusual mode, chosen to be recognised later: the replaced file must have 0750,
        // neither the 0600 of update.exe nor a common default.
        QVERIFY(writeFile(programPath, oldProgram, 0750));
        // A lower-case twin of a program named with capitals is another file.
        const QString twin = QDir(programFolder).filePath(program.toLower());
        if (twin != programPath)
            QVERIFY(writeFile(twin, "twin", 0644));
        QByteArray next = update::sign(
            newProgramScript(), update == u"older" ? u"2.4.8"_s : m_newer, m_publisher.secretKey);
        // Done after signing, so the signature no longer fits. Should the changed script be
        // started after all, it would leave a marker with the other name, which the walk at the
        // end looks for.
        if (update == u"changed")
            next.replace("started-by-update", "started-by-mallory");
        // Written without permission to execute, so the new program can start only if the step
        // gives it the old program's mode.
        if (update != u"none")
            QVERIFY(writeFile(updatePath, next, 0600));

        // Receives the standard error of the old program and, by inheritance, of the step, which
        // goes on writing after the old program has ended.
        const QString log = root.filePath(u"step.log"_s);
        QProcess old;
        old.setStandardErrorFile(log);
        // Whatever a shell might make of a name would land here, where the test looks.
        old.setWorkingDirectory(root.path());
        // The arguments are in the order playOldProgram() reads them. The long wait leaves a slow
        // machine time to end the old program; the short one serves the row in which it does not
        // end.
        old.start(QCoreApplication::applicationFilePath(),
                  {QString::fromLatin1(kOldProgram), base, programPath, m_key, m_running,
                   QString::number(oldEnds ? 30000 : 300)});
        QVERIFY2(old.waitForStarted(), qPrintable(old.errorString()));
        QVERIFY2(old.waitForReadyRead(30000) && old.readLine() == "started\n",
                 "the old program could not start the step");
        // From here on the step is known to run. Checking the program file earlier would prove
        // little, as the step might not have begun.
        QVERIFY2(logSays(log, "waiting for the program to end"), readAll(log).constData());
        QVERIFY2(readAll(programPath) == oldProgram, "nothing is replaced while the old runs");

        // Closing the channel ends the read loop in playOldProgram(). Waiting for the end also
        // collects the process, so that it is gone for the step too.
        if (oldEnds) {
            old.closeWriteChannel();
            QVERIFY2(old.waitForFinished(30000), "the old program did not end");
        }
        if (gaveUp.isEmpty()) {
            QVERIFY2(logSays(log, "replacement step: program file"), readAll(log).constData());
            QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(marker).isFile(), "the new program was not started",
                                      30000);
            // The shell creates the marker before it writes to it, so the file may exist and still
            // be empty. Three line ends mean that the whole output is there.
            QTRY_COMPARE_WITH_TIMEOUT(readAll(marker).count('\n'), 3, 30000);
            // Three lines that each end in a newline split into four parts, the last one empty, so
            // the positions 0 to 2 exist.
            const QList<QByteArray> said = readAll(marker).split('\n');
            // The script prints the physical path (pwd -P), so the expected one has to have its
            // symbolic links resolved as well.
            QCOMPARE(QFile::decodeName(said.at(0)), QDir(base).canonicalPath());
            QCOMPARE(QFile::decodeName(said.at(1)), programPath);
            QCOMPARE(said.at(2), QByteArray("closed"));
            // The program file is the whole signed file, block included, not just the payload.
            QCOMPARE(readAll(programPath), next);
            QCOMPARE(modeOf(programPath), mode_t(0750));
            QVERIFY2(!QFileInfo::exists(updatePath), "update.exe became the program file");
        } else {
            QVERIFY2(logSays(log, gaveUp), readAll(log).constData());
            QVERIFY2(logSays(log, "stays as it was"), readAll(log).constData());
            QCOMPARE(readAll(programPath), oldProgram);
            QCOMPARE(modeOf(programPath), mode_t(0750));
            // Giving up must not use up the update: update.exe is left as it was, even when its
            // check is what failed.
            if (update != u"none")
                QCOMPARE(readAll(updatePath), next);
            QVERIFY2(!QFileInfo::exists(marker), "nothing may start after giving up");
            // In this row the old program is still running, since it was never told to end. It is
            // let go here so that QProcess does not have to kill it when it is destroyed.
            if (!oldEnds) {
                old.closeWriteChannel();
                QVERIFY(old.waitForFinished(30000));
            }
        }
        if (twin != programPath)
            QCOMPARE(readAll(twin), QByteArray("twin"));
        // No name was ever read by a shell.
        QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
        // Covers the working folder of the old program and the base folder, both under the root,
        // so a file made by a shell in either is found.
        while (it.hasNext()) {
            const QString name = it.next();
            // Tests the start of the last part of the path, because the row with shell characters
            // has "injected" in the middle of its own folder and program names.
            QVERIFY2(!QFileInfo(name).fileName().startsWith(u"injected"_s), qPrintable(name));
            QVERIFY2(!name.contains(u"mallory"_s), qPrintable(name));
        }
    }
};

// Chooses the role of the process. The special arguments must be handled before qExec(), which
// would reject them as unknown options. The step comes first because it is started through the
// same executable by a process that is itself in a special role.
int main(int argc, char** argv) {
    // The step and the stand-in old program are this same test program.
    if (const std::optional<int> step = replacement::runIfAsked(argc, argv))
        return *step;
    if (argc > 1 && qstrcmp(argv[1], kOldProgram) == 0)
        return playOldProgram(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], kAskSwap) == 0)
        return askSwap(argc, argv);
    QCoreApplication app(argc, argv);
    TestUpdate t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_update.moc"
