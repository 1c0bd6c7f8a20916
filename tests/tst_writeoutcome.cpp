#include "app/session.h"
#include "data/database.h"
#include "data/dbworker.h"
#include "desk/mainwindow.h"
#include "deskfixture.h"
#include "entry/client.h"
#include "noquestions.h"
#include "scripteddialogs.h"
#include "scriptedserver.h"
#include "tcpproxy.h"
#include "testdb.h"
#include "work/resultrecorder.h"
#include "work/unsettledfile.h"
#include "work/workingrecord.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace Qt::StringLiterals;

// A result press whose write the server did not answer in time: the agent is told what
// the database holds, and a press of the same result again never stores it twice.
class TestWriteOutcome : public QObject {
    Q_OBJECT
    DeskFixture m_fx;
    TestDb& m_db = m_fx.db;

    // The agent's client with a short read time-out, so that a stalled answer is seen soon.
    ConnectParams params(quint16 port = 3306) const {
        ConnectParams p = m_db.companyParams();
        p.port = port;
        p.readTimeoutSec = 3;
        return p;
    }
    int addTarget() {
        m_db.exec(u"INSERT INTO userData (date, recId, ucode, number, infor1, note, rdate) "
                  "VALUES (CURDATE(), 0, 'U001', '01011112222', '고객', 'old', CURDATE())"_s);
        return int(m_db.admin().lastInsertId());
    }
    qint64 calls(int id) {
        return m_db.query(u"SELECT callcnt FROM orbdata.userData WHERE Id = ?"_s, {id})
            .integer(0, 0, -1);
    }
    int notesOf(int id, const QString& token) {
        return int(m_db.query(u"SELECT note FROM orbdata.userData WHERE Id = ?"_s, {id})
                       .text(0, 0)
                       .count(token));
    }

    // The agent's desk without its window: the record taken, presses through the worker.
    struct Desk {
        WorkingRecord record;
        DbWorker worker;
        NoQuestions questions;
        ResultRecorder recorder{record, worker, questions};
        QSignalSpy spy{&recorder, &ResultRecorder::finished};
        Desk(const ConnectParams& p, int id)
            : worker(p) {
            const ResultSet rows =
                ResultSet::fromRows({u"Id"_s, u"recId"_s, u"number"_s},
                                    {{QString::number(id), u"0"_s, u"01011112222"_s}});
            record.toggle(wlUserData, 0, rows);
        }
        // The outcome of one press, or nothing when it never ended.
        std::optional<PressResult> press(const QString& note) {
            ResultPress p;
            p.code = 1;
            p.number = u"01011112222"_s;
            p.numberAsShown = p.number;
            p.note = note;
            spy.clear();
            if (!recorder.press(p) || !spy.wait(60000))
                return std::nullopt;
            return spy.at(0).at(0).value<PressResult>();
        }
    };

    // Where the desk of the test keeps its unsettled presses.
    QString deskUnsettledFile() const {
        return unsettledfile::fileFor(
            settingsFileFor(m_fx.base(), QCoreApplication::applicationFilePath()));
    }

    // A press of list 0 an earlier run left unknown, as its file keeps it: made on a
    // connection of a server since restarted, so nothing of it runs any more, with the row's
    // call count 0 before it.
    static UnsettledPress keptPress(int id, const QString& ucode) {
        UnsettledPress u;
        u.list = wlUserData;
        u.page = TPage{0, id, 0};
        u.check = {987654, u"127.0.0.1:1"_s, wlUserData, id, 0, QString(), ucode};
        u.press.code = 1;
        u.press.number = u"01011112222"_s;
        u.press.numberAsShown = u"010-1111-2222"_s;
        return u;
    }

    // Waits until no statement of the agent's account runs on the server any more: a
    // statement the client gave up on may still be waiting there to be applied.
    void waitForStatementsToEnd() {
        for (int i = 0; i < 200; ++i) {
            const ResultSet left =
                m_db.query(u"SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                           "WHERE USER = ? AND COMMAND <> 'Sleep'"_s,
                           {m_db.companyParams().user});
            if (left.integer(0, 0) == 0)
                return;
            QThread::msleep(50);
        }
        QFAIL("a statement of the agent still runs on the server");
    }

private Q_SLOTS:
    void initTestCase() { m_fx.initTestCase(); }
    void cleanup() { m_fx.cleanup(); }
    void init() {
        QVERIFY(m_fx.init());
        m_fx.addResults();
        m_db.exec(u"INSERT INTO user (ucode, name) VALUES ('U001', '김상담')"_s);
        session().MyUCode = u"U001"_s;
    }

