#include "app/session.h"
#include "deskfixture.h"
#include "entry/client.h"
#include "link/envelope.h"
#include "scripteddialogs.h"
#include "scriptedserver.h"
#include "testdb.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QtTest>

using namespace Qt::StringLiterals;

// The call flow through the desk's windows while the server goes on talking: what the
// phone reports during a result's dialog, server data pushed during a call, a ringing call
// the agent put away. The desk against a scripted company server and the real database.
class TestCallFlow : public QObject {
    Q_OBJECT
    DeskFixture m_fx;
    TestDb& m_db = m_fx.db;

    struct Desk {
        std::unique_ptr<ScriptedServer> server;
        std::unique_ptr<DeskWindows> all = std::make_unique<DeskWindows>();
        TfmMain* operator->() const { return &all->fmMain; }
        TfmMain* w() const { return &all->fmMain; }
    };
    // Logged in with the phone, the result captions in, every list read.
    Desk desk() {
        Desk d;
        d.server = std::make_unique<ScriptedServer>(m_db.host(), coTCPPort);
        d->show();
        [&] {
            QVERIFY(d.server->waitForFrames(1));
            d.server->sendEnvelope(
                u"pc"_s, {u"login"_s, u"U001"_s, u"김상담"_s, {}, {}, {}, u"0"_s, u"1"_s});
            QVERIFY(d.server->waitForFrames(2));
            d.server->sendEnvelope(u"pc"_s, {u"reqresult"_s, u"가망"_s, u"예약"_s, u"통화완료"_s,
                                             u"재통화"_s, u"거절"_s, u"기타"_s, u"000000"_s});
            QTRY_COMPARE(
                find<QComboBox>(d->workLists(), u"cbResult_UserData"_s)->count(), 9);
            QVERIFY2(listsRead(d->workLists()), "the lists are read");
        }();
        return d;
    }
    int addTarget(const QString& number, int result = 0) {
        m_db.exec(u"INSERT INTO userData (date, recId, ucode, number, infor1, result, rdate) "
                  "VALUES (CURDATE(), 0, 'U001', ?, '고객', ?, CURDATE())"_s,
                  {number, result == 0 ? SqlValue() : SqlValue(result)});
        return int(m_db.admin().lastInsertId());
    }
    qint64 callCount(int id) {
        return m_db.query(u"SELECT callcnt FROM orbdata.userData WHERE Id = ?"_s, {id})
            .integer(0, 0, -1);
    }
    static void take(const Desk& d, WorkList list, int row) {
        find<QTabWidget>(d->workLists(), u"PageControl"_s)->setCurrentIndex(list);
        DeskFixture::doubleClickRow(d->workLists()->grid(list), row);
    }
    static bool enabled(const Desk& d, const QString& name) {
        return find<QPushButton>(d->window(), name)->isEnabled();
    }
    static int sentResults(const Desk& d) {
        int n = 0;
        for (const QByteArray& f : std::as_const(d.server->received))
            n += f.contains("\"cmd\":\"button\"") ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    void initTestCase() { m_fx.initTestCase(); }
    void init() {
        QVERIFY(m_fx.init());
        m_fx.addResults();
        session().MyPhone = u"010-1234-5678"_s;
    }
    void cleanup() { m_fx.cleanup(); }

    // The phone begins the next call while the agent is still in the reservation dialog of
    // the last one: the press ended the last call at the press, and the new one stays.
    void callConnectingDuringTheReservationDialogStays() {
        const int id = addTarget(u"01011112222"_s, 1); // a prospect
        Desk d = desk();
        take(d, wlPromising, 0);
        QCOMPARE(d->selection().Selectedpage, int(wlPromising));
        d.server->sendEnvelope(u"connect"_s);
        d.server->sendEnvelope(u"idle"_s);
        QTRY_COMPARE(d->phoneLink()->callStatus(), csHangUp);
        bool answered = false;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<TfmAddReserved*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            QCOMPARE(d->phoneLink()->callStatus(), csNone); // the press ended the call
            d.server->sendEnvelope(u"offhook"_s);
            d.server->sendEnvelope(u"connect"_s);
            QTRY_COMPARE(d->phoneLink()->callStatus(), csConnected);
            answered = true;
            dlg->bnOK->click();
        });
        find<QPushButton>(d->callPanel(), u"bn3"_s)->click();
        QVERIFY(answered);
        QTRY_VERIFY(!d->recorder().busy());
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        QCOMPARE(d->phoneLink()->callStatus(), csConnected);
        QVERIFY2(enabled(d, u"bnCallHangup"_s), "the new call can be hung up");
        QVERIFY2(!enabled(d, u"bnCall"_s), "no second call while one is connected");
        QVERIFY2(enabled(d, u"bn1"_s), "the new call's results are offered");
        QCOMPARE(callCount(id), 1);
        QTRY_COMPARE(sentResults(d), 1);
    }

    // Server data that arrives during a call is the next customer's: the record being
    // called keeps its result, and the data fills the panel once the press is over.
    void callDataDuringACallWaitsForThePress() {
        const int called = addTarget(u"01011112222"_s);
        Desk d = desk();
        take(d, wlUserData, 0);
        d.server->sendEnvelope(u"offhook"_s);
        d.server->sendEnvelope(u"connect"_s);
        QTRY_COMPARE(d->phoneLink()->callStatus(), csConnected);
        d.server->sendEnvelope(u"reqcalldata"_s, {u"U001"_s, u"01055556666"_s, u"박민수"_s,
                                                  u"대전"_s, QString(), u"신규"_s});
        // A frame behind it: the data has been handled when this has.
        d.server->sendEnvelope(u"idle"_s);
        QTRY_COMPARE(d->phoneLink()->callStatus(), csHangUp);
        auto* et1 = find<QLineEdit>(d->customerPanel(), u"et1"_s);
        QCOMPARE(et1->text(), u"01011112222"_s);
        QCOMPARE(d->selection().Selectedpage, int(wlUserData));
        QVERIFY2(pressResult(d.w(), 3), "the result is pressed");
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        QCOMPARE(callCount(called), 1);
        QCOMPARE(m_db.query(u"SELECT COUNT(*) FROM orbdata.userData WHERE number LIKE ?"_s,
                            {u"%5555%"_s})
                     .integer(0, 0),
                 0);
        // Now the pushed data is in the panel.
        QTRY_COMPARE(et1->text(), u"010-5555-6666"_s);
        QCOMPARE(find<QLineEdit>(d->customerPanel(), u"et2"_s)->text(), u"박민수"_s);
        QCOMPARE(d->selection().Selectedpage, -1);
    }

    // A record deleted since it was taken: no result reaches the server, the agent hears
    // why, and the call is given back so the number can be registered by pressing again.
    void goneRecordSendsNothingAndGivesTheCallBack() {
        const int id = addTarget(u"01011112222"_s);
        Desk d = desk();
        take(d, wlUserData, 0);
        d.server->sendEnvelope(u"offhook"_s);
        d.server->sendEnvelope(u"connect"_s);
        d.server->sendEnvelope(u"idle"_s);
        QTRY_COMPARE(d->phoneLink()->callStatus(), csHangUp);
        m_db.exec(u"DELETE FROM orbdata.userData WHERE Id = ?"_s, {id});
        ScriptedDialogs boxes;
        QVERIFY2(pressResult(d.w(), 3), "the result is pressed");
        QCOMPARE(boxes.texts(), QStringList{u"작업 중인 자료가 더 이상 존재하지 않습니다.\n"
                                            u"결과를 저장하지 못했습니다."_s});
        QCOMPARE(sentResults(d), 0);
        QCOMPARE(d->phoneLink()->callStatus(), csHangUp);
        QCOMPARE(d->selection().Selectedpage, -1);
        // The same press again registers the number the panel still shows.
        boxes.clear();
        boxes.confirmAnswers = {true};
        QVERIFY2(pressResult(d.w(), 3), "the result is pressed again");
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        QCOMPARE(boxes.texts(),
                 QStringList{u"전화번호[01011112222]를 호출자료에 등록하시겠습니까?"_s});
        QCOMPARE(m_db.query(u"SELECT result, callcnt FROM orbdata.userData"_s).integer(0, 1), 1);
        QTRY_COMPARE(sentResults(d), 1);
    }

    // Escape or the close box puts the ringing call away; the desk keeps it one key away
    // until the phone stops ringing.
    void ringingCallPutAwayComesBack() {
        Desk d = desk();
        TfmRing& ring = d.all->fmRing;
        d.server->sendEnvelope(u"ring"_s, {u"U001"_s, u"01077778888"_s});
        QTRY_VERIFY(ring.isVisible());
        QTest::keyClick(&ring, Qt::Key_Escape);
        QVERIFY(!ring.isVisible());
        auto* back = find<QPushButton>(d->window(), u"bnRingBack"_s);
        QVERIFY2(back->isVisible(), "the desk shows the ringing call");
        QVERIFY2(back->text().contains(u"01077778888"_s), qPrintable(back->text()));
        QApplication::setActiveWindow(d.w());
        QTRY_VERIFY(d->isActiveWindow());
        QTest::keyClick(d->callPanel(), Qt::Key_F8);
        QTRY_VERIFY(ring.isVisible());
        QVERIFY(!back->isVisible());
        ring.close(); // the close box puts it away too
        QVERIFY(back->isVisible());
        d.server->sendEnvelope(u"idle"_s);
        QTRY_VERIFY(!back->isVisible());
        QVERIFY(!ring.isVisible());
    }

    // A press is stored off the window's thread: while a lock holds its row, the window
    // answers, the press's buttons are off, and a second press does nothing.
    void pressWaitingOnALockedRow() {
        const int id = addTarget(u"01011112222"_s);
        Desk d = desk();
        take(d, wlUserData, 0);
        d.server->sendEnvelope(u"connect"_s);
        d.server->sendEnvelope(u"idle"_s);
        QTRY_COMPARE(d->phoneLink()->callStatus(), csHangUp);
        Database holder;
        holder.connect(m_db.companyParams());
        holder.exec({u"START TRANSACTION"_s, {}});
        holder.query({u"SELECT Id FROM userData WHERE Id = ? FOR UPDATE"_s, {id}});
        find<QPushButton>(d->callPanel(), u"bn3"_s)->click();
        QVERIFY(d->recorder().busy());
        bool ticked = false;
        QTimer::singleShot(0, [&ticked] { ticked = true; });
        QTRY_VERIFY2(ticked, "the window's events run while the row is locked");
        QVERIFY2(!enabled(d, u"bn3"_s), "no second press while the first is stored");
        QCOMPARE(find<QPushButton>(d->callPanel(), u"bn3"_s)->accessibleDescription(),
                 u"결과 저장 중"_s);
        QVERIFY2(!enabled(d, u"bnCall"_s), "no new call before the result is in");
        holder.exec({u"COMMIT"_s, {}});
        QTRY_VERIFY_WITH_TIMEOUT(!d->recorder().busy(), 30000);
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        QCOMPARE(callCount(id), 1);
        QTRY_COMPARE(sentResults(d), 1);
        QVERIFY(find<QPushButton>(d->callPanel(), u"bn3"_s)->accessibleDescription().isEmpty());
    }
};

QTEST_MAIN(TestCallFlow)
#include "tst_callflow.moc"
