#include "app/accessible.h"
#include "app/config.h"
#include "app/contrast.h"
#include "app/session.h"
#include "desk/mainwindow.h"
#include "desk/ringwindow.h"
#include "desk/toast.h"
#include "desk/worklistgrid.h"
#include "desk/worklistmodel.h"
#include "deskfixture.h"
#include "files/filelink.h"
#include "link/envelope.h"
#include "link/messagingchannel.h"
#include "scripteddialogs.h"
#include "scriptedserver.h"
#include "testcerts.h"
#include "testdb.h"
#include "tlsinterceptor.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

QByteArray env(const QString& cmd, const QStringList& v) {
    // Written out by hand: the bytes the server reads.
    QByteArray out = "{\"cmd\":\"" + cmd.toUtf8() + "\"";
    for (int i = 0; i < 8; ++i)
        out += ",\"v" + QByteArray::number(i + 1) + "\":\"" +
               (i < v.size() ? v.at(i).toUtf8() : QByteArray()) + "\"";
    return out + "}";
}

QString spokenName(QWidget* w) {
    return DeskFixture::spokenName(w);
}
// What a screen reader hears besides the name.
QString spokenDescription(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Description) : QString();
}

QColor boxColour(const QLabel* l) {
    return l->palette().color(QPalette::Window);
}

// Every log line written while it lives; the test's own output still gets them.
class LogLines {
public:
    LogLines() {
        s_lines = &m_lines;
        s_previous = qInstallMessageHandler(&LogLines::handle);
    }
    ~LogLines() {
        qInstallMessageHandler(s_previous);
        s_lines = nullptr;
    }
    bool contains(const QString& part) const { return all().contains(part); }
    QString all() const { return m_lines.join(u'\n'); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (s_lines)
            s_lines->append(text);
        if (s_previous)
            s_previous(type, context, text);
    }
    QStringList m_lines;
    static inline QStringList* s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

// The phone link end to end: the desk against a scripted company server on the
// messaging channel and the real company database.
class TestPhoneLink : public QObject {
    Q_OBJECT
    DeskFixture m_fx;
    TestDb& m_db = m_fx.db;

    struct Desk {
        std::unique_ptr<ScriptedServer> server;
        std::unique_ptr<TfmMain> w;
        std::unique_ptr<TfmRing> ring;
        std::unique_ptr<TfmToast> toast;
    };

    // A desk whose channel has opened and sent its login.
    Desk open() {
        Desk d;
        d.server = std::make_unique<ScriptedServer>(m_db.host(), coTCPPort);
        [&] {
            QVERIFY(d.server->isListening());
        }();
        d.w = std::make_unique<TfmMain>();
        d.ring = std::make_unique<TfmRing>(d.w.get());
        d.toast = std::make_unique<TfmToast>(d.w.get());
        d.w->attachWindows(d.ring.get(), d.toast.get());
        d.w->show();
        [&] {
            QVERIFY(d.server->waitForFrames(1));
        }();
        return d;
    }
    // Then the server accepts the login and names the result buttons.
    Desk loggedIn(bool phone = true) {
        Desk d = open();
        d.server->sendEnvelope(
            u"pc"_s,
            {u"login"_s, u"U001"_s, u"김상담"_s, {}, {}, {}, u"0"_s, phone ? u"1"_s : u"0"_s});
        [&] {
            QVERIFY(d.server->waitForFrames(2));
        }();
        d.server->sendEnvelope(u"pc"_s, {u"reqresult"_s, u"가망"_s, u"예약"_s, u"통화완료"_s,
                                         u"재통화"_s, u"거절"_s, u"기타"_s, u"000000"_s});
        [&] {
            QTRY_COMPARE(
                find<QComboBox>(d.w->workLists(), u"cbResult_UserData"_s)->count(), 9);
            // The login reply had every list read, off the window's thread.
            QVERIFY2(listsRead(d.w->workLists()), "the lists are read");
        }();
        return d;
    }
    void addTarget(const QString& number, const QString& name) {
        m_db.exec(u"INSERT INTO userData (date, recId, ucode, number, infor1) VALUES "
                  "(CURDATE(), 0, 'U001', ?, ?)"_s,
                  {number, name});
    }

private Q_SLOTS:
    void initTestCase() { m_fx.initTestCase(); }
    void init() {
        setConfig(ClientConfig::load(TestDb::configPath()));
        QVERIFY(m_fx.init());
        session().MyPhone = u"010-1234-5678"_s;
    }
    void cleanup() { m_fx.cleanup(); }

    void loginOnOpening() {
        addTarget(u"01011112222"_s, u"김철수"_s);
        Desk d = open();
        QCOMPARE(d.server->received.first(), env(u"pc"_s, {u"login"_s, u"010-1234-5678"_s}));
        QTRY_COMPARE(boxColour(find<QLabel>(d.w->window(), u"ledServer"_s)),
                     QColor(0, 255, 0));
        // Nothing is read before the server names the agent.
        QCOMPARE(d.w->workLists()->model(WorkList(0))->rowCount(), 0);

        d.server->sendEnvelope(u"pc"_s,
                               {u"login"_s, u"U001"_s, u"김상담"_s, {}, {}, {}, {}, u"1"_s});
        QVERIFY(d.server->waitForFrames(2));
        QCOMPARE(d.server->received.at(1), env(u"pc"_s, {u"reqresult"_s}));
        QCOMPARE(session().MyUCode, u"U001"_s);
        QCOMPARE(session().MyName, u"김상담"_s);
        QCOMPARE(find<QLabel>(d.w->window(), u"lnUserInfor"_s)->text(),
                 u"U001[김상담]"_s);
        QVERIFY(d.w->phoneLink()->phoneLogin());
        QCOMPARE(boxColour(find<QLabel>(d.w->window(), u"ledPhone"_s)),
                 QColor(0, 255, 0));
        QVERIFY2(listsRead(d.w->workLists()), "the lists are read");
        QCOMPARE(find<QTabWidget>(d.w->workLists(), u"PageControl"_s)->tabText(0),
                 u"호출자료(1)"_s);
    }

    // What the colours and the blinking say, in words on screen and to a screen reader:
    // the call status beside the time, the link on its lights.
    void statesInWords() {
        Desk d = loggedIn();
        auto* state = find<QLabel>(d.w->callPanel(), u"lbCallState"_s);
        auto* ledServer = find<QLabel>(d.w->window(), u"ledServer"_s);
        auto* ledPhone = find<QLabel>(d.w->window(), u"ledPhone"_s);
        QVERIFY2(state->isVisible(), "the status stands beside the time");
        QCOMPARE(state->text(), u"대기"_s);
        QCOMPARE(ledServer->text(), u"연결"_s);
        QCOMPARE(ledPhone->text(), u"연결"_s);

        struct Step {
            QString command;
            TCallStatus status;
            QString words;
        };
        for (const Step& step : {Step{u"offhook"_s, csCalling, u"발신중"_s},
                                 Step{u"connect"_s, csConnected, u"통화중"_s},
                                 Step{u"idle"_s, csHangUp, u"통화종료"_s}}) {
            d.server->sendEnvelope(step.command);
            QTRY_COMPARE(d.w->phoneLink()->callStatus(), step.status);
            QCOMPARE(state->text(), step.words);
            // Its text is its name: a screen reader hears each change as the label's name.
            QCOMPARE(DeskFixture::spokenName(state), step.words);
        }

        d.server->sendEnvelope(u"disconnected"_s);
        QTRY_VERIFY(!d.w->phoneLink()->phoneLogin());
        QCOMPARE(ledPhone->text(), u"끊김"_s);
        QCOMPARE(ledServer->text(), u"연결"_s);
        d.server.reset();
        QTRY_COMPARE(ledServer->text(), u"끊김"_s);
    }

    void loginReplyMarkedIgnoredChangesNothing() {
        Desk d = open();
        d.server->sendEnvelope(u"pc"_s,
                               {u"login"_s, u"U001"_s, u"김상담"_s, {}, {}, {}, u"1"_s, u"1"_s});
        QTest::qWait(200);
        QCOMPARE(d.server->received.size(), 1);
        QVERIFY(session().MyUCode.isEmpty());
        QVERIFY(!d.w->phoneLink()->phoneLogin());
        QCOMPARE(find<QLabel>(d.w->window(), u"lnUserInfor"_s)->text(), u"-"_s);
    }