    void connectionWaitsForLocksLessThanItsReadTimeout() {
        Database db;
        db.connect(params());
        const ResultSet r = db.query(
            {u"SELECT @@SESSION.innodb_lock_wait_timeout, @@SESSION.lock_wait_timeout"_s, {}});
        QVERIFY2(r.integer(0, 0) < params().readTimeoutSec &&
                     r.integer(0, 1) < params().readTimeoutSec,
                 qPrintable(u"lock waits %1 and %2 s"_s.arg(r.text(0, 0), r.text(0, 1))));
    }

    // Another session holds the row longer than the client waits: the press fails on the
    // server's lock wait, nothing is applied when the lock goes, and the press again
    // stores the result once.
    void lockedRowIsNotStoredLater() {
        const int id = addTarget();
        Database locker;
        locker.connect(m_db.companyParams());
        locker.begin();
        locker.query({u"SELECT Id FROM userData WHERE Id = ? FOR UPDATE"_s, {id}});

        Desk desk(params(), id);
        const std::optional<PressResult> first = desk.press(u"token-a"_s);
        QVERIFY2(first, "the press never ended");
        QVERIFY2(first->outcome == PressOutcome::Failed,
                 qPrintable(u"outcome %1 on a locked row"_s.arg(int(first->outcome))));
        locker.rollback();
        waitForStatementsToEnd();
        QVERIFY2(calls(id) == 0,
                 qPrintable(u"callcnt %1 after the lock went; told not stored"_s.arg(calls(id))));
        QVERIFY2(first->error && first->error->code() == 1205,
                 qPrintable(u"error %1, not the server's lock wait"_s.arg(
                     first->error ? first->error->code() : 0)));

        const std::optional<PressResult> again = desk.press(u"token-a"_s);
        QVERIFY2(again && again->outcome == PressOutcome::Stored, "the press again was not stored");
        waitForStatementsToEnd();
        QCOMPARE(calls(id), 1);
        QVERIFY2(notesOf(id, u"token-a"_s) == 1, "the note is not there exactly once");
    }

    // The commit leaves and no answer comes back: lost on the way (the server never had
    // it), or applied with the answer lost. The press is settled by what the server holds.
    void unansweredCommitIsSettled_data() {
        QTest::addColumn<bool>("applied");
        QTest::newRow("commit never arrived") << false;
        QTest::newRow("commit applied, answer lost") << true;
    }
    void unansweredCommitIsSettled() {
        QFETCH(bool, applied);
        const int id = addTarget();
        TcpProxy proxy(m_db.host(), m_db.host(), 3306);
        proxy.holdOn(kCommitPacket, applied);
        Desk desk(params(proxy.port()), id);

        const std::optional<PressResult> first = desk.press(u"token-b"_s);
        QVERIFY2(first, "the press never ended");
        QVERIFY2(proxy.holding(), "the press did not end in a commit");
        const PressOutcome expected = applied ? PressOutcome::Stored : PressOutcome::Failed;
        QVERIFY2(first->outcome == expected,
                 qPrintable(u"outcome %1, the database holds callcnt %2"_s.arg(int(first->outcome))
                                .arg(calls(id))));
        QCOMPARE(calls(id), applied ? 1 : 0);
        if (!applied) {
            const std::optional<PressResult> again = desk.press(u"token-b"_s);
            QVERIFY2(again && again->outcome == PressOutcome::Stored,
                     "the press again was not stored");
        }
        waitForStatementsToEnd();
        QCOMPARE(calls(id), 1);
        QVERIFY2(notesOf(id, u"token-b"_s) == 1, "the note is not there exactly once");
    }

