/*
 * Checks against a real database server that the desk client gets by on a single company
 * connection. One test drives the full desk window through login, list reading, a result press and
 * a phone-book read, then counts connections in the server's process list. The other builds
 * windowless clients, gives them several rounds of overlapping work under a lowered
 * max_connections, and compares their counters with the stored rows and the server's own
 * connection figures. Both share one fixture database. The connection limit is global to the
 * server, so it is remembered before the tests and put back after each one.
 */
#include "app/config.h"
#include "app/directory.h"
#include "app/session.h"
#include "data/database.h"
#include "data/dbworker.h"
#include "data/phonebookstatements.h"
#include "data/worklists.h"
#include "desk/mainwindow.h"
#include "deskfixture.h"
#include "noquestions.h"
#include "entry/client.h"
#include "scriptedserver.h"
#include "testdb.h"
#include "work/resultrecorder.h"
#include "work/workingrecord.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

// A company server is sized by its connections: with max_connections at N+2, N agents'
// clients must all work, which they do only while each holds one connection.
class TestMaxConnections : public QObject {
    Q_OBJECT
    DeskFixture m_fx;
    // Bound to a member of m_fx, so it has to stay declared after it.
    TestDb& m_db = m_fx.db;
    // The server's own limit, read once before the tests. cleanup() writes it back, because the
    // load test changes it for the whole server.
    qint64 m_maxConnections = 0;

    // An unset, non-numeric, zero or negative variable gives the fallback, so a typo cannot turn
    // the load test into one with no clients or rounds.
    static int setting(const char* name, int fallback) {
        bool ok = false;
        const int v = qEnvironmentVariableIntValue(name, &ok);
        return ok && v > 0 ? v : fallback;
    }

    // The connections of one account the server holds now, as its process list shows them.
    qint64 connectionsOf(const QString& user) {
        // The fallback of -1 cannot be mistaken for a real count, not even for the 0 that some
        // callers wait for.
        return m_db
            .query(u"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = ?"_s, {user})
            .integer(0, 0, -1);
    }
    // SHOW STATUS answers with name and value, hence column 1. The name goes into the SQL text
    // unescaped and LIKE reads it as a pattern, so pass only literal, complete variable names.
    qint64 status(const QString& name) {
        return m_db.query(u"SHOW GLOBAL STATUS LIKE '%1'"_s.arg(name)).integer(0, 1, -1);
    }
    // Connections a client that ended may still have open on the server for a moment.
    bool settlesAt(const QString& user, qint64 count) {
        // qWaitFor keeps the event loop running between polls, so objects on this thread can still
        // finish closing. After ten seconds without a match the result is false.
        return QTest::qWaitFor([&] { return connectionsOf(user) == count; }, 10000);
    }

    // Adds an uncalled row owned by U001, the agent that init() creates and the list filter asks
    // for, and returns its Id.
    int addTarget(const QString& number) {
        m_db.exec(u"INSERT INTO userData (date, recId, ucode, number, infor1, note, rdate) "
                  "VALUES (CURDATE(), 0, 'U001', ?, '고객', '', CURDATE())"_s,
                  {number});
        // The id belongs to the administrator's connection, so it must be read before that
        // connection inserts anything else.
        return int(m_db.admin().lastInsertId());
    }

    // One agent's client without its window: its one database worker, the record it works
    // on, its result presses.
    struct Client {
        WorkingRecord record;
        DbWorker worker;
        NoQuestions questions;
        // Works on the three members above by reference. They must stay declared before it, so
        // that they are built first and destroyed last.
        ResultRecorder recorder{record, worker, questions};
        int rowId = 0;
        QString number;
        // What the client met, told on the test's thread.
        QStringList faults;
        // These count successes only; a failure goes to faults instead. After the last round each
        // must equal the number of rounds.
        int readings = 0, presses = 0, phoneReads = 0;
        // Requests still unanswered. work() adds three and every ending, good or bad, takes one
        // off, so a path that forgets to do so leaves the round waiting until its timeout.
        int busy = 0;

        Client(const ConnectParams& p, int id, const QString& num)
            : worker(p)
            , rowId(id)
            , number(num) {
            // A hand-made, one-row result stands in for the list, so the agent's row can be
            // selected before any reading has come back.
            const ResultSet rows = ResultSet::fromRows({u"Id"_s, u"recId"_s, u"number"_s},
                                                       {{QString::number(id), u"0"_s, num}});
            record.toggle(wlUserData, 0, rows);
            QObject::connect(&worker, &DbWorker::finished, &worker, [this](int) {
                ++readings;
                --busy;
            });
            QObject::connect(&worker, &DbWorker::failed, &worker,
                             [this](int, quint64, const QString&, unsigned code,
                                    const QString& message, bool timedOut) {
                                 faults << u"list reading: error %1 %2%3"_s.arg(code).arg(
                                     message, timedOut ? u" (timed out)"_s : QString());
                                 --busy;
                             });
            QObject::connect(&recorder, &ResultRecorder::finished, &recorder,
                             [this](const PressResult& r, const ResultPress&) {
                                 if (r.outcome == PressOutcome::Stored)
                                     ++presses;
                                 else
                                     faults << u"press: outcome %1 %2"_s.arg(int(r.outcome))
                                                   .arg(r.error ? r.error->report() : QString());
                                 --busy;
                             });
        }