    void phoneLoggedOutUntilItSaysSo() {
        Desk d = loggedIn(false);
        QCOMPARE(boxColour(find<QLabel>(d.w->window(), u"ledPhone"_s)),
                 QColor(0xC0, 0xC0, 0xC0));
        find<QLineEdit>(d.w->customerPanel(), u"et1"_s)->setText(u"01012345678"_s);
        QVERIFY(!find<QPushButton>(d.w->callPanel(), u"bnCall"_s)->isEnabled());
        d.server->sendEnvelope(u"login"_s, {u"U001"_s, u"1"_s});
        QTRY_VERIFY(d.w->phoneLink()->phoneLogin());
        QVERIFY(find<QPushButton>(d.w->callPanel(), u"bnCall"_s)->isEnabled());
        QVERIFY(d.w->phoneLink()->timerRunning());
        d.server->sendEnvelope(u"disconnected"_s);
        QTRY_VERIFY(!d.w->phoneLink()->phoneLogin());
        QVERIFY(!d.w->phoneLink()->timerRunning());
        QCOMPARE(boxColour(find<QLabel>(d.w->window(), u"ledPhone"_s)),
                 QColor(0xC0, 0xC0, 0xC0));
    }

    void resultButtonReply() {
        Desk d = open();
        d.server->sendEnvelope(u"pc"_s, {u"login"_s, u"U001"_s, u"김상담"_s});
        QVERIFY(d.server->waitForFrames(2));
        d.server->sendEnvelope(u"pc"_s, {u"reqresult"_s, u"가망"_s, u"예약"_s, u"통화 완료"_s,
                                         QString(), u"거절"_s, u"기타"_s, u"101"_s});
        QTRY_COMPARE(find<QComboBox>(d.w->workLists(), u"cbResult_Called"_s)->count(),
                     9);
        QCOMPARE(
            find<QPushButton>(d.w->callPanel(), u"bn%1"_s.arg(int(0) + 1))->text(),
            u"가망"_s);
        QCOMPARE(
            find<QPushButton>(d.w->callPanel(), u"bn%1"_s.arg(int(3) + 1))->text(),
            QString());
        QCOMPARE(
            find<QPushButton>(d.w->callPanel(), u"bn%1"_s.arg(int(6) + 1))->text(),
            u"결번"_s);
        QCOMPARE(
            find<QPushButton>(d.w->callPanel(), u"bn%1"_s.arg(int(7) + 1))->text(),
            u"부재"_s);
        const std::array<bool, 8> flags{true, false, true, false, false, false, false, false};
        QCOMPARE(d.w->phoneLink()->multiLineFlags(), flags);
        QCOMPARE(
            find<QComboBox>(d.w->workLists(), u"cbResult_UserData"_s)->itemText(0),
            u"전체"_s);
        QCOMPARE(
            find<QComboBox>(d.w->workLists(), u"cbResult_UserData"_s)->itemText(4),
            QString());
        QCOMPARE(
            find<QComboBox>(d.w->workLists(), u"cbResult_UserData"_s)->itemText(8),
            u"부재"_s);
        QCOMPARE(
            find<QComboBox>(d.w->workLists(), u"cbResult_Called"_s)->currentIndex(),
            0);
    }

    // The road of one outgoing call, from the row to the result.
    void outgoingCall() {
        addTarget(u"010-2222-3333"_s, u"김철수"_s);
        Desk d = loggedIn();
        TfmMain& w = *d.w;
        DeskFixture::doubleClickRow(
            find<WorkListGrid>(w.workLists(), u"G1_UserData"_s), 0);
        QVERIFY(w.selection().SelectedRowYN);
        const int id = w.selection().Page[0].UserDataId;
        QVERIFY(find<QPushButton>(w.callPanel(), u"bnCall"_s)->isEnabled());
        QVERIFY(!find<QPushButton>(w.customerPanel(), u"bnUserReqCallData"_s)
                     ->isEnabled()); // a row is taken
        find<QPlainTextEdit>(w.callPanel(), u"mmNote"_s)->setPlainText(u"이전 메모"_s);
        const int before = d.server->received.size();
        find<QPushButton>(w.callPanel(), u"bnCall"_s)->click();
        QVERIFY(d.server->waitForFrames(before + 1));
        QCOMPARE(d.server->received.last(),
                 env(u"call"_s, {u"U001"_s, u"01022223333"_s, QString::number(id), u"0"_s}));
        QVERIFY(
            find<QPlainTextEdit>(w.callPanel(), u"mmNote"_s)->toPlainText().isEmpty());
        QCOMPARE(w.phoneLink()->callStatus(), csNone); // the phone's events move the status

        d.server->sendEnvelope(u"offhook"_s);
        QTRY_COMPARE(w.phoneLink()->callStatus(), csCalling);
        QVERIFY(find<QPushButton>(w.callPanel(), u"bnCallHangup"_s)->isEnabled());
        QVERIFY(
            find<QPushButton>(w.callPanel(), u"bn%1"_s.arg(int(6) + 1))->isEnabled() &&
            find<QPushButton>(w.callPanel(), u"bn%1"_s.arg(int(7) + 1))->isEnabled());
        QVERIFY(
            !find<QPushButton>(w.callPanel(), u"bn%1"_s.arg(int(0) + 1))->isEnabled());
        d.server->sendEnvelope(u"connect"_s);
        QTRY_COMPARE(w.phoneLink()->callStatus(), csConnected);
        // Red, and shown at once: the blinking starts from a visible count.
        QCOMPARE(find<QLabel>(w.callPanel(), u"lbCallDown"_s)
                     ->palette()
                     .color(QPalette::WindowText),
                 QColor(Qt::red));
        for (int i = 0; i < 6; ++i)
            QVERIFY(find<QPushButton>(w.callPanel(), u"bn%1"_s.arg(int(size_t(i)) + 1))
                        ->isEnabled());
        QVERIFY(
            !find<QPushButton>(w.callPanel(), u"bn%1"_s.arg(int(6) + 1))->isEnabled());
        QCOMPARE(find<QPushButton>(w.callPanel(), u"bn%1"_s.arg(int(0) + 1))
                     ->palette()
                     .color(QPalette::Button),
                 QColor(Qt::red));
        for (int i = 0; i < 65; ++i)
            w.phoneLink()->tmCallTimer();
        QCOMPARE(find<QLabel>(w.callPanel(), u"lbCallDown"_s)->text(), u"00:01:05"_s);
        d.server->sendEnvelope(u"idle"_s);
        QTRY_COMPARE(w.phoneLink()->callStatus(), csHangUp);
        QCOMPARE(w.phoneLink()->oldCallStatus(), csConnected);
        QVERIFY(
            find<QPushButton>(w.callPanel(), u"bn%1"_s.arg(int(0) + 1))->isEnabled());
        w.phoneLink()->tmCallTimer(); // goes on counting after the hang-up
        QCOMPARE(find<QLabel>(w.callPanel(), u"lbCallDown"_s)->text(), u"00:01:06"_s);
        QCOMPARE(find<QLabel>(w.callPanel(), u"lbCallDown"_s)
                     ->palette()
                     .color(QPalette::WindowText),
                 QColor(Qt::black));

        find<QPlainTextEdit>(w.callPanel(), u"mmNote"_s)->setPlainText(u"it's 100%"_s);
        const int sent = d.server->received.size();
        find<QPushButton>(w.callPanel(), u"bn%1"_s.arg(int(2) + 1))->click();
        QVERIFY(d.server->waitForFrames(sent + 1));
        QCOMPARE(d.server->received.last(),
                 env(u"button"_s, {u"U001"_s, u"0"_s, u"3"_s, u"it s 100\\u001f"_s}));
        QCOMPARE(w.phoneLink()->callStatus(), csNone);
        QVERIFY(
            !find<QPushButton>(w.callPanel(), u"bn%1"_s.arg(int(2) + 1))->isEnabled());
    }

    void realTimerCounts() {
        Desk d = loggedIn();
        d.server->sendEnvelope(u"connect"_s);
        QTRY_COMPARE(d.w->phoneLink()->callStatus(), csConnected);
        QTRY_COMPARE_WITH_TIMEOUT(
            find<QLabel>(d.w->callPanel(), u"lbCallDown"_s)->text(), u"00:00:02"_s,
            5000);
        // A second "offhook" while dialling does not restart the count.
        d.server->sendEnvelope(u"offhook"_s);
        QTRY_COMPARE(d.w->phoneLink()->callStatus(), csCalling);
        const int counted = d.w->phoneLink()->seconds();
        d.server->sendEnvelope(u"offhook"_s);
        QTest::qWait(100);
        QVERIFY(d.w->phoneLink()->seconds() >= counted);
    }

