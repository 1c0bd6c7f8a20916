/*
 * Tests a database worker against a live MariaDB server: readings stream the rows of a statement
 * back under a list number, and jobs run a function on the worker's connection and hand its
 * outcome to a callback. Readings are recorded as short event strings in a Heard, which the tests
 * then compare with the expected sequence. To catch the worker in the middle of a statement, a
 * test takes a named server lock on the administrator's connection, starts a statement that waits
 * for it, checks what the calling thread can do meanwhile, then releases the lock. Results reach
 * the test only while it runs its event loop, which the QTRY macros and QSignalSpy do.
 */
#include "data/database.h"
#include "data/dbworker.h"
#include "testdb.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Returned by value, so a test can change the host or the timeout in its own copy.
ConnectParams appParams(const TestDb& db) {
    return db.companyParams();
}

// What a list heard from the reader, in order.
struct Heard {
    // Entries read "started 0", "rows 0", "finished 0 6000" or "failed 0": the list number comes
    // second, and only "finished" adds the row count.
    QStringList events;
    ResultSet rows;
    QList<int> totals;
    // One number per event, to be compared with what read() returned, so an event left over from
    // another reading shows up.
    QList<quint64> readings;
    QString failedStatement;
};

// The connections have no context object, so the lambdas run directly when a signal is emitted,
// and they write to h by reference.
void listen(DbWorker& reader, Heard& h) {
    QObject::connect(&reader, &DbWorker::started, [&h](int list, quint64 reading) {
        h.events << u"started %1"_s.arg(list);
        h.readings << reading;
    });
    QObject::connect(&reader, &DbWorker::rowsArrived,
                     [&h](int list, quint64 reading, const ResultSet& rows, int total) {
                         h.events << u"rows %1"_s.arg(list);
                         h.readings << reading;
                         h.totals << total;
                         // The signal hands over a const reference, so the batch is copied first
                         // and the copy is moved into the gathered rows.
                         ResultSet batch = rows;
                         h.rows.append(std::move(batch));
                     });
    QObject::connect(&reader, &DbWorker::finished, [&h](int list, quint64 reading, int count) {
        h.events << u"finished %1 %2"_s.arg(list).arg(count);
        h.readings << reading;
    });
    QObject::connect(
        &reader, &DbWorker::failed,
        [&h](int list, quint64 reading, const QString& statement, unsigned, const QString&) {
            h.events << u"failed %1"_s.arg(list);
            h.readings << reading;
            h.failedStatement = statement;
        });
}

// A statement that waits on the server until the test lets it go: GET_LOCK blocks while
// the administrator's connection holds the lock.
const QString kHeldLock = u"orb_dbworker_test"_s;

} // namespace

// Two connections serve the tests besides the worker's own: m_admin fills the table and holds the
// lock, and m_db stands for the caller's connection. Qt Test runs initTestCase once, and init and
// cleanup around every test, so each one starts from the same 6000 rows.
class TestDbWorker : public QObject {
    Q_OBJECT
    TestDb m_admin;
    Database m_db;

    // The timeout of 0 makes GET_LOCK answer at once: 1 when the lock was taken, 0 when another
    // session has it. A lock left over from an earlier test therefore fails here instead of
    // hanging.
    void holdLock() {
        QCOMPARE(m_admin.query(u"SELECT GET_LOCK(?, 0)"_s, {kHeldLock}).integer(0, 0), 1);
    }
    void releaseLock() { m_admin.query(u"SELECT RELEASE_LOCK(?)"_s, {kHeldLock}); }
    // Puts the lock in the first column, "got", and lets the caller add more columns or a FROM
    // clause. Once the wait ends, the session that ran the statement owns the lock until it
    // releases it or ends. After 60 seconds without the lock, "got" is 0.
    Statement waitingFor(const QString& rest) {
        return {u"SELECT GET_LOCK(?, 60) AS got, "_s + rest, {kHeldLock}};
    }

private Q_SLOTS:
    void initTestCase() { m_db.connect(appParams(m_admin)); }
    void init() {
        m_admin.reset();
        // The counts expected below come from this data. Row 42 gets the number 01000000042, and
        // every fourth row has NULL in infor1. As 6000 is 666 * 9 + 6, callcnt values 1 to 6 occur
        // 667 times each, and 0, 7 and 8 occur 666 times.
        m_admin.exec(u"INSERT INTO userData (ucode, number, infor1, date, lastcall, callcnt) "
                     "SELECT 'A001', CONCAT('010', LPAD(seq, 8, '0')), IF(seq % 4 = 0, NULL, "
                     "'김똠펲'), '2026-01-01' + INTERVAL (seq % 300) DAY, NOW(), seq % 9 "
                     "FROM seq_1_to_6000"_s);
    }
    // Runs after a failed test too, so a test that stopped early does not leave the lock held.
    // Releasing a lock that is not held returns 0 or NULL, not an error.
    void cleanup() { releaseLock(); }