    // The server took the commit and cannot be asked afterwards: the outcome is unknown,
    // and stays so, with nothing stored again, until the server answers; then the press
    // again finds it stored.
    void unknownUntilTheServerAnswers() {
        const int id = addTarget();
        TcpProxy proxy(m_db.host(), m_db.host(), 3306);
        proxy.holdOn(kCommitPacket, true, true);
        Desk desk(params(proxy.port()), id);

        const std::optional<PressResult> first = desk.press(u"token-c"_s);
        QVERIFY2(first, "the press never ended");
        QVERIFY2(proxy.holding(), "the press did not end in a commit");
        QVERIFY2(
            first->outcome == PressOutcome::Unknown,
            qPrintable(u"outcome %1 while the server cannot be asked"_s.arg(int(first->outcome))));
        QVERIFY2(!first->reportsToServer(), "an unknown result goes to the server");

        const std::optional<PressResult> meanwhile = desk.press(u"token-c"_s);
        QVERIFY2(meanwhile && meanwhile->outcome == PressOutcome::Unknown,
                 "a press again before the server answers was not refused as unknown");

        proxy.accept();
        const std::optional<PressResult> settled = desk.press(u"token-c"_s);
        QVERIFY2(settled && settled->outcome == PressOutcome::Stored,
                 "the press again did not find the result stored");
        QCOMPARE(desk.spy.at(0).at(1).value<ResultPress>().note, u"token-c"_s);
        waitForStatementsToEnd();
        QCOMPARE(calls(id), 1);
        QVERIFY2(notesOf(id, u"token-c"_s) == 1, "the note is not there exactly once");

        // Settled, the record takes presses again.
        const std::optional<PressResult> next = desk.press(u"token-d"_s);
        QVERIFY2(next && next->outcome == PressOutcome::Stored, "the next press was refused");
        QCOMPARE(calls(id), 2);
    }

    // Nobody presses again: once the server answers, the press is settled in the
    // background and told once; until then a press of the record stores nothing, and after
    // it the record takes presses as the outcome says.
    void unknownIsSettledWhenTheServerAnswers_data() {
        QTest::addColumn<bool>("applied");
        QTest::newRow("commit applied, answer lost") << true;
        QTest::newRow("commit never arrived") << false;
    }
    void unknownIsSettledWhenTheServerAnswers() {
        QFETCH(bool, applied);
        const int id = addTarget();
        TcpProxy proxy(m_db.host(), m_db.host(), 3306);
        proxy.holdOn(kCommitPacket, applied, true);
        Desk desk(params(proxy.port()), id);
        QSignalSpy later(&desk.recorder, &ResultRecorder::settledLater);

        const std::optional<PressResult> first = desk.press(u"token-e"_s);
        QVERIFY2(first && first->outcome == PressOutcome::Unknown,
                 qPrintable(u"outcome %1 while the server cannot be asked"_s.arg(
                     first ? int(first->outcome) : -1)));
        const std::optional<PressResult> meanwhile = desk.press(u"token-e"_s);
        QVERIFY2(meanwhile && meanwhile->outcome == PressOutcome::Unknown,
                 "a press again before the server answers was not refused as unknown");
        QVERIFY2(later.isEmpty(), "an outcome was told while the server could not be asked");

        proxy.accept();
        QVERIFY2(later.wait(60000), "the press was not settled once the server answered");
        const PressResult settled = later.at(0).at(0).value<PressResult>();
        const PressOutcome expected = applied ? PressOutcome::Stored : PressOutcome::Failed;
        QVERIFY2(
            settled.outcome == expected,
            qPrintable(u"settled as %1, the database holds callcnt %2"_s.arg(int(settled.outcome))
                           .arg(calls(id))));
        QCOMPARE(later.at(0).at(1).value<ResultPress>().note, u"token-e"_s);
        QCOMPARE(calls(id), applied ? 1 : 0);

        // Settled, the record takes a press again, stored once on what is there.
        const std::optional<PressResult> next = desk.press(u"token-f"_s);
        QVERIFY2(next && next->outcome == PressOutcome::Stored,
                 qPrintable(u"the next press ended %1"_s.arg(next ? int(next->outcome) : -1)));
        waitForStatementsToEnd();
        QCOMPARE(calls(id), applied ? 2 : 1);
        QVERIFY2(notesOf(id, u"token-e"_s) == (applied ? 1 : 0),
                 "the unknown press's note is not there as settled");
        QVERIFY2(later.size() == 1, qPrintable(u"told %1 times"_s.arg(later.size())));
    }