    // The road of one incoming call.
    void incomingCall() {
        m_db.exec(u"INSERT INTO called (date, time, ucode, number, note) VALUES "
                  "('2026-12-01', '10:15:00', 'U001', '01077778888', '지난 통화')"_s);
        m_db.exec(u"INSERT INTO ring (date, time, number, ucode) VALUES (CURDATE(), CURTIME(), "
                  "'01077778888', 'U001')"_s);
        Desk d = loggedIn();
        TfmMain& w = *d.w;
        QCOMPARE(w.workLists()->model(WorkList(4))->rowCount(), 1);
        m_db.exec(u"INSERT INTO ring (date, time, number, ucode) VALUES (CURDATE(), CURTIME(), "
                  "'01077778888', 'U001')"_s);
        d.server->sendEnvelope(u"ring"_s, {u"U001"_s, u"01077778888"_s});
        QTRY_VERIFY(d.ring->isVisible());
        QCOMPARE(d.ring->lbNumber->text(), u"01077778888"_s);
        // The window came first; the number's calls follow from the database.
        QTRY_VERIFY(d.ring->lbCallList->text().contains(u"지난 통화"_s));
        QTRY_COMPARE(w.workLists()->model(WorkList(4))->rowCount(), 2); // received calls read again

        // The note left from the last customer must not go with this one's call.
        auto* mmNote = find<QPlainTextEdit>(w.callPanel(), u"mmNote"_s);
        mmNote->setPlainText(u"지난 고객의 메모"_s);
        const int before = d.server->received.size();
        d.ring->bnAnswer->click();
        QVERIFY(d.server->waitForFrames(before + 1));
        QCOMPARE(d.server->received.last(), env(u"answer"_s, {u"U001"_s}));
        QVERIFY2(mmNote->toPlainText().isEmpty(), qPrintable(mmNote->toPlainText()));
        QVERIFY(!d.ring->isVisible());
        QCOMPARE(find<QLineEdit>(w.customerPanel(), u"et1"_s)->text(),
                 u"01077778888"_s);
        QTRY_VERIFY(find<QLabel>(w.customerPanel(), u"lbCallList"_s)
                        ->text()
                        .contains(u"지난 통화"_s));
        d.server->sendEnvelope(u"connect"_s);
        QTRY_COMPARE(w.phoneLink()->callStatus(), csConnected);
        d.server->sendEnvelope(u"idle"_s);
        QTRY_COMPARE(w.phoneLink()->callStatus(), csHangUp);
    }

    void ringThenIdleClosesWithoutSending() {
        Desk d = loggedIn();
        d.server->sendEnvelope(u"ring"_s, {u"U001"_s, u"01011110000"_s});
        QTRY_VERIFY(d.ring->isVisible());
        d.server->sendEnvelope(u"ring"_s, {u"U001"_s, u"01022220000"_s});
        QTRY_COMPARE(d.ring->lbNumber->text(), u"01022220000"_s);
        const int before = d.server->received.size();
        d.server->sendEnvelope(u"idle"_s);
        QTRY_VERIFY(!d.ring->isVisible());
        QCOMPARE(d.w->phoneLink()->callStatus(), csNone);
        QTest::qWait(100);
        QCOMPARE(d.server->received.size(), before);
    }

    void rejectAnIncomingCall() {
        Desk d = loggedIn();
        d.server->sendEnvelope(u"ring"_s, {u"U001"_s, u"01011110000"_s});
        QTRY_VERIFY(d.ring->isVisible());
        const int before = d.server->received.size();
        d.ring->bnReject->click();
        QVERIFY(d.server->waitForFrames(before + 1));
        QCOMPARE(d.server->received.last(), env(u"reject"_s, {u"U001"_s}));
        QVERIFY(!d.ring->isVisible());
        QVERIFY(find<QLineEdit>(d.w->customerPanel(), u"et1"_s)->text().isEmpty());
    }

    void callDataFromTheServer() {
        Desk d = loggedIn();
        const int before = d.server->received.size();
        find<QPushButton>(d.w->customerPanel(), u"bnUserReqCallData"_s)->click();
        QVERIFY(d.server->waitForFrames(before + 1));
        QCOMPARE(d.server->received.last(), env(u"reqcalldata"_s, {u"U001"_s}));
        addTarget(u"01055556666"_s, u"박민수"_s); // the server made it a call target
        d.server->sendEnvelope(u"reqcalldata"_s, {u"U001"_s, u"01055556666"_s, u"박민수"_s,
                                                  u"대전"_s, QString(), u"신규"_s});
        QTRY_COMPARE(find<QLineEdit>(d.w->customerPanel(), u"et1"_s)->text(),
                     u"010-5555-6666"_s);
        QCOMPARE(find<QLineEdit>(d.w->customerPanel(), u"et2"_s)->text(), u"박민수"_s);
        QCOMPARE(find<QLineEdit>(d.w->customerPanel(), u"et4"_s)->text(), QString());
        QCOMPARE(find<QLineEdit>(d.w->customerPanel(), u"et5"_s)->text(), u"신규"_s);
        QTRY_COMPARE(d.w->workLists()->model(WorkList(0))->rowCount(), 1);
    }

    void hangupAndTwoNumber() {
        Desk d = loggedIn();
        find<QLineEdit>(d.w->customerPanel(), u"et1"_s)->setText(u"01012345678"_s);
        find<QPushButton>(d.w->callPanel(), u"bnTwoNumber"_s)->click();
        QVERIFY(d.w->phoneLink()->twoNumber());
        int before = d.server->received.size();
        find<QPushButton>(d.w->callPanel(), u"bnCall"_s)->click();
        QVERIFY(d.server->waitForFrames(before + 1));
        QCOMPARE(d.server->received.last(),
                 env(u"call"_s, {u"U001"_s, u"01012345678"_s, u"0"_s, u"1"_s}));
        d.server->sendEnvelope(u"offhook"_s);
        QTRY_COMPARE(d.w->phoneLink()->callStatus(), csCalling);
        before = d.server->received.size();
        find<QPushButton>(d.w->callPanel(), u"bnCallHangup"_s)->click();
        QVERIFY(d.server->waitForFrames(before + 1));
        QCOMPARE(d.server->received.last(), env(u"hangup"_s, {u"U001"_s}));
        // "hangup" from the phone changes nothing; "idle" ends the call.
        d.server->sendEnvelope(u"hangup"_s);
        QTest::qWait(100);
        QCOMPARE(d.w->phoneLink()->callStatus(), csCalling);
        d.server->sendEnvelope(u"idle"_s);
        QTRY_COMPARE(d.w->phoneLink()->callStatus(), csHangUp);
        QVERIFY(find<QPushButton>(d.w->callPanel(), u"bn%1"_s.arg(int(7) + 1))
                    ->isEnabled());
        QVERIFY(!find<QPushButton>(d.w->callPanel(), u"bn%1"_s.arg(int(0) + 1))
                     ->isEnabled());
    }

    void textMessageByLength_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cmd");
        QTest::newRow("70 syllables: 140 bytes") << QString(70, u'가') << u"reqsms"_s;
        QTest::newRow("71 syllables: 142 bytes") << QString(71, u'가') << u"reqlms"_s;
        QTest::newRow("140 ASCII") << QString(140, u'a') << u"reqsms"_s;
        QTest::newRow("141 ASCII") << QString(141, u'a') << u"reqlms"_s;
        QTest::newRow("69 syllables and a line break")
            << (QString(69, u'가') + u"\n"_s) << u"reqsms"_s;
        QTest::newRow("one more character") << (QString(69, u'가') + u"\na"_s) << u"reqlms"_s;
    }
    void textMessageByLength() {
        QFETCH(QString, text);
        QFETCH(QString, cmd);
        Desk d = loggedIn();
        find<QLineEdit>(d.w->customerPanel(), u"et1"_s)->setText(u"010-1234-5678"_s);
        find<QPlainTextEdit>(d.w->messagePanel(), u"mmSend"_s)->setPlainText(text);
        reEnable(d.w.get());
        QVERIFY(find<QPushButton>(d.w->messagePanel(), u"bnSMSSend"_s)->isEnabled());
        const int before = d.server->received.size();
        find<QPushButton>(d.w->messagePanel(), u"bnSMSSend"_s)->click();
        QVERIFY(d.server->waitForFrames(before + 1));
        QString wire = text;
        wire.replace(u"\n"_s, u"\\r\\n"_s);
        QCOMPARE(d.server->received.last(), env(cmd, {u"U001"_s, u"01012345678"_s, wire, u"0"_s}));
        QVERIFY(d.toast->isVisible());
        QCOMPARE(d.toast->lbTitle->text(), u"%1를 발송하였습니다"_s.arg(cmd.right(3).toUpper()));
        // Neither the text nor the number is cleared; a second press sends the same again.
        QCOMPARE(find<QPlainTextEdit>(d.w->messagePanel(), u"mmSend"_s)->toPlainText(),
                 text);
        find<QPushButton>(d.w->messagePanel(), u"bnSMSSend"_s)->click();
        QVERIFY(d.server->waitForFrames(before + 2));
        QCOMPARE(d.server->received.last(), d.server->received.at(before));
    }

    void pictureMessage() {
        Desk d = loggedIn();
        find<QLineEdit>(d.w->customerPanel(), u"et1"_s)->setText(u"010-1234-5678"_s);
        find<QPlainTextEdit>(d.w->messagePanel(), u"mmSend"_s)
            ->setPlainText(u"  첫 줄\n둘째 줄\n\n"_s);
        reEnable(d.w.get());
        const int before = d.server->received.size();
        find<QPushButton>(d.w->messagePanel(), u"bnMMSSend"_s)->click();
        QVERIFY(d.server->waitForFrames(before + 1));
        QCOMPARE(d.server->received.last(),
                 env(u"reqmms"_s, {u"U001"_s, u"010-1234-5678"_s, u"휴대폰오토콜오벨린입니다"_s,
                                   u"첫 줄\\u0010둘째 줄"_s, u"*.jpg"_s}));
        QCOMPARE(d.toast->lbTitle->text(), u"MMS를 발송하였습니다"_s);
    }

