#pragma once

#include "data/database.h"
#include "data/worklists.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <array>
#include <atomic>
#include <functional>
#include <optional>

class DbThreadWorker;

// What a job on the database worker came to: its value, or the error that ended it.
template <typename R> struct DbOutcome {
    std::optional<R> value;
    std::optional<DbError> error;
    bool ok() const { return value.has_value(); }
};

// The client's one company connection, on a thread of its own: every statement the desk
// runs goes through here, so that no statement, however slow the server or however long
// a row stays locked by another session, keeps the window from answering. Two kinds of
// work share the connection, one after the other in the order they were asked for:
//   - list readings, whose rows come back a batch at a time while the rest still arrive;
//     the signals of one reading come in the order started, rowsArrived (any number),
//     then finished or failed; a newer reading of the same list abandons the older one;
//   - jobs: a function run on the worker's thread with the connection, whose outcome is
//     handed to a function on the asking thread, unless the object it belongs to is gone.
// The connection is opened by the first reading or job that needs it, and opened again
// by the next one after the server dropped it.
class DbWorker : public QObject {
    Q_OBJECT
public:
    static constexpr int kLists = kWorkListCount;

    explicit DbWorker(const ConnectParams& params, QObject* parent = nullptr);
    // Without a server yet: nothing reaches one until setParams().
    explicit DbWorker(QObject* parent = nullptr)
        : DbWorker(ConnectParams{}, parent) {}
    // Where to connect from now on; the connection open now is closed, and the next
    // statement connects there.
    void setParams(const ConnectParams& params);
    // Where the next statement connects, as last set: for a check that connects by itself.
    ConnectParams params() const { return m_params; }
    // Abandons what is being read and waits for the thread to end; a statement running
    // now ends within the connection's time-out.
    ~DbWorker() override;

    // Reads the list with the statement. A reading of the same list that has not finished
    // is abandoned: from this call on, none of its signals arrive. Returns the number of
    // the new reading, which its signals carry.
    quint64 read(WorkList list, const Statement& statement);
    // Abandons the list's reading, if there is one; none of its signals arrive after this.
    void cancel(WorkList list);
    // Between read() and the reading's finished or failed.
    bool isReading(WorkList list) const;

    // Runs work(db) on the worker's thread; then done(outcome) on this object's thread,
    // only while context still exists. A DbError thrown by work becomes the outcome's error;
    // any other exception is a fault of the job and reaches the log as an error.
    template <typename R>
    void run(QObject* context, std::function<R(Database&)> work,
             std::function<void(const DbOutcome<R>&)> done) {
        auto outcome = std::make_shared<DbOutcome<R>>();
        post(
            context,
            [work = std::move(work), outcome](Database& db) {
                try {
                    outcome->value = work(db);
                } catch (const DbError& e) {
                    outcome->error = e;
                }
            },
            [done = std::move(done), outcome] { done(*outcome); });
    }
    // Jobs asked for and not yet handed back.
    int pendingJobs() const { return m_pending; }

Q_SIGNALS:
    // The server has begun sending the reading's rows: what the list showed is out of date.
    void started(int list, quint64 reading);
    // The next rows, after those that came before; total counts all of them so far.
    void rowsArrived(int list, quint64 reading, const ResultSet& rows, int total);
    void finished(int list, quint64 reading, int rowCount);
    // statement is the text that failed (values are bound, never in it); timedOut when the
    // server did not answer within the connection's time-out.
    void failed(int list, quint64 reading, const QString& statement, unsigned code,
                const QString& serverMessage, bool timedOut);
    // A job's outcome was handed back (after its done function ran).
    void jobDone();

private:
    void post(QObject* context, std::function<void(Database&)> work, std::function<void()> deliver);
    bool current(int list, quint64 reading) const;
    void onStarted(int list, quint64 reading);
    void onRows(int list, quint64 reading, const ResultSet& rows, int total);
    void onFinished(int list, quint64 reading, int rowCount);
    void onFailed(int list, quint64 reading, const QString& statement, unsigned code,
                  const QString& serverMessage, bool timedOut);
    void onJobDone(quint64 job);

    QThread m_thread;
    DbThreadWorker* m_worker = nullptr;
    ConnectParams m_params;
    // The reading each list waits for, 0 for none. Written here, read by the worker, which
    // stops a reading as soon as it is no longer the list's.
    std::array<std::atomic<quint64>, kLists> m_current{};
    quint64 m_lastReading = 0;
    struct Delivery {
        QPointer<QObject> context;
        std::function<void()> deliver;
    };
    QHash<quint64, Delivery> m_deliveries;
    quint64 m_lastJob = 0;
    int m_pending = 0;
};

// The worker's half on its thread; DbWorker is the way to use it.
class DbThreadWorker : public QObject {
    Q_OBJECT
public:
    DbThreadWorker(const ConnectParams& params,
                   const std::array<std::atomic<quint64>, DbWorker::kLists>& current);
    ~DbThreadWorker() override;

    void read(int list, quint64 reading, const Statement& statement);
    void setParams(const ConnectParams& params);
    void runJob(quint64 job, const std::function<void(Database&)>& work);

Q_SIGNALS:
    void started(int list, quint64 reading);
    void rowsArrived(int list, quint64 reading, const ResultSet& rows, int total);
    void finished(int list, quint64 reading, int rowCount);
    void failed(int list, quint64 reading, const QString& statement, unsigned code,
                const QString& serverMessage, bool timedOut);
    void jobDone(quint64 job);

private:
    Database& db();

    ConnectParams m_params;
    const std::array<std::atomic<quint64>, DbWorker::kLists>& m_current;
    std::unique_ptr<Database> m_db; // made on the worker's thread, at the first need
};