    // The agent quits while the outcome is unknown: the next run of the program settles the
    // press once the server answers and tells it, and until then it takes no press of the
    // record as a new one; nothing stored twice, nothing lost.
    void unknownOutlivesTheProgram_data() {
        QTest::addColumn<bool>("applied");
        QTest::addColumn<bool>("pressedFirst"); // the agent presses before it is settled
        QTest::newRow("applied, settled in the background") << true << false;
        QTest::newRow("never arrived, settled in the background") << false << false;
        QTest::newRow("applied, the record pressed again at once") << true << true;
        QTest::newRow("never arrived, the record pressed again at once") << false << true;
    }
    void unknownOutlivesTheProgram() {
        QFETCH(bool, applied);
        QFETCH(bool, pressedFirst);
        const int id = addTarget();
        QTemporaryDir base;
        const QString kept = unsettledfile::fileFor(base.filePath(u"orbelin.ini"_s));
        {
            TcpProxy proxy(m_db.host(), m_db.host(), 3306);
            proxy.holdOn(kCommitPacket, applied, true);
            Desk first(params(proxy.port()), id);
            first.recorder.keepUnsettledIn(kept);
            const std::optional<PressResult> r = first.press(u"token-g"_s);
            QVERIFY2(r && r->outcome == PressOutcome::Unknown,
                     qPrintable(u"outcome %1 while the server cannot be asked"_s.arg(
                         r ? int(r->outcome) : -1)));
            QCOMPARE(unsettledfile::read(kept).size(), 1);
            // The program ends here, its connection with it.
        }
        waitForStatementsToEnd();
        QCOMPARE(calls(id), applied ? 1 : 0);

        Desk next(params(), id);
        QSignalSpy later(&next.recorder, &ResultRecorder::settledLater);
        next.recorder.keepUnsettledIn(kept);
        if (pressedFirst) {
            // The press is answered by what the database holds, not stored again.
            const std::optional<PressResult> r = next.press(u"token-h"_s);
            const PressOutcome expected = applied ? PressOutcome::Stored : PressOutcome::Failed;
            QVERIFY2(r && r->outcome == expected,
                     qPrintable(u"the press after the restart ended %1, callcnt %2"_s
                                    .arg(r ? int(r->outcome) : -1)
                                    .arg(calls(id))));
            QCOMPARE(next.spy.at(0).at(1).value<ResultPress>().note, u"token-g"_s);
            QVERIFY2(r->earlierRun, "the answer does not say it is an earlier run's press");
        } else {
            QVERIFY2(later.wait(30000), "the earlier run's press was not settled");
            const PressResult settled = later.at(0).at(0).value<PressResult>();
            const PressOutcome expected = applied ? PressOutcome::Stored : PressOutcome::Failed;
            QVERIFY2(settled.outcome == expected,
                     qPrintable(
                         u"settled as %1, callcnt %2"_s.arg(int(settled.outcome)).arg(calls(id))));
            QVERIFY2(settled.reRead.contains(wlUserData), "the list is not read again");
            QVERIFY2(settled.earlierRun, "the answer does not say it is an earlier run's press");
        }
        QCOMPARE(calls(id), applied ? 1 : 0);
        QVERIFY2(unsettledfile::read(kept).isEmpty(), "the settled press is still kept");

        const std::optional<PressResult> again = next.press(u"token-i"_s);
        QVERIFY2(again && again->outcome == PressOutcome::Stored, "the record takes no press");
        waitForStatementsToEnd();
        QCOMPARE(calls(id), applied ? 2 : 1);
        QVERIFY2(notesOf(id, u"token-g"_s) == (applied ? 1 : 0),
                 "the unknown press's note is not there as settled");
        QVERIFY2(notesOf(id, u"token-h"_s) == 0, "a press answered by the earlier one was stored");
        QVERIFY2(later.size() <= 1, qPrintable(u"told %1 times"_s.arg(later.size())));
    }