    // With the channel closed nothing is reported as sent: the agent is told it was not,
    // and why; the text stays for another try; the log names the kind, never the text.
    void messageWithTheChannelClosedIsNotSent_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("told");
        QTest::newRow("SMS") << u"bnSMSSend"_s << u"비밀 안내문"_s << u"reqsms"_s
                             << u"SMS를 발송하지 못했습니다."_s;
        QTest::newRow("LMS") << u"bnSMSSend"_s << QString(71, u'긴') << u"reqlms"_s
                             << u"LMS를 발송하지 못했습니다."_s;
        QTest::newRow("MMS") << u"bnMMSSend"_s << u"비밀 안내문"_s << u"reqmms"_s
                             << u"MMS를 발송하지 못했습니다."_s;
    }
    void messageWithTheChannelClosedIsNotSent() {
        QFETCH(QString, button);
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QFETCH(QString, told);
        Desk d = loggedIn();
        find<QLineEdit>(d.w->customerPanel(), u"et1"_s)->setText(u"01012345678"_s);
        auto* mmSend = find<QPlainTextEdit>(d.w->messagePanel(), u"mmSend"_s);
        mmSend->setPlainText(text);
        reEnable(d.w.get());
        // The press comes in the moment before the desk hears of the loss (which turns the
        // phone's light off): here the loss waits behind held frames.
        d.w->phoneLink()->holdEvents();
        d.server->dropClient();
        QTRY_VERIFY(!d.w->phoneLink()->channel()->isOpen());
        const int before = d.server->received.size();
        ScriptedDialogs boxes;
        LogLines log;
        find<QPushButton>(d.w->messagePanel(), button)->click();
        QCOMPARE(boxes.texts(), QStringList{told + u"\n서버에 연결되어 있지 않습니다."_s});
        QCOMPARE(boxes.shown.first().kind, ScriptedDialogs::Kind::Warning);
        QVERIFY2(!d.toast->isVisible(), qPrintable(d.toast->lbTitle->text()));
        QCOMPARE(mmSend->toPlainText(), text);
        QCOMPARE(d.server->received.size(), before);
        QVERIFY2(log.contains(u"dropped"_s) && log.contains(kind), qPrintable(log.all()));
        QVERIFY2(!log.contains(text.left(2)), "the message's text stays out of the log");
        d.w->phoneLink()->releaseEvents();
        QTRY_VERIFY2(!find<QPushButton>(d.w->messagePanel(), button)->isEnabled(),
                     "once the loss is known, nothing is offered that cannot go out");
    }

    // A result press with the channel closed still stores the result, so the agent's work
    // is kept, and says that the server has not got it.
    void resultWithTheChannelClosedIsStoredAndTold() {
        addTarget(u"01011112222"_s, u"김철수"_s);
        Desk d = loggedIn();
        DeskFixture::doubleClickRow(
            find<WorkListGrid>(d.w->workLists(), u"G1_UserData"_s), 0);
        find<QPlainTextEdit>(d.w->callPanel(), u"mmNote"_s)
            ->setPlainText(u"메모 내용"_s);
        d.server->dropClient();
        QTRY_VERIFY(!d.w->phoneLink()->channel()->isOpen());
        ScriptedDialogs boxes;
        LogLines log;
        QVERIFY2(pressResult(d.w.get(), 3), "the result is pressed");
        const ResultSet r = m_db.query(u"SELECT result, callcnt, note FROM orbdata.userData"_s);
        QCOMPARE(r.integer(0, 0), 3);
        QCOMPARE(r.integer(0, 1), 1);
        QVERIFY2(r.text(0, 2).contains(u"메모 내용"_s), qPrintable(r.text(0, 2)));
        QCOMPARE(
            boxes.texts(),
            QStringList{u"결과는 저장되었지만 서버에 보내지 못했습니다.\n서버에 연결되어 있지 "
                        "않습니다."_s});
        QVERIFY2(log.contains(u"button"_s), qPrintable(log.all()));
        QVERIFY(!log.contains(u"메모"_s));
    }

    // A call that had ended when the link went still takes its result: the database has
    // it, and the server is told it lacks it.
    void endedCallKeepsItsResultThroughALinkLoss() {
        addTarget(u"01011112222"_s, u"김철수"_s);
        Desk d = loggedIn();
        DeskFixture::doubleClickRow(
            find<WorkListGrid>(d.w->workLists(), u"G1_UserData"_s), 0);
        d.server->sendEnvelope(u"connect"_s);
        d.server->sendEnvelope(u"idle"_s);
        QTRY_COMPARE(d.w->phoneLink()->callStatus(), csHangUp);
        d.server->dropClient();
        QTRY_VERIFY(!d.w->phoneLink()->channel()->isOpen());
        QTRY_VERIFY(!d.w->phoneLink()->phoneLogin());
        QCOMPARE(d.w->phoneLink()->callStatus(), csHangUp);
        auto* bn3 = find<QPushButton>(d.w->callPanel(), u"bn3"_s);
        QVERIFY2(bn3->isEnabled(), "the ended call's results are still offered");
        ScriptedDialogs boxes;
        bn3->click();
        QTRY_VERIFY(!d.w->recorder().busy());
        QCOMPARE(m_db.query(u"SELECT callcnt FROM orbdata.userData"_s).integer(0, 0), 1);
        QCOMPARE(d.w->phoneLink()->callStatus(), csNone);
    }

    void numberFieldTakesDigitsOnly() {
        Desk d = loggedIn();
        d.w->activateWindow();
        QTest::keyClicks(find<QLineEdit>(d.w->customerPanel(), u"et1"_s),
                         u"01a2-3 4"_s);
        QCOMPARE(find<QLineEdit>(d.w->customerPanel(), u"et1"_s)->text(), u"01234"_s);
        QTest::keyClick(find<QLineEdit>(d.w->customerPanel(), u"et1"_s),
                        Qt::Key_Backspace);
        QCOMPARE(find<QLineEdit>(d.w->customerPanel(), u"et1"_s)->text(), u"0123"_s);
    }

    // Digits only whatever the way in; the program's own text (server data with hyphens)
    // stays as it is, and the agent's edits beside it still keep only digits.
    void numberFieldTakesDigitsOnlyWhateverTheWayIn_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("before"); // put there by the program
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("after");
        QTest::newRow("paste") << u"paste"_s << QString() << u"abc-12"_s << u"12"_s;
        QTest::newRow("paste of a number with hyphens")
            << u"paste"_s << QString() << u"010-1234-5678"_s << u"01012345678"_s;
        QTest::newRow("paste after server data")
            << u"paste"_s << u"010-1234-"_s << u"abc5678"_s << u"010-1234-5678"_s;
        QTest::newRow("input method") << u"ime"_s << QString() << u"가나"_s << QString();
        QTest::newRow("input method after digits") << u"ime"_s << u"010"_s << u"가1"_s << u"0101"_s;
        QTest::newRow("accessibility, letters") << u"a11y"_s << u"010"_s << u"가나"_s << u"010"_s;
        QTest::newRow("accessibility, digits") << u"a11y"_s << QString() << u"0212"_s << u"0212"_s;
    }
    void numberFieldTakesDigitsOnlyWhateverTheWayIn() {
        QFETCH(QString, way);
        QFETCH(QString, before);
        QFETCH(QString, input);
        QFETCH(QString, after);
        Desk d = loggedIn();
        d.w->activateWindow();
        auto* et1 = find<QLineEdit>(d.w->customerPanel(), u"et1"_s);
        d.w->customerPanel()->setNumber(before);
        QCOMPARE(et1->text(), before); // the program's hyphens are kept
        et1->setFocus();
        et1->end(false);
        if (way == u"paste") {
            QGuiApplication::clipboard()->setText(input);
            QTest::keyClick(et1, Qt::Key_V, Qt::ControlModifier);
        } else if (way == u"ime") {
            QInputMethodEvent commit;
            commit.setCommitString(input);
            QApplication::sendEvent(et1, &commit);
        } else {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(et1);
            QVERIFY(a);
            a->setText(QAccessible::Value, input);
        }
        QCOMPARE(et1->text(), after);
        // What the desk sees is the field as it stands.
        QCOMPARE(d.w->customerPanel()->number(), after);
        QCOMPARE(find<QPushButton>(d.w->callPanel(), u"bnCall"_s)->isEnabled(),
                 numberLongEnough(after));
    }

    void badInputIsDroppedAndTheDeskGoesOn_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("not JSON") << QByteArray("{cmd: offhook");
        QTest::newRow("array") << QByteArray("[\"offhook\"]");
        QTest::newRow("number") << QByteArray("42");
        QTest::newRow("cmd not a string") << QByteArray("{\"cmd\":5}");
        QTest::newRow("members missing") << QByteArray("{\"cmd\":\"reqcalldata\"}");
        QTest::newRow("members of other types")
            << QByteArray("{\"cmd\":\"pc\",\"v1\":\"login\",\"v2\":null,\"v3\":[1],\"v8\":{}}");
        QTest::newRow("unknown cmd") << QByteArray("{\"cmd\":\"selfdestruct\",\"v1\":\"x\"}");
        QTest::newRow("pc other") << QByteArray("{\"cmd\":\"pc\",\"v1\":\"whoami\"}");
        QTest::newRow("huge") << ("{\"cmd\":\"ring\",\"v2\":\"" + QByteArray(3 * 1024 * 1024, '1') +
                                  "\"}");
    }
    void badInputIsDroppedAndTheDeskGoesOn() {
        QFETCH(QByteArray, frame);
        Desk d = loggedIn();
        const qsizetype before = d.server->received.size();
        d.server->sendText(frame);
        QTest::qWait(100);
        QVERIFY(!d.ring->isVisible());
        // A frame above the text limit is refused by the socket as its header comes, before
        // it is kept, and that closes the link: the desk logs in again.
        if (frame.size() > kMaxIncomingFrame) {
            QVERIFY2(d.server->waitForFrames(int(before) + 1, 15000), "no new login");
            QCOMPARE(d.server->received.last(), env(u"pc"_s, {u"login"_s, u"010-1234-5678"_s}));
            QVERIFY(!d.ring->isVisible());
        }
        // Still listening: the next good message is handled.
        d.server->sendEnvelope(u"offhook"_s);
        QTRY_COMPARE(d.w->phoneLink()->callStatus(), csCalling);
    }

    // The server goes away mid-call: the desk says so beside the light, and what it knew of
    // the phone goes with it (the phone's light off, no call), after the frames it still
    // held; a press in the moment before it hears of the loss is refused in words. When the
    // server is back the desk logs in again, reads its lists, and follows the phone's word.
    void serverGoneAndBackResumesTheSession() {
        Desk d = loggedIn();
        TfmMain& w = *d.w;
        PhoneLink* link = w.phoneLink();
        d.server->sendEnvelope(u"connect"_s);
        QTRY_COMPARE(link->callStatus(), csConnected);
        auto* state = find<QLabel>(w.window(), u"lbServerState"_s);
        auto* ledPhone = find<QLabel>(w.window(), u"ledPhone"_s);
        auto* hangup = find<QPushButton>(w.callPanel(), u"bnCallHangup"_s);
        QVERIFY2(state->text().isEmpty(), qPrintable(state->text()));
        QCOMPARE(boxColour(ledPhone), QColor(0, 255, 0));

        // As while a box of the desk's own is open: the loss waits behind held frames.
        link->holdEvents();
        d.server.reset(); // killed, no closing handshake
        QTRY_COMPARE(boxColour(find<QLabel>(w.window(), u"ledServer"_s)),
                     QColor(0xC0, 0xC0, 0xC0));
        QTRY_VERIFY2(state->text().startsWith(u"서버 연결 끊김"_s), qPrintable(state->text()));
        ScriptedDialogs boxes;
        QVERIFY(hangup->isEnabled());
        hangup->click();
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.first().kind, ScriptedDialogs::Kind::Warning);
        QVERIFY2(boxes.texts().first().contains(u"전화끊기를 보내지 못했습니다"_s),
                 qPrintable(boxes.texts().first()));

        link->releaseEvents();
        QTRY_COMPARE(link->callStatus(), csNone);
        QVERIFY2(!link->phoneLogin(), "the phone's login is not known without the server");
        QCOMPARE(boxColour(ledPhone), QColor(0xC0, 0xC0, 0xC0));
        QVERIFY2(!hangup->isEnabled(), "no call to hang up without the server");
        QVERIFY2(!link->timerRunning(), "the call's count stopped");

        // Rows that came while the link was down are there after the login.
        addTarget(u"01099998888"_s, u"새고객"_s);
        d.server = std::make_unique<ScriptedServer>(m_db.host(), coTCPPort);
        QVERIFY2(d.server->isListening(), "the port must be free again");
        QVERIFY2(d.server->waitForFrames(1, 15000), "the desk connects again by itself");
        QCOMPARE(d.server->received.first(), env(u"pc"_s, {u"login"_s, u"010-1234-5678"_s}));
        QTRY_VERIFY2(state->text().isEmpty(), qPrintable(state->text()));
        QVERIFY2(link->callStatus() == csNone && !link->phoneLogin(),
                 "a reconnection alone brings no call back");
        d.server->sendEnvelope(u"pc"_s,
                               {u"login"_s, u"U001"_s, u"김상담"_s, {}, {}, {}, {}, u"1"_s});
        QVERIFY(d.server->waitForFrames(2));
        QCOMPARE(d.server->received.at(1), env(u"pc"_s, {u"reqresult"_s}));
        QTRY_COMPARE(w.workLists()->model(wlUserData)->rowCount(), 1);
        QTRY_COMPARE(boxColour(ledPhone), QColor(0, 255, 0));

        // The server reports the call still going: the desk follows it again.
        d.server->sendEnvelope(u"connect"_s);
        QTRY_VERIFY(hangup->isEnabled());
        boxes.clear();
        hangup->click();
        QVERIFY(d.server->waitForFrames(3));
        QCOMPARE(d.server->received.at(2), env(u"hangup"_s, {u"U001"_s}));
        QVERIFY(boxes.shown.isEmpty());
    }

    // However the link goes, whatever the call was doing, the desk is left in a state it
    // knows: no call, the phone's light off, nothing to hang up, no count running. (A call
    // that had ended keeps its result on offer: endedCallKeepsItsResultThroughALinkLoss.)
    void linkLossEndsTheCall_data() {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("killed"); // no closing handshake
        QTest::newRow("dialling, server closes") << QStringList{u"offhook"_s} << false;
        QTest::newRow("in call, server killed") << QStringList{u"connect"_s} << true;
    }
    void linkLossEndsTheCall() {
        QFETCH(QStringList, events);
        QFETCH(bool, killed);
        Desk d = loggedIn();
        PhoneLink* link = d.w->phoneLink();
        QSignalSpy states(link, &PhoneLink::phoneStateChanged);
        for (const QString& e : events)
            d.server->sendEnvelope(e);
        QTRY_COMPARE(states.size(), events.size());
        QVERIFY(link->callStatus() != csNone);
        QVERIFY(link->timerRunning());

        if (killed)
            d.server.reset();
        else
            d.server->dropClient();
        QTRY_COMPARE(link->callStatus(), csNone);
        QVERIFY(!link->phoneLogin());
        QCOMPARE(boxColour(find<QLabel>(d.w->window(), u"ledPhone"_s)),
                 QColor(0xC0, 0xC0, 0xC0));
        QCOMPARE(boxColour(find<QLabel>(d.w->window(), u"ledServer"_s)),
                 QColor(0xC0, 0xC0, 0xC0));
        QVERIFY(!find<QPushButton>(d.w->callPanel(), u"bnCallHangup"_s)->isEnabled());
        QVERIFY(!find<QPushButton>(d.w->callPanel(), u"bnCall"_s)->isEnabled());
        QVERIFY(!link->timerRunning());
        const QString timer = spokenDescription(find<QLabel>(d.w->callPanel(), u"lbCallDown"_s));
        QVERIFY2(timer.startsWith(u"대기"_s), qPrintable(timer));
    }

    // A result is stored before it goes to the server. When the database does not take
    // it, nothing is sent, the panel and the note stay, the agent hears why, and the same
    // press stores and sends once the database is back.
    void resultIsStoredBeforeItIsSent_data() {
        QTest::addColumn<bool>("serverDown");
        QTest::newRow("statement refused") << false;
        QTest::newRow("database unreachable") << true;
    }
    void resultIsStoredBeforeItIsSent() {
        QFETCH(bool, serverDown);
        addTarget(u"01011112222"_s, u"김철수"_s);
        Desk d = loggedIn();
        TfmMain& w = *d.w;
        m_fx.doubleClickRow(w.workLists()->grid(wlUserData), 0);
        d.server->sendEnvelope(u"connect"_s);
        QTRY_COMPARE(w.phoneLink()->callStatus(), csConnected);
        d.server->sendEnvelope(u"idle"_s);
        QTRY_COMPARE(w.phoneLink()->callStatus(), csHangUp);
        auto* note = find<QPlainTextEdit>(w.callPanel(), u"mmNote"_s);
        auto* et1 = find<QLineEdit>(w.customerPanel(), u"et1"_s);
        note->setPlainText(u"내일 다시"_s);
        const QString number = et1->text();
        QVERIFY(!number.isEmpty());

        // The database goes: its one account can no longer log in and every connection of
        // it is cut, as a stopped server cuts them; or it refuses the statement.
        const QString user = config().companyUser;
        // The test server's accounts are all '<user>'@'%'.
        const QString account = u"'%1'@'%'"_s.arg(user);
        if (serverDown) {
            m_db.exec(u"ALTER USER %1 ACCOUNT LOCK"_s.arg(account));
            const ResultSet ids = m_db.query(
                u"SELECT id FROM information_schema.processlist WHERE user = ?"_s, {user});
            for (int r = 0; r < ids.rowCount(); ++r)
                m_db.exec(u"KILL %1"_s.arg(ids.integer(r, 0)));
        } else {
            m_db.exec(u"ALTER TABLE orbdata.userData RENAME COLUMN callcnt TO callcnt9"_s);
        }
        ScriptedDialogs boxes;
        const int sent = d.server->received.size();
        find<QPushButton>(w.callPanel(), u"bn3"_s)->click();
        // Stored off the window's thread: the database comes back once the press is over.
        QTRY_VERIFY_WITH_TIMEOUT(!w.recorder().busy(), 30000);
        if (serverDown)
            m_db.exec(u"ALTER USER %1 ACCOUNT UNLOCK"_s.arg(account));
        else
            m_db.exec(u"ALTER TABLE orbdata.userData RENAME COLUMN callcnt9 TO callcnt"_s);

        // A frame behind it shows what went out: the marker, no result.
        QVERIFY(w.phoneLink()->requestResultButtons());
        QVERIFY(d.server->waitForFrames(sent + 1));
        QCOMPARE(d.server->received.at(sent), env(u"pc"_s, {u"reqresult"_s}));
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY2(boxes.texts().first().contains(u"다시 눌러"_s) &&
                     boxes.texts().first().contains(u"데이터베이스"_s),
                 qPrintable(boxes.texts().first()));
        QCOMPARE(note->toPlainText(), u"내일 다시"_s);
        QCOMPARE(et1->text(), number);
        QCOMPARE(w.phoneLink()->callStatus(), csHangUp);
        QCOMPARE(m_db.query(u"SELECT callcnt FROM orbdata.userData"_s).integer(0, 0), 0);

        QVERIFY(find<QPushButton>(w.callPanel(), u"bn3"_s)->isEnabled());
        find<QPushButton>(w.callPanel(), u"bn3"_s)->click();
        QVERIFY(d.server->waitForFrames(sent + 2));
        QCOMPARE(d.server->received.at(sent + 1),
                 env(u"button"_s, {u"U001"_s, u"0"_s, u"3"_s, u"내일 다시"_s}));
        const ResultSet r = m_db.query(u"SELECT result, note, callcnt FROM orbdata.userData"_s);
        QCOMPARE(r.integer(0, 0), 3);
        QCOMPARE(r.text(0, 1), u"/내일 다시"_s);
        QCOMPARE(r.integer(0, 2), 1);
        QCOMPARE(w.phoneLink()->callStatus(), csNone);
        QVERIFY(et1->text().isEmpty());
        QCOMPARE(boxes.shown.size(), 1);
    }

    // Notices in a burst: a reading asked for while one waits joins it, so the lists are
    // read a few times rather than once per frame, and the ring window shows the latest
    // caller. The statements the server ran tell how often the desk read.
    void burstsOfNoticesAreCoalesced() {
        Desk d = loggedIn();
        TfmMain& w = *d.w;
        m_db.exec(u"INSERT INTO ring (date, time, number, ucode, done) VALUES "
                  "(CURDATE(), '10:00:00', '01099990000', 'U001', 0)"_s);
        const auto executed = [this] {
            return m_db.query(u"SHOW GLOBAL STATUS LIKE 'Com_stmt_execute'"_s).integer(0, 1);
        };
        const qint64 before = executed();
        constexpr int kEach = 1500;
        for (int i = 0; i < kEach; ++i) {
            d.server->sendEnvelope(u"ring"_s,
                                   {u"U001"_s, u"0101234%1"_s.arg(i, 4, 10, QChar(u'0'))});
            d.server->sendEnvelope(u"sms"_s, {u"U001"_s});
            d.server->sendEnvelope(u"updateresult"_s, {u"U001"_s});
            d.server->sendEnvelope(u"login"_s, {u"U001"_s, u"1"_s});
        }
        d.server->sendEnvelope(u"ring"_s, {u"U001"_s, u"01099990000"_s});
        QTRY_COMPARE_WITH_TIMEOUT(d.ring->lbNumber->text(), u"01099990000"_s, 60000);
        QTRY_COMPARE(w.workLists()->model(wlRing)->rowCount(), 1);
        const qint64 statements = executed() - before;
        QVERIFY2(statements < kEach / 2,
                 qPrintable(u"%1 statements for %2 notices"_s.arg(statements).arg(4 * kEach)));
        QVERIFY(d.ring->isVisible());
    }

    // A note grown to the column's limit still takes the next result: the oldest part goes.
    void fullNoteStillTakesTheResult() {
        addTarget(u"01011112222"_s, u"김철수"_s);
        QString full;
        while (full.size() < 32767)
            full += u"가"_s; // two bytes each: 65534 of the column's 65535
        m_db.exec(u"UPDATE orbdata.userData SET note = ?"_s, {full});
        Desk d = loggedIn();
        TfmMain& w = *d.w;
        m_fx.doubleClickRow(w.workLists()->grid(wlUserData), 0);
        d.server->sendEnvelope(u"connect"_s);
        QTRY_COMPARE(w.phoneLink()->callStatus(), csConnected);
        find<QPlainTextEdit>(w.callPanel(), u"mmNote"_s)->setPlainText(u"최신"_s);
        ScriptedDialogs boxes;
        find<QPushButton>(w.callPanel(), u"bn3"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.recorder().busy(), 30000);
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(u'|')));
        const ResultSet r = m_db.query(
            u"SELECT result, note, OCTET_LENGTH(CONVERT(note USING euckr)) FROM orbdata.userData"_s);
        QCOMPARE(r.integer(0, 0), 3);
        QVERIFY(r.text(0, 1).endsWith(u"가/최신"_s));
        QVERIFY2(r.integer(0, 2) <= 65535, qPrintable(r.text(0, 2)));
    }

    // The box of an unreachable database is up while the server's login reply comes: the
    // reply waits until the box is answered and the desk stands, instead of reading lists
    // and showing boxes inside it.
    void startUpBoxHoldsTheServersMessages() {
        ClientConfig c = ClientConfig::load(TestDb::configPath());
        c.companyPassword = u"not-the-password"_s;
        c.connectTimeoutSec = 2;
        setConfig(c);
        ScriptedServer server(m_db.host(), coTCPPort);
        QVERIFY(server.isListening());
        ScriptedDialogs boxes;
        TfmMain w;
        bool replyArrivedDuringBox = false;
        QStringList seenDuringBox;
        QString codeDuringBox;
        boxes.onShow = [&](const ScriptedDialogs::Shown& shown) {
            if (shown.text != u"MySQL 서버에 연결할 수 없습니다."_s)
                return;
            // The box's own event loop: the channel opens and logs in, the server replies.
            if (!server.waitForFrames(1))
                return;
            QSignalSpy frames(w.phoneLink()->channel(), &MessagingChannel::textReceived);
            server.sendEnvelope(u"pc"_s,
                                {u"login"_s, u"U001"_s, u"김상담"_s, {}, {}, {}, u"0"_s, u"1"_s});
            replyArrivedDuringBox = frames.wait();
            QCoreApplication::processEvents();
            seenDuringBox = boxes.texts();
            codeDuringBox = session().MyUCode;
        };
        w.show();
        // The box comes when the worker found the database out of reach.
        QTRY_VERIFY_WITH_TIMEOUT(replyArrivedDuringBox, 30000);
        QCOMPARE(seenDuringBox, QStringList{u"MySQL 서버에 연결할 수 없습니다."_s});
        QVERIFY2(codeDuringBox.isEmpty(), "the login reply was handled inside the box");
        // Once the desk stands, the reply is handled as if it had just come.
        QTRY_COMPARE(session().MyUCode, u"U001"_s);
        QTRY_COMPARE(find<QLabel>(w.window(), u"lnUserInfor"_s)->text(),
                     u"U001[김상담]"_s);
    }

    // The file channel set apart for TLS meets a man in the middle while the messaging
    // channel runs in clear as set: the agent is told once, in a box after the channel's
    // handler, and the interceptor gets nothing, not even the version check.
    void fileChannelRefusalIsTold() {
        TestCa site(u"site"_s);
        TestCa other(u"other"_s);
        QVERIFY2(site.isValid() && other.isValid(), qPrintable(site.error() + other.error()));
        const QString certs = other.issueServer(u"mitm"_s, {u"IP:"_s + m_db.host()});
        QVERIFY2(!certs.isEmpty(), qPrintable(other.error()));
        ClientConfig c = config();
        c.fileTls.mode = TlsSettings::Mode::Required;
        c.fileTls.caFile = site.caFile();
        setConfig(c);
        ScriptedServer upstream(m_db.host(), 0);
        TlsInterceptor mitm(m_db.host(), m_db.host(), upstream.port(), certs + u"/server.pem"_s,
                            certs + u"/server.key"_s, TlsInterceptor::Protocol::Tls, coFilePort);
        QVERIFY2(mitm.isValid(), qPrintable(mitm.error()));
        ScriptedDialogs boxes;
        Desk d = open(); // the messaging channel has logged in, in clear
        QSignalSpy refused(d.w->fileLink(), &FileLink::tlsRefused);
        QTRY_VERIFY_WITH_TIMEOUT(!refused.isEmpty() || !boxes.shown.isEmpty(), 30000);
        QTRY_COMPARE(dialogs::noticesWaiting(), 0);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.first().kind, ScriptedDialogs::Kind::Warning);
        QVERIFY2(boxes.shown.first().text.contains(u"알 수 없는 기관"_s),
                 qPrintable(boxes.shown.first().text));
        QVERIFY2(mitm.connections() >= 1, "the file channel must have met the interceptor");
        QVERIFY2(mitm.received().isEmpty(), "nothing may reach the interceptor");
    }

    // An update larger than any text message arrives while the link holds its frames (the
    // desk's show sequence, a box of its own): the announcement is seen as it comes, not
    // when it is handled, so the channel takes the frame behind it.
    void largeUpdateArrivesWhileFramesWait() {
        ScriptedServer server(m_db.host(), coTCPPort);
        QVERIFY(server.isListening());
        PhoneLink link;
        QSignalSpy arrived(link.channel(), &MessagingChannel::binaryReceived);
        QSignalSpy closed(link.channel(), &MessagingChannel::closed);
        QSignalSpy updates(&link, &PhoneLink::updateReceived);
        link.open(m_db.host());
        QVERIFY(server.waitForFrames(1));
        link.holdEvents();
        QByteArray data(3 * 1024 * 1024, 'u');
        data[12345] = 'x';
        server.setOutgoingFrameSize(quint64(data.size()) + 16);
        server.sendText(R"({"filename":"orbelin","ucode":"updateAPP","cmd":"updateAPP"})");
        server.sendBinary(data);
        QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), 1, 20000);
        QVERIFY2(closed.isEmpty(), "the frame behind the announcement was refused");
        QVERIFY2(updates.isEmpty(), "held frames are not handled yet");
        link.releaseEvents();
        QTRY_COMPARE(updates.size(), 1);
        QCOMPARE(updates.first().at(0).toByteArray(), data);
    }

    void noServerAtAll() {
        // Nothing listens on the port: the desk opens all the same, lights stay silver.
        ScriptedDialogs boxes;
        TfmMain w;
        w.show();
        QTest::qWait(200);
        QCOMPARE(boxColour(find<QLabel>(w.window(), u"ledServer"_s)),
                 QColor(0xC0, 0xC0, 0xC0));
        QVERIFY(boxes.shown.isEmpty());
        find<QLineEdit>(w.customerPanel(), u"et1"_s)->setText(u"01012345678"_s);
        QVERIFY(!find<QPushButton>(w.callPanel(), u"bnCall"_s)->isEnabled());
    }

    // --- the keyboard and the screen reader -------------------------------------------

    // Every key of the daily path presses its button exactly when the button could be
    // clicked, and the button's tooltip names it.
    void keysFollowTheEnablingRules_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("panel");
        QTest::newRow("dial") << u"bnCall"_s << QKeySequence(Qt::Key_F2) << u"call"_s;
        QTest::newRow("hang up") << u"bnCallHangup"_s << QKeySequence(Qt::Key_F3) << u"call"_s;
        QTest::newRow("result 1") << u"bn1"_s << QKeySequence(Qt::CTRL | Qt::Key_1) << u"call"_s;
        QTest::newRow("result 8") << u"bn8"_s << QKeySequence(Qt::CTRL | Qt::Key_8) << u"call"_s;
        QTest::newRow("SMS") << u"bnSMSSend"_s << QKeySequence(Qt::Key_F6) << u"message"_s;
        QTest::newRow("MMS") << u"bnMMSSend"_s << QKeySequence(Qt::Key_F7) << u"message"_s;
    }
    void keysFollowTheEnablingRules() {
        QFETCH(QString, button);
        QFETCH(QKeySequence, key);
        QFETCH(QString, panel);
        ScriptedDialogs boxes; // a result without a taken row asks to register the number
        Desk d = loggedIn();
        TfmMain& w = *d.w;
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QWidget* root = panel == u"call"_s ? static_cast<QWidget*>(w.callPanel())
                                           : static_cast<QWidget*>(w.messagePanel());
        auto* b = find<QPushButton>(root, button);
        QVERIFY2(b->toolTip().contains(key.toString(QKeySequence::NativeText)),
                 qPrintable(b->toolTip()));
        int clicks = 0;
        connect(b, &QPushButton::clicked, this, [&] { ++clicks; });

        // Off: nothing is on offer at start with an empty panel.
        QVERIFY(!b->isEnabled());
        QTest::keySequence(&w, key);
        QTest::qWait(300); // a pressed key's click would come within 100 ms
        QCOMPARE(clicks, 0);

        // On: fill what the rules ask for, then the key presses the button once.
        find<QLineEdit>(w.customerPanel(), u"et1"_s)->setText(u"01012345678"_s);
        find<QPlainTextEdit>(w.messagePanel(), u"mmSend"_s)->setPlainText(u"안녕하세요"_s);
        if (button == u"bnCallHangup"_s || button == u"bn1"_s) {
            d.server->sendEnvelope(u"connect"_s);
            QTRY_COMPARE(w.phoneLink()->callStatus(), csConnected);
        } else if (button == u"bn8"_s) {
            d.server->sendEnvelope(u"offhook"_s);
            QTRY_COMPARE(w.phoneLink()->callStatus(), csCalling);
        }
        QVERIFY2(b->isEnabled(), qPrintable(button));
        QTest::keySequence(&w, key);
        QTRY_COMPARE(clicks, 1);
    }

    // F4 and Enter take the current row as a double click does; F5 reads the list again.
    void rowTakenByKeys_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("F4") << int(Qt::Key_F4);
    }
    void rowTakenByKeys() {
        QFETCH(int, key);
        addTarget(u"01011112222"_s, u"김철수"_s);
        addTarget(u"01033334444"_s, u"이영희"_s);
        Desk d = loggedIn();
        TfmMain& w = *d.w;
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* grid = find<WorkListGrid>(w.workLists(), u"G1_UserData"_s);
        QTRY_COMPARE(w.workLists()->model(wlUserData)->rowCount(), 2);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->currentIndex().row(), 1);
        QTest::keyClick(key == Qt::Key_Return ? static_cast<QWidget*>(grid) : &w, Qt::Key(key));
        QVERIFY(w.selection().SelectedRowYN);
        QCOMPARE(w.selection().Page[0].GridRow, 1);
        QCOMPARE(find<QLineEdit>(w.customerPanel(), u"et1"_s)->text(),
                 w.workLists()->model(wlUserData)->value(1, u"number"_s));
        // The same key on the same row releases it, as a second double click does.
        QTest::keyClick(key == Qt::Key_Return ? static_cast<QWidget*>(grid) : &w, Qt::Key(key));
        QVERIFY(!w.selection().SelectedRowYN);

        addTarget(u"01055556666"_s, u"박민수"_s);
        QTest::keyClick(&w, Qt::Key_F5);
        // Lists are read on a thread of their own: the rows come a moment later.
        QTRY_COMPARE(w.workLists()->model(wlUserData)->rowCount(), 3);
    }

    // Tab and Shift+Tab leave the number field and both memos; no tab character stays.
    void tabLeavesEveryField_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("panel");
        QTest::newRow("number") << u"et1"_s << u"customer"_s;
        QTest::newRow("note") << u"mmNote"_s << u"call"_s;
        QTest::newRow("message") << u"mmSend"_s << u"message"_s;
        QTest::newRow("grid") << u"G1_UserData"_s << u"lists"_s;
    }
    void tabLeavesEveryField() {
        QFETCH(QString, field);
        QFETCH(QString, panel);
        Desk d = loggedIn();
        TfmMain& w = *d.w;
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QWidget* root = panel == u"customer"_s  ? static_cast<QWidget*>(w.customerPanel())
                        : panel == u"call"_s    ? static_cast<QWidget*>(w.callPanel())
                        : panel == u"message"_s ? static_cast<QWidget*>(w.messagePanel())
                                                : static_cast<QWidget*>(w.workLists());
        auto* f = find<QWidget>(root, field);
        for (int key : {int(Qt::Key_Tab), int(Qt::Key_Backtab)}) {
            f->setFocus();
            QVERIFY(f->hasFocus());
            QTest::keyClick(f, Qt::Key(key),
                            key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            QVERIFY2(!f->hasFocus(), qPrintable(field));
        }
        QString text;
        if (auto* line = qobject_cast<QLineEdit*>(f))
            text = line->text();
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(f))
            text = memo->toPlainText();
        QVERIFY2(!text.contains(u'\t'), qPrintable(text));
    }

    // The keyboard goes where the next step is: the note after dialling, the results after
    // hanging up, the number after a result.
    void focusGoesToTheNextStep() {
        ScriptedDialogs boxes;
        addTarget(u"01022223333"_s, u"김철수"_s);
        Desk d = loggedIn();
        TfmMain& w = *d.w;
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* et1 = find<QLineEdit>(w.customerPanel(), u"et1"_s);
        et1->setFocus();
        QTest::keyClicks(et1, u"01022223333"_s);
        QTest::keyClick(&w, Qt::Key_F2);
        QTRY_VERIFY(find<QPlainTextEdit>(w.callPanel(), u"mmNote"_s)->hasFocus());
        d.server->sendEnvelope(u"offhook"_s);
        QTRY_COMPARE(w.phoneLink()->callStatus(), csCalling);
        QVERIFY(find<QPlainTextEdit>(w.callPanel(), u"mmNote"_s)->hasFocus());
        QTest::keyClick(&w, Qt::Key_F3);
        QVERIFY(d.server->waitForFrames(4));
        d.server->sendEnvelope(u"idle"_s);
        QTRY_COMPARE(w.phoneLink()->callStatus(), csHangUp);
        QTRY_COMPARE(QApplication::focusWidget(), find<QPushButton>(w.callPanel(), u"bn7"_s));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_COMPARE(w.phoneLink()->callStatus(), csNone);
        QTRY_COMPARE(QApplication::focusWidget(), et1);
    }

    // What a screen reader hears of the lights and of the call.
    void lightsAndCallStatusInWords() {
        Desk d = loggedIn(false);
        TfmMain& w = *d.w;
        auto* server = find<QLabel>(w.window(), u"ledServer"_s);
        auto* phone = find<QLabel>(w.window(), u"ledPhone"_s);
        QCOMPARE(spokenName(server), u"서버접속중"_s);
        QCOMPARE(spokenName(phone), u"폰접속중"_s);
        QCOMPARE(spokenDescription(server), u"연결됨"_s);
        QCOMPARE(spokenDescription(phone), u"연결 안 됨"_s);
        d.server->sendEnvelope(u"login"_s, {u"U001"_s, u"1"_s});
        QTRY_COMPARE(spokenDescription(phone), u"연결됨"_s);

        auto* timer = find<QLabel>(w.callPanel(), u"lbCallDown"_s);
        d.server->sendEnvelope(u"offhook"_s);
        QTRY_VERIFY2(spokenDescription(timer).startsWith(u"발신중"_s),
                     qPrintable(spokenDescription(timer)));
        d.server->sendEnvelope(u"connect"_s);
        QTRY_COMPARE(w.phoneLink()->callStatus(), csConnected);
        for (int i = 0; i < 43; ++i)
            w.phoneLink()->tmCallTimer();
        QCOMPARE(spokenDescription(timer), u"통화중 00:00:43"_s);
        d.server->sendEnvelope(u"idle"_s);
        QTRY_COMPARE(spokenDescription(timer), u"통화종료 00:00:43"_s);

        d.server->dropClient();
        QTRY_COMPARE(spokenDescription(server), u"연결 안 됨"_s);
        QTRY_COMPARE(spokenDescription(phone), u"연결 안 됨"_s);
        // The call had ended: its result is still to be pressed, and the words say so.
        QVERIFY2(spokenDescription(timer).startsWith(u"통화종료"_s),
                 qPrintable(spokenDescription(timer)));
    }

    // One control has the focus for a screen reader, the one with the keyboard: never a
    // tab of the lists as well while the agent types elsewhere.
    void oneFocusForScreenReaders() {
        installAccessibility();
        Desk d = loggedIn();
        QApplication::setActiveWindow(d.w.get());
        auto* tabs = find<QTabWidget>(d.w->workLists(), u"PageControl"_s);
        auto* number = find<QLineEdit>(d.w->customerPanel(), u"et1"_s);
        for (QWidget* keyboard :
             {static_cast<QWidget*>(number), static_cast<QWidget*>(tabs->tabBar())}) {
            keyboard->setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY(keyboard->hasFocus());
            QStringList focused;
            std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* a,
                                                                       int depth) {
                if (!a || depth > 40)
                    return;
                if (a->state().focused)
                    focused << u"%1 (%2)"_s.arg(a->text(QAccessible::Name)).arg(int(a->role()));
                for (int i = 0; i < a->childCount(); ++i)
                    walk(a->child(i), depth + 1);
            };
            walk(QAccessible::queryAccessibleInterface(d.w.get()), 0);
            const QString where = keyboard == number ? u"the number field"_s : u"the tabs"_s;
            QVERIFY2(focused.size() == 1, qPrintable(u"keyboard in %1, focused: %2"_s.arg(
                                              where, focused.join(u", "_s))));
            QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs->tabBar());
            QAccessibleInterface* current = bar->child(tabs->currentIndex());
            QVERIFY(current);
            QVERIFY2(current->state().selected, "the current tab is the selected one");
            QCOMPARE(bool(current->state().focused), keyboard != number);
            QCOMPARE(current->text(QAccessible::Name), tabs->tabText(tabs->currentIndex()));
        }
    }

    // No part of the desk is of no role to a screen reader: the handle between the columns
    // is a named separator.
    void splitterHandleIsANamedSeparator() {
        installAccessibility();
        Desk d = loggedIn();
        auto* splitter = find<QSplitter>(d.w->window(), u"Splitter2"_s);
        QAccessibleInterface* handle = QAccessible::queryAccessibleInterface(splitter->handle(1));
        QVERIFY(handle);
        QCOMPARE(handle->role(), QAccessible::Separator);
        QVERIFY2(!handle->text(QAccessible::Name).isEmpty(), "the handle has a name");
    }

    // Every control the keyboard stops at has a name, and drop-down lists are named by
    // their row label rather than by the item they show.
    void everyFocusStopHasAName() {
        installAccessibility();
        Desk d = loggedIn();
        TfmMain& w = *d.w;
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStringList nameless;
        for (QWidget* c : w.findChildren<QWidget*>()) {
            if (!c->isVisibleTo(&w) || !(c->focusPolicy() & Qt::TabFocus) || c->focusProxy())
                continue;
            if (spokenName(c).trimmed().isEmpty())
                nameless << QString::fromLatin1(c->metaObject()->className()) + u' ' +
                                c->objectName();
        }
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(u", "_s)));
        for (const auto& [name, label] : {std::pair{u"cbResult_UserData"_s, u"최근결과"_s},
                                          std::pair{u"cbResult_Called"_s, u"콜결과"_s}}) {
            auto* combo = find<QComboBox>(w.workLists(), name);
            QCOMPARE(combo->currentText(), u"전체"_s);
            QCOMPARE(spokenName(combo), label);
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(combo);
            QCOMPARE(iface->role(), QAccessible::ComboBox);
            QCOMPARE(iface->text(QAccessible::Value), u"전체"_s);
        }
    }

    // A result not on offer keeps its white-on-grey look, but its caption reads.
    void disabledResultCaptionsRead() {
        Desk d = loggedIn();
        for (int i = 1; i <= 8; ++i) {
            auto* b = find<QPushButton>(d.w->callPanel(), u"bn%1"_s.arg(i));
            QVERIFY(!b->isEnabled());
            const QPalette& p = b->palette();
            const QColor text = p.color(QPalette::Disabled, QPalette::ButtonText);
            const QColor face = p.color(QPalette::Disabled, QPalette::Button);
            const double ratio = contrastRatio(text.rgb() & 0xFFFFFF, face.rgb() & 0xFFFFFF);
            QVERIFY2(ratio >= 3.0, qPrintable(u"bn%1: %2"_s.arg(i).arg(ratio)));
            QCOMPARE(p.color(QPalette::Active, QPalette::ButtonText), QColor(Qt::white));
        }
    }

    // The window, frame included, lies within the screen's available area at start.
    void windowFitsTheScreen() {
        Desk d = open();
        QVERIFY(QTest::qWaitForWindowExposed(d.w.get()));
        const QRect screen = d.w->screen()->availableGeometry();
        QVERIFY2(screen.contains(d.w->frameGeometry()),
                 qPrintable(u"%1,%2 %3x%4 in %5x%6"_s.arg(d.w->frameGeometry().x())
                                .arg(d.w->frameGeometry().y())
                                .arg(d.w->frameGeometry().width())
                                .arg(d.w->frameGeometry().height())
                                .arg(screen.width())
                                .arg(screen.height())));
    }
};

QTEST_MAIN(TestPhoneLink)
#include "tst_phonelink.moc"
