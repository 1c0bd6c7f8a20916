// The ringing call as a desktop notification, against a notification server of the test's
// own on a private session bus: what Notify carries, which action the agent's choice
// becomes, that the notification is withdrawn (also when the withdrawal overtakes the
// server's answer) and that a second ring replaces the first.

#include "link/callnotifier.h"
#include "notificationserver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kService = NotificationServer::kService;
const QString kPath = NotificationServer::kPath;

} // namespace

class TestCallNotifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void ringShowsNumberAndActions_data();
    void ringShowsNumberAndActions();
    void choiceInNotification_data();
    void choiceInNotification();
    void withdrawCloses();
    void withdrawBeforeServerAnswered();
    void secondRingReplacesFirst();
    void noServerNoNotification();

private:
    void invoke(uint id, const QString& action);
    void settle();

    // The server on a connection of its own, so that calls cross the bus daemon.
    QDBusConnection m_serverBus{
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"notification-server"_s)};
    NotificationServer* m_server = nullptr;
};

void TestCallNotifier::initTestCase() {
    QVERIFY2(m_serverBus.isConnected(), "no session bus; run through dbus-run-session");
    if (QDBusConnection::sessionBus().interface()->isServiceRegistered(kService))
        QSKIP("a desktop's notification server runs on this bus; run through dbus-run-session");
}

void TestCallNotifier::init() {
    m_server = new NotificationServer;
    QVERIFY(m_serverBus.registerObject(kPath, m_server, QDBusConnection::ExportAllSlots));
    QVERIFY(m_serverBus.registerService(kService));
}

void TestCallNotifier::cleanup() {
    m_serverBus.unregisterService(kService);
    m_serverBus.unregisterObject(kPath);
    delete std::exchange(m_server, nullptr);
}

void TestCallNotifier::cleanupTestCase() {
    QDBusConnection::disconnectFromBus(m_serverBus.name());
}

void TestCallNotifier::invoke(uint id, const QString& action) {
    QDBusMessage s = QDBusMessage::createSignal(kPath, kService, u"ActionInvoked"_s);
    s << id << action;
    QVERIFY(m_serverBus.send(s));
}

// Once the server's connection has had an answer from the notifier's, everything the server
// sent before has reached the notifier's connection too: the bus keeps the order of messages
// from one connection to another. The events it posted are then handled here.
void TestCallNotifier::settle() {
    const QDBusMessage ping =
        QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), u"/"_s,
                                       u"org.freedesktop.DBus.Peer"_s, u"Ping"_s);
    const QDBusMessage pong = m_serverBus.call(ping);
    QVERIFY2(pong.type() == QDBusMessage::ReplyMessage, qPrintable(pong.errorMessage()));
    QCoreApplication::processEvents();
}

void TestCallNotifier::ringShowsNumberAndActions_data() {
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("server with actions")
        << QStringList{u"body"_s, u"actions"_s}
        << QStringList{u"answer"_s, u"응답"_s, u"reject"_s, u"거부"_s};
    // Buttons a server cannot show would only hide the number.
    QTest::newRow("server without actions") << QStringList{u"body"_s} << QStringList{};
}

void TestCallNotifier::ringShowsNumberAndActions() {
    QFETCH(QStringList, capabilities);
    QFETCH(QStringList, actions);
    m_server->capabilities = capabilities;
    CallNotifier n;
    n.showRing(u"010-1234-5678"_s);
    QTRY_COMPARE(m_server->shown.size(), 1);
    const Shown s = m_server->shown.first();
    QCOMPARE(s.replaces, 0u);
    QVERIFY2(s.body.contains(u"010-1234-5678"_s), qPrintable(s.body));
    QCOMPARE(s.summary, u"전화왔습니다"_s);
    QCOMPARE(s.actions, actions);
    QVERIFY2(s.hints.value(u"urgency"_s).toUInt() == 2, "a ringing call is critical");
}

