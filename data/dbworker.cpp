#include "data/listreader.h"

#include "app/logging.h"

#include <QElapsedTimer>

namespace {

// The first rows go to the window as soon as there are some, the rest in batches that
// leave the window time to paint between them.
constexpr int kFirstBatch = 256;
constexpr qint64 kBatchIntervalMs = 100;

} // namespace

ListReader::ListReader(const ConnectParams& params, QObject* parent)
    : QObject(parent) {
    for (auto& c : m_current)
        c.store(0);
    m_thread.setObjectName(QStringLiteral("orb-listreader"));
    m_worker = new ListReadWorker(params, m_current);
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &ListReadWorker::started, this, &ListReader::onStarted, Qt::QueuedConnection);
    connect(m_worker, &ListReadWorker::rowsArrived, this, &ListReader::onRows,
            Qt::QueuedConnection);
    connect(m_worker, &ListReadWorker::finished, this, &ListReader::onFinished,
            Qt::QueuedConnection);
    connect(m_worker, &ListReadWorker::failed, this, &ListReader::onFailed, Qt::QueuedConnection);
    m_thread.start();
}

ListReader::~ListReader() {
    for (auto& c : m_current)
        c.store(0);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

quint64 ListReader::read(int list, const Statement& statement) {
    Q_ASSERT(list >= 0 && list < kLists);
    const quint64 reading = ++m_lastReading;
    m_current[std::size_t(list)].store(reading);
    ListReadWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, list, reading, statement] { worker->run(list, reading, statement); },
        Qt::QueuedConnection);
    return reading;
}

void ListReader::cancel(int list) {
    m_current[std::size_t(list)].store(0);
}

bool ListReader::isReading(int list) const {
    return m_current[std::size_t(list)].load() != 0;
}

bool ListReader::current(int list, quint64 reading) const {
    return list >= 0 && list < kLists && m_current[std::size_t(list)].load() == reading;
}

void ListReader::onStarted(int list, quint64 reading) {
    if (current(list, reading))
        Q_EMIT started(list, reading);
}

void ListReader::onRows(int list, quint64 reading, const ResultSet& rows, int total) {
    if (current(list, reading))
        Q_EMIT rowsArrived(list, reading, rows, total);
}

void ListReader::onFinished(int list, quint64 reading, int rowCount) {
    if (!current(list, reading))
        return;
    m_current[std::size_t(list)].store(0);
    Q_EMIT finished(list, reading, rowCount);
}

void ListReader::onFailed(int list, quint64 reading, const QString& statement, unsigned code,
                          const QString& serverMessage, bool timedOut) {
    if (!current(list, reading))
        return;
    m_current[std::size_t(list)].store(0);
    Q_EMIT failed(list, reading, statement, code, serverMessage, timedOut);
}

ListReadWorker::ListReadWorker(const ConnectParams& params,
                               const std::array<std::atomic<quint64>, ListReader::kLists>& current)
    : m_params(params)
    , m_current(current) {}

ListReadWorker::~ListReadWorker() = default;

void ListReadWorker::run(int list, quint64 reading, const Statement& statement) {
    const auto stillWanted = [&] {
        return m_current[std::size_t(list)].load() == reading;
    };
    // A reading abandoned while it waited behind others is never started.
    if (!stillWanted())
        return;
    try {
        if (!m_db) {
            m_db = std::make_unique<Database>();
            try {
                m_db->connect(m_params);
            } catch (const DbError& e) {
                // Reported like any failing statement: the list's box shows its statement.
                throw DbError(statement.text, e.code(), e.serverMessage(), e.timedOut());
            }
        }
        Q_EMIT started(list, reading);
        int total = 0;
        bool first = true;
        QElapsedTimer sinceBatch;
        sinceBatch.start();
        m_db->query(
            statement,
            [&](ResultSet& rows, bool complete) {
                if (!stillWanted())
                    return false;
                if (complete || first || sinceBatch.elapsed() >= kBatchIntervalMs) {
                    first = false;
                    sinceBatch.restart();
                    if (rows.rowCount() > 0 || complete) {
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
