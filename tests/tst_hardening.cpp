#include "app/hardening.h"
#include "app/ownerfiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// A crash of the client must not leave the passwords it holds in a core file, and the
// customer data it keeps is not for the machine's other accounts.
class TestHardening : public QObject {
    Q_OBJECT

    // The mode bits of path itself, links not followed; -1 when it is not there.
    static int modeOf(const QString& path) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return -1;
        return int(st.st_mode & 07777);
    }
    static QString octal(int mode) { return QString::number(mode, 8); }

    // Whatever the test's umask, so that a mode of 0700 can only come from the code.
    struct OpenUmask {
        mode_t old = ::umask(0);
        ~OpenUmask() { ::umask(old); }
    };

    static bool make(const QString& path, int mode, bool folder) {
        if (folder ? ::mkdir(QFile::encodeName(path).constData(), 0700) != 0
                   : !QFile(path).open(QIODevice::WriteOnly))
            return false;
        return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
    }

    // "Max core file size" of a process: its soft and hard limit as /proc shows them.
    static QStringList coreLimits(qint64 pid) {
        QFile f(u"/proc/%1/limits"_s.arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("Max core file size"))
                return QString::fromLatin1(line.mid(26)).simplified().split(u' ').mid(0, 2);
        }
        return {};
    }