        // A round of the desk's work, all of it asked for at once: the main list read, a
        // result pressed on the agent's row, the phone book read.
        void work(const WorkListFilters& filters, int round) {
            // Raised before anything is asked for, so the count cannot reach zero while part of
            // the round is still to be started.
            busy += 3;
            worker.read(wlUserData, workListStatement(wlUserData, filters));
            ResultPress p;
            p.code = 1;
            p.number = number;
            p.numberAsShown = number;
            p.note = u"통화%1"_s.arg(round);
            // A refused press is settled here, since the recorder's finished signal is not
            // expected for it.
            if (!recorder.press(p)) {
                faults << u"press of round %1 refused"_s.arg(round);
                --busy;
            }
            // Goes through the same worker as the list reading, which is what makes the client
            // share one connection between them.
            worker.run<qint64>(
                &worker,
                [](Database& db) {
                    return qint64(db.query(phonebook::listStatement(u"Id"_s, {})).rowCount());
                },
                [this](const DbOutcome<qint64>& o) {
                    // Two rows are what init() puts into the phone table; any other number is
                    // recorded as a fault.
                    if (o.ok() && *o.value == 2)
                        ++phoneReads;
                    else
                        faults << u"phone book: %1"_s.arg(
                            o.error ? o.error->report() : u"%1 rows"_s.arg(o.value.value_or(-1)));
                    --busy;
                });
        }
    };

private Q_SLOTS:
    void initTestCase() {
        m_fx.initTestCase();
        m_maxConnections = m_db.query(u"SELECT @@GLOBAL.max_connections"_s).integer(0, 0);
    }
    void init() {
        QVERIFY(m_fx.init());
        m_fx.addResults();
        m_db.exec(u"INSERT INTO user (ucode, name) VALUES ('U001', '김상담')"_s);
        m_db.exec(u"INSERT INTO phone (number, name) VALUES ('0212345678', '본사'), "
                  "('0311112222', '지점')"_s);
        // The same agent code as the user row above and the rows addTarget() makes.
        session().MyUCode = u"U001"_s;
    }
    void cleanup() {
        // Runs after a failed test too, so a lowered limit does not reach the next test.
        m_db.exec(u"SET GLOBAL max_connections = %1"_s.arg(m_maxConnections));
        m_fx.cleanup();
    }

    // The whole desk, logged in, its lists read, a result stored, the phone book read:
    // one connection of the company account, none of the directory's left after the login.
    void aRunningClientHoldsOneConnection() {
        const ConnectParams company = m_db.companyParams();
        const QString directoryUser = config().directoryUser;
        m_db.addAgent(u"agent01"_s, u"Secret#1"_s, u"S1"_s, m_db.host());
        // Taken before the login, so directory connections that were already open are not blamed
        // on it.
        const qint64 directoryBefore = connectionsOf(directoryUser);
        const std::optional<QString> host =
            directory::lookup(config(), u"agent01"_s, u"Secret#1"_s);
        QVERIFY2(host && *host == m_db.host(), "the login found no company server");
        QVERIFY2(settlesAt(directoryUser, directoryBefore),
                 qPrintable(u"%1 directory connections left open after the login"_s.arg(
                     connectionsOf(directoryUser) - directoryBefore)));

        addTarget(u"01011112222"_s);
        ScriptedServer server(m_db.host(), coTCPPort);
        DeskWindows all;
        TfmMain& w = all.fmMain;
        QVERIFY2(deskAtWork(w, server), "the desk did not come to work");
        DeskFixture::doubleClickRow(w.workLists()->grid(WorkList(0)), 0);
        QVERIFY2(pressResult(&w, 1), "the result could not be pressed");
        QVERIFY2(listsRead(w.workLists()), "the desk did not settle down after the press");
        // Run on the desk's own worker, so a second connection opened for this read would show in
        // the count below.
        const DbOutcome<int> phone = onWorker<int>(w.database(), [](Database& db) {
            return db.query(phonebook::listStatement(u"Id"_s, {})).rowCount();
        });
        QVERIFY2(phone.ok() && *phone.value == 2, "the phone book was not read");
        QCOMPARE(m_db.query(u"SELECT callcnt FROM orbdata.userData"_s).integer(0, 0), 1);

        // Counted only after every kind of work has been done once, as an extra connection might
        // be opened by any of them.
        QVERIFY2(settlesAt(company.user, 1),
                 qPrintable(u"a running client holds %1 company connections"_s.arg(
                     connectionsOf(company.user))));
        QVERIFY2(connectionsOf(directoryUser) == directoryBefore,
                 "the running client holds a directory connection");
    }

