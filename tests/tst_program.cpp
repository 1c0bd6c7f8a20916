#include "app/crashlog.h"
#include "app/singleinstance.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The real program as a desktop starts it: the command line answered without a display,
// the base folder option, one running client per base folder, and the line a crash leaves.
class TestProgram : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_runtime;
    QString m_config;
    // What the clients get as XDG_RUNTIME_DIR (empty: none) and TMPDIR (empty: as the test
    // has it). The test process has the same, so that it finds their lock and socket.
    QString m_runtimeNow;
    QString m_tmpNow;
    const QByteArray m_tmpAtStart = qgetenv("TMPDIR");

    void useFolders(const QString& runtime, const QString& tmp) {
        m_runtimeNow = runtime;
        m_tmpNow = tmp;
        if (runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        if (!tmp.isEmpty())
            qputenv("TMPDIR", QFile::encodeName(tmp));
        else if (m_tmpAtStart.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_tmpAtStart);
    }

    QProcessEnvironment environment(bool display) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (m_runtimeNow.isEmpty())
            env.remove(u"XDG_RUNTIME_DIR"_s);
        else
            env.insert(u"XDG_RUNTIME_DIR"_s, m_runtimeNow);
        if (!m_tmpNow.isEmpty())
            env.insert(u"TMPDIR"_s, m_tmpNow);
        env.insert(u"ORBELIN_CONFIG"_s, m_config);
        // The log file goes to the test's folder, not the account's own state folder.
        env.insert(u"XDG_STATE_HOME"_s, m_tmp.filePath(u"state"_s));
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
        p->start(QString::fromUtf8(ORBELIN_PATH), args);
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
        p.start(QString::fromUtf8(ORBELIN_PATH), args);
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

    // A folder as another local user leaves it: theirs where the test may give it away
    // (it runs as root), else one that everyone may write, which the client must refuse
    // the same way.
    static bool makeForeign(const QString& path) {
        if (!QDir().mkpath(path))
            return false;
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            return nobody &&
                   ::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) ==
                       0 &&
                   ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
        }
        return ::chmod(QFile::encodeName(path).constData(), 0777) == 0;
    }

    // Every name under folder that starts with "orbelin", relative to it.
    static QStringList oursUnder(const QString& folder) {
        QStringList found;
        QDirIterator it(folder, {u"orbelin*"_s, u".orbelin*"_s},
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(folder).relativeFilePath(it.next());
        return found;
    }

private Q_SLOTS:
    void cleanup() { useFolders(m_runtime, QString()); }

    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        m_runtime = m_tmp.filePath(u"runtime"_s);
        QVERIFY(QDir().mkpath(m_runtime));
        QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        useFolders(m_runtime, QString());
        // Enough for the client to reach its login dialog; nothing here logs in.
        m_config = m_tmp.filePath(u"orbelin.conf"_s);
        QFile f(m_config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[directory]\nhost=127.0.0.1\nuser=orbdir\npassword=x\n"
                "[company]\nuser=orbapp\npassword=x\n");
    }

    // A configuration that stops the start is told in a box, which tells the agent whom to
    // ask, and logged with its file, which tells that person what to mend: in the log file
    // of the state folder as on standard error.
    void missingConfigurationIsLogged() {
        const QString absent = m_tmp.filePath(u"absent/orbelin.conf"_s);
        const QString log = m_tmp.filePath(u"state/orbelin/orbelin.log"_s);
        QFile::remove(log);
        Client p;
        QProcessEnvironment env = environment(true);
        env.insert(u"ORBELIN_CONFIG"_s, absent);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_tmp.path());
        p.start(QString::fromUtf8(ORBELIN_PATH), {});
        QVERIFY2(p.waitForStarted(), qPrintable(p.errorString()));
        const QString expected = u"configuration file %1 does not exist"_s.arg(absent);
        // The box waits for an answer nobody gives: the line is looked for meanwhile.
        QString text;
        for (int i = 0; i < 300 && !text.contains(expected); ++i) {
            QTest::qWait(100);
            QFile f(log);
            if (f.open(QIODevice::ReadOnly))
                text = QString::fromUtf8(f.readAll());
        }
        QVERIFY2(text.contains(u" C orb.app: "_s + expected), qPrintable(text));
        QCOMPARE(modeOf(log), u"600"_s);
        p.kill();
        p.waitForFinished();
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(err.contains(expected), qPrintable(err));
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

    // Without a runtime folder of the session's, or with one that another user could
    // write, the lock and the socket go to a folder of the client's own in the base
    // folder, never to a name in the temporary folder that another user could take first
    // (here they hold the folder Qt itself would fall back to).
    void lockInAFolderOnlyTheUserCanWrite_data() {
        QTest::addColumn<bool>("runtimeSet");
        QTest::newRow("no runtime folder") << false;
        QTest::newRow("runtime folder of another user") << true;
    }
    void lockInAFolderOnlyTheUserCanWrite() {
        QFETCH(bool, runtimeSet);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString tmp = dir.filePath(u"tmp"_s);
        QVERIFY(QDir().mkpath(tmp));
        const passwd* me = ::getpwuid(::geteuid());
        QVERIFY(me);
        QVERIFY(makeForeign(tmp + u"/runtime-"_s + QString::fromLocal8Bit(me->pw_name)));
        const QString foreignRuntime = dir.filePath(u"their-runtime"_s);
        QVERIFY(makeForeign(foreignRuntime));
        useFolders(runtimeSet ? foreignRuntime : QString(), tmp);
        const QString base = dir.filePath(u"base"_s);
        QVERIFY(QDir().mkpath(base));

        auto first = startClient(base, {}, base);
        QVERIFY(first);
        QVERIFY2(first->state() == QProcess::Running,
                 qPrintable(QString::fromLocal8Bit(first->readAllStandardError())));
        const QString own = base + u"/.orbelin-run"_s;
        QCOMPARE(QFileInfo(SingleInstance::socketFor(base)).absolutePath(), own);
        QVERIFY2(QFileInfo::exists(SingleInstance::socketFor(base)),
                 qPrintable(QString::fromLocal8Bit(first->readAllStandardError())));
        QCOMPARE(modeOf(own), u"700"_s);
        const Run second = run(base, {}, true);
        QCOMPARE(second.code, 0);
        QVERIFY2(second.err.contains(u"이미 실행 중"_s), qPrintable(second.err));
        QVERIFY2(oursUnder(tmp).isEmpty(), qPrintable(oursUnder(tmp).join(u", "_s)));
        QVERIFY2(oursUnder(foreignRuntime).isEmpty(),
                 qPrintable(oursUnder(foreignRuntime).join(u", "_s)));
        stop(*first);
    }

    // The client's own folder for the lock, found made by someone else or not a folder of
    // its own: not used. The agent still gets the program, and the reason is said.
    void foreignLockFolderIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("made by another user")
            << u"foreign"_s
            << (::geteuid() == 0 ? u"다른 사용자의 폴더"_s : u"다른 사용자도 쓸 수 있는"_s);
        QTest::newRow("others may write") << u"open"_s << u"다른 사용자도 쓸 수 있는"_s;
        QTest::newRow("a link to elsewhere") << u"link"_s << u"링크"_s;
    }
    void foreignLockFolderIsRefused() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        useFolders(QString(), dir.filePath(u"tmp"_s));
        QVERIFY(QDir().mkpath(dir.filePath(u"tmp"_s)));
        const QString base = dir.filePath(u"base"_s);
        QVERIFY(QDir().mkpath(base));
        const QString own = base + u"/.orbelin-run"_s;
        if (kind == u"foreign") {
            QVERIFY(makeForeign(own));
        } else if (kind == u"open") {
            QVERIFY(QDir().mkpath(own));
            QCOMPARE(::chmod(QFile::encodeName(own).constData(), 0777), 0);
        } else {
            QVERIFY(QDir().mkpath(dir.filePath(u"elsewhere"_s)));
            QVERIFY(QFile::link(dir.filePath(u"elsewhere"_s), own));
        }
        const QString before = modeOf(own);

        Client client;
        client.setProcessEnvironment(environment(true));
        client.setWorkingDirectory(base);
        client.start(QString::fromUtf8(ORBELIN_PATH), {});
        QVERIFY2(client.waitForStarted(), qPrintable(client.errorString()));
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += client.readAllStandardError()).contains("잠금 없이"),
                                 30000);
        const QString said = QString::fromLocal8Bit(err);
        QVERIFY2(said.contains(own) && said.contains(reason), qPrintable(said));
        QVERIFY2(client.state() == QProcess::Running, qPrintable(said));
        QVERIFY2(!QFileInfo::exists(SingleInstance::lockFileFor(base)), "nothing put there");
        QCOMPARE(modeOf(own), before);
        if (kind == u"link")
            QVERIFY2(QDir(dir.filePath(u"elsewhere"_s)).isEmpty(), "nothing put behind the link");
        stop(client);
    }

    // A logout's SIGTERM, a closed terminal's SIGHUP: the client closes as by its own
    // close and ends cleanly, giving the base folder back (here at its login dialog).
    void stopSignalsEndCleanly_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void stopSignalsEndCleanly() {
        QFETCH(int, signal);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        auto client = startClient(base.path(), {}, base.path());
        QVERIFY(client && client->state() == QProcess::Running);
        const QString lock = SingleInstance::lockFileFor(base.path());
        const QString socket = SingleInstance::socketFor(base.path());
        QVERIFY(QFileInfo::exists(lock) && QFileInfo::exists(socket));
        QCOMPARE(::kill(pid_t(client->processId()), signal), 0);
        QVERIFY(client->waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(client->readAllStandardError());
        QVERIFY2(client->exitStatus() == QProcess::NormalExit, qPrintable(err));
        QCOMPARE(client->exitCode(), 0);
        QVERIFY2(!QFileInfo::exists(lock), qPrintable(lock));
        QVERIFY2(!QFileInfo::exists(socket), qPrintable(socket));
        QVERIFY2(err.contains(u"signal %1 received"_s.arg(signal)), qPrintable(err));
    }

    // Without any display to reach, the start ends with a plain message: no abort, and so
    // no crash line for a crash that did not happen.
    void noDisplayEndsPlainly() {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const Run r = run(base.path(), {}, false);
        QVERIFY2(r.status == QProcess::NormalExit, qPrintable(r.err));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(u"화면(디스플레이)이 없어"_s), qPrintable(r.err));
        QVERIFY2(!QFileInfo::exists(crashlog::fileIn(base.path())), qPrintable(r.err));
        QVERIFY2(!QFileInfo::exists(SingleInstance::lockFileFor(base.path())), "nothing taken");
    }

    // The start after a crash tells the agent once where its line is; a later crash is
    // told again. A start that ends cleanly at its login is one that said nothing.
    void crashIsToldOnce() {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString log = crashlog::fileIn(base.path());
        const auto crashed = [&log] {
            QFile f(log);
            if (!f.open(QIODevice::Append))
                return false;
            f.write("2026-12-20 10:00:00 UTC orbelin 1.0.0: 신호 11 (SIGSEGV)로 비정상 "
                    "종료되었습니다\n");
            return true;
        };
        const auto startAndStop = [&]() -> QString {
            auto client = startClient(base.path(), {}, base.path());
            if (!client || client->state() != QProcess::Running)
                return u"did not start"_s;
            stop(*client);
            const QString err = QString::fromLocal8Bit(client->readAllStandardError());
            // Ended by its stop signal, so it went past where the notice is given.
            if (client->exitStatus() != QProcess::NormalExit || client->exitCode() != 0)
                return u"did not end cleanly: "_s + err;
            return err;
        };
        const QString told = u"지난번에 프로그램이 비정상 종료되었습니다. 기록: "_s + log;

        QVERIFY(crashed());
        QString err = startAndStop();
        QVERIFY2(err.contains(told), qPrintable(err));
        err = startAndStop();
        QVERIFY2(!err.contains(u"did not"_s) && !err.contains(u"비정상 종료"_s), qPrintable(err));
        QVERIFY(crashed());
        err = startAndStop();
        QVERIFY2(err.contains(told), qPrintable(err));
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
