// A ringing call beyond the ring window, end to end: the desk against a scripted company
// server, the real database and a notification server of the test's own on a private
// session bus. The ring shows a notification with the number, the notification's answer
// and reject reach the company server as the window's buttons do, and the notification
// goes when the call is over. The ring sound follows the agent's settings file.

#include "app/config.h"
#include "app/inifile.h"
#include "app/session.h"
#include "desk/mainwindow.h"
#include "desk/ringalerts.h"
#include "desk/ringwindow.h"
#include "desk/toast.h"
#include "deskfixture.h"
#include "link/messagingchannel.h"
#include "notificationserver.h"
#include "scriptedserver.h"
#include "testdb.h"

#include <QDBusConnectionInterface>
#include <QSoundEffect>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Always writes eight value slots, and a value not given becomes an empty string: env("answer",
// {"U001"}) gives cmd "answer", v1 "U001" and v2 to v8 as "". Nothing is escaped, so values must
// hold no quotes or backslashes.
QByteArray env(const QString& cmd, const QStringList& v) {
    // Written out by hand: the bytes the server reads.
    QByteArray out = "{\"cmd\":\"" + cmd.toUtf8() + "\"";
    for (int i = 0; i < 8; ++i)
        out += ",\"v" + QByteArray::number(i + 1) + "\":\"" +
               (i < v.size() ? v.at(i).toUtf8() : QByteArray()) + "\"";
    return out + "}";
}

} // namespace

class TestRingAlerts : public QObject {
    Q_OBJECT
    DeskFixture m_fx;
    // Refers into m_fx and so must stay declared after it, since members are built in the order of
    // declaration.
    TestDb& m_db = m_fx.db;
    // A named connection of its own, apart from QDBusConnection::sessionBus(), so the notification
    // server and the desk are two different peers on the bus although they share one process.
    QDBusConnection m_serverBus{
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"notification-server"_s)};
    // Made anew for each test by init(), so the shown and closed lists start empty.
    std::unique_ptr<NotificationServer> m_server;

    // Members are destroyed from the last to the first: the toast and the ring go before the main
    // window they were built on, and the scripted server outlives all three.
    struct Desk {
        std::unique_ptr<ScriptedServer> server;
        std::unique_ptr<TfmMain> w;
        std::unique_ptr<TfmRing> ring;
        std::unique_ptr<TfmToast> toast;
    };

    // Plays the login: the first frame comes from the desk, the login envelope answers it, and the
    // desk is ready once a second frame has arrived and its work lists are read. Tests count
    // frames only from this point on.
    Desk loggedIn() {
        Desk d;
        d.server = std::make_unique<ScriptedServer>(m_db.host(), coTCPPort);
        d.w = std::make_unique<TfmMain>();
        d.ring = std::make_unique<TfmRing>(d.w.get());
        d.toast = std::make_unique<TfmToast>(d.w.get());
        d.w->attachWindows(d.ring.get(), d.toast.get());
        d.w->show();
        // QVERIFY returns without a value, which a function returning a Desk can't do, so the
        // checks sit in lambdas. A failed one is recorded but leaves only its lambda.
        [&] {
            QVERIFY(d.server->waitForFrames(1));
        }();
        d.server->sendEnvelope(u"pc"_s,
                               {u"login"_s, u"U001"_s, u"김상담"_s, {}, {}, {}, u"0"_s, u"1"_s});
        [&] {
            QVERIFY(d.server->waitForFrames(2));
            QVERIFY(listsRead(d.w->workLists()));
        }();
        return d;
    }

    // The ring as the company server sends it, until the notification is up and its id is
    // known to the desk (the server's answer comes before the bus's answer to a ping).
    uint ring(Desk& d, const QString& number) {
        d.server->sendEnvelope(u"ring"_s, {u"U001"_s, number});
        [&] {
            QTRY_VERIFY(d.ring->isVisible());
            QTRY_COMPARE(m_server->shown.size(), 1);
        }();
        settle();
        return m_server->nextId;
    }

    // Pings the desk's connection from the server's. The bus keeps the order of messages between
    // two peers, so when the reply is back, what the server sent earlier has reached the desk's
    // side, and processEvents() then lets the desk handle it.
    void settle() {
        const QDBusMessage pong = m_serverBus.call(
            QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), u"/"_s,
                                           u"org.freedesktop.DBus.Peer"_s, u"Ping"_s));
        QVERIFY2(pong.type() == QDBusMessage::ReplyMessage, qPrintable(pong.errorMessage()));
        QCoreApplication::processEvents();
    }

    // Sends what a notification server emits when a button is clicked. A successful send() says
    // nothing of delivery, so callers wait for its effect or call settle().
    void invoke(uint id, const QString& action) {
        QDBusMessage s = QDBusMessage::createSignal(
            NotificationServer::kPath, NotificationServer::kService, u"ActionInvoked"_s);
        s << id << action;
        QVERIFY(m_serverBus.send(s));
    }

    void writeSoundSetting(const QString& value) {
        IniFile ini(settingsFileFor(session().CurDir, QCoreApplication::applicationFilePath()));
        ini.writeString(u"ring"_s, u"sound"_s, value);
        QVERIFY(ini.save());
    }

