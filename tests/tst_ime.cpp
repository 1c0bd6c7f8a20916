// The input-method switch against stand-in fcitx daemons on a private session bus: which
// calls each daemon receives for each language, the bus name fcitx 4 owns per X display,
// that a daemon which never answers cannot hold the caller up, that no daemon is started
// by the bus on our behalf, the IBus command, and a session without any reachable bus.

#include "app/ime.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString fcitx5Service = u"org.fcitx.Fcitx5"_s;
// What fcitx 4 owns while the test's DISPLAY is ":0".
const QString fcitx4Service = u"org.fcitx.Fcitx-0"_s;

QString withoutBusFlag() {
    return u"--without-bus"_s;
}

// Records, in order, the calls one stand-in daemon receives as "Method(arguments)".
class StandIn : public QObject, protected QDBusContext {
    // Also what lets Qt find the QDBusContext base of a call's receiver.
    Q_OBJECT

public:
    QStringList calls;
    // Like a hung daemon: every call is held unanswered until answerHeld().
    bool silent = false;

    void answerHeld(const QDBusConnection& bus) {
        for (const QDBusMessage& m : std::as_const(m_held))
            bus.send(m.createReply());
        m_held.clear();
    }

protected:
    void record(const QString& call) {
        calls << call;
        if (silent) {
            setDelayedReply(true);
            m_held << message();
        }
    }

private:
    QList<QDBusMessage> m_held;
};

class Fcitx5Controller : public StandIn {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.fcitx.Fcitx.Controller1")

public Q_SLOTS:
    void Activate() { record(u"Activate"_s); }
    void Deactivate() { record(u"Deactivate"_s); }
    void SetCurrentIM(const QString& name) { record(u"SetCurrentIM(%1)"_s.arg(name)); }
};

class Fcitx4InputMethod : public StandIn {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.fcitx.Fcitx.InputMethod")

public Q_SLOTS:
    void ActivateIM() { record(u"ActivateIM"_s); }
    void InactivateIM() { record(u"InactivateIM"_s); }
    void SetCurrentIM(const QString& name) { record(u"SetCurrentIM(%1)"_s.arg(name)); }
};

class Fence : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orbelin.TestFence")

public:
    int passed = 0;

public Q_SLOTS:
    void Pass() { ++passed; }
};

// The child run of withoutSessionBus(): what it reports on stdout is checked by the parent.
int runWithoutBus() {
    std::printf("%s\n", QDBusConnection::sessionBus().isConnected() ? "connected" : "unreachable");
    for (int language : {Korean, English, 2})
        SetIMEMode(language);
    std::printf("returned\n");
    return 0;
}

} // namespace

class TestIme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void switchesInputMethod_data();
    void switchesInputMethod();
    void fcitx4NameFollowsDisplay_data();
    void fcitx4NameFollowsDisplay();
    void neverWaitsForAnswer();
    void withoutInputMethod();
    void neverStartsInputMethod();
    void ibusEngine_data();
    void ibusEngine();
    void withoutSessionBus();

private:
    bool claim(const QString& service);
    bool passFence();
    QString waitedForAnAnswer() const;
    static void clearBusError();

    // A connection of its own, so calls cross the bus daemon: Qt delivers calls to names
    // the calling connection owns itself without the bus, and without its rules.
    QDBusConnection m_standInBus{
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"ime-stand-ins"_s)};
    Fcitx5Controller m_fcitx5;
    Fcitx4InputMethod m_fcitx4;
    Fence m_fence;
    QStringList m_claimed;
};