    // Another agent's press in the same base folder is theirs to hear about: it stays kept
    // and is not asked about for this agent.
    void anotherAgentsPressStaysKept() {
        const int id = addTarget();
        QTemporaryDir base;
        const QString kept = unsettledfile::fileFor(base.filePath(u"orbelin.ini"_s));
        QVERIFY(unsettledfile::write(kept, {keptPress(id, u"U002"_s)}));

        Desk desk(params(), id);
        QSignalSpy later(&desk.recorder, &ResultRecorder::settledLater);
        desk.recorder.keepUnsettledIn(kept);
        const std::optional<PressResult> mine = desk.press(u"token-j"_s);
        QVERIFY2(mine && mine->outcome == PressOutcome::Stored,
                 "this agent's press waited on another agent's");
        QVERIFY2(!later.wait(2500), "another agent's press was settled for this one");
        const QList<UnsettledPress> left = unsettledfile::read(kept);
        QVERIFY2(left.size() == 1 && left.first().check.ucode == u"U002"_s,
                 "the other agent's press is no longer kept");
    }

    // The timer's check of an unknown press waits on the server (here on a row another
    // session holds): meanwhile the agent's press of another record is stored at once, not
    // queued behind the check.
    void otherPressesDoNotWaitForTheCheck() {
        const int id = addTarget();
        const int other = addTarget();
        TcpProxy proxy(m_db.host(), m_db.host(), 3306);
        proxy.holdOn(kCommitPacket, true, true);
        ConnectParams slow = params(proxy.port());
        slow.readTimeoutSec = 10; // its lock waits last 7 s
        Desk desk(slow, id);
        const std::optional<PressResult> first = desk.press(u"token-m"_s);
        QVERIFY2(first && first->outcome == PressOutcome::Unknown, "the press was not unknown");
        QVERIFY2(QTest::qWaitFor([&] { return calls(id) == 1; }, 10000),
                 "the commit did not reach the server");
        Database locker;
        locker.connect(m_db.companyParams());
        locker.begin();
        locker.query({u"SELECT Id FROM userData WHERE Id = ? FOR UPDATE"_s, {id}});
        const auto checkWaits = [&] {
            return m_db
                       .query(u"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                              "INFO LIKE 'SELECT callcnt FROM userdata%LOCK IN SHARE MODE'"_s)
                       .integer(0, 0) > 0;
        };
        proxy.accept();
        QVERIFY2(QTest::qWaitFor(checkWaits, 30000), "the check never reached the held row");

        const ResultSet rows = ResultSet::fromRows(
            {u"Id"_s, u"recId"_s, u"number"_s},
            {{QString::number(id), u"0"_s, u"01011112222"_s},
             {QString::number(other), u"0"_s, u"01011112222"_s}});
        desk.record.toggle(wlUserData, 1, rows);
        const std::optional<PressResult> next = desk.press(u"token-n"_s);
        QVERIFY2(next && next->outcome == PressOutcome::Stored,
                 qPrintable(u"the other record's press ended %1"_s.arg(next ? int(next->outcome)
                                                                            : -1)));
        QVERIFY2(checkWaits(), "the other record's press waited until the check had ended");
        QCOMPARE(calls(other), 1);
        locker.rollback();
    }

    // Someone else wrote the row after the unanswered commit: its count no longer tells
    // whether the press took. The agent is told so once, and the record takes presses again
    // rather than waiting for an answer that cannot come.
    void anotherWriteLeavesItUndetermined() {
        const int id = addTarget();
        TcpProxy proxy(m_db.host(), m_db.host(), 3306);
        proxy.holdOn(kCommitPacket, true, true);
        Desk desk(params(proxy.port()), id);
        QSignalSpy later(&desk.recorder, &ResultRecorder::settledLater);
        const std::optional<PressResult> first = desk.press(u"token-k"_s);
        QVERIFY2(first && first->outcome == PressOutcome::Unknown, "the press was not unknown");
        QVERIFY2(QTest::qWaitFor([&] { return calls(id) == 1; }, 10000),
                 "the commit did not reach the server");
        m_db.exec(u"UPDATE orbdata.userData SET callcnt = callcnt + 1 WHERE Id = %1"_s.arg(id));

        proxy.accept();
        QVERIFY2(later.wait(60000), "the press was never told");
        const PressResult settled = later.at(0).at(0).value<PressResult>();
        QVERIFY2(
            settled.outcome == PressOutcome::Undetermined,
            qPrintable(
                u"settled as %1 with callcnt 0 -> %2"_s.arg(int(settled.outcome)).arg(calls(id))));
        QVERIFY2(!settled.reportsToServer(), "an undetermined result goes to the server");
        const std::optional<PressResult> next = desk.press(u"token-l"_s);
        QVERIFY2(next && next->outcome == PressOutcome::Stored, "the record takes no press");
        QCOMPARE(calls(id), 3);
        QVERIFY2(!later.wait(1500) && later.size() == 1, "told more than once");
    }

    // At the desk after a restart: the earlier run's press, found stored, is told once at
    // login; it belongs to a call long over, so the server is not told of it.
    void theDeskTellsAnEarlierRunsPress() {
        const int id = addTarget();
        m_db.exec(u"UPDATE orbdata.userData SET callcnt = 1 WHERE Id = %1"_s.arg(id));
        const QString kept = deskUnsettledFile();
        QVERIFY(unsettledfile::write(kept, {keptPress(id, u"U001"_s)}));

        ScriptedServer server(m_db.host(), coTCPPort);
        ScriptedDialogs boxes;
        DeskWindows all;
        TfmMain& w = all.fmMain;
        QVERIFY2(deskAtWork(w, server), "the desk did not come to work");
        QVERIFY2(QTest::qWaitFor([&] { return !boxes.shown.isEmpty(); }, 30000),
                 "the earlier run's press was not told");
        QVERIFY2(listsRead(w.workLists()), "the desk did not settle down");
        QVERIFY2(boxes.shown.size() == 1 && boxes.shown.first().text.contains(u"010-1111-2222"_s) &&
                     boxes.shown.first().text.contains(u"지난번 실행"_s) &&
                     boxes.shown.first().text.contains(u"저장되어 있습니다"_s) &&
                     boxes.shown.first().text.contains(u"서버에는 보내지 않았습니다"_s),
                 qPrintable(u"told: %1"_s.arg(boxes.texts().join(u" | "_s))));
        for (const QByteArray& frame : server.received)
            QVERIFY2(!frame.contains("\"button\""), "the earlier result went to the server");
        QVERIFY2(unsettledfile::read(kept).isEmpty(), "the settled press is still kept");
        QCOMPARE(calls(id), 1);
    }

    // At the desk, the earlier run's press still cannot be asked about (another session
    // holds its row): a press of the record says it is not known yet, never that it was not
    // stored; once the row is free the earlier press is told, and nothing reaches the server.
    void theDeskAsksAgainAboutAnEarlierRunsPress() {
        const int id = addTarget();
        const QString kept = deskUnsettledFile();
        QVERIFY(unsettledfile::write(kept, {keptPress(id, u"U001"_s)}));
        Database locker;
        locker.connect(m_db.companyParams());
        locker.begin();
        locker.query({u"SELECT Id FROM userData WHERE Id = ? FOR UPDATE"_s, {id}});

        ScriptedServer server(m_db.host(), coTCPPort);
        ScriptedDialogs boxes;
        DeskWindows all;
        TfmMain& w = all.fmMain;
        QVERIFY2(deskAtWork(w, server), "the desk did not come to work");
        DeskFixture::doubleClickRow(w.workLists()->grid(WorkList(0)), 0);
        QCOMPARE(w.selection().Page[0].UserDataId, id);
        QVERIFY2(pressResult(&w, 1), "the result could not be pressed");
        QVERIFY2(QTest::qWaitFor([&] { return !boxes.shown.isEmpty(); }, 30000),
                 "the press told nothing");
        QVERIFY2(boxes.shown.first().text.contains(u"확인하지 못했습니다"_s) &&
                     !boxes.shown.first().text.contains(u"저장되지 않았습니다"_s),
                 qPrintable(u"told: %1"_s.arg(boxes.texts().join(u" | "_s))));

        locker.rollback();
        QVERIFY2(QTest::qWaitFor([&] { return boxes.shown.size() == 2; }, 60000),
                 qPrintable(u"told: %1"_s.arg(boxes.texts().join(u" | "_s))));
        QVERIFY2(boxes.shown.last().text.contains(u"지난번 실행"_s) &&
                     boxes.shown.last().text.contains(u"저장되지 않았습니다"_s),
                 qPrintable(u"told: %1"_s.arg(boxes.texts().join(u" | "_s))));
        for (const QByteArray& frame : server.received)
            QVERIFY2(!frame.contains("\"button\""), "a result went to the server");
        QVERIFY2(unsettledfile::read(kept).isEmpty(), "the settled press is still kept");
        QCOMPARE(calls(id), 0);
        // Settled, the record takes the agent's result.
        QVERIFY2(pressResult(&w, 1), "the result could not be pressed again");
        QVERIFY2(QTest::qWaitFor([&] { return calls(id) == 1; }, 30000),
                 "the press after settling was not stored");
    }

    // At the desk: the agent is told the outcome is not known, the server hears nothing,
    // the call is given back; the press again, once the server answers, ends the call as
    // a stored result would, and the server hears of it once.
    void theDeskTellsAnUnknownResult() {
        const int id = addTarget();
        TcpProxy proxy(m_db.host(), m_db.host(), 3306);
        ScriptedServer server(m_db.host(), coTCPPort);
        DeskWindows all;
        TfmMain& w = all.fmMain;
        QVERIFY2(deskAtWork(w, server), "the desk did not come to work");
        w.database().setParams(params(proxy.port()));
        DeskFixture::doubleClickRow(w.workLists()->grid(WorkList(0)), 0);
        QCOMPARE(w.selection().Page[0].UserDataId, id);
        const qsizetype framesBefore = server.received.size();

        ScriptedDialogs boxes;
        proxy.holdOn(kCommitPacket, true, true);
        QVERIFY2(pressResult(&w, 1), "the result could not be pressed");
        QVERIFY2(listsRead(w.workLists()), "the desk did not settle down");
        QVERIFY2(proxy.holding(), "the press did not end in a commit");
        QVERIFY2(boxes.shown.size() == 1 &&
                     boxes.shown.last().text.contains(u"결과가 저장되었는지 확인하지 못했습니다"_s),
                 qPrintable(u"told: %1"_s.arg(boxes.texts().join(u" | "_s))));
        QCOMPARE(boxes.shown.last().kind, ScriptedDialogs::Kind::Warning);
        QVERIFY2(server.received.size() == framesBefore, "an unknown result went to the server");

        proxy.accept();
        QVERIFY2(pressResult(&w, 1), "the result could not be pressed again");
        QVERIFY2(server.waitForFrames(int(framesBefore) + 1), "the stored result was not sent");
        QVERIFY2(listsRead(w.workLists()), "the desk did not settle down");
        QCOMPARE(calls(id), 1);
        QVERIFY2(
            server.received.size() == framesBefore + 1,
            qPrintable(u"%1 frames for one result"_s.arg(server.received.size() - framesBefore)));
    }

    // At the desk, nobody pressing again: once the server answers, the agent is told the
    // result was stored and the server hears of it, once, as if the press had gone through.
    void theDeskTellsTheOutcomeOnceKnown() {
        const int id = addTarget();
        TcpProxy proxy(m_db.host(), m_db.host(), 3306);
        ScriptedServer server(m_db.host(), coTCPPort);
        DeskWindows all;
        TfmMain& w = all.fmMain;
        QVERIFY2(deskAtWork(w, server), "the desk did not come to work");
        w.database().setParams(params(proxy.port()));
        DeskFixture::doubleClickRow(w.workLists()->grid(WorkList(0)), 0);
        QCOMPARE(w.selection().Page[0].UserDataId, id);
        const qsizetype framesBefore = server.received.size();

        ScriptedDialogs boxes;
        proxy.holdOn(kCommitPacket, true, true);
        QVERIFY2(pressResult(&w, 1), "the result could not be pressed");
        QVERIFY2(listsRead(w.workLists()), "the desk did not settle down");
        QVERIFY2(boxes.shown.size() == 1, qPrintable(boxes.texts().join(u" | "_s)));

        proxy.accept();
        QVERIFY2(server.waitForFrames(int(framesBefore) + 1),
                 "the result found stored was not sent to the server");
        QVERIFY2(listsRead(w.workLists()), "the desk did not settle down");
        QVERIFY2(boxes.shown.size() == 2 &&
                     boxes.shown.last().text.contains(u"저장되어 있습니다"_s),
                 qPrintable(u"told: %1"_s.arg(boxes.texts().join(u" | "_s))));
        QCOMPARE(calls(id), 1);
        QVERIFY2(
            server.received.size() == framesBefore + 1,
            qPrintable(u"%1 frames for one result"_s.arg(server.received.size() - framesBefore)));
    }
};

QTEST_MAIN(TestWriteOutcome)
#include "tst_writeoutcome.moc"
