#include "app/config.h"
#include "app/session.h"
#include "data/worklists.h"
#include "desk/mainwindow.h"
#include "desk/worklistgrid.h"
#include "desk/worklistmodel.h"
#include "deskfixture.h"
#include "files/filelink.h"
#include "files/recordings.h"
#include "link/messagingchannel.h"
#include "scripteddialogs.h"
#include "scriptedserver.h"
#include "testdb.h"

#include <QDirIterator>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWebSocket>
#include <QtTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

// The file channel on the desk: the version check, the request of a recording, where the
// recording lands, the cache, the frames that must write nothing, and what the agent is told
// (only about the recording they asked for, never in a box opened while a frame is handled).
class TestRecordings : public QObject {
    Q_OBJECT
    DeskFixture m_fx;
    TestDb& m_db = m_fx.db;
    // The base folder sits two levels down, so names that climb out of it land in the
    // fixture's root folder, where the tests can see them.
    QString m_base;
    const QString m_today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);

    struct Desk {
        std::unique_ptr<ScriptedServer> messaging;
        std::unique_ptr<ScriptedServer> files;
        std::unique_ptr<TfmMain> w;
        ScriptedDialogs boxes;
        const QList<QUrl>& opened() const { return boxes.opened; }
        // The file link's reports to the agent, and the text messages it has read.
        std::unique_ptr<QSignalSpy> problems;
        QList<QByteArray> textsRead;
        // The boxes up once each report had reached the desk and every other receiver.
        QList<qsizetype> boxesAtProblem;
        // Messages of the file channel being handled right now (the socket's signal for
        // the last frame of a message comes before the message's, which reaches the link),
        // and the texts of boxes shown meanwhile: a box there stalls the channel.
        int inFrame = 0;
        QStringList shownInFrame;
    };

    // Watches the file link: what it reports, the texts it reads, and the boxes shown
    // while one of its channel's messages is handled.
    static void watchLink(Desk& d) {
        Desk* raw = &d;
        d.problems = std::make_unique<QSignalSpy>(d.w->fileLink(), &FileLink::problem);
        QObject::connect(d.w->fileLink()->channel(), &MessagingChannel::textReceived, d.w.get(),
                         [raw](const QByteArray& t) { raw->textsRead << t; });
        QObject::connect(d.w->fileLink(), &FileLink::problem, d.w.get(),
                         [raw] { raw->boxesAtProblem << raw->boxes.shown.size(); });
        auto* socket = d.w->fileLink()->channel()->findChild<QWebSocket*>();
        QVERIFY2(socket, "the file channel has its socket");
        const auto enter = [raw](const auto&, bool last) {
            if (last)
                ++raw->inFrame;
        };
        const auto leave = [raw] {
            --raw->inFrame;
        };
        QObject::connect(socket, &QWebSocket::textFrameReceived, socket, enter);
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, leave);
        QObject::connect(socket, &QWebSocket::binaryFrameReceived, socket, enter);
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, leave);
        d.boxes.onShow = [raw](const ScriptedDialogs::Shown& s) {
            if (raw->inFrame > 0)
                raw->shownInFrame << s.text;
        };
    }

    // The program file beside the base folder, stamped at the given time.
    void placeProgram(const QDateTime& modified) {
        const QString name =
            QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLower();
        QFile f(QDir(m_base).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    // A desk with both channels open; frames = what the file server must have by then.
    std::unique_ptr<Desk> open(int frames) {
        auto d = std::make_unique<Desk>();
        d->messaging = std::make_unique<ScriptedServer>(m_db.host(), coTCPPort);
        d->files = std::make_unique<ScriptedServer>(m_db.host(), coFilePort);
        [&] {
            QVERIFY(d->messaging->isListening());
            QVERIFY(d->files->isListening());
        }();
        d->w = std::make_unique<TfmMain>();
        watchLink(*d);
        d->w->show();
        [&] {
            QVERIFY(d->files->waitForClient());
            QVERIFY(d->files->waitForFrames(frames));
            QVERIFY(d->messaging->waitForFrames(1));
        }();
        return d;
    }

    // The call-history list read with one row of today carrying this recording.
    void showCalledRow(Desk& d, const QString& recfile) {
        m_db.exec(u"INSERT INTO called (date, time, ucode, number, recId, calltime, recfile, "
                  "result, note) VALUES (CURDATE(), '10:00:00', 'U001', '0212345678', 0, 30, "
                  "?, 3, '통화')"_s,
                  {recfile});
        session().MyUCode = u"U001"_s;
        d.w->workLists()->query(wlCalled);
        QVERIFY2(listsRead(d.w->workLists()), "the call history is read");
        find<QTabWidget>(d.w->workLists(), u"PageControl"_s)
            ->setCurrentIndex(wlCalled);
        QCOMPARE(d.w->workLists()->model(WorkList(wlCalled))->rowCount(), 1);
        find<WorkListGrid>(d.w->workLists(), u"G1_Called"_s)
            ->setCurrentIndex(d.w->workLists()->model(WorkList(wlCalled))->index(0, 0));
        QCOMPARE(d.w->workLists()->currentRow(WorkList(wlCalled)), 0);
        QVERIFY(find<QPushButton>(d.w->workLists(), u"bnPlayRecFile_Called"_s)
                    ->isEnabled());
    }

    QString recPath(const QString& rel) const { return QDir(m_base).filePath(u"rec/"_s + rel); }

    static QByteArray announce(const QString& filename, const QString& ucode) {
        // Written out by hand: the bytes the server sends.
        return "{\"filename\":\"" + filename.toUtf8() + "\",\"ucode\":\"" + ucode.toUtf8() +
               "\",\"cmd\":\"recordfile\"}";
    }

    // The agent asks for this recording, as the play button does, and the request goes out.
    static void request(Desk& d, const QString& date, const QString& name) {
        // The server has taken the connection; the link may not have heard back yet.
        QTRY_VERIFY(d.w->fileLink()->isOpen());
        const qsizetype sent = d.files->received.size();
        d.w->fileLink()->playRecording(date, name);
        QVERIFY(d.files->waitForFrames(int(sent) + 1));
        QCOMPARE(d.files->received.last(), recordings::requestMessage(name, date));
    }

    // A good recording asked for and sent after the frames under test: since frames arrive
    // in order, once it has been opened everything before it has been handled. Its request
    // would replace one still waiting, so it is made once the link has read every frame
    // before it: a text that is no announcement, read last.
    void fence(Desk& d) {
        const QByteArray marker = "read-" + QByteArray::number(d.textsRead.size());
        d.files->sendText(marker);
        QTRY_VERIFY2(d.textsRead.contains(marker), "the frames before the fence are read");
        QFile::remove(recPath(m_today + u"/fence.wav"_s));
        request(d, m_today, u"fence.wav"_s);
        const qsizetype before = d.opened().size();
        d.files->sendText(announce(u"fence.wav"_s, m_today));
        d.files->sendBinary("FENCE");
        QTRY_COMPARE(d.opened().size(), before + 1);
        QCOMPARE(d.opened().last(), QUrl::fromLocalFile(recPath(m_today + u"/fence.wav"_s)));
    }

    // Every file under the root holding these bytes, relative to the root.
    QStringList filesHolding(const QByteArray& bytes) const {
        QStringList found;
        QDirIterator it(m_fx.root(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll() == bytes)
                found << QDir(m_fx.root()).relativeFilePath(f.fileName());
        }
        return found;
    }

private Q_SLOTS:
    void initTestCase() { m_fx.initTestCase(); }
    void init() {
        QVERIFY(m_fx.init(u"a/b"_s));
        m_base = m_fx.base();
        session().MyPhone = u"010-1234-5678"_s;
    }
    void cleanup() { m_fx.cleanup(); }

    void versionCheckOnOpening_data() {
        QTest::addColumn<QDateTime>("modified");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray name =
            QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLower().toUtf8();
        QTest::newRow("even seconds kept")
            << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58))
            << "{\"filename\":\"" + name +
                   "\",\"ucode\":\"2026-12-31 23:59:58\",\"cmd\":\"updateAPP\"}";
        QTest::newRow("odd seconds on the two-second grid")
            << QDateTime(QDate(2026, 3, 9), QTime(7, 5, 31))
            << "{\"filename\":\"" + name +
                   "\",\"ucode\":\"2026-03-09 07:05:30\",\"cmd\":\"updateAPP\"}";
    }
    void versionCheckOnOpening() {
        QFETCH(QDateTime, modified);
        QFETCH(QByteArray, expected);
        placeProgram(modified);
        auto d = open(1);
        QCOMPARE(d->files->received.first(), expected);
    }

    void noProgramFileNoVersionCheck() {
        auto d = open(0);
        showCalledRow(*d, u"r1.wav"_s);
        QTest::mouseClick(
            find<QPushButton>(d->w->workLists(), u"bnPlayRecFile_Called"_s),
            Qt::LeftButton);
        QVERIFY(d->files->waitForFrames(1));
        // The request is the first frame: no version check went before it.
        QVERIFY(d->files->received.first().contains("\"recordfile\""));
    }

    void playRequestsMissingRecording() {
        placeProgram(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 6)));
        auto d = open(1);
        showCalledRow(*d, u"20260309_1 녹취.wav"_s);
        QTest::mouseClick(
            find<QPushButton>(d->w->workLists(), u"bnPlayRecFile_Called"_s),
            Qt::LeftButton);
        QVERIFY(d->files->waitForFrames(2));
        QCOMPARE(d->files->received.at(1), "{\"filename\":\"20260309_1 녹취.wav\",\"ucode\":\"" +
                                               m_today.toUtf8() + "\",\"cmd\":\"recordfile\"}");
        // The request makes the date folder the answer is stored in.
        QVERIFY(QFileInfo(recPath(m_today)).isDir());
        QVERIFY(d->opened().isEmpty());
    }

    void existingRecordingIsNotRequested() {
        auto d = open(0);
        QVERIFY(QDir().mkpath(recPath(m_today)));
        QFile f(recPath(m_today + u"/have.wav"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("local");
        f.close();
        showCalledRow(*d, u"have.wav"_s);
        QTest::mouseClick(
            find<QPushButton>(d->w->workLists(), u"bnPlayRecFile_Called"_s),
            Qt::LeftButton);
        QCOMPARE(d->opened(), QList<QUrl>{QUrl::fromLocalFile(f.fileName())});
        // A marker through the same channel: had a request been sent, it would come first.
        QVERIFY(d->w->fileLink()->channel()->sendText("marker"));
        QVERIFY(d->files->waitForFrames(1));
        QCOMPARE(d->files->received, QList<QByteArray>{"marker"});
    }

    void arrivingRecordingIsStoredAndOpened_data() {
        QTest::addColumn<bool>("dated");
        QTest::addColumn<int>("size");
        QTest::newRow("date folder: the file is played") << true << 100000;
        QTest::newRow("no date: the folder is shown") << false << 100000;
        // A few minutes of a call: more than any text message the channel takes.
        QTest::newRow("above the text limit") << true << 3 * 1024 * 1024;
    }
    void arrivingRecordingIsStoredAndOpened() {
        QFETCH(bool, dated);
        QFETCH(int, size);
        auto d = open(0);
        const QString code = dated ? m_today : QString();
        // The server may answer a request without its date folder.
        request(*d, m_today, u"got.wav"_s);
        QByteArray data("RIFF\0\x01\x02\xff wave", 14);
        data.append(QByteArray(size, 'x'));
        d->files->sendText(announce(u"got.wav"_s, code));
        d->files->sendBinary(data);
        QTRY_COMPARE(d->opened().size(), 1);
        const QString stored = recPath(dated ? m_today + u"/got.wav"_s : u"got.wav"_s);
        QFile f(stored);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), data);
        QCOMPARE(d->opened().first(),
                 QUrl::fromLocalFile(dated ? stored : QDir(m_base).filePath(u"rec"_s)));
        // The pair is spent: a second frame without its announcement is discarded.
        d->files->sendBinary("again");
        fence(*d);
        QCOMPARE(d->opened().size(), 2);
        QVERIFY(filesHolding("again").isEmpty());
    }

    // A recording nobody asked for goes to its date folder like any other, but nothing is
    // opened: the agent is shown what they asked for only. The press that wants it later
    // plays it without asking the server.
    void recordingNotAskedForIsKeptUnopened() {
        auto d = open(0);
        QVERIFY(QDir().mkpath(recPath(m_today)));
        d->files->sendText(announce(u"unasked.wav"_s, m_today));
        d->files->sendBinary("UNASKED");
        fence(*d);
        QCOMPARE(filesHolding("UNASKED"), QStringList{u"a/b/rec/"_s + m_today + u"/unasked.wav"_s});
        QCOMPARE(d->opened().size(), 1); // the fence only
        QCOMPARE(d->boxes.texts(), QStringList());
        QCOMPARE(d->problems->count(), 0);
        const qsizetype sent = d->files->received.size();
        d->w->fileLink()->playRecording(m_today, u"unasked.wav"_s);
        QCOMPARE(d->opened().last(), QUrl::fromLocalFile(recPath(m_today + u"/unasked.wav"_s)));
        QVERIFY(d->w->fileLink()->channel()->sendText("marker"));
        QVERIFY(d->files->waitForFrames(int(sent) + 1));
        QCOMPARE(d->files->received.at(sent), QByteArray("marker"));
    }

    // Only the latest press is waited for: an earlier request's recording that comes after
    // it is kept, not opened over the one the agent wants now.
    void newRequestReplacesTheOld() {
        auto d = open(0);
        request(*d, m_today, u"older.wav"_s);
        request(*d, m_today, u"newer.wav"_s);
        d->files->sendText(announce(u"older.wav"_s, m_today));
        d->files->sendBinary("OLDER");
        d->files->sendText(announce(u"newer.wav"_s, m_today));
        d->files->sendBinary("NEWER");
        QTRY_COMPARE(d->opened().size(), 1);
        QCOMPARE(d->opened().first(), QUrl::fromLocalFile(recPath(m_today + u"/newer.wav"_s)));
        fence(*d);
        QCOMPARE(d->opened().size(), 2);
        QCOMPARE(filesHolding("OLDER"), QStringList{u"a/b/rec/"_s + m_today + u"/older.wav"_s});
        // The newer one came: a frame sent again under its name opens nothing more.
        d->files->sendText(announce(u"newer.wav"_s, m_today));
        d->files->sendBinary("NEWER");
        fence(*d);
        QCOMPARE(d->opened().size(), 3);
        QCOMPARE(d->boxes.texts(), QStringList());
    }

    void secondPressPlaysArrivedRecording() {
        auto d = open(0);
        showCalledRow(*d, u"late.wav"_s);
        QTest::mouseClick(
            find<QPushButton>(d->w->workLists(), u"bnPlayRecFile_Called"_s),
            Qt::LeftButton);
        QVERIFY(d->files->waitForFrames(1));
        d->files->sendText(announce(u"late.wav"_s, m_today));
        d->files->sendBinary("LATE");
        QTRY_COMPARE(d->opened().size(), 1);
        QTest::mouseClick(
            find<QPushButton>(d->w->workLists(), u"bnPlayRecFile_Called"_s),
            Qt::LeftButton);
        QCOMPARE(d->opened().size(), 2);
        QCOMPARE(d->opened().last(), QUrl::fromLocalFile(recPath(m_today + u"/late.wav"_s)));
        QVERIFY(d->w->fileLink()->channel()->sendText("marker"));
        QVERIFY(d->files->waitForFrames(2));
        QCOMPARE(d->files->received.at(1), QByteArray("marker"));
    }

    // Recordings are the customers' voices: the folders and files are the agent's alone,
    // whatever the umask, and those an earlier version left open are closed when the desk
    // starts.
    void recordingsAreTheAgentsAlone() {
        const auto modeOf = [](const QString& path) {
            struct stat st {};
            return ::lstat(QFile::encodeName(path).constData(), &st) == 0
                       ? QString::number(st.st_mode & 07777, 8)
                       : u"missing"_s;
        };
        struct OpenUmask {
            mode_t old = ::umask(0);
            ~OpenUmask() { ::umask(old); }
        } open0;
        const QString old = recPath(u"2020-01-02/old.wav"_s);
        QVERIFY(QDir().mkpath(recPath(u"2020-01-02"_s)));
        {
            QFile f(old);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        for (const auto& [path, mode] :
             {std::pair{recPath(QString()), 0755}, {recPath(u"2020-01-02"_s), 0777}, {old, 0644}})
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);

        auto d = open(0);
        QCOMPARE(modeOf(recPath(QString())), u"700"_s);
        QCOMPARE(modeOf(recPath(u"2020-01-02"_s)), u"700"_s);
        QCOMPARE(modeOf(old), u"600"_s);

        showCalledRow(*d, u"new.wav"_s);
        QTest::mouseClick(
            find<QPushButton>(d->w->workLists(), u"bnPlayRecFile_Called"_s),
            Qt::LeftButton);
        QVERIFY(d->files->waitForFrames(1));
        QCOMPARE(modeOf(recPath(m_today)), u"700"_s);
        d->files->sendText(announce(u"new.wav"_s, m_today));
        d->files->sendBinary("NEW");
        QTRY_COMPARE(d->opened().size(), 1);
        QCOMPARE(modeOf(recPath(m_today + u"/new.wav"_s)), u"600"_s);
    }

    // A recording whose writing fails half-way (here a file-size limit, as a full disk
    // would) leaves no file behind, so the next press asks the server again instead of
    // playing a truncated file as if it were whole; the agent who asked for it is told.
    void cutShortRecordingIsNotKept() {
        auto d = open(0);
        request(*d, m_today, u"cut.wav"_s);
        rlimit old{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 4096;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        d->files->sendText(announce(u"cut.wav"_s, m_today));
        d->files->sendBinary(QByteArray(64 * 1024, 'w'));
        fence(*d); // a small recording after it still fits
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        QVERIFY2(!QFileInfo::exists(recPath(m_today + u"/cut.wav"_s)),
                 "a truncated recording must not be kept");
        QCOMPARE(QDir(recPath(m_today)).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"fence.wav"_s});
        QCOMPARE(d->opened().size(), 1); // the fence only
        QTRY_COMPARE(d->boxes.shown.size(), 1);
        QVERIFY2(d->boxes.texts().first().startsWith(
                     u"녹취 파일 [cut.wav]을(를) 저장할 수 없습니다: "_s),
                 qPrintable(d->boxes.texts().first()));
        showCalledRow(*d, u"cut.wav"_s);
        const qsizetype sent = d->files->received.size();
        QTest::mouseClick(
            find<QPushButton>(d->w->workLists(), u"bnPlayRecFile_Called"_s),
            Qt::LeftButton);
        QVERIFY(d->files->waitForFrames(int(sent) + 1));
        QCOMPARE(d->files->received.at(sent), recordings::requestMessage(u"cut.wav"_s, m_today));
        QCOMPARE(d->opened().size(), 1);
    }

    // Announcements whose frame must be written nowhere: names from a hostile or confused
    // server, an update, and messages that are no announcement at all.
    void framesThatWriteNothing_data() {
        QTest::addColumn<QByteArray>("announcement");
        // "@ROOT@" stands for the test's own root folder: an absolute name aims there, never
        // at a real system file, so a faulty client cannot damage the machine it runs on.
        const auto row = [](const char* name, const QByteArray& a) {
            QTest::newRow(name) << a;
        };
        const QString today = m_today;
        row("parent from the date folder", announce(u"../x"_s, today));
        row("parent from rec", announce(u"../x"_s, {}));
        row("two parents", announce(u"../../x"_s, {}));
        row("dot dot alone", announce(u".."_s, today));
        row("absolute name", announce(u"@ROOT@/passwd"_s, today));
        row("absolute name, no date", announce(u"@ROOT@/passwd"_s, {}));
        row("sub-folder name", announce(u"a/b"_s, today));
        row("backslash name", announce(u"..\\\\x"_s, {}));
        row("climbing date folder", announce(u"x"_s, u"../.."_s));
        row("absolute date folder", announce(u"x"_s, u"@ROOT@"_s));
        row("date folder never asked for", announce(u"x"_s, u"1999-01-01"_s));
        row("update", "{\"filename\":\"orbelin\",\"ucode\":\"updateAPP\",\"cmd\":\"updateAPP\"}");
        row("no cmd", "{\"filename\":\"x\",\"ucode\":\"" + today.toUtf8() + "\"}");
        row("cmd not a string",
            "{\"filename\":\"x\",\"ucode\":\"" + today.toUtf8() + "\",\"cmd\":1}");
        row("not JSON", "filename x");
        row("empty name", announce({}, today));
    }
    void framesThatWriteNothing() {
        QFETCH(QByteArray, announcement);
        announcement.replace("@ROOT@", m_fx.root().toUtf8());
        // Folders a faulty client could write into, so that a slip shows as a file.
        QVERIFY(QDir().mkpath(QDir(m_fx.root()).filePath(u"x"_s)));
        QVERIFY(QDir().mkpath(recPath(u"updateAPP"_s)));
        auto d = open(0);
        const QByteArray payload =
            "HOSTILE-" + QByteArray::number(QRandomGenerator::global()->generate());
        d->files->sendText(announcement);
        d->files->sendBinary(payload);
        fence(*d);
        QCOMPARE(d->opened().size(), 1);
        QCOMPARE(filesHolding(payload), QStringList());
    }

    void secondAnnouncementWins() {
        auto d = open(0);
        request(*d, m_today, u"second.wav"_s);
        d->files->sendText(announce(u"first.wav"_s, m_today));
        d->files->sendText(announce(u"second.wav"_s, m_today));
        d->files->sendBinary("SECOND");
        QTRY_COMPARE(d->opened().size(), 1);
        QCOMPARE(filesHolding("SECOND"), QStringList{u"a/b/rec/"_s + m_today + u"/second.wav"_s});
        QVERIFY(!QFileInfo::exists(recPath(m_today + u"/first.wav"_s)));
    }

    void closedChannelDropsRequest() {
        // No file server: the channel never opens, and the press sends nothing anywhere.
        auto messaging = std::make_unique<ScriptedServer>(m_db.host(), coTCPPort);
        TfmMain w;
        ScriptedDialogs boxes;
        const QList<QUrl>& opened = boxes.opened;
        w.show();
        QVERIFY(messaging->waitForFrames(1));
        m_db.exec(u"INSERT INTO called (date, time, ucode, number, recId, calltime, recfile, "
                  "result, note) VALUES (CURDATE(), '10:00:00', 'U001', '0212345678', 0, 30, "
                  "'gone.wav', 3, '통화')"_s);
        session().MyUCode = u"U001"_s;
        w.workLists()->query(wlCalled);
        QVERIFY2(listsRead(w.workLists()), "the call history is read");
        find<WorkListGrid>(w.workLists(), u"G1_Called"_s)
            ->setCurrentIndex(w.workLists()->model(WorkList(wlCalled))->index(0, 0));
        QVERIFY(!w.fileLink()->channel()->isOpen());
        find<QPushButton>(w.workLists(), u"bnPlayRecFile_Called"_s)->click();
        QVERIFY(opened.isEmpty());
        QVERIFY(QFileInfo(recPath(m_today)).isDir());
        QCOMPARE(messaging->received.size(), 1);
        // Told, not dropped: the request did not go out. The box waits for the press's
        // handler to return.
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(u'|')));
        QTRY_COMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.texts().first(), u"서버와 연결되어 있지 않아 녹취를 받을 수 없습니다. "
                                        "연결이 돌아오면 다시 하십시오."_s);
        QCOMPARE(boxes.shown.first().parent.data(), static_cast<QWidget*>(&w));
    }

    // Frames for recordings nobody asked for that cannot be stored: names that would leave
    // the folder (a leading ":" is Qt's resource namespace), a date folder never asked for.
    // A server sending them over and over costs log lines only: no box, no word to the agent,
    // and the channel goes on reading.
    void recordingNotAskedForIsNotTold_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("date");
        QTest::newRow("resource name") << u":/x.wav"_s << m_today;
        QTest::newRow("climbing name") << u"../x.wav"_s << m_today;
        QTest::newRow("climbing date") << u"x.wav"_s << u"../.."_s;
        QTest::newRow("date never asked for") << u"x.wav"_s << u"1999-01-01"_s;
    }
    void recordingNotAskedForIsNotTold() {
        QFETCH(QString, name);
        QFETCH(QString, date);
        auto d = open(0);
        // The same recording of the same day asked for, in a sound folder: only the frame's
        // own name or folder keeps it from being the one asked for.
        request(*d, u"1999-01-02"_s, u"x.wav"_s);
        for (int i = 0; i < 50; ++i) {
            d->files->sendText(announce(name, date));
            d->files->sendBinary("NOT-STORED");
        }
        fence(*d);
        QCOMPARE(filesHolding("NOT-STORED"), QStringList());
        QCOMPARE(d->problems->count(), 0);
        QVERIFY2(d->boxes.shown.isEmpty(), qPrintable(d->boxes.texts().join(u'|')));
    }

    // The recording asked for comes but cannot be stored (its date folder went meanwhile):
    // the agent is told once, after the frame's handler and the report's have returned,
    // however often the server sends it again; the channel goes on reading.
    void askedRecordingNotStoredIsToldOnce() {
        auto d = open(0);
        const QString day = u"2020-01-02"_s;
        request(*d, day, u"lost.wav"_s);
        QVERIFY(QDir(recPath(day)).removeRecursively());
        d->files->sendText(announce(u"lost.wav"_s, day));
        d->files->sendBinary("LOST");
        QTRY_COMPARE(d->problems->count(), 1);
        QCOMPARE(d->boxesAtProblem, QList<qsizetype>{0});
        QTRY_COMPARE(d->boxes.shown.size(), 1);
        QCOMPARE(d->boxes.shown.first().kind, ScriptedDialogs::Kind::Warning);
        QCOMPARE(d->boxes.shown.first().parent.data(), static_cast<QWidget*>(d->w.get()));
        const QString said = d->boxes.texts().first();
        const QString lead = u"녹취 파일 [lost.wav]을(를) 저장할 수 없습니다: "_s;
        QVERIFY2(said.startsWith(lead) && said.size() > lead.size(), qPrintable(said));
        QCOMPARE(d->problems->first().first().toString(), said);
        for (int i = 0; i < 20; ++i) {
            d->files->sendText(announce(u"lost.wav"_s, day));
            d->files->sendBinary("LOST");
        }
        fence(*d);
        QCOMPARE(filesHolding("LOST"), QStringList());
        QCOMPARE(d->problems->count(), 1);
        QCOMPARE(d->boxes.shown.size(), 1);
        QVERIFY2(d->shownInFrame.isEmpty(), qPrintable(d->shownInFrame.join(u'|')));
    }

    // The recording came, but the desktop has no program for it: the agent is told which
    // file it is.
    void noProgramForRecordingIsTold() {
        auto d = open(0);
        d->boxes.openAnswer = false;
        request(*d, m_today, u"mute.wav"_s);
        d->files->sendText(announce(u"mute.wav"_s, m_today));
        d->files->sendBinary("MUTE");
        QTRY_COMPARE(d->boxes.shown.size(), 1);
        const QString path = recPath(m_today + u"/mute.wav"_s);
        QCOMPARE(d->opened(), QList<QUrl>{QUrl::fromLocalFile(path)});
        QCOMPARE(d->boxes.shown.first().kind, ScriptedDialogs::Kind::Warning);
        QCOMPARE(d->boxes.texts().first(), u"녹취 파일을 열 프로그램이 없습니다: "_s + path);
        QVERIFY2(d->shownInFrame.isEmpty(), qPrintable(d->shownInFrame.join(u'|')));
    }

    void unusableRowNameIsTold() {
        auto d = open(0);
        showCalledRow(*d, u":/qt-project.org/x"_s);
        const int sent = d->files->received.size();
        find<QPushButton>(d->w->workLists(), u"bnPlayRecFile_Called"_s)->click();
        QCOMPARE(d->problems->count(), 1);
        // The box waits for the press's handler to return.
        QVERIFY2(d->boxes.shown.isEmpty(), qPrintable(d->boxes.texts().join(u'|')));
        QTRY_COMPARE(d->boxes.shown.size(), 1);
        QCOMPARE(
            d->boxes.texts().first(),
            u"녹취 파일 이름 [:/qt-project.org/x]은(는) 쓸 수 없는 이름이라 재생할 수 없습니다."_s);
        QVERIFY(d->opened().isEmpty());
        // Nothing was asked of the server: the next frame it gets is the marker.
        QVERIFY(d->w->fileLink()->channel()->sendText("marker"));
        QVERIFY(d->files->waitForFrames(sent + 1));
        QCOMPARE(d->files->received.at(sent), QByteArray("marker"));
    }
};

QTEST_MAIN(TestRecordings)
#include "tst_recordings.moc"
