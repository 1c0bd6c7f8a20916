#include "app/hardening.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/prctl.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

// A crash of the client must not leave the passwords it holds in a core file.
class TestHardening : public QObject {
    Q_OBJECT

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
        client.start(QStringLiteral(ORBELIN_PATH), {});
        QVERIFY2(client.waitForStarted(), qPrintable(client.errorString()));
        QTRY_COMPARE_WITH_TIMEOUT(coreLimits(client.processId()), (QStringList{u"0"_s, u"0"_s}),
                                  20000);
        client.kill();
        client.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestHardening)
#include "tst_hardening.moc"
