#pragma once

#include "data/database.h"

#include <QObject>
#include <QThread>

#include <array>
#include <atomic>

class ListReadWorker;

// Reads work lists on a thread of its own, over a connection of its own, so that no list,
// however long, keeps the window from answering. The rows come back to the thread that
// made the reader, in the order the server sent them, a batch at a time while the rest
// are still arriving; the signals of one reading come in the order started, rowsArrived
// (any number), then finished or failed. Readings run one after the other, in the order
// they were asked for.
class ListReader : public QObject {
    Q_OBJECT
public:
    // Lists are numbered 0 to kLists - 1 (the work-list tabs).
    static constexpr int kLists = 8;

    // The connection is opened at the first reading, on the reader's thread.
    explicit ListReader(const ConnectParams& params, QObject* parent = nullptr);
    // Abandons what is being read and waits for the thread to end.
    ~ListReader() override;

    // Reads the list with the statement. A reading of the same list that has not finished
    // is abandoned: from this call on, none of its signals arrive. Returns the number of
    // the new reading, which its signals carry.
    quint64 read(int list, const Statement& statement);
    // Abandons the list's reading, if there is one; none of its signals arrive after this.
    void cancel(int list);
    // Between read() and the reading's finished or failed.
    bool isReading(int list) const;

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

private:
    bool current(int list, quint64 reading) const;
    void onStarted(int list, quint64 reading);
    void onRows(int list, quint64 reading, const ResultSet& rows, int total);
    void onFinished(int list, quint64 reading, int rowCount);
    void onFailed(int list, quint64 reading, const QString& statement, unsigned code,
                  const QString& serverMessage, bool timedOut);

    QThread m_thread;
    ListReadWorker* m_worker = nullptr;
    // The reading each list waits for, 0 for none. Written here, read by the worker, which
    // stops a reading as soon as it is no longer the list's.
    std::array<std::atomic<quint64>, kLists> m_current{};
    quint64 m_lastReading = 0;
};

// The reader's half on its thread; ListReader is the way to use it.
class ListReadWorker : public QObject {
    Q_OBJECT
public:
    ListReadWorker(const ConnectParams& params,
                   const std::array<std::atomic<quint64>, ListReader::kLists>& current);
    ~ListReadWorker() override;

    void run(int list, quint64 reading, const Statement& statement);

Q_SIGNALS:
    void started(int list, quint64 reading);
    void rowsArrived(int list, quint64 reading, const ResultSet& rows, int total);
    void finished(int list, quint64 reading, int rowCount);
    void failed(int list, quint64 reading, const QString& statement, unsigned code,
                const QString& serverMessage, bool timedOut);

private:
    ConnectParams m_params;
    const std::array<std::atomic<quint64>, ListReader::kLists>& m_current;
    std::unique_ptr<Database> m_db; // made on the worker's thread, at the first reading
};