    // N clients working at once against a server that takes N+2 connections: every
    // reading, press and phone-book read goes through, and the server never saw a client
    // with more than one connection at a time.
    void nClientsWorkWithinNPlusTwo() {
        const int clients = setting("ORB_MAXCONN_CLIENTS", 12);
        const int rounds = setting("ORB_MAXCONN_ROUNDS", 3);
        const ConnectParams company = m_db.companyParams();
        // Everything but the administrator's own connection is gone before the limit is set.
        const QString adminUser = m_db.admin().params().user;
        // Leftovers of an earlier test would use up places under the limit and spoil the baseline.
        // Daemon entries are the server's own threads, not clients.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return m_db.query(u"SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                           "WHERE USER <> ? AND COMMAND <> 'Daemon'"_s,
                                           {adminUser})
                                    .integer(0, 0) == 0;
                     },
                     10000),
                 "other connections are still open on the test server");
        const qint64 before = status(u"Threads_connected"_s);
        QVERIFY2(before <= 2, qPrintable(u"%1 connections open before the clients"_s.arg(before)));
        // With the default 12 clients the limit is 14, too low for each client to hold a second
        // connection.
        m_db.exec(u"SET GLOBAL max_connections = %1"_s.arg(clients + 2));
        // Resets Max_used_connections to the connections open now, so the peak read at the end
        // belongs to this run alone.
        m_db.exec(u"FLUSH STATUS"_s);

        WorkListFilters filters;
        filters.ucode = u"U001"_s;
        // Held by pointer because the signal handlers capture each client's address; a growing
        // vector must not move the clients.
        std::vector<std::unique_ptr<Client>> all;
        for (int i = 0; i < clients; ++i) {
            // Padded to four digits so that each client has its own number: client 7 gets
            // 01020000007.
            const QString number = u"0102000%1"_s.arg(i, 4, 10, QChar(u'0'));
            all.push_back(std::make_unique<Client>(company, addTarget(number), number));
        }
        qint64 mostSeen = 0;
        for (int round = 0; round < rounds; ++round) {
            // Every client is started before the wait begins, so their requests overlap on the
            // server.
            for (auto& c : all)
                c->work(filters, round);
            const bool ended = QTest::qWaitFor(
                [&] {
                    // Sampled at each poll, before the busy check can return early. Peaks between
                    // polls are missed here; Max_used_connections catches those.
                    mostSeen = std::max(mostSeen, status(u"Threads_connected"_s));
                    for (auto& c : all)
                        if (c->busy > 0)
                            return false;
                    return true;
                },
                120000);
            QVERIFY2(ended, qPrintable(u"round %1 did not end"_s.arg(round)));
        }

        QStringList faults;
        for (int i = 0; i < clients; ++i) {
            const Client& c = *all[std::size_t(i)];
            for (const QString& f : c.faults)
                faults << u"client %1: %2"_s.arg(i).arg(f);
            if (c.readings != rounds || c.presses != rounds || c.phoneReads != rounds)
                faults << u"client %1: %2 readings, %3 presses, %4 phone-book reads of %5"_s.arg(i)
                              .arg(c.readings)
                              .arg(c.presses)
                              .arg(c.phoneReads)
                              .arg(rounds);
            // Checks the stored row as well as the client's signals: with 3 rounds callcnt must be
            // exactly 3, so a lost or doubled press shows.
            const qint64 calls =
                m_db.query(u"SELECT callcnt FROM orbdata.userData WHERE Id = ?"_s, {c.rowId})
                    .integer(0, 0, -1);
            if (calls != rounds)
                faults << u"client %1: callcnt %2 after %3 presses"_s.arg(i).arg(calls).arg(rounds);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));

        // Equality works both ways: more means a client opened a second connection, fewer means
        // one did not keep its own.
        QVERIFY2(connectionsOf(company.user) == clients,
                 qPrintable(
                     u"%1 company connections held by %2 clients"_s.arg(connectionsOf(company.user))
                         .arg(clients)));
        const qint64 mostUsed = status(u"Max_used_connections"_s);
        // Tighter than the server's limit when the baseline is below two: with 1 connection before
        // and 12 clients, the peak may be 13 although 14 are allowed.
        QVERIFY2(mostUsed <= before + clients && mostSeen <= before + clients,
                 qPrintable(u"at most %1 connections at once (%2 seen) for %3 clients beside %4"_s
                                .arg(mostUsed)
                                .arg(mostSeen)
                                .arg(clients)
                                .arg(before)));
        // Destroying the clients ends their workers, but the server drops the connections in its
        // own time, so the count is waited for.
        all.clear();
        QVERIFY2(settlesAt(company.user, 0), "connections stay open after the clients ended");
    }
};

QTEST_MAIN(TestMaxConnections)
#include "tst_maxconnections.moc"
