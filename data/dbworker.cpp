/*
 * Runs database work on a second thread and brings its outcome back to the thread that asked.
 * DbWorker queues readings and jobs to a DbThreadWorker, which runs them one at a time on a single
 * Database and answers by queued signals. The two halves share an array of atomics holding the
 * reading each list waits for: DbWorker writes it, the worker compares against it. A reading's
 * number is checked on both sides, in the worker to stop early and in DbWorker to drop signals
 * already queued when the reading was abandoned.
 */
#include "data/dbworker.h"

#include "app/logging.h"

#include <QElapsedTimer>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

// The first rows go to the window as soon as there are some, the rest in batches that
// leave the window time to paint between them.
constexpr int kFirstBatch = 256;
constexpr qint64 kBatchIntervalMs = 100;

} // namespace

DbWorker::DbWorker(const ConnectParams& params, QObject* parent)
    : QObject(parent)
    , m_params(params) {
    for (auto& c : m_current)
        c.store(0);
    m_thread.setObjectName(u"orb-database"_s);
    // No parent is given, because Qt does not move an object that has one to another thread; the
    // destructor deletes it instead.
    m_worker = new DbThreadWorker(params, m_current);
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &DbThreadWorker::started, this, &DbWorker::onStarted, Qt::QueuedConnection);
    connect(m_worker, &DbThreadWorker::rowsArrived, this, &DbWorker::onRows, Qt::QueuedConnection);
    connect(m_worker, &DbThreadWorker::finished, this, &DbWorker::onFinished, Qt::QueuedConnection);
    connect(m_worker, &DbThreadWorker::failed, this, &DbWorker::onFailed, Qt::QueuedConnection);
    connect(m_worker, &DbThreadWorker::jobDone, this, &DbWorker::onJobDone, Qt::QueuedConnection);
    m_thread.start();
}

DbWorker::~DbWorker() {
    // Zero matches no reading, so the one running stops at its next batch and wait() is not held
    // for the rest of its rows. The worker is deleted only after its thread has ended.
    for (auto& c : m_current)
        c.store(0);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

quint64 DbWorker::read(WorkList list, const Statement& statement) {
    Q_ASSERT(list >= 0 && list < kLists);
    const quint64 reading = ++m_lastReading;
    // Stored before the call is queued, or the worker could find its own number not current and
    // skip the reading. If reading 7 is running when 8 is stored, 7 stops at its next check.
    m_current[std::size_t(list)].store(reading);
    DbThreadWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, list, reading, statement] { worker->read(list, reading, statement); },
        Qt::QueuedConnection);
    return reading;
}

// Queued behind earlier work, so readings and jobs already asked for still run with the former
// parameters.
void DbWorker::setParams(const ConnectParams& params) {
    m_params = params;
    DbThreadWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, params] { worker->setParams(params); }, Qt::QueuedConnection);
}

void DbWorker::cancel(WorkList list) {
    m_current[std::size_t(list)].store(0);
}

bool DbWorker::isReading(WorkList list) const {
    return m_current[std::size_t(list)].load() != 0;
}

// Only work crosses to the other thread. The delivery stays in m_deliveries under the job's
// number, so that table is touched on this thread alone and needs no lock.
void DbWorker::post(QObject* context, std::function<void(Database&)> work,
                    std::function<void()> deliver) {
    const quint64 job = ++m_lastJob;
    m_deliveries.insert(job, Delivery{QPointer<QObject>(context), std::move(deliver)});
    ++m_pending;
    DbThreadWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, job, work = std::move(work)] { worker->runJob(job, work); },
        Qt::QueuedConnection);
}

void DbWorker::onJobDone(quint64 job) {
    const Delivery d = m_deliveries.take(job);
    // Lowered before the delivery runs, so pendingJobs() asked from inside it no longer counts
    // this job.
    --m_pending;
    if (d.context && d.deliver)
        d.deliver();
    Q_EMIT jobDone();
}

bool DbWorker::current(int list, quint64 reading) const {
    return list >= 0 && list < kLists && m_current[std::size_t(list)].load() == reading;
}

