#include "app/inifile.h"
#include "app/session.h"
#include "data/database.h"
#include "data/dbworker.h"
#include "desk/mainwindow.h"
#include "deskfixture.h"
#include "noquestions.h"
#include "entry/client.h"
#include "scripteddialogs.h"
#include "scriptedserver.h"
#include "tcpproxy.h"
#include "testdb.h"
#include "work/resultrecorder.h"
#include "work/workingrecord.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kNodes = 3;
constexpr unsigned kErDeadlock = 1213;
constexpr unsigned kErLockWait = 1205;

} // namespace

// The company database as a three-node Galera cluster behind one fixed address: the proxy in
// front of one node moves to another when that node dies. Whatever the node was doing for
// the desk (a list being read, a result's commit), the database ends up with each result
// once, the agent hears of the loss once, and the desk works on through the next node.
class TestCluster : public QObject {
    Q_OBJECT
    DeskFixture m_fx;
    QString m_script;
    QString m_dir;
    QString m_proxyHost;
    std::array<QString, kNodes> m_nodes;
    quint16 m_port = 3306;
    std::unique_ptr<TcpProxy> m_proxy;
    int m_target = 0; // the node the proxy sends new connections to, 0-based
    std::array<bool, kNodes> m_up{true, true, true};
    std::unique_ptr<QProcess> m_joining;

    QProcess* script(const QStringList& args) {
        auto* p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"ORB_CLUSTER_HOSTS"_s, QStringList(m_nodes.begin(), m_nodes.end()).join(u' '));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(m_script, args);
        return p;
    }
    // Ends node n at once, as a crash does; it then rejoins in the background.
    void killNode(int n) {
        std::unique_ptr<QProcess> p(script({u"kill"_s, m_dir, QString::number(n + 1)}));
        QVERIFY2(p->waitForFinished(60000) && p->exitCode() == 0, "the node was not killed");
        m_up[size_t(n)] = false;
    }
    void rejoinLater(int n) { m_joining.reset(script({u"join"_s, m_dir, QString::number(n + 1)})); }
    // Every node up and synced again before the next case takes one away.
    bool allUp() {
        if (!m_joining)
            return true;
        const bool ok = m_joining->waitForFinished(120000) && m_joining->exitCode() == 0;
        m_joining.reset();
        m_up.fill(ok);
        return ok;
    }
    int nextNode(int after) const { return (after + 1) % kNodes; }
    // What the proxy does when its node goes: new connections to the next, the open ones cut.
    void failOver(int to) {
        m_proxy->retarget(m_nodes[size_t(to)], m_port);
        m_proxy->cut();
        m_target = to;
    }

    // The administrator on node n, reading only once the node has applied everything the
    // cluster committed before: what any desk on it would see from then on.
    ConnectParams adminOn(int n) const {
        const IniFile ini(qEnvironmentVariable("ORB_TESTDB_CONF"));
        ConnectParams p;
        p.host = m_nodes[size_t(n)];
        p.port = m_port;
        p.user = ini.readString(u"admin"_s, u"user"_s);
        p.password = ini.readString(u"admin"_s, u"password"_s);
        p.database = u"orbdata"_s;
        return p;
    }
    // A node that is not the proxy's and is up.
    int witness() const {
        for (int n = 0; n < kNodes; ++n)
            if (n != m_target && m_up[size_t(n)])
                return n;
        return m_target;
    }
    // A causal read that meets the cluster changing its members (a node leaving or
    // rejoining) is turned back as a lock wait time-out: it is asked again.
    ResultSet readOn(int n, const Statement& s) {
        for (int tried = 1;; ++tried) {
            try {
                Database db;
                db.connect(adminOn(n));
                db.exec({u"SET SESSION wsrep_sync_wait = 1"_s, {}});
                return db.query(s);
            } catch (const DbError& e) {
                if (e.code() != kErLockWait || tried == 20)
                    throw;
                qInfo("node %d: causal read turned back (%u), asked again", n + 1, e.code());
                QThread::msleep(250);
            }
        }
    }
    qint64 calls(int id) {
        return readOn(witness(), {u"SELECT callcnt FROM userData WHERE Id = ?"_s, {id}})
            .integer(0, 0, -1);
    }
    int notesOf(int id, const QString& token) {
        return int(readOn(witness(), {u"SELECT note FROM userData WHERE Id = ?"_s, {id}})
                       .text(0, 0)
                       .count(token));
    }
    void writeOn(int n, const Statement& s) {
        Database db;
        db.connect(adminOn(n));
        db.exec(s);
    }
    int addTarget(const QString& number = u"01011112222"_s) {
        Database db;
        db.connect(adminOn(m_target));
        db.exec({u"INSERT INTO userData (date, recId, ucode, number, infor1, note, rdate) "
                 "VALUES (CURDATE(), 0, 'U001', ?, '고객', 'old', CURDATE())"_s,
                 {number}});
        return int(db.lastInsertId());
    }
    // The desk's company connection through the fixed address, with the desk's own times.
    ConnectParams deskParams() const {
        ConnectParams p = m_fx.db.companyParams();
        p.host = m_proxyHost;
        p.port = m_port;
        return p;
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
        bool start(const QString& note) {
            ResultPress p;
            p.code = 1;
            p.number = u"01011112222"_s;
            p.numberAsShown = p.number;
            p.note = note;
            spy.clear();
            return recorder.press(p);
        }
        std::optional<PressResult> outcome() {
            if (spy.isEmpty() && !spy.wait(60000))
                return std::nullopt;
            return spy.at(0).at(0).value<PressResult>();
        }
        std::optional<PressResult> press(const QString& note) {
            if (!start(note))
                return std::nullopt;
            return outcome();
        }
    };

