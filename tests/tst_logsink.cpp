#include "app/logging.h"
#include "app/logsink.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// stderr sent to a file for as long as it lives, so what the handler writes there can be read.
class CapturedStderr {
public:
    explicit CapturedStderr(const QString& path)
        : m_path(path) {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CapturedStderr() { restore(); }
    // "device:inode" of the stream, as systemd puts it in JOURNAL_STREAM.
    QByteArray streamId() const {
        struct stat st {};
        ::fstat(STDERR_FILENO, &st);
        return QByteArray::number(qulonglong(st.st_dev)) + ':' +
               QByteArray::number(qulonglong(st.st_ino));
    }
    QByteArray text() {
        restore();
        return readAll(m_path);
    }

private:
    void restore() {
        if (m_saved < 0)
            return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QString m_path;
    int m_saved = -1;
};

// The journal's entries of this program whose message holds marker, as journalctl gives them.
QList<QJsonObject> journalEntries(const QString& folder, const QByteArray& marker) {
    QProcess p;
    p.start(u"journalctl"_s,
            {u"-D"_s, folder, u"--no-pager"_s, u"-o"_s, u"json"_s, u"SYSLOG_IDENTIFIER=orbelin"_s});
    p.waitForFinished();
    QList<QJsonObject> found;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value(u"MESSAGE"_s).toString().toUtf8().contains(marker))
            found.append(o);
    }
    return found;
}

// Waits until the journal holds what was sent: journald takes datagrams in its own time.
QList<QJsonObject> awaitEntries(const QString& folder, const QByteArray& marker, int count) {
    QList<QJsonObject> found;
    for (int i = 0; i < 200 && found.size() < count; ++i) {
        found = journalEntries(folder, marker);
        if (found.size() < count)
            QTest::qWait(50);
    }
    return found;
}

} // namespace

