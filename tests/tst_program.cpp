#include "app/crashlog.h"
#include "app/singleinstance.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// The real program as a desktop starts it: the command line answered without a display,
// the base folder option, one running client per base folder, and the line a crash leaves.
class TestProgram : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_runtime;
    QString m_config;

    QProcessEnvironment environment(bool display) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_RUNTIME_DIR"_s, m_runtime);
        env.insert(u"ORBELIN_CONFIG"_s, m_config);
        // What a killed GUI program's libraries still hold is no concern here.
        env.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        if (display)
            env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        else
            env.remove(u"QT_QPA_PLATFORM"_s);
        return env;
    }

    // Ends a started client however the test ends.
    struct Client : QProcess {
        ~Client() override {
            if (state() != NotRunning) {
                kill();
                waitForFinished();
            }
        }
    };

    // A client started at its login dialog; the test waits until it holds its base folder.
    std::unique_ptr<QProcess> startClient(const QString& workingDir, const QStringList& args,
                                          const QString& baseFolder) {
        std::unique_ptr<QProcess> p = std::make_unique<Client>();
        p->setProcessEnvironment(environment(true));
        p->setWorkingDirectory(workingDir);
        p->start(QStringLiteral(ORBELIN_PATH), args);
        if (!p->waitForStarted())
            return nullptr;
        // The socket exists once the lock is held and the crash handlers are in place.
        const QString socket = SingleInstance::socketFor(baseFolder);
        for (int i = 0; i < 300 && !QFileInfo::exists(socket); ++i) {
            if (p->state() != QProcess::Running)
                break;
            QTest::qWait(100);
        }
        return p;
    }

    // A short-lived start: its exit code, standard output and error.
    struct Run {
        int code = -1;
        QProcess::ExitStatus status = QProcess::CrashExit;
        QString out;
        QString err;
    };
    Run run(const QString& workingDir, const QStringList& args, bool display) {
        QProcess p;
        p.setProcessEnvironment(environment(display));
        p.setWorkingDirectory(workingDir);
        p.start(QStringLiteral(ORBELIN_PATH), args);
        Run r;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            r.err = u"did not end"_s;
            return r;
        }
        r.code = p.exitCode();
        r.status = p.exitStatus();
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    // The mode bits of path itself, in octal; "missing" when there is nothing.
    static QString modeOf(const QString& path) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return u"missing"_s;
        return QString::number(st.st_mode & 07777, 8);
    }

    static void stop(QProcess& p) {
        p.terminate();
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
        }
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        m_runtime = m_tmp.filePath(u"runtime"_s);
        QVERIFY(QDir().mkpath(m_runtime));
        QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
        // Enough for the client to reach its login dialog; nothing here logs in.
        m_config = m_tmp.filePath(u"orbelin.conf"_s);
        QFile f(m_config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[directory]\nhost=127.0.0.1\nuser=orbdir\npassword=x\n"
                "[company]\nuser=orbapp\npassword=x\n");
    }

    void answersWithoutADisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << QStringList{u"--help"_s} << 0 << u"--base-folder"_s << QString();
        QTest::newRow("--version")
            << QStringList{u"--version"_s} << 0 << u"Orbelin 1.0.0"_s << QString();
        QTest::newRow("unknown option")
            << QStringList{u"--no-such"_s} << 2 << QString() << u"no-such"_s;
    }
    void answersWithoutADisplay() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run r = run(m_tmp.path(), args, false);
        QVERIFY2(r.status == QProcess::NormalExit, qPrintable(r.err));
        QCOMPARE(r.code, code);
        QVERIFY2(r.out.contains(out), qPrintable(r.out));
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        // Nothing was created in the working directory: no window, no settings.
        QVERIFY(!QFileInfo::exists(m_tmp.filePath(u"orbelin.ini"_s)));
    }

    // The folder named by the option is made and taken, wherever the program is started
    // from; a second start for it, by option or by working directory, comes to the first.
    void oneClientPerBaseFolder() {
        const QString base = m_tmp.filePath(u"home/.local/share/orbelin"_s);
        const QString elsewhere = m_tmp.filePath(u"elsewhere"_s);
        QVERIFY(QDir().mkpath(elsewhere));
        auto first = startClient(elsewhere, {u"--base-folder"_s, base}, base);
        QVERIFY(first);
        QVERIFY2(first->state() == QProcess::Running,
                 qPrintable(QString::fromLocal8Bit(first->readAllStandardError())));
        QVERIFY(QFileInfo(base).isDir());
        // Each folder the option made holds customer data later: the agent's alone.
        for (const QString& made : {base, m_tmp.filePath(u"home"_s)})
            QVERIFY2(modeOf(made) == u"700"_s, qPrintable(made + u": "_s + modeOf(made)));
        QVERIFY(QFileInfo::exists(SingleInstance::socketFor(base)));

        const Run byOption = run(elsewhere, {u"--base-folder"_s, base}, true);
        QCOMPARE(byOption.code, 0);
        QVERIFY2(byOption.err.contains(u"이미 실행 중"_s), qPrintable(byOption.err));
        const Run byFolder = run(base, {}, true);
        QCOMPARE(byFolder.code, 0);
        QVERIFY2(byFolder.err.contains(u"이미 실행 중"_s), qPrintable(byFolder.err));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += first->readAllStandardError()).contains("coming forward"),
                                 20000);
        QVERIFY(first->state() == QProcess::Running);

        // Another folder is another client.
        const QString other = m_tmp.filePath(u"other"_s);
        QVERIFY(QDir().mkpath(other));
        auto second = startClient(other, {}, other);
        QVERIFY(second);
        QVERIFY(second->state() == QProcess::Running);
        stop(*second);
        stop(*first);

        // A client that ended leaves the folder free.
        auto again = startClient(elsewhere, {u"--base-folder"_s, base}, base);
        QVERIFY(again && again->state() == QProcess::Running);
        stop(*again);
    }

    void crashLeavesALine_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGSEGV") << int(SIGSEGV) << u"SIGSEGV"_s;
        QTest::newRow("SIGABRT") << int(SIGABRT) << u"SIGABRT"_s;
    }
    void crashLeavesALine() {
        QFETCH(int, signal);
        QFETCH(QString, name);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        auto client = startClient(base.path(), {}, base.path());
        QVERIFY(client && client->state() == QProcess::Running);
        ::kill(pid_t(client->processId()), signal);
        QVERIFY(client->waitForFinished(60000));
        QVERIFY2(client->exitStatus() == QProcess::CrashExit || client->exitCode() != 0,
                 "a crash must not end as a clean exit");
        const QString err = QString::fromLocal8Bit(client->readAllStandardError());
        const QString expected = u"orbelin 1.0.0: 신호 %1 (%2)"_s.arg(signal).arg(name);
        QVERIFY2(err.contains(expected), qPrintable(err));

        QFile log(crashlog::fileIn(base.path()));
        QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
        const QString line = QString::fromUtf8(log.readAll());
        QVERIFY2(line.contains(expected) && line.endsWith(u'\n'), qPrintable(line));
        QCOMPARE(modeOf(log.fileName()), u"600"_s);
        // The time stamp is UTC, to the second, at the head of the line.
        const QDateTime stamp =
            QDateTime::fromString(line.left(19), u"yyyy-MM-dd HH:mm:ss"_s).toUTC();
        QVERIFY2(stamp.isValid(), qPrintable(line));
        QVERIFY2(line.mid(19, 4) == u" UTC"_s, qPrintable(line));

        // The lock and the socket of the crashed start do not keep the folder.
        auto next = startClient(base.path(), {}, base.path());
        QVERIFY(next && next->state() == QProcess::Running);
        stop(*next);
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