    void rowsArriveInBatchesOffTheCallersThread() {
        const Statement s{u"SELECT * FROM userData WHERE ucode = ? ORDER BY Id"_s, {u"A001"_s}};
        // The same statement read in one go on the caller's connection, as the reference for the
        // batches. ORDER BY Id makes the two comparable row by row.
        const ResultSet whole = m_db.query(s);
        DbWorker reader(appParams(m_admin));
        Heard h;
        listen(reader, h);
        const quint64 reading = reader.read(WorkList(0), s);
        QVERIFY2(reader.isReading(WorkList(0)), "reading until it finishes");
        QVERIFY2(h.events.isEmpty(), "read() returns before any row is read");
        QTRY_VERIFY_WITH_TIMEOUT(!reader.isReading(WorkList(0)), 60000);

        QCOMPARE(h.events.first(), u"started 0"_s);
        QCOMPARE(h.events.last(), u"finished 0 6000"_s);
        QVERIFY2(h.events.count(u"rows 0"_s) >= 2, "the first rows come before the rest");
        for (const quint64 r : std::as_const(h.readings))
            QCOMPARE(r, reading);
        QCOMPARE(h.totals.last(), 6000);
        // is_sorted accepts equal neighbours, so a batch may repeat a total but not lower it.
        QVERIFY2(std::is_sorted(h.totals.begin(), h.totals.end()), "the count only grows");
        QCOMPARE(h.rows.rowCount(), whole.rowCount());
        QCOMPARE(h.rows.columns(), whole.columns());
        for (int row = 0; row < whole.rowCount(); ++row) {
            for (int c = 0; c < whole.columnCount(); ++c) {
                // NULL is compared apart from the text, so the NULLs in infor1 have to arrive as
                // NULLs.
                if (h.rows.text(row, c) != whole.text(row, c) ||
                    h.rows.isNull(row, c) != whole.isNull(row, c))
                    QFAIL(qPrintable(u"row %1 column %2 differs"_s.arg(row).arg(c)));
            }
        }
    }

    void theCallersThreadGoesOnWhileTheServerWorks() {
        DbWorker reader(appParams(m_admin));
        Heard h;
        listen(reader, h);
        holdLock();
        reader.read(WorkList(4), waitingFor(u"CONNECTION_ID() AS id"_s));
        // The statement cannot end while the lock is held, yet this thread's events run.
        bool ticked = false;
        // A zero timer fires as soon as the event loop turns, so it would stay silent if read()
        // had left this thread blocked.
        QTimer::singleShot(0, this, [&ticked] { ticked = true; });
        QTRY_VERIFY(ticked);
        QTRY_VERIFY(h.events.contains(u"started 4"_s));
        QVERIFY2(!h.events.contains(u"finished 4 1"_s), "still waiting on the server");
        releaseLock();
        QTRY_VERIFY_WITH_TIMEOUT(h.events.contains(u"finished 4 1"_s), 60000);
        // 1 means that the wait ended because the lock was released; a timeout would have given 0.
        QCOMPARE(h.rows.integer(0, u"got"_s), 1);
        // Its own connection, not the caller's.
        const qint64 mine = m_db.query({u"SELECT CONNECTION_ID()"_s, {}}).integer(0, 0);
        QVERIFY(h.rows.integer(0, u"id"_s) != mine);
    }