void TestIme::initTestCase() {
    QVERIFY2(m_standInBus.isConnected(), "no session bus; run through dbus-run-session");
    // A desktop's own input method must never be the one switched by a test.
    const QDBusConnectionInterface* daemon = QDBusConnection::sessionBus().interface();
    QVERIFY(daemon);
    for (const QString& name : {fcitx5Service, fcitx4Service}) {
        if (daemon->isServiceRegistered(name))
            QSKIP("an input method runs on this session bus; run through dbus-run-session");
    }
    QVERIFY(
        m_standInBus.registerObject(u"/controller"_s, &m_fcitx5, QDBusConnection::ExportAllSlots));
    QVERIFY(
        m_standInBus.registerObject(u"/inputmethod"_s, &m_fcitx4, QDBusConnection::ExportAllSlots));
    QVERIFY(m_standInBus.registerObject(u"/fence"_s, &m_fence, QDBusConnection::ExportAllSlots));

    // Only ibusEngine() lets SetIMEMode reach for the ibus command.
    qunsetenv("QT_IM_MODULE");
    qputenv("DISPLAY", ":0");
}

void TestIme::cleanup() {
    for (const QString& name : std::as_const(m_claimed))
        m_standInBus.unregisterService(name);
    m_claimed.clear();
    for (StandIn* s : {static_cast<StandIn*>(&m_fcitx5), static_cast<StandIn*>(&m_fcitx4)}) {
        s->answerHeld(m_standInBus);
        s->silent = false;
        s->calls.clear();
    }
    qunsetenv("QT_IM_MODULE");
    qputenv("DISPLAY", ":0");
}

void TestIme::cleanupTestCase() {
    QDBusConnection::disconnectFromBus(m_standInBus.name());
}

bool TestIme::claim(const QString& service) {
    if (!m_standInBus.registerService(service))
        return false;
    m_claimed << service;
    return true;
}

// Once this call has reached the fence, so has every call SetIMEMode sent before it: the bus
// keeps the order of messages from one connection to another, and the stand-ins' connection
// hands them to this thread in that order.
// A daemon that takes its time must not delay a dialog that switches the input method on
// showing. SetIMEMode therefore only sends: a call that waited for the answer would either
// run the event loop while waiting (and the stand-ins, served on this thread, would have
// seen their calls by the time it returned) or block it until the bus gave up (and the
// connection would hold that error). Neither needs a clock to tell.
QString TestIme::waitedForAnAnswer() const {
    if (!m_fcitx5.calls.isEmpty() || !m_fcitx4.calls.isEmpty())
        return u"a stand-in saw its call before SetIMEMode returned"_s;
    const QDBusError e = QDBusConnection::sessionBus().lastError();
    return e.isValid() ? u"SetIMEMode waited and got: "_s + e.message() : QString();
}

void TestIme::clearBusError() {
    // Every blocking call leaves its outcome as the connection's last error; this one succeeds.
    QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                       u"org.freedesktop.DBus"_s, u"GetId"_s));
}

bool TestIme::passFence() {
    const int before = m_fence.passed;
    const QDBusMessage m = QDBusMessage::createMethodCall(m_standInBus.baseService(), u"/fence"_s,
                                                          u"org.orbelin.TestFence"_s, u"Pass"_s);
    QDBusConnection::sessionBus().asyncCall(m);
    return QTest::qWaitFor([&] { return m_fence.passed > before; }, 10000);
}

void TestIme::switchesInputMethod_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("fcitx5Runs");
    QTest::addColumn<bool>("fcitx4Runs");
    QTest::addColumn<QStringList>("fcitx5Calls");
    QTest::addColumn<QStringList>("fcitx4Calls");

    const QStringList korean5{u"Activate"_s, u"SetCurrentIM(hangul)"_s};
    const QStringList korean4{u"ActivateIM"_s, u"SetCurrentIM(hangul)"_s};
    const QStringList english5{u"Deactivate"_s};
    const QStringList english4{u"InactivateIM"_s};

    QTest::newRow("Korean") << Korean << true << true << korean5 << korean4;
    QTest::newRow("English") << English << true << true << english5 << english4;
    // Whichever daemon the desktop runs gets its calls even when the other one is absent.
    QTest::newRow("Korean, fcitx 5 only") << Korean << true << false << korean5 << QStringList();
    QTest::newRow("Korean, fcitx 4 only") << Korean << false << true << QStringList() << korean4;
    QTest::newRow("English, fcitx 4 only") << English << false << true << QStringList() << english4;
    QTest::newRow("2, no language") << 2 << true << true << QStringList() << QStringList();
    QTest::newRow("-1, no language") << -1 << true << true << QStringList() << QStringList();
}