void DbWorker::onStarted(int list, quint64 reading) {
    if (current(list, reading))
        Q_EMIT started(list, reading);
}

void DbWorker::onRows(int list, quint64 reading, const ResultSet& rows, int total) {
    if (current(list, reading))
        Q_EMIT rowsArrived(list, reading, rows, total);
}

void DbWorker::onFinished(int list, quint64 reading, int rowCount) {
    if (!current(list, reading))
        return;
    // Cleared before the signal: a slot that starts a new reading of this list would otherwise
    // have its number overwritten with 0.
    m_current[std::size_t(list)].store(0);
    Q_EMIT finished(list, reading, rowCount);
}

void DbWorker::onFailed(int list, quint64 reading, const QString& statement, unsigned code,
                        const QString& serverMessage, bool timedOut) {
    if (!current(list, reading))
        return;
    m_current[std::size_t(list)].store(0);
    Q_EMIT failed(list, reading, statement, code, serverMessage, timedOut);
}

DbThreadWorker::DbThreadWorker(const ConnectParams& params,
                               const std::array<std::atomic<quint64>, DbWorker::kLists>& current)
    : m_params(params)
    , m_current(current) {}

DbThreadWorker::~DbThreadWorker() = default;

Database& DbThreadWorker::db() {
    if (!m_db) {
        m_db = std::make_unique<Database>();
        // Every statement connects when the connection is not open: the first one, and the
        // first after the server dropped it.
        m_db->setParams(m_params);
    }
    return *m_db;
}

void DbThreadWorker::setParams(const ConnectParams& params) {
    m_params = params;
    db().setParams(params);
}

void DbThreadWorker::runJob(quint64 job, const std::function<void(Database&)>& work) {
    try {
        work(db());
    } catch (const std::exception& e) {
        // Statements' own failures are the job's outcome; this is a fault in the job.
        qCCritical(lcData) << "job" << job << "failed outside its statements:" << e.what();
    }
    // Sent after an exception too, or the delivery would stay in the table and the job would count
    // as pending for good.
    Q_EMIT jobDone(job);
}

void DbThreadWorker::read(int list, quint64 reading, const Statement& statement) {
    const auto stillWanted = [&] {
        return m_current[std::size_t(list)].load() == reading;
    };
    // A reading abandoned while it waited behind others is never started.
    if (!stillWanted())
        return;
    try {
        Database& connection = db();
        // Connected before the reading counts as started: a server out of reach leaves the
        // list's rows as they were, with the reading's failure.
        if (!connection.isOpen()) {
            try {
                connection.connect(m_params);
            } catch (const DbError& e) {
                // connect() reports an empty statement; the error is thrown again with the
                // reading's text so that failed() can name it.
                throw DbError(statement.text, e.code(), e.serverMessage(), e.timedOut());
            }
        }
        Q_EMIT started(list, reading);
        int total = 0;
        bool first = true;
        QElapsedTimer sinceBatch;
        sinceBatch.start();
        connection.query(
            statement,
            [&](ResultSet& rows, bool complete) {
                if (!stillWanted())
                    return false;
                // The clock is looked at only when the sink is called, every 256 rows. With calls
                // at 256 rows, at 512 after 40 ms and at 768 after 110 ms, the first sends 256
                // rows, the second holds back, and the third sends 512 with a total of 768.
                if (complete || first || sinceBatch.elapsed() >= kBatchIntervalMs) {
                    first = false;
                    sinceBatch.restart();
                    if (rows.rowCount() > 0 || complete) {
                        // Counted before takeRows() empties rows. An empty result still sends one
                        // rowsArrived, with total 0, ahead of finished.
                        total += rows.rowCount();
                        Q_EMIT rowsArrived(list, reading, rows.takeRows(), total);
                    }
                }
                if (complete)
                    Q_EMIT finished(list, reading, total);
                return true;
            },
            kFirstBatch);
    } catch (const DbError& e) {
        qCWarning(lcData) << "list" << list << "could not be read, error" << e.code();
        Q_EMIT failed(list, reading, e.statement(), e.code(), e.serverMessage(), e.timedOut());
    }
}