// Where log lines go besides stderr: the file in the state folder and the journal.
class TestLogSink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() {
        logsink::uninstall();
        qunsetenv("JOURNAL_STREAM");
    }

    void folderFollowsXdg_data() {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QString>("expected");
        const QString home = QDir::homePath();
        QTest::newRow("set") << QByteArray("/var/tmp/st") << u"/var/tmp/st/orbelin"_s;
        QTest::newRow("unset") << QByteArray() << home + u"/.local/state/orbelin"_s;
        // The base directory rules say a relative path is to be ignored.
        QTest::newRow("relative") << QByteArray("rel/state") << home + u"/.local/state/orbelin"_s;
    }
    void folderFollowsXdg() {
        QFETCH(QByteArray, state);
        QFETCH(QString, expected);
        if (state.isEmpty())
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", state);
        QCOMPARE(logsink::folder(), expected);
        qunsetenv("XDG_STATE_HOME");
    }

    // Lines reach the file with their level and category; folder and file are the user's alone,
    // even when an earlier file was left readable by others.
    void linesReachThePrivateFile() {
        QTemporaryDir state;
        qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
        const QString folder = state.filePath(u"orbelin"_s);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        const QString log = folder + u"/orbelin.log"_s;
        {
            QFile old(log);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an earlier line\n");
        }
        QVERIFY(::chmod(QFile::encodeName(log).constData(), 0644) == 0);

        CapturedStderr err(state.filePath(u"stderr"_s));
        logsink::install();
        qputenv("XDG_STATE_HOME", "/nonexistent"); // taken at install, not per line
        qCWarning(lcData) << "statement failed, error" << 1146;
        qCInfo(lcLink).noquote() << u"링크 연결됨"_s;
        const QByteArray onStderr = err.text();
        qunsetenv("XDG_STATE_HOME");

        QCOMPARE(logsink::filePath(), log);
        const QByteArray text = readAll(log);
        QVERIFY2(text.startsWith("an earlier line\n"), "the earlier lines are kept");
        QVERIFY2(QRegularExpression(u"\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} W "
                                    "orb\\.data: statement failed, error 1146\\n"_s)
                     .match(QString::fromUtf8(text))
                     .hasMatch(),
                 text.constData());
        QVERIFY2(text.contains(" I orb.link: 링크 연결됨\n"), text.constData());
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(log), 0600);
        // stderr as before: the line as Qt formats it, no priority prefix off the journal.
        QVERIFY2(onStderr.contains("orb.data: statement failed, error 1146\n"),
                 onStderr.constData());
        QVERIFY2(!onStderr.contains("<4>"), onStderr.constData());
    }

    // Past the bound the file starts again; only the one before is kept, and neither grows
    // past the bound.
    void theFileIsBoundedAndRotated() {
        QTemporaryDir state;
        const qint64 bound = 4096;
        logsink::install({state.path(), bound, false});
        const QString log = state.filePath(u"orbelin.log"_s);
        for (int i = 0; i < 200; ++i)
            qCInfo(lcApp) << "line" << i << QByteArray(60, 'x').constData();
        const QByteArray current = readAll(log);
        const QByteArray previous = readAll(log + u".1"_s);
        QVERIFY2(current.size() <= bound, qPrintable(QString::number(current.size())));
        QVERIFY2(previous.size() <= bound && previous.size() > bound / 2,
                 qPrintable(QString::number(previous.size())));
        QVERIFY2(!QFileInfo::exists(log + u".2"_s), "one old file only");
        QVERIFY2(current.contains("line 199 "), "the newest line is in the current file");
        QVERIFY2(!current.contains("line 0 ") && !previous.contains("line 0 "),
                 "the oldest lines are gone");
        // Nothing lost at the seam: the previous file ends where the current one begins.
        const QList<QByteArray> lines = current.split('\n');
        const QByteArray first = lines.first();
        const int n = first.mid(first.indexOf("line ") + 5).split(' ').first().toInt();
        QVERIFY2(previous.contains(QByteArray("line " + QByteArray::number(n - 1) + " ")),
                 first.constData());
        QCOMPARE(modeOf(log), 0600);
        QCOMPARE(modeOf(log + u".1"_s), 0600);
    }

    void anUnwritableFolderStillLogsToStderr() {
        QTemporaryDir state;
        const QString blocked = state.filePath(u"file"_s);
        QFile f(blocked);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        CapturedStderr err(state.filePath(u"stderr"_s));
        logsink::install({blocked + u"/orbelin"_s, 1024, false});
        qCWarning(lcFiles) << "still said";
        QVERIFY(logsink::filePath().isEmpty());
        const QByteArray text = err.text();
        QVERIFY2(text.contains("orb.files: still said"), text.constData());
    }

    // Against a real journald (tests/support/withjournal.sh gives each run one of its own):
    // every line arrives once, with its priority, category and the program's name; a line
    // written while stderr is the journal's stream is not sent a second time.
    void linesReachTheJournal() {
        const QString journal = qEnvironmentVariable("ORB_TEST_JOURNAL");
        if (journal.isEmpty())
            QSKIP("no journal of the test's own (run through tests/support/withjournal.sh)");
        QTemporaryDir state;
        const QByteArray marker =
            "journal-" + QByteArray::number(QRandomGenerator::global()->generate());
        qunsetenv("JOURNAL_STREAM");
        logsink::install({state.path(), 1024 * 1024, true});
        qCWarning(lcLink).noquote() << marker + " lost";
        qCInfo(lcData).noquote() << marker + " 한글 줄";
        {
            // stderr is the journal's own stream now: the line goes there alone.
            CapturedStderr err(state.filePath(u"stderr"_s));
            qputenv("JOURNAL_STREAM", err.streamId());
            logsink::install({state.path(), 1024 * 1024, true});
            qCWarning(lcLink).noquote() << marker + " via stderr";
            const QByteArray text = err.text();
            QVERIFY2(text.contains(QByteArray("<4>orb.link: " + marker + " via stderr")),
                     text.constData());
        }
        qunsetenv("JOURNAL_STREAM");
        logsink::install({state.path(), 1024 * 1024, true});
        qCCritical(lcApp).noquote() << marker + " last";
        logsink::uninstall();

        const QList<QJsonObject> found = awaitEntries(journal, marker, 3);
        QStringList messages;
        for (const QJsonObject& o : found)
            messages << o.value(u"MESSAGE"_s).toString();
        QCOMPARE(messages, (QStringList{QString::fromUtf8(marker + " lost"),
                                        QString::fromUtf8(marker + " 한글 줄"),
                                        QString::fromUtf8(marker + " last")}));
        const auto field = [&](int i, const QString& name) {
            return found.at(i).value(name).toString();
        };
        QCOMPARE(field(0, u"PRIORITY"_s), u"4"_s);
        QCOMPARE(field(0, u"ORB_CATEGORY"_s), u"orb.link"_s);
        QCOMPARE(field(1, u"PRIORITY"_s), u"6"_s);
        QCOMPARE(field(1, u"ORB_CATEGORY"_s), u"orb.data"_s);
        QCOMPARE(field(2, u"PRIORITY"_s), u"3"_s);
        QCOMPARE(field(2, u"SYSLOG_IDENTIFIER"_s), u"orbelin"_s);
    }

    // systemd names the stream it reads in JOURNAL_STREAM; only that very stream counts, and
    // then each line carries its priority for the journal instead of being sent twice.
    void journalStreamRule_data() {
        QTest::addColumn<QString>("stream"); // "self": the captured stderr's own id
        QTest::addColumn<bool>("isJournal");
        QTest::newRow("stderr is the journal") << u"self"_s << true;
        QTest::newRow("inherited from another stream") << u"other"_s << false;
        QTest::newRow("garbage") << u"journal"_s << false;
        QTest::newRow("unset") << QString() << false;
    }
    void journalStreamRule() {
        QFETCH(QString, stream);
        QFETCH(bool, isJournal);
        QTemporaryDir state;
        CapturedStderr err(state.filePath(u"stderr"_s));
        QByteArray value = stream.toUtf8();
        if (stream == u"self")
            value = err.streamId();
        else if (stream == u"other")
            value = err.streamId() + "1";
        if (stream.isNull())
            qunsetenv("JOURNAL_STREAM");
        else
            qputenv("JOURNAL_STREAM", value);
        QCOMPARE(logsink::stderrIsJournal(), isJournal);
        logsink::install({state.filePath(u"state"_s), 1024 * 1024, true});
        qCWarning(lcWork) << "a warning";
        qCDebug(lcWork) << "hidden";
        qCCritical(lcWork) << "a critical line";
        const QByteArray text = err.text();
        if (isJournal) {
            QVERIFY2(text.contains("<4>orb.work: a warning\n"), text.constData());
            QVERIFY2(text.contains("<3>orb.work: a critical line\n"), text.constData());
        } else {
            QVERIFY2(text.contains("orb.work: a warning\n") && !text.contains("<4>"),
                     text.constData());
        }
        QVERIFY2(!text.contains("hidden"), "the category's level still applies");
        // The file is written either way: it is what an agent can send.
        QVERIFY(readAll(logsink::filePath()).contains("W orb.work: a warning"));
    }
};

QTEST_GUILESS_MAIN(TestLogSink)
#include "tst_logsink.moc"