    void aNewReadingOfTheListAbandonsTheOld() {
        DbWorker reader(appParams(m_admin));
        Heard h;
        listen(reader, h);
        holdLock();
        const quint64 old = reader.read(WorkList(0), waitingFor(u"Id FROM userData"_s));
        // The old reading must be under way, not merely queued, before the new one replaces it.
        QTRY_VERIFY(h.events.contains(u"started 0"_s));
        const Statement fresh{u"SELECT Id FROM userData WHERE callcnt = ?"_s, {3}};
        const quint64 reading = reader.read(WorkList(0), fresh);
        QVERIFY(reading != old);
        // Drops what was heard of the old reading. The lambdas refer to this same object, so they
        // go on recording into it, and a late signal of the old reading would fail the check of
        // the numbers below.
        h = Heard();
        releaseLock();
        QTRY_VERIFY_WITH_TIMEOUT(!reader.isReading(WorkList(0)), 60000);
        // callcnt is 3 for rows 3, 12 and so on up to 5997, which makes 667; the abandoned
        // statement would have given 6000.
        QCOMPARE(h.events.last(), u"finished 0 667"_s);
        for (const quint64 r : std::as_const(h.readings))
            QCOMPARE(r, reading);
        QCOMPARE(h.rows.rowCount(), 667);
    }

    void readingsOfOtherListsKeepTheirOrder() {
        DbWorker reader(appParams(m_admin));
        Heard h;
        listen(reader, h);
        reader.read(WorkList(2), {u"SELECT Id FROM userData WHERE callcnt = ?"_s, {1}});
        reader.read(WorkList(5), {u"SELECT Id FROM userData WHERE callcnt = ?"_s, {2}});
        reader.read(WorkList(6), {u"SELECT 1 FROM DUAL WHERE 0 = ?"_s, {1}});
        // List 6 was asked for last and matches no row. Its end is awaited, and the comparison
        // below then demands that 2 and 5 finished before it, in that order.
        QTRY_VERIFY_WITH_TIMEOUT(!reader.isReading(WorkList(6)) && !reader.isReading(WorkList(2)),
                                 60000);
        QStringList ends;
        for (const QString& e : std::as_const(h.events)) {
            if (e.startsWith(u"finished"_s))
                ends << e;
        }
        QCOMPARE(ends, (QStringList{u"finished 2 667"_s, u"finished 5 667"_s, u"finished 6 0"_s}));
    }

    void cancelledReadingSaysNothingMore() {
        DbWorker reader(appParams(m_admin));
        Heard h;
        listen(reader, h);
        holdLock();
        reader.read(WorkList(1), waitingFor(u"Id FROM userData"_s));
        QTRY_VERIFY(h.events.contains(u"started 1"_s));
        reader.cancel(WorkList(1));
        // The list counts as idle straight after cancel(), while the server is still waiting for
        // the lock.
        QVERIFY(!reader.isReading(WorkList(1)));
        const QStringList before = h.events;
        releaseLock();
        // The next reading on the same connection proves the abandoned one is over.
        reader.read(WorkList(3), {u"SELECT COUNT(*) FROM userData WHERE ucode = ?"_s, {u"A001"_s}});
        QTRY_VERIFY_WITH_TIMEOUT(!reader.isReading(WorkList(3)), 60000);
        // h.rows gathers the batches of every list, so the count is taken from the last row.
        QCOMPARE(h.rows.integer(h.rows.rowCount() - 1, 0), 6000);
        // Only events after the cancel are examined. The second word is the list number: "finished
        // 3 1" passes, since its 1 is a row count, while "finished 1 6000" would fail.
        for (const QString& e : h.events.mid(before.size()))
            QVERIFY2(e.split(u' ').value(1) != u"1"_s, qPrintable(e));
    }

    void failureNamesTheStatementAndTheReaderGoesOn() {
        DbWorker reader(appParams(m_admin));
        Heard h;
        listen(reader, h);
        const QString bad = u"SELECT nosuchcolumn FROM userData WHERE ucode = ?"_s;
        reader.read(WorkList(0), {bad, {u"A001"_s}});
        QTRY_VERIFY_WITH_TIMEOUT(!reader.isReading(WorkList(0)), 60000);
        QCOMPARE(h.events.last(), u"failed 0"_s);
        QCOMPARE(h.failedStatement, bad);
        // The same list is used again, so the failure must have left neither the list nor the
        // worker stuck. COUNT(*) gives a single row, hence "finished 0 1".
        reader.read(WorkList(0), {u"SELECT COUNT(*) FROM userData WHERE ucode = ?"_s, {u"A001"_s}});
        QTRY_VERIFY_WITH_TIMEOUT(!reader.isReading(WorkList(0)), 60000);
        QCOMPARE(h.events.last(), u"finished 0 1"_s);
    }

