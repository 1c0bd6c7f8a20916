#include "app/config.h"
#include "app/session.h"
#include "desk/mainwindow.h"
#include "deskfixture.h"
#include "files/filelink.h"
#include "files/update.h"
#include "keyfile.h"
#include "link/messagingchannel.h"
#include "link/phonelink.h"
#include "logcapture.h"
#include "scripteddialogs.h"
#include "scriptedserver.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QWebSocket>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAccepted = u"프로그램이 업데이트 되었습니다. 확인버튼을 누르면 다시 시작합니다."_s;
// The version the desk runs as in these tests, and a release just above it.
const QString kRunning = u"3.0.9"_s;
const QString kNewer = u"3.0.10"_s;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Program updates on the desk against scripted servers: an update on either channel is
// stored, checked, confirmed and followed by the normal close and, at the window's end, the
// replacement; a file that fails is deleted with a box and the desk goes on; frames under
// another code are no update; an "update.exe" of an earlier run does nothing.
class TestSelfUpdate : public QObject {
    Q_OBJECT
    DeskFixture m_fx;
    QString m_base;
    QString m_program;
    ClientConfig m_config;
    signing::KeyPair m_publisher;
    signing::KeyPair m_stranger;
    QByteArray m_build;
    const QString m_today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);

    struct Desk {
        std::unique_ptr<ScriptedServer> messaging;
        std::unique_ptr<ScriptedServer> files;
        ScriptedDialogs boxes;
        std::unique_ptr<TfmMain> w;
        QList<replacement::Plan> replacements; // what the window's end started
        bool shownDuringBox = false;           // whether the desk still showed while asked
    };

    std::unique_ptr<Desk> open() {
        auto d = std::make_unique<Desk>();
        d->messaging = std::make_unique<ScriptedServer>(m_fx.db.host(), coTCPPort);
        d->files = std::make_unique<ScriptedServer>(m_fx.db.host(), coFilePort);
        [&] {
            QVERIFY(d->messaging->isListening());
            QVERIFY(d->files->isListening());
        }();
        d->w = std::make_unique<TfmMain>();
        d->w->setProgramFile(m_program);
        Desk* raw = d.get();
        d->w->setReplacementStarter(
            [raw](const replacement::Plan& plan) { raw->replacements.append(plan); });
        d->boxes.onShow = [raw](const ScriptedDialogs::Shown&) {
            raw->shownDuringBox = raw->w->isVisible();
        };
        d->w->show();
        [&] {
            QVERIFY(d->files->waitForClient());
            QVERIFY(d->messaging->waitForFrames(1));
        }();
        return d;
    }

    // The announcement and the frame, on the messaging channel or the file channel.
    static void push(Desk& d, bool messaging, const QString& name, const QString& code,
                     const QByteArray& data) {
        const QByteArray announce = "{\"filename\":\"" + name.toUtf8() + "\",\"ucode\":\"" +
                                    code.toUtf8() + "\",\"cmd\":\"updateAPP\"}";
        ScriptedServer& s = messaging ? *d.messaging : *d.files;
        s.sendText(announce);
        s.sendBinary(data);
    }

    // A recording asked for through the file channel after the frames under test: once it
    // has been opened, everything sent before it has been handled, and the desk still works.
    void fence(Desk& d) {
        QFile::remove(QDir(m_base).filePath(u"rec/"_s + m_today + u"/fence.wav"_s));
        QTRY_VERIFY(d.w->fileLink()->isOpen());
        d.w->fileLink()->playRecording(m_today, u"fence.wav"_s);
        const qsizetype before = d.boxes.opened.size();
        d.files->sendText("{\"filename\":\"fence.wav\",\"ucode\":\"" + m_today.toUtf8() +
                          "\",\"cmd\":\"recordfile\"}");
        d.files->sendBinary("FENCE");
        QTRY_COMPARE(d.boxes.opened.size(), before + 1);
    }

    // Every file under the root holding these bytes, relative to the base folder.
    QStringList filesHolding(const QByteArray& bytes) const {
        QStringList found;
        QDirIterator it(m_fx.root(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll() == bytes)
                found << QDir(m_base).relativeFilePath(f.fileName());
        }
        return found;
    }

    QString updatePath() const { return QDir(m_base).filePath(u"update.exe"_s); }
    QString programName() const {
        return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    }