void TestCallNotifier::choiceInNotification_data() {
    QTest::addColumn<bool>("ofThisCall");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("answers");
    QTest::addColumn<int>("rejects");
    QTest::newRow("answer") << true << u"answer"_s << 1 << 0;
    QTest::newRow("reject") << true << u"reject"_s << 0 << 1;
    // Clicking the body is no choice: the phone keeps ringing.
    QTest::newRow("default") << true << u"default"_s << 0 << 0;
    QTest::newRow("another program's notification") << false << u"answer"_s << 0 << 0;
}

void TestCallNotifier::choiceInNotification() {
    QFETCH(bool, ofThisCall);
    QFETCH(QString, action);
    QFETCH(int, answers);
    QFETCH(int, rejects);
    CallNotifier n;
    QSignalSpy answered(&n, &CallNotifier::answerRequested);
    QSignalSpy rejected(&n, &CallNotifier::rejectRequested);
    n.showRing(u"0212345678"_s);
    QTRY_COMPARE(m_server->shown.size(), 1);
    const uint id = m_server->nextId;
    settle();
    invoke(ofThisCall ? id : id + 100, action);
    settle();
    QCOMPARE(answered.size(), answers);
    QCOMPARE(rejected.size(), rejects);
    if (answers)
        QCOMPARE(answered.first().first().toString(), u"0212345678"_s);
}

void TestCallNotifier::withdrawCloses() {
    CallNotifier n;
    n.showRing(u"0212345678"_s);
    QTRY_COMPARE(m_server->shown.size(), 1);
    const uint id = m_server->nextId;
    // Once Notify's answer is in, the withdrawal names the server's id.
    settle();
    n.withdraw();
    QTRY_COMPARE(m_server->closed, QList<uint>{id});
    QVERIFY(!n.showing());
    // An action of the withdrawn notification, sent before the server closed it, is late.
    QSignalSpy answered(&n, &CallNotifier::answerRequested);
    invoke(id, u"answer"_s);
    n.showRing(u"0311112222"_s);
    QTRY_COMPARE(m_server->shown.size(), 2);
    settle();
    QCOMPARE(answered.size(), 0);
}

void TestCallNotifier::withdrawBeforeServerAnswered() {
    // The caller gives up while the server still works on showing the ring.
    m_server->holdNotify = true;
    CallNotifier n;
    n.showRing(u"0212345678"_s);
    QTRY_COMPARE(m_server->held.size(), 1);
    n.withdraw();
    m_server->answerHeld(m_serverBus);
    QTRY_COMPARE(m_server->closed.size(), 1);
    QCOMPARE(m_server->closed.first(), m_server->nextId);
}

void TestCallNotifier::secondRingReplacesFirst() {
    CallNotifier n;
    n.showRing(u"0212345678"_s);
    QTRY_COMPARE(m_server->shown.size(), 1);
    const uint id = m_server->nextId;
    settle();
    n.showRing(u"0311112222"_s);
    QTRY_COMPARE(m_server->shown.size(), 2);
    QCOMPARE(m_server->shown.at(1).replaces, id);
    QVERIFY(m_server->shown.at(1).body.contains(u"0311112222"_s));
    QVERIFY2(m_server->closed.isEmpty(), "the first ring is replaced, not closed and reopened");
}

void TestCallNotifier::noServerNoNotification() {
    cleanup();
    CallNotifier n;
    QSignalSpy answered(&n, &CallNotifier::answerRequested);
    n.showRing(u"0212345678"_s);
    n.withdraw();
    init();
    // The server appearing later sees nothing of a ring that is over.
    n.showRing(u"0311112222"_s);
    QTRY_COMPARE(m_server->shown.size(), 1);
    QVERIFY(m_server->shown.first().body.contains(u"0311112222"_s));
    QVERIFY2(!m_server->shown.first().actions.isEmpty(),
             "a server that was missing is asked again what it offers");
    QCOMPARE(answered.size(), 0);
}

QTEST_GUILESS_MAIN(TestCallNotifier)
#include "tst_callnotifier.moc"