void TestIme::switchesInputMethod() {
    QFETCH(int, language);
    QFETCH(bool, fcitx5Runs);
    QFETCH(bool, fcitx4Runs);
    QFETCH(QStringList, fcitx5Calls);
    QFETCH(QStringList, fcitx4Calls);

    if (fcitx5Runs)
        QVERIFY(claim(fcitx5Service));
    if (fcitx4Runs)
        QVERIFY(claim(fcitx4Service));

    clearBusError();
    SetIMEMode(language);
    const QString waited = waitedForAnAnswer();
    QVERIFY2(waited.isEmpty(), qPrintable(waited));

    QVERIFY(passFence());
    QCOMPARE(m_fcitx5.calls, fcitx5Calls);
    QCOMPARE(m_fcitx4.calls, fcitx4Calls);
}

void TestIme::fcitx4NameFollowsDisplay_data() {
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QString>("service");

    QTest::newRow(":1") << QByteArray(":1") << u"org.fcitx.Fcitx-1"_s;
    QTest::newRow(":1.0, screen 0") << QByteArray(":1.0") << u"org.fcitx.Fcitx-1"_s;
    QTest::newRow("remote host, display 10")
        << QByteArray("localhost:10.0") << u"org.fcitx.Fcitx-10"_s;
    // fcitx 4 falls back to display 0 where DISPLAY says nothing usable.
    QTest::newRow("unset") << QByteArray() << u"org.fcitx.Fcitx-0"_s;
    QTest::newRow("no number") << QByteArray("localhost") << u"org.fcitx.Fcitx-0"_s;
}

void TestIme::fcitx4NameFollowsDisplay() {
    QFETCH(QByteArray, display);
    QFETCH(QString, service);

    if (display.isNull())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", display);
    QVERIFY(claim(service));

    SetIMEMode(Korean);

    QVERIFY(passFence());
    QCOMPARE(m_fcitx4.calls, (QStringList{u"ActivateIM"_s, u"SetCurrentIM(hangul)"_s}));
}

void TestIme::neverWaitsForAnswer() {
    QVERIFY(claim(fcitx5Service));
    QVERIFY(claim(fcitx4Service));
    m_fcitx5.silent = true;
    m_fcitx4.silent = true;

    clearBusError();
    SetIMEMode(Korean);
    SetIMEMode(English);
    const QString waited = waitedForAnAnswer();
    QVERIFY2(waited.isEmpty(), qPrintable(waited));

    // The calls still went out; the hung daemons just never answer them.
    QVERIFY(passFence());
    QCOMPARE(m_fcitx5.calls,
             (QStringList{u"Activate"_s, u"SetCurrentIM(hangul)"_s, u"Deactivate"_s}));
    QCOMPARE(m_fcitx4.calls,
             (QStringList{u"ActivateIM"_s, u"SetCurrentIM(hangul)"_s, u"InactivateIM"_s}));
}

void TestIme::withoutInputMethod() {
    // Nothing owns the names: the bus answers each call with an error, and that must stay
    // out of the user's log.
    QTest::failOnWarning(QRegularExpression(u"."_s));

    clearBusError();
    for (int language : {Korean, English, 2, -1})
        SetIMEMode(language);
    const QString waited = waitedForAnAnswer();
    QVERIFY2(waited.isEmpty(), qPrintable(waited));

    // The bus answers in order, so its errors for those calls are in once it has answered this.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                       u"org.freedesktop.DBus"_s, u"GetId"_s));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QTest::qWait(100);
}