    void unreachableServerFailsWithTheStatement() {
        ConnectParams p = appParams(m_admin);
        p.host = u"127.0.0.79"_s; // nothing listens there
        p.connectTimeoutSec = 2;
        DbWorker reader(p);
        Heard h;
        listen(reader, h);
        reader.read(WorkList(0), {u"SELECT 1 FROM DUAL WHERE 1 = ?"_s, {1}});
        QTRY_VERIFY_WITH_TIMEOUT(!reader.isReading(WorkList(0)), 60000);
        // The whole list is compared: with no connection there is no "started", only the failure,
        // which still carries the text of the statement that could not be run.
        QCOMPARE(h.events, QStringList{u"failed 0"_s});
        QCOMPARE(h.failedStatement, u"SELECT 1 FROM DUAL WHERE 1 = ?"_s);
    }

    // Waits for the first rows so that the destructor meets a reading in progress. The final query
    // counts statements in the server's process list that begin with the join's text; its own text
    // begins with SELECT COUNT, so it does not count itself.
    void destroyedWhileReadingEndsCleanly() {
        // Declared outside the block so that it outlives the reader and can be examined after the
        // reader is destroyed.
        Heard h;
        {
            DbWorker reader(appParams(m_admin));
            listen(reader, h);
            reader.read(WorkList(0),
                        {u"SELECT * FROM userData a, userData b WHERE a.Id < ?"_s, {50}});
            QTRY_VERIFY(h.events.contains(u"rows 0"_s));
        }
        QVERIFY2(!h.events.contains(u"finished 0 300000"_s), "the reading was abandoned");
        // The server is not left running it.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_admin
                .query(u"SELECT COUNT(*) FROM information_schema.processlist WHERE info LIKE ?"_s,
                       {u"SELECT * FROM userData a, userData b%"_s})
                .integer(0, 0),
            0, 30000);
    }

    // Jobs: the caller's thread asks and goes on; the outcome comes back to it.
    void jobRunsOffTheCallersThreadAndAnswersOnIt() {
        DbWorker worker(appParams(m_admin));
        holdLock();
        // Stays empty until the answer callback runs, which tells "no answer yet" from an answer
        // that carries an error.
        std::optional<DbOutcome<qint64>> heard;
        QThread* answeredOn = nullptr;
        QObject context;
        worker.run<qint64>(
            &context,
            [this](Database& db) {
                // The job works on the Database it is handed, the worker's own, and not on m_db;
                // the differing connection ids at the end prove it.
                return db.query(waitingFor(u"CONNECTION_ID() AS id"_s)).integer(0, u"id"_s);
            },
            [&](const DbOutcome<qint64>& o) {
                heard = o;
                answeredOn = QThread::currentThread();
            });
        QCOMPARE(worker.pendingJobs(), 1);
        bool ticked = false;
        QTimer::singleShot(0, this, [&ticked] { ticked = true; });
        QTRY_VERIFY(ticked);
        QVERIFY2(!heard, "the job waits on the server while this thread runs");
        releaseLock();
        QTRY_VERIFY_WITH_TIMEOUT(heard.has_value(), 60000);
        QVERIFY2(heard->ok(), "the job's value came back");
        QCOMPARE(answeredOn, QThread::currentThread());
        QCOMPARE(worker.pendingJobs(), 0);
        const qint64 mine = m_db.query({u"SELECT CONNECTION_ID()"_s, {}}).integer(0, 0);
        QVERIFY(*heard->value != mine);
    }

    void jobsAndReadingsShareOneConnectionInOrder() {
        DbWorker worker(appParams(m_admin));
        Heard h;
        listen(worker, h);
        QList<qint64> ids;
        QStringList order;
        QObject context;
        const auto connectionId = [](Database& db) {
            return db.query({u"SELECT CONNECTION_ID()"_s, {}}).integer(0, 0);
        };
        worker.run<qint64>(&context, connectionId, [&](const DbOutcome<qint64>& o) {
            // A failed job records -1, which is no connection id, so the comparison with the id
            // from the reading exposes it even if both jobs fail.
            ids << o.value.value_or(-1);
            order << u"job 1"_s;
        });
        worker.read(wlRing, {u"SELECT CONNECTION_ID() AS id FROM DUAL WHERE 1 = ?"_s, {1}});
        worker.run<qint64>(&context, connectionId, [&](const DbOutcome<qint64>& o) {
            ids << o.value.value_or(-1);
            order << u"job 2"_s;
        });
        connect(&worker, &DbWorker::finished, &context, [&] { order << u"reading"_s; });
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 3, 60000);
        QCOMPARE(order, (QStringList{u"job 1"_s, u"reading"_s, u"job 2"_s}));
        QCOMPARE(ids.size(), 2);
        QCOMPARE(ids[0], ids[1]);
        // The reading ran between the two jobs and must report the same connection as they did.
        QCOMPARE(h.rows.integer(0, u"id"_s), ids[0]);
    }

    void jobErrorNamesTheStatementAndTheWorkerGoesOn() {
        DbWorker worker(appParams(m_admin));
        QObject context;
        // Rows that hold 7 already are not changed by setting 7.
        const qint64 others = m_admin
                                  .query(u"SELECT COUNT(*) FROM userData WHERE ucode = 'A001' "
                                         "AND callcnt <> ?"_s,
                                         {7})
                                  .integer(0, 0);
        const QString bad = u"UPDATE userData SET nosuchcolumn = ? WHERE Id = 1"_s;
        std::optional<DbOutcome<quint64>> first, second;
        worker.run<quint64>(
            &context,
            [&](Database& db) {
                return db.exec({bad, {1}});
            },
            [&](const DbOutcome<quint64>& o) { first = o; });
        worker.run<quint64>(
            &context,
            [](Database& db) {
                return db.exec({u"UPDATE userData SET callcnt = ? WHERE ucode = 'A001'"_s, {7}});
            },
            [&](const DbOutcome<quint64>& o) { second = o; });
        // Only the second job is awaited. Jobs are answered in the order they were asked for, so
        // the first outcome is there as well when it is read below.
        QTRY_VERIFY_WITH_TIMEOUT(second.has_value(), 60000);
        QVERIFY2(!first->ok() && first->error, "the failing job says why");
        QCOMPARE(first->error->statement(), bad);
        QVERIFY2(second->ok(), "the next job runs as if nothing happened");
        // 666 of the 6000 rows already hold 7, so the update reports 5334 changed rows.
        QCOMPARE(*second->value, quint64(others));
    }

    void unreachableServerIsTheJobsError() {
        ConnectParams p = appParams(m_admin);
        p.host = u"127.0.0.79"_s; // nothing listens there
        p.connectTimeoutSec = 2;
        DbWorker worker(p);
        QObject context;
        std::optional<DbOutcome<int>> heard;
        const QString text = u"SELECT 1 FROM DUAL WHERE 1 = ?"_s;
        worker.run<int>(
            &context,
            [&](Database& db) {
                return int(db.query({text, {1}}).integer(0, 0));
            },
            [&](const DbOutcome<int>& o) { heard = o; });
        QTRY_VERIFY_WITH_TIMEOUT(heard.has_value(), 60000);
        QVERIFY(!heard->ok());
        QCOMPARE(heard->error->statement(), text);
    }

    void noAnswerOnceItsObjectIsGone() {
        DbWorker worker(appParams(m_admin));
        holdLock();
        bool answered = false;
        // On the heap, so that it can be deleted while the job is still waiting for the lock.
        auto* context = new QObject;
        worker.run<int>(
            context, [this](Database& db) { return int(db.query(waitingFor(u"1"_s)).rowCount()); },
            [&](const DbOutcome<int>&) { answered = true; });
        delete context;
        releaseLock();
        QSignalSpy done(&worker, &DbWorker::jobDone);
        // jobDone is emitted even when the answer has nowhere to go. Waiting for it matters:
        // before the job has ended, a missing answer would prove nothing.
        QVERIFY(done.wait(60000));
        QVERIFY2(!answered, "an answer for a window that is gone");
    }
};

// Runs on a QCoreApplication: timers and queued signals need an event loop, but no window system.
QTEST_GUILESS_MAIN(TestDbWorker)
#include "tst_dbworker.moc"