private Q_SLOTS:
    // A bus is needed, but not one where a real notification server already holds the name: the
    // test takes that name itself in init().
    void initTestCase() {
        QVERIFY2(m_serverBus.isConnected(), "no session bus; run through dbus-run-session");
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(
                NotificationServer::kService))
            QSKIP("a desktop's notification server runs on this bus");
        m_fx.initTestCase();
    }
    // The object is registered before the service name, so whoever sees the name appear finds an
    // object to call.
    void init() {
        setConfig(ClientConfig::load(TestDb::configPath()));
        QVERIFY(m_fx.init());
        session().MyPhone = u"010-1234-5678"_s;
        m_server = std::make_unique<NotificationServer>();
        QVERIFY(m_serverBus.registerObject(NotificationServer::kPath, m_server.get(),
                                           QDBusConnection::ExportAllSlots));
        QVERIFY(m_serverBus.registerService(NotificationServer::kService));
    }
    // Undoes init() backwards: the name goes first, then the object, and only then the server
    // behind it is deleted.
    void cleanup() {
        m_serverBus.unregisterService(NotificationServer::kService);
        m_serverBus.unregisterObject(NotificationServer::kPath);
        m_server.reset();
        m_fx.cleanup();
    }
    void cleanupTestCase() { QDBusConnection::disconnectFromBus(m_serverBus.name()); }

    void ringShowsNotification() {
        Desk d = loggedIn();
        ring(d, u"01077778888"_s);
        const Shown s = m_server->shown.first();
        QVERIFY2(s.body.contains(u"01077778888"_s), qPrintable(s.body));
        // Actions are a flat list of key and label in turn. The key is what ActionInvoked carries
        // back; the label is what the agent reads.
        QCOMPARE(s.actions, (QStringList{u"answer"_s, u"응답"_s, u"reject"_s, u"거부"_s}));
        QVERIFY2(m_server->closed.isEmpty(), "nothing is withdrawn while the phone rings");
    }

    void choiceInNotification_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("command");
        QTest::newRow("응답") << u"answer"_s << u"answer"_s;
        QTest::newRow("거부") << u"reject"_s << u"reject"_s;
    }
    void choiceInNotification() {
        QFETCH(QString, action);
        QFETCH(QString, command);
        Desk d = loggedIn();
        const uint id = ring(d, u"01077778888"_s);
        // The login has already left frames behind, so the choice is recognised as the one frame
        // beyond this count.
        const int before = d.server->received.size();
        invoke(id, action);
        QVERIFY(d.server->waitForFrames(before + 1));
        QCOMPARE(d.server->received.last(), env(command, {u"U001"_s}));
        QVERIFY2(!d.ring->isVisible(), "the ring window goes with the choice");
        QVERIFY(!d.ring->ringing());
        QTRY_COMPARE(m_server->closed, QList<uint>{id});
    }

    void callerGivesUp() {
        Desk d = loggedIn();
        const uint id = ring(d, u"01077778888"_s);
        const int before = d.server->received.size();
        d.server->sendEnvelope(u"idle"_s);
        QTRY_VERIFY(!d.ring->isVisible());
        QTRY_COMPARE(m_server->closed, QList<uint>{id});
        // A late click in the notification decides nothing.
        invoke(id, u"answer"_s);
        // The click went out on the same connection as the ping, so after this the desk has had
        // its chance to react and an unchanged count means something.
        settle();
        QCOMPARE(d.server->received.size(), before);
    }

    void soundSetting_data() {
        QTest::addColumn<QString>("written");
        // An empty "written" leaves the file untouched, and "sound" tells whether a sound object
        // is expected.
        QTest::addColumn<bool>("sound");
        QTest::addColumn<QString>("after");
        // The settings file keeps its keys: one never written stays away.
        QTest::newRow("not set") << QString() << true << u"missing"_s;
        QTest::newRow("on") << u"1"_s << true << u"1"_s;
        QTest::newRow("off") << u"0"_s << false << u"0"_s;
    }
    void soundSetting() {
        QFETCH(QString, written);
        QFETCH(bool, sound);
        QFETCH(QString, after);
        if (!written.isEmpty())
            writeSoundSetting(written);
        const QString file =
            settingsFileFor(session().CurDir, QCoreApplication::applicationFilePath());
        {
            // The desk lives in a block of its own, so the file is read back only after the desk
            // is closed and destroyed. A write made on the way out would show too.
            Desk d = loggedIn();
            auto* alerts = d.w->findChild<RingAlerts*>();
            QVERIFY(alerts);
            ring(d, u"01077778888"_s);
            // With the setting at 0 there is no sound object at all, not a silent one, hence the
            // guards on "sound" below.
            QCOMPARE(alerts->sound() != nullptr, sound);
            if (sound) {
                QCOMPARE(alerts->sound()->source(), QUrl(u"qrc:/orbelin/sounds/ring.wav"_s));
                QCOMPARE(alerts->sound()->loopsRemaining(), int(QSoundEffect::Infinite));
                QVERIFY2(QFile::exists(u":/orbelin/sounds/ring.wav"_s), "the sound is built in");
            }
            d.server->sendEnvelope(u"idle"_s);
            QTRY_VERIFY(!d.ring->ringing());
            if (sound)
                QVERIFY2(!alerts->sound()->isPlaying(), "the sound stops with the ring");
            d.w->close();
        }
        // The key stays as the agent or the administrator wrote it.
        QCOMPARE(IniFile(file).readString(u"ring"_s, u"sound"_s, u"missing"_s), after);
    }
};

QTEST_MAIN(TestRingAlerts)
#include "tst_ringalerts.moc"