private Q_SLOTS:
    void initTestCase() {
        const IniFile ini(qEnvironmentVariable("ORB_CLUSTER_CONF"));
        const QString c = u"cluster"_s;
        m_script = ini.readString(c, u"script"_s);
        m_dir = ini.readString(c, u"dir"_s);
        m_proxyHost = ini.readString(c, u"proxy"_s);
        for (int n = 0; n < kNodes; ++n)
            m_nodes[size_t(n)] = ini.readString(c, u"node%1"_s.arg(n + 1));
        m_port = quint16(ini.readInteger(c, u"port"_s, 3306));
        QVERIFY2(!m_script.isEmpty() && !m_proxyHost.isEmpty(),
                 "run this test through ctest: ORB_CLUSTER_CONF names no cluster");
        m_fx.initTestCase();
        // The fixed address the desk is configured with, on the company database's own port.
        m_proxy = std::make_unique<TcpProxy>(m_proxyHost, m_nodes[0], m_port, m_port);
        QVERIFY2(m_proxy->port() == m_port, "the fixed address is taken");
    }
    void init() {
        QVERIFY2(allUp(), "a killed node did not rejoin the cluster");
        QVERIFY(m_fx.init());
        m_fx.addResults();
        m_fx.db.exec(u"INSERT INTO user (ucode, name) VALUES ('U001', '김상담')"_s);
        session().MyUCode = u"U001"_s;
        // The desk knows the company database by the fixed address alone.
        session().MyHost = m_proxyHost;
    }
    void cleanup() { m_fx.cleanup(); }
    void cleanupTestCase() { allUp(); }

    // The node dies while the desk reads a long list through it: the agent is told once,
    // the list is read whole from the next node, and a result pressed there is stored once.
    void nodeLostDuringListRead() {
        constexpr int kRows = 20000;
        writeOn(m_target, {u"INSERT INTO userData (date, recId, ucode, number, infor1, note, "
                           "rdate) SELECT CURDATE(), 0, 'U001', CONCAT('010', LPAD(seq, 8, '0')), "
                           "'고객', 'old', CURDATE() FROM seq_1_to_20000"_s,
                           {}});
        ScriptedServer server(m_proxyHost, coTCPPort);
        DeskWindows all;
        TfmMain& w = all.fmMain;
        w.show();
        QVERIFY2(server.waitForFrames(1), "the desk did not log in");
        Q_EMIT w.phoneLink()->loginAccepted();
        QVERIFY2(listsRead(w.workLists()), "the lists were not read");
        WorkListModel* list = w.workLists()->model(wlUserData);
        QCOMPARE(list->rowCount(), kRows);
        DeskFixture::doubleClickRow(w.workLists()->grid(wlUserData), 0);
        const int id = w.selection().Page[0].UserDataId;
        QVERIFY2(id > 0, "no row was taken");

        // A slow line keeps the reading going long enough to lose its node in the middle.
        ScriptedDialogs boxes;
        m_proxy->shape(64 * 1024);
        w.workLists()->ReRead(wlUserData);
        QVERIFY2(QTest::qWaitFor([&] { return list->rowCount() > 0; }, 60000),
                 "the reading brought no rows");
        QVERIFY2(w.workLists()->isReading(wlUserData), "the list was read whole before the loss");
        const int lost = m_target;
        QElapsedTimer clock;
        clock.start();
        killNode(lost);
        failOver(nextNode(lost));
        m_proxy->shape(0);
        const qint64 switched = clock.elapsed();
        QVERIFY2(listsRead(w.workLists()), "the desk did not settle after the loss");
        QVERIFY2(
            boxes.shown.size() == 1,
            qPrintable(
                u"told %1 times: %2"_s.arg(boxes.shown.size()).arg(boxes.texts().join(u" | "_s))));
        QVERIFY2(list->rowCount() < kRows, "the reading was not cut by the loss");
        rejoinLater(lost);

        // The agent reads the list again: the next node has every row, each once.
        w.workLists()->ReRead(wlUserData);
        QVERIFY2(listsRead(w.workLists()), "the list was not read from the next node");
        const qint64 working = clock.elapsed();
        QVERIFY2(list->rowCount() == kRows,
                 qPrintable(u"%1 rows of %2 after the loss"_s.arg(list->rowCount()).arg(kRows)));
        QVERIFY2(boxes.shown.size() == 1, qPrintable(boxes.texts().join(u" | "_s)));
        qInfo("node %d lost; proxy on node %d after %lld ms; list read whole again after %lld ms",
              lost + 1, m_target + 1, switched, working);

        const qsizetype framesBefore = server.received.size();
        QVERIFY2(pressResult(&w, 1), "the result could not be pressed");
        QVERIFY2(listsRead(w.workLists()), "the desk did not settle after the press");
        QVERIFY2(boxes.shown.size() == 1, qPrintable(boxes.texts().join(u" | "_s)));
        QCOMPARE(calls(id), 1);
        QVERIFY2(
            server.received.size() == framesBefore + 1,
            qPrintable(u"%1 frames for one result"_s.arg(server.received.size() - framesBefore)));
        QCOMPARE(list->rowCount(), kRows);
    }

    // The node dies with the press's commit sent and unanswered. Applied or not, the press is
    // settled on the next node by the row's count: the dead node's connection cannot be
    // asked or stopped. With the fixed address not moved yet the outcome is unknown, and the
    // press again after the move settles it.
    void nodeLostDuringCommit_data() {
        QTest::addColumn<bool>("applied");
        QTest::addColumn<bool>("movedLate");
        QTest::newRow("commit applied, answer lost") << true << false;
        QTest::newRow("commit never applied") << false << false;
        QTest::newRow("address moved after the press") << true << true;
    }
    void nodeLostDuringCommit() {
        QFETCH(bool, applied);
        QFETCH(bool, movedLate);
        const int id = addTarget();
        Desk desk(deskParams(), id);
        m_proxy->holdOn(kCommitPacket, applied);
        QVERIFY2(desk.start(u"token-a"_s), "the press was refused");
        QVERIFY2(QTest::qWaitFor([&] { return m_proxy->holding(); }, 60000),
                 "the press did not end in a commit");
        // Forwarded is not yet committed: the node replicates the commit before it ends it.
        if (applied)
            QVERIFY2(QTest::qWaitFor([&] { return calls(id) == 1; }, 30000),
                     "the commit did not reach the other nodes");
        const int lost = m_target;
        QElapsedTimer clock;
        clock.start();
        killNode(lost);
        if (movedLate)
            m_proxy->refuse();
        else
            failOver(nextNode(lost));
        std::optional<PressResult> first = desk.outcome();
        QVERIFY2(first, "the press never ended");
        const qint64 told = clock.elapsed();
        rejoinLater(lost);
        if (movedLate) {
            QVERIFY2(first->outcome == PressOutcome::Unknown,
                     qPrintable(u"outcome %1 with no node to ask"_s.arg(int(first->outcome))));
            m_proxy->retarget(m_nodes[size_t(nextNode(lost))], m_port);
            m_target = nextNode(lost);
            m_proxy->accept();
        }
        // Unknown also when the next node took longer than the desk waits to take the dead
        // one's place: then the record's press again asks before it stores.
        // On a loaded machine the lost node's state transfer may still hold the next node's
        // reads (wsrep_sync_wait) after three: the agent's press once it is back must know.
        int asked = 0;
        bool afterRejoin = false;
        while (first->outcome == PressOutcome::Unknown && !afterRejoin) {
            QVERIFY2(!first->reportsToServer(), "an unknown result goes to the server");
            if (++asked > 3) {
                QVERIFY2(allUp(), "the lost node did not join again");
                afterRejoin = true;
            }
            first = desk.press(u"token-a"_s);
            QVERIFY2(first, "the press again never ended");
        }
        const PressOutcome expected = applied ? PressOutcome::Stored : PressOutcome::Failed;
        QVERIFY2(first->outcome == expected,
                 qPrintable(u"outcome %1, the cluster holds callcnt %2"_s.arg(int(first->outcome))
                                .arg(calls(id))));
        QCOMPARE(calls(id), applied ? 1 : 0);
        qInfo("node %d lost during a commit; press told after %lld ms, settled on node %d "
              "after %d more presses%s",
              lost + 1, told, m_target + 1, asked, afterRejoin ? ", the last after its rejoin" : "");
        if (!applied) {
            const std::optional<PressResult> again = desk.press(u"token-a"_s);
            QVERIFY2(again && again->outcome == PressOutcome::Stored,
                     "the press again was not stored");
        }
        QCOMPARE(calls(id), 1);
        QVERIFY2(notesOf(id, u"token-a"_s) == 1, "the note is not there exactly once");
    }

    // Another node changed the row while the press held it: the cluster turns the press's
    // commit back (a certification failure, reported as a deadlock). The server answered,
    // so nothing of the press is stored, the agent may press again, and that is stored once.
    void certificationFailureIsNotStored() {
        const int id = addTarget();
        Desk desk(deskParams(), id);
        m_proxy->holdOn(kCommitPacket, false);
        QVERIFY2(desk.start(u"token-b"_s), "the press was refused");
        QVERIFY2(QTest::qWaitFor([&] { return m_proxy->holding(); }, 60000),
                 "the press did not end in a commit");
        writeOn(witness(),
                {u"UPDATE userData SET callcnt = callcnt + 1, note = 'other desk' WHERE Id = ?"_s,
                 {id}});
        m_proxy->release();
        const std::optional<PressResult> first = desk.outcome();
        QVERIFY2(first, "the press never ended");
        QVERIFY2(first->outcome == PressOutcome::Failed,
                 qPrintable(u"outcome %1 after the cluster turned the commit back"_s.arg(
                     int(first->outcome))));
        QVERIFY2(first->error && first->error->code() == kErDeadlock,
                 qPrintable(u"error %1, not the cluster's certification failure"_s.arg(
                     first->error ? first->error->code() : 0)));
        QCOMPARE(calls(id), 1);
        QCOMPARE(notesOf(id, u"token-b"_s), 0);

        const std::optional<PressResult> again = desk.press(u"token-b"_s);
        QVERIFY2(again && again->outcome == PressOutcome::Stored, "the press again was not stored");
        QCOMPARE(calls(id), 2);
        QVERIFY2(notesOf(id, u"token-b"_s) == 1, "the note is not there exactly once");
    }
};

QTEST_MAIN(TestCluster)
#include "tst_cluster.moc"