private Q_SLOTS:
    void initTestCase() {
        QCoreApplication::setApplicationVersion(kRunning);
        m_publisher = signing::generateKeyPair();
        m_stranger = signing::generateKeyPair();
        m_fx.initTestCase();
        m_config = config();
        m_config.updatePublicKey = signing::publicKeyText(m_publisher.publicKey);
        // As large as a small build, and above the largest text message the channels take.
        for (int i = 0; i < 3 * 1024 * 1024; ++i)
            m_build.append(char(i * 31 + (i >> 8)));
    }
    void init() {
        setConfig(m_config);
        // One level down, so a file that climbed out of the base folder would show.
        QVERIFY(m_fx.init(u"base"_s));
        m_base = m_fx.base();
        session().MyPhone = u"010-1234-5678"_s;
        session().CurDir = m_base;
        // The program file an update would replace: a stand-in in the base folder, as a
        // client that runs from its own folder has it.
        m_program = QDir(m_base).filePath(u"orbelin"_s);
        QFile program(m_program);
        QVERIFY(program.open(QIODevice::WriteOnly) && program.write("the running program") > 0);
    }
    void cleanup() { m_fx.cleanup(); }

    void acceptedUpdateClosesAndReplaces_data() {
        QTest::addColumn<bool>("messaging");
        QTest::addColumn<QString>("name");
        QTest::newRow("file channel") << false << u"orbelin"_s;
        QTest::newRow("messaging channel") << true << u"orbelin"_s;
        QTest::newRow("messaging channel, another name") << true << u"Orbelin-2.0.bin"_s;
        QTest::newRow("file channel, another name") << false << u"../setup.exe"_s;
    }
    void acceptedUpdateClosesAndReplaces() {
        QFETCH(bool, messaging);
        QFETCH(QString, name);
        QVERIFY(QFile(updatePath()).open(QIODevice::WriteOnly)); // an earlier run's leftover
        auto d = open();
        const QByteArray release = update::sign(m_build, kNewer, m_publisher.secretKey);
        push(*d, messaging, name, u"updateAPP"_s, release);

        QTRY_VERIFY2(!d->w->isVisible(), "the desk did not close after the confirmation");
        QCOMPARE(d->boxes.texts(), QStringList{kAccepted});
        QVERIFY2(d->boxes.shown.first().kind == ScriptedDialogs::Kind::Information,
                 "the agent is told in an information box");
        QVERIFY2(d->shownDuringBox, "the desk closes only after the agent confirmed");
        QVERIFY2(d->w->isUpdate(), "IsUpdate is set once the file is accepted");
        QCOMPARE(filesHolding(release), QStringList{u"update.exe"_s});
        // The normal close: settings written, both channels closed.
        const QString ini = settingsFileFor(m_base, QCoreApplication::applicationFilePath());
        QVERIFY2(readAll(ini).contains("[RightWin]"), "the close wrote no settings");
        QTRY_VERIFY2(!d->messaging->hasClient(), "the messaging channel stayed open");
        QTRY_VERIFY2(!d->files->hasClient(), "the file channel stayed open");

        QVERIFY2(d->replacements.isEmpty(), "nothing is replaced before the window's end");
        d->w.reset();
        QCOMPARE(d->replacements.size(), 1);
        const replacement::Plan& plan = d->replacements.first();
        QCOMPARE(plan.baseFolder, m_base);
        QCOMPARE(plan.programFile, m_program);
        QCOMPARE(plan.publicKey, m_config.updatePublicKey);
        QCOMPARE(plan.runningVersion, kRunning);
    }

    // The link that brought the update goes while its box is up (the server stops; the
    // pong deadline passes), the client connects again, and the server pushes the update
    // once more, as it does after a reconnection. The box is shown after the frame's
    // handler has returned, so the channel reads on meanwhile and what it returns into is
    // still there; the second push stores nothing and asks nothing; OK closes the desk
    // once, with one replacement.
    void reconnectUnderOpenUpdateBox_data() {
        QTest::addColumn<bool>("messaging");
        QTest::newRow("messaging channel") << true;
        QTest::newRow("file channel") << false;
    }
    void reconnectUnderOpenUpdateBox() {
        QFETCH(bool, messaging);
        ClientConfig c = m_config;
        c.linkPongTimeoutSec = 1;
        setConfig(c);
        auto d = open();
        ScriptedServer& server = messaging ? *d->messaging : *d->files;
        MessagingChannel* channel =
            messaging ? d->w->phoneLink()->channel() : d->w->fileLink()->channel();
        auto* socket = channel->findChild<QWebSocket*>();
        QVERIFY2(socket, "the channel has its socket");
        // Binary messages being handled right now: the socket's signal for a message's last
        // frame comes before the message's own, which reaches the link.
        int inFrame = 0;
        connect(socket, &QWebSocket::binaryFrameReceived, socket,
                [&](const QByteArray&, bool last) {
                    if (last)
                        ++inFrame;
                });
        connect(socket, &QWebSocket::binaryMessageReceived, socket, [&] { --inFrame; });
        QSignalSpy updates(channel, &MessagingChannel::binaryReceived);

        const QByteArray release = update::sign(m_build, kNewer, m_publisher.secretKey);
        QStringList shownInFrame;
        bool lost = false;
        bool back = false;
        bool readDuringBox = false;
        d->boxes.onShow = [&](const ScriptedDialogs::Shown& s) {
            if (inFrame > 0)
                shownInFrame << s.text;
            if (s.text != kAccepted || lost)
                return;
            // The box is up until this returns: the link is lost and comes back meanwhile.
            server.dropClient();
            lost = QTest::qWaitFor([&] { return !channel->isOpen(); }, 10000);
            back = lost && QTest::qWaitFor([&] { return channel->isOpen(); }, 10000) &&
                   server.waitForClient(10000);
            if (!back)
                return;
            push(*d, messaging, u"orbelin"_s, u"updateAPP"_s, release);
            readDuringBox = QTest::qWaitFor([&] { return updates.size() == 2; }, 10000);
        };
        push(*d, messaging, u"orbelin"_s, u"updateAPP"_s, release);

        QTRY_VERIFY2(!d->w->isVisible(), "the desk did not close after the confirmation");
        QVERIFY2(lost && back, "the link was not lost and back while the box was up");
        QVERIFY2(readDuringBox, "the channel read nothing while the box was up");
        QVERIFY2(shownInFrame.isEmpty(),
                 qPrintable(u"a box inside a frame's handler: "_s + shownInFrame.join(u'|')));
        QCOMPARE(d->boxes.texts(), QStringList{kAccepted});
        QCOMPARE(filesHolding(release), QStringList{u"update.exe"_s});
        d->w.reset();
        QCOMPARE(d->replacements.size(), 1);
    }

    // Updates that come while a refusal's box is up: another refusal is not stacked on it,
    // and the accepted one is told once that box has closed, then the desk closes.
    void updatesDuringARefusalAreNotStacked() {
        auto d = open();
        const QByteArray release = update::sign(m_build, kNewer, m_publisher.secretKey);
        QByteArray tampered = release;
        tampered[999] = char(tampered[999] ^ 0x04);
        QSignalSpy onMessaging(d->w->phoneLink()->channel(), &MessagingChannel::binaryReceived);
        bool refusedAgain = false;
        bool stored = false;
        d->boxes.onShow = [&](const ScriptedDialogs::Shown& s) {
            if (d->boxes.shown.size() != 1)
                return;
            QVERIFY2(s.kind == ScriptedDialogs::Kind::Warning, qPrintable(s.text));
            push(*d, true, u"orbelin"_s, u"updateAPP"_s, tampered);
            refusedAgain = QTest::qWaitFor([&] { return onMessaging.size() == 2; }, 10000);
            push(*d, false, u"orbelin"_s, u"updateAPP"_s, release);
            stored = QTest::qWaitFor([&] { return readAll(updatePath()) == release; }, 10000);
        };
        push(*d, true, u"orbelin"_s, u"updateAPP"_s, tampered);
        QTRY_VERIFY2(!d->w->isVisible(), "the desk did not close after the confirmation");
        QVERIFY2(refusedAgain, "the second refusal did not come while the first box was up");
        QVERIFY2(stored, "the update that came during the refusal's box was not stored");
        QCOMPARE(
            d->boxes.texts(),
            (QStringList{update::refusedMessage(update::checkReason(update::Check::BadSignature)),
                         kAccepted}));
        d->w.reset();
        QCOMPARE(d->replacements.size(), 1);
    }

    void refusedUpdateLeavesTheDeskWorking_data() {
        QTest::addColumn<bool>("messaging");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("reason");
        const QByteArray good = update::sign(m_build, kNewer, m_publisher.secretKey);
        QByteArray tampered = good;
        tampered[4321] = char(tampered[4321] ^ 0x10);
        const struct {
            const char* name;
            QByteArray data;
            QString reason;
        } cases[] = {
            {"unsigned", m_build, update::checkReason(update::Check::NoBlock)},
            {"tampered", tampered, update::checkReason(update::Check::BadSignature)},
            {"truncated", good.left(good.size() / 2), update::checkReason(update::Check::NoBlock)},
            {"wrong key", update::sign(m_build, kNewer, m_stranger.secretKey),
             update::checkReason(update::Check::WrongKey)},
            {"older release", update::sign(m_build, u"3.0.8"_s, m_publisher.secretKey),
             update::versionProblem(update::parseVersion(u"3.0.8"_s), kRunning)},
            {"running release again", update::sign(m_build, kRunning, m_publisher.secretKey),
             update::versionProblem(update::parseVersion(kRunning), kRunning)},
        };
        for (const bool messaging : {false, true}) {
            for (const auto& c : cases)
                QTest::addRow("%s, %s", messaging ? "messaging" : "file", c.name)
                    << messaging << c.data << c.reason;
        }
    }
    void refusedUpdateLeavesTheDeskWorking() {
        QFETCH(bool, messaging);
        QFETCH(QByteArray, data);
        QFETCH(QString, reason);
        auto d = open();
        push(*d, messaging, u"orbelin"_s, u"updateAPP"_s, data);
        QTRY_COMPARE(d->boxes.shown.size(), 1);
        QVERIFY2(d->boxes.shown.first().kind == ScriptedDialogs::Kind::Warning,
                 "a refusal is a warning");
        QCOMPARE(d->boxes.shown.first().text, update::refusedMessage(reason));
        QCOMPARE(filesHolding(data), QStringList());
        QVERIFY2(!QFileInfo::exists(updatePath()), "a refused file must not stay");
        fence(*d);
        QVERIFY2(d->w->isVisible(), "the desk closed after a refused update");
        QVERIFY2(!d->w->isUpdate(), "IsUpdate set for a refused update");
        d->w.reset();
        QVERIFY2(d->replacements.isEmpty(), "a refused update replaced the program");
    }

    void refusedWithoutKeyOrPlace_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("blocked"); // update.exe is a folder: nowhere to store
        QTest::addColumn<QString>("mentions");
        QTest::newRow("no key configured") << QString() << false << u"공개키가 설정되어"_s;
        QTest::newRow("malformed key") << u"not a key"_s << false << u"공개키가 올바르지"_s;
        QTest::newRow("nowhere to store it") << m_config.updatePublicKey << true << u"@BASE@"_s;
    }
    void refusedWithoutKeyOrPlace() {
        QFETCH(QString, key);
        QFETCH(bool, blocked);
        QFETCH(QString, mentions);
        mentions.replace(u"@BASE@"_s, m_base); // the folder of this run
        ClientConfig c = m_config;
        c.updatePublicKey = key;
        setConfig(c);
        if (blocked)
            QVERIFY(QDir().mkpath(updatePath()));
        LogCapture log;
        auto d = open();
        const QByteArray release = update::sign(m_build, kNewer, m_publisher.secretKey);
        push(*d, true, u"orbelin"_s, u"updateAPP"_s, release);
        QTRY_COMPARE(d->boxes.shown.size(), 1);
        QVERIFY2(d->boxes.texts().first().contains(mentions), qPrintable(d->boxes.texts().first()));
        // The configuration's file and key are the administrator's, in the log.
        QVERIFY2(!d->boxes.texts().first().contains(u"public_key"_s) &&
                     !d->boxes.texts().first().contains(u"orbelin.conf"_s),
                 qPrintable(d->boxes.texts().first()));
        if (!blocked)
            QVERIFY2(log.contains(u"[update] public_key in "_s + c.path), qPrintable(log.text()));
        QCOMPARE(filesHolding(release), QStringList());
        fence(*d);
        QCOMPARE(d->boxes.shown.size(), 1); // told once
        QVERIFY2(d->w->isVisible() && !d->w->isUpdate(), "the desk goes on as before");
        d->w.reset();
        QVERIFY2(d->replacements.isEmpty(), "nothing stored, nothing replaced");
    }

    // Where the program file cannot be replaced, an update is refused before anything is
    // stored, in words the agent can pass on, and the desk goes on.
    void refusedWhereTheProgramCannotBeReplaced_data() {
        QTest::addColumn<QString>("layout");
        QTest::newRow("program file gone") << u"gone"_s;
        QTest::newRow("program on another file system") << u"shm"_s;
    }
    void refusedWhereTheProgramCannotBeReplaced() {
        QFETCH(QString, layout);
        QTemporaryDir elsewhere(u"/dev/shm/tst_selfupdate-XXXXXX"_s);
        if (layout == u"gone") {
            QVERIFY(QFile::remove(m_program));
        } else {
            if (!elsewhere.isValid() || QStorageInfo(elsewhere.path()) == QStorageInfo(m_base))
                QSKIP("no other file system at /dev/shm");
            QVERIFY(QFile::rename(m_program, elsewhere.filePath(u"orbelin"_s)));
            m_program = elsewhere.filePath(u"orbelin"_s);
        }
        auto d = open();
        const QByteArray release = update::sign(m_build, kNewer, m_publisher.secretKey);
        push(*d, true, u"orbelin"_s, u"updateAPP"_s, release);
        QTRY_COMPARE(d->boxes.shown.size(), 1);
        QCOMPARE(d->boxes.shown.first().kind, ScriptedDialogs::Kind::Warning);
        const QString said = d->boxes.texts().first();
        QCOMPARE(said, update::refusedMessage(replacement::cannotSwapReason()));
        QVERIFY2(said.contains(u"이 설치에서는 프로그램을 스스로 바꿀 수 없습니다. 관리자에게 알려 "
                               u"주십시오."_s),
                 qPrintable(said));
        QCOMPARE(filesHolding(release), QStringList());
        QVERIFY2(QDir(m_base).entryList({u"update.exe*"_s}, QDir::Files | QDir::Hidden).isEmpty(),
                 "nothing of the update is stored");
        fence(*d);
        QVERIFY2(d->w->isVisible() && !d->w->isUpdate(), "the desk goes on as before");
        d->w.reset();
        QVERIFY2(d->replacements.isEmpty(), "nothing taken, nothing replaced");
    }

    // An update larger than the largest binary message is refused unread, as its frame's
    // header comes: the agent is told after the channel's handler (never a box inside it),
    // the link comes back, and on the file channel the version check that invites the same
    // push is not sent again this run.
    void updateAboveTheLimitIsTold_data() {
        QTest::addColumn<bool>("messaging");
        QTest::newRow("file channel") << false;
        QTest::newRow("messaging channel") << true;
    }
    void updateAboveTheLimitIsTold() {
        QFETCH(bool, messaging);
        ClientConfig c = m_config;
        c.linkMaxBinaryMiB = 2; // the build is 3 MiB
        setConfig(c);
        QFile program(QDir(m_base).filePath(programName()));
        QVERIFY(program.open(QIODevice::WriteOnly)); // so that a version check goes out
        program.close();
        auto d = open();
        QVERIFY(d->files->waitForFrames(1));
        MessagingChannel* channel =
            messaging ? d->w->phoneLink()->channel() : d->w->fileLink()->channel();
        QSignalSpy opened(channel, &MessagingChannel::opened);
        ScriptedServer& server = messaging ? *d->messaging : *d->files;
        const qsizetype before = server.received.size();
        const QByteArray release = update::sign(m_build, kNewer, m_publisher.secretKey);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"was refused"_s));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"update .* refused"_s));
        push(*d, messaging, u"orbelin"_s, u"updateAPP"_s, release);

        QTRY_COMPARE(d->boxes.shown.size(), 1);
        QVERIFY2(d->boxes.shown.first().kind == ScriptedDialogs::Kind::Warning,
                 "the refusal is a warning");
        QVERIFY2(d->boxes.texts().first().contains(u"(2MB)"_s) &&
                     d->boxes.texts().first().contains(u"받지 못했습니다"_s),
                 qPrintable(d->boxes.texts().first()));
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 15000); // the link is back
        if (messaging) {
            QVERIFY(server.waitForFrames(int(before) + 1));
            QCOMPARE(server.received.last(),
                     "{\"cmd\":\"pc\",\"v1\":\"login\",\"v2\":\"010-1234-5678\",\"v3\":\"\","
                     "\"v4\":\"\",\"v5\":\"\",\"v6\":\"\",\"v7\":\"\",\"v8\":\"\"}");
        }
        // What the file channel got since: the fence's own request for its recording, and no
        // second version check.
        const qsizetype beforeFence = server.received.size();
        fence(*d);
        if (!messaging) {
            QCOMPARE(beforeFence, before);
            QVERIFY(server.waitForFrames(int(before) + 1));
            QCOMPARE(server.received.size(), before + 1);
            QVERIFY2(server.received.last().contains("fence.wav"),
                     server.received.last().constData());
        }
        QCOMPARE(d->boxes.shown.size(), 1);
        QCOMPARE(filesHolding(release), QStringList());
        QVERIFY2(d->w->isVisible() && !d->w->isUpdate(), "the desk goes on as before");
    }

    void otherCodeIsNoUpdate() {
        auto d = open();
        QTRY_VERIFY(d->w->fileLink()->isOpen());
        d->w->fileLink()->playRecording(m_today, u"call.wav"_s);
        const QByteArray release = update::sign(m_build, kNewer, m_publisher.secretKey);
        // On the messaging channel the frame is ignored; the code decides, not the name.
        push(*d, true, u"orbelin"_s, u"updateapp"_s, release);
        // On the file channel it is a recording of that date folder, the one asked for.
        push(*d, false, u"call.wav"_s, m_today, "RECORDING");
        QTRY_COMPARE(d->boxes.opened.size(), 1);
        QCOMPARE(d->boxes.opened.first(),
                 QUrl::fromLocalFile(QDir(m_base).filePath(u"rec/"_s + m_today + u"/call.wav"_s)));
        fence(*d);
        QCOMPARE(filesHolding(release), QStringList());
        QCOMPARE(d->boxes.texts(), QStringList());
        QVERIFY2(d->w->isVisible() && !d->w->isUpdate(), "no update was taken");
    }

    void staleUpdateFileDoesNothing() {
        QFile stale(updatePath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        const QByteArray earlier = update::sign(m_build, kNewer, m_publisher.secretKey);
        stale.write(earlier);
        stale.close();
        auto d = open();
        fence(*d);
        d->w->close();
        QVERIFY2(!d->w->isUpdate(), "nothing was accepted in this run");
        d->w.reset();
        QVERIFY2(d->replacements.isEmpty(), "an earlier run's update.exe replaced the program");
        QCOMPARE(readAll(updatePath()), earlier);
    }

    void versionCheckAtOpening() {
        // The program file in the base folder under its own name: the check names it in
        // lower case with its stamp.
        QFile program(QDir(m_base).filePath(programName()));
        QVERIFY(program.open(QIODevice::WriteOnly));
        QVERIFY(program.setFileTime(QDateTime(QDate(2026, 5, 1), QTime(8, 9, 11)),
                                    QFileDevice::FileModificationTime));
        program.close();
        auto d = open();
        QVERIFY(d->files->waitForFrames(1));
        QCOMPARE(d->files->received.first(),
                 "{\"filename\":\"" + programName().toLower().toUtf8() +
                     "\",\"ucode\":\"2026-05-01 08:09:10\",\"cmd\":\"updateAPP\"}");
    }
};

QTEST_MAIN(TestSelfUpdate)
#include "tst_selfupdate.moc"