private Q_SLOTS:
    void turnsCoreDumpsOff() {
        QVERIFY2(disableCoreDumps(), "both settings must take");
        QCOMPARE(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
        rlimit r{};
        QCOMPARE(::getrlimit(RLIMIT_CORE, &r), 0);
        QCOMPARE(r.rlim_cur, rlim_t(0));
        // The hard limit too: a library cannot raise the soft one again.
        QCOMPARE(r.rlim_max, rlim_t(0));
        const rlimit raise{RLIM_INFINITY, RLIM_INFINITY};
        QVERIFY2(::setrlimit(RLIMIT_CORE, &raise) != 0 || ::geteuid() == 0,
                 "an unprivileged process cannot raise the hard limit again");
    }

    // The program itself, before it even reads its configuration: its limits as the kernel
    // keeps them. The sanitizer runtime lowers only the soft limit, so the hard one shows
    // whether the program did it.
    void theProgramStartsWithoutCoreDumps() {
        QTemporaryDir dir;
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"ORBELIN_CONFIG"_s, dir.filePath(u"absent.conf"_s)); // it stops at a box
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(dir.path());
        client.start(QString::fromUtf8(ORBELIN_PATH), {});
        QVERIFY2(client.waitForStarted(), qPrintable(client.errorString()));
        QTRY_COMPARE_WITH_TIMEOUT(coreLimits(client.processId()), (QStringList{u"0"_s, u"0"_s}),
                                  20000);
        client.kill();
        client.waitForFinished();
    }

    // Only the folders made here are closed: one above that exists keeps its mode.
    void madeFoldersAreTheOwnersAlone() {
        const OpenUmask open;
        QTemporaryDir dir;
        const QString existing = dir.filePath(u"share"_s);
        QVERIFY(make(existing, 0755, true));
        const QString deep = existing + u"/orbelin/rec/2026-03-09"_s;
        QVERIFY(ownerfiles::makeFolder(deep));
        for (const QString& made :
             QStringList{existing + u"/orbelin"_s, existing + u"/orbelin/rec"_s, deep})
            QVERIFY2(modeOf(made) == 0700, qPrintable(made + u": "_s + octal(modeOf(made))));
        QCOMPARE(octal(modeOf(existing)), u"755"_s);
        // Asked again for what exists, nothing changes and the answer is yes.
        QVERIFY(make(dir.filePath(u"open"_s), 0755, true));
        QVERIFY(ownerfiles::makeFolder(dir.filePath(u"open"_s)));
        QCOMPARE(octal(modeOf(dir.filePath(u"open"_s))), u"755"_s);
        // A file where the folder belongs is no folder.
        QVERIFY(make(dir.filePath(u"file"_s), 0600, false));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot make folder"_s));
        QVERIFY(!ownerfiles::makeFolder(dir.filePath(u"file/below"_s)));
    }

    // What earlier versions left open in the base folder: the walk closes every file and
    // folder of this user below the start, leaves other users' files and never goes through
    // a symbolic link.
    void tightenClosesOnlyOwnFiles_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("the start itself") << u"data"_s << 0755 << 0700;
        QTest::newRow("a file readable by all") << u"data/note.txt"_s << 0644 << 0600;
        QTest::newRow("a file writable by all") << u"data/send.txt"_s << 0666 << 0600;
        QTest::newRow("owner's bits stay") << u"data/run"_s << 0750 << 0700;
        QTest::newRow("already closed") << u"data/kept"_s << 0600 << 0600;
        QTest::newRow("a folder open to all") << u"data/rec"_s << 0777 << 0700;
        QTest::newRow("deep below") << u"data/rec/a.wav"_s << 0664 << 0600;
        QTest::newRow("beside the start") << u"other.txt"_s << 0644 << 0644;
        QTest::newRow("behind a link to a file") << u"outside.txt"_s << 0644 << 0644;
        QTest::newRow("behind a link to a folder") << u"elsewhere"_s << 0755 << 0755;
        QTest::newRow("in a linked folder") << u"elsewhere/x.wav"_s << 0644 << 0644;
    }
    void tightenClosesOnlyOwnFiles() {
        QFETCH(QString, path);
        QFETCH(int, before);
        QFETCH(int, after);
        const OpenUmask open;
        QTemporaryDir dir;
        // Folders first, each with a mode that lets the test fill it.
        struct Entry {
            QString name;
            int mode;
            bool folder;
        };
        const QList<Entry> tree = {{u"data"_s, 0755, true},
                                   {u"data/rec"_s, 0777, true},
                                   {u"elsewhere"_s, 0755, true},
                                   {u"data/note.txt"_s, 0644, false},
                                   {u"data/send.txt"_s, 0666, false},
                                   {u"data/run"_s, 0750, false},
                                   {u"data/kept"_s, 0600, false},
                                   {u"data/rec/a.wav"_s, 0664, false},
                                   {u"other.txt"_s, 0644, false},
                                   {u"outside.txt"_s, 0644, false},
                                   {u"elsewhere/x.wav"_s, 0644, false}};
        for (const Entry& e : tree)
            QVERIFY2(make(dir.filePath(e.name), e.mode, e.folder), qPrintable(e.name));
        QCOMPARE(modeOf(dir.filePath(path)), before);
        QVERIFY(QFile::link(dir.filePath(u"outside.txt"_s), dir.filePath(u"data/linked.txt"_s)));
        QVERIFY(QFile::link(dir.filePath(u"elsewhere"_s), dir.filePath(u"data/rec/old"_s)));
        ownerfiles::tighten(dir.filePath(u"data"_s));
        QVERIFY2(modeOf(dir.filePath(path)) == after,
                 qPrintable(path + u": "_s + octal(modeOf(dir.filePath(path)))));
    }

    // Another user's file in the folder is not the client's to change.
    void tightenLeavesOtherUsersFiles() {
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        const passwd* nobody = ::getpwnam("nobody");
        QVERIFY2(nobody, "the user nobody");
        QTemporaryDir dir;
        const QString file = dir.filePath(u"theirs.txt"_s);
        QVERIFY(make(file, 0644, false));
        QCOMPARE(::chown(QFile::encodeName(file).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        ownerfiles::tighten(dir.path());
        QCOMPARE(octal(modeOf(file)), u"644"_s);
        QCOMPARE(octal(modeOf(dir.path())), u"700"_s);
    }

    void tightenWithoutAFileMakesNone() {
        QTemporaryDir dir;
        ownerfiles::tighten(dir.filePath(u"rec"_s));
        QCOMPARE(modeOf(dir.filePath(u"rec"_s)), -1);
    }
};

QTEST_GUILESS_MAIN(TestHardening)
#include "tst_hardening.moc"