void TestIme::neverStartsInputMethod() {
    // The bus reads its daemon descriptions from XDG_DATA_HOME; only a folder the build set
    // up for this test may be written to, never a user's own.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || dataHome != qEnvironmentVariable("ORB_TEST_BUS_DATA_HOME"))
        QSKIP("needs the private XDG_DATA_HOME that CTest gives this test");

    QTemporaryDir markers;
    QVERIFY(markers.isValid());
    const QString services = dataHome + u"/dbus-1/services"_s;
    QVERIFY(QDir().mkpath(services));

    // Each description runs a command that leaves a marker and fails, so the bus gives up
    // at once instead of waiting for the name.
    const QString probe = u"org.orbelin.TestActivationProbe"_s;
    const QStringList names{fcitx5Service, fcitx4Service, probe};
    for (const QString& name : names) {
        QFile f(services + u'/' + name + u".service"_s);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("[D-BUS Service]\nName=" + name.toUtf8() +
                           "\nExec=/bin/sh -c \"touch '" +
                           QFile::encodeName(markers.filePath(name)) + "'; exit 1\"\n"));
    }
    auto removeServices = qScopeGuard([&] {
        for (const QString& name : names)
            QFile::remove(services + u'/' + name + u".service"_s);
    });

    SetIMEMode(Korean);
    SetIMEMode(English);

    // The control: a call that may start its daemon does, so a missing marker means
    // something.
    QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        probe, u"/"_s, u"org.orbelin.TestActivationProbe"_s, u"Start"_s));
    QTRY_VERIFY(QFile::exists(markers.filePath(probe)));
    // The calls of SetIMEMode reached the bus before the control; their commands would have
    // been started before it too.
    QTest::qWait(200);
    for (const QString& name : {fcitx5Service, fcitx4Service})
        QVERIFY2(!QFile::exists(markers.filePath(name)), qPrintable(name + u" was started"_s));
}

void TestIme::ibusEngine_data() {
    QTest::addColumn<QByteArray>("imModule");
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("commands");

    QTest::newRow("Korean") << QByteArray("ibus") << Korean << QStringList{u"engine hangul"_s};
    // IBus's Hangul engine switches to Latin input itself.
    QTest::newRow("English") << QByteArray("ibus") << English << QStringList();
    QTest::newRow("2, no language") << QByteArray("ibus") << 2 << QStringList();
    // Input that does not go through IBus is not IBus's to switch.
    QTest::newRow("Korean, input through fcitx") << QByteArray("fcitx") << Korean << QStringList();
}

void TestIme::ibusEngine() {
    QFETCH(QByteArray, imModule);
    QFETCH(int, language);
    QFETCH(QStringList, commands);

    // A stand-in ibus command first on PATH, writing down each command line it gets.
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString log = bin.filePath(u"ibus.log"_s);
    QFile script(bin.filePath(u"ibus"_s));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QByteArray("#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(log) + "'\n"));
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const QByteArray path = qgetenv("PATH");
    auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    qputenv("QT_IM_MODULE", imModule);

    SetIMEMode(language);

    const auto logged = [&] {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return QStringList();
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    };
    if (commands.isEmpty()) {
        // The command runs apart from us; a bounded wait is all there is to go by.
        QTest::qWait(300);
        QCOMPARE(logged(), commands);
    } else {
        QTRY_COMPARE(logged(), commands);
    }
}

void TestIme::withoutSessionBus() {
    // The same program again, pointed at a bus that is not there.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + dir.filePath(u"no-bus"_s));
    env.remove(u"QT_IM_MODULE"_s);

    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {withoutBusFlag()});
    QVERIFY2(child.waitForFinished(30000), "the run without a bus did not end");
    const QByteArray err = child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, err.constData());
    QVERIFY2(child.exitCode() == 0, err.constData());
    // "unreachable" shows the child really had no bus; "returned" that it got past the calls.
    QCOMPARE(child.readAllStandardOutput(), QByteArray("unreachable\nreturned\n"));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(withoutBusFlag()))
        return runWithoutBus();
    TestIme test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ime.moc"
