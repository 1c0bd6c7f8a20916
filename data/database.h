#pragma once

#include "app/config.h"
#include "app/errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

struct st_mysql;
struct st_mysql_stmt;

// A value bound to a statement: text (sent in the connection's code page), an integer,
// or NULL. Values never become part of the statement text.
class SqlValue {
public:
    SqlValue() = default; // NULL
    SqlValue(const QString& text)
        : m_v(text) {}
    SqlValue(const char16_t* text)
        : m_v(QString::fromUtf16(text)) {}
    SqlValue(qint64 number)
        : m_v(number) {}
    SqlValue(int number)
        : m_v(qint64(number)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
    bool isText() const { return std::holds_alternative<QString>(m_v); }
    bool isInteger() const { return std::holds_alternative<qint64>(m_v); }
    const QString& text() const { return std::get<QString>(m_v); }
    qint64 integer() const { return std::get<qint64>(m_v); }
    bool operator==(const SqlValue&) const = default;

private:
    std::variant<std::monostate, qint64, QString> m_v;
};

// Statement text with "?" placeholders and the values for them, in order. What the
// statement builders produce and what the database runs.
struct Statement {
    QString text;
    std::vector<SqlValue> params;
    bool operator==(const Statement&) const = default;
};

// Rows of a result as the server sent them, packed row after row into blocks: texts in the
// connection's code page, whole numbers, dates and times in binary. A cell becomes a QString
// only when it is read, so a million rows cost little more than their text, and a row is
// stored once: nothing is regrown and copied as rows keep arriving. Blocks are never written
// once a result has handed them over, so copies and moves share them instead of copying rows,
// across threads too.
class ResultSet {
public:
    int rowCount() const { return m_rows; }
    int columnCount() const { return int(m_columns.size()); }
    const QStringList& columns() const { return m_columns; }
    // Case-insensitive, as the server resolves names; -1 when absent.
    int columnIndex(const QString& name) const;

    bool isNull(int row, int column) const;
    // NULL reads as an empty text; numbers, dates and times in the server's text forms
    // ("2026-12-31", "09:05:00", "2026-12-31 09:05:00").
    QString text(int row, int column) const;
    QString text(int row, const QString& column) const;
    // What text() gives, in UTF-8, into out: its contents are replaced and its room kept,
    // so a writer of many cells needs no fresh buffer for each.
    void utf8(int row, int column, QByteArray& out) const;
    // Whole-number cells; NULL or not a number gives the fallback.
    qint64 integer(int row, int column, qint64 fallback = 0) const;
    qint64 integer(int row, const QString& column, qint64 fallback = 0) const;

    // Adds the rows of a result with the same columns after these, taking over its blocks.
    void append(ResultSet&& more);
    // Hands over the rows held so far and keeps the columns: how a reader passes rows on
    // while the rest are still arriving.
    ResultSet takeRows();
    // Row row becomes row withRow of with (the same columns), or, without with, goes and
    // the rows after it move up. Only the block holding the row is written anew, so
    // results that share the others keep them as they were.
    void replaceRow(int row, const ResultSet* with, int withRow = 0);
    // Bytes the rows hold in memory.
    qint64 memoryUsed() const;

    // For building results in memory (tests, the simulator), stored as the server's rows
    // would be. std::nullopt is NULL; a row shorter than the columns ends in NULLs and
    // cells beyond the last column are dropped.
    static ResultSet fromRows(QStringList columns,
                              const QList<QList<std::optional<QString>>>& rows);

private:
    friend class Database;
    friend class RowWriter;
    struct Block;
    struct CellView;
    const char* rowData(int row) const;
    CellView cell(int row, int column) const;

    QStringList m_columns;
    std::vector<std::shared_ptr<Block>> m_blocks;
    std::vector<int> m_firstRows; // of each block
    int m_rows = 0;
    bool m_open = false; // the last block still takes rows
};

// A failing connection or statement. statement() is the text that was run (values are
// bound, never in it); empty when the connection itself failed.
class DbError : public AppError {
public:
    DbError(QString statement, unsigned code, QString serverMessage, bool timedOut = false);
    const QString& statement() const { return m_statement; }
    unsigned code() const { return m_code; }
    const QString& serverMessage() const { return m_serverMessage; }
    // The server did not answer within the connection's read or write time-out.
    bool timedOut() const { return m_timedOut; }
    // The server turned the statement back to end a deadlock: rolled back, it changed
    // nothing and may run again. InnoDB reports a deadlock met while an INSERT ... SELECT
    // waits for the table's AUTO-INC lock as a failure to read the auto-increment value.
    bool deadlocked() const;
    // The server's TLS certificate failed its check, or required TLS was not offered.
    bool certificateRefused() const;

    // The server refused the account or its password (1045), or the database (1044).
    bool accountRefused() const;

    // Why it failed, in plain Korean: the server could not be reached, it did not answer in
    // time, the connection broke, the account was refused, or the server turned the request
    // down (with its number, which support can look up). Never the statement or the
    // server's own English text: those are in detail(), for the log.
    QString cause() const;
    // What the agent's box shows: the cause, whether the work was kept, what to do next.
    QString report() const;

private:
    QString m_statement;
    unsigned m_code;
    QString m_serverMessage;
    bool m_timedOut;
};

struct ConnectParams {
    QString host;
    unsigned port = 3306;
    QString user;
    QString password;
    QString database;
    QString charset = QStringLiteral("euckr");
    int connectTimeoutSec = 10;
    // How long one read or write of a statement may wait for the server. A stopped server
    // otherwise holds the calling thread for the connector's own two minutes.
    int readTimeoutSec = 10;
    int writeTimeoutSec = 10;
    TlsSettings tls; // off: the clear protocol, as every site had it
};

// The one way the client talks to MySQL. Synchronous, used from one thread.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Throws DbError with an empty statement.
    void connect(const ConnectParams& params);
    // Where to connect, without connecting: the first statement connects, and reports a
    // server out of reach as its own failure.
    void setParams(const ConnectParams& params) {
        close();
        m_params = params;
        m_hasParams = true;
    }
    void close();
    bool isOpen() const { return m_mysql != nullptr; }
    const ConnectParams& params() const { return m_params; }
    // The server's number for this connection (what KILL names); 0 when closed.
    quint64 connectionId() const;

    // One transaction on this connection. Until commit() or rollback() a lost connection is
    // not opened again: the statements after it would run outside the transaction. All
    // three throw DbError; a rollback on a closed connection does nothing, for the server
    // has rolled back what the connection left open.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_transaction; }
    // The cipher of an open connection; empty when it runs in clear.
    QString tlsCipher() const;

    // A statement that finds the connection closed (never opened, or dropped by a server
    // restart) connects again once before it reports.
    ResultSet query(const Statement& statement);
    // Called while rows arrive, with every row read so far that it has not taken
    // (ResultSet::takeRows); complete on the last call, after every row. Returning false
    // before that stops the reading.
    using RowSink = std::function<bool(ResultSet& rows, bool complete)>;
    // Reads the rows as the server sends them, calling sink after every `every` rows and
    // once at the end. A reading stopped by the sink closes the connection, which ends the
    // statement on the server at once; the next statement connects again.
    void query(const Statement& statement, const RowSink& sink, int every = 256);
    // Rows affected.
    quint64 exec(const Statement& statement);
    quint64 lastInsertId() const { return m_lastInsertId; }

private:
    struct Prepared;
    std::unique_ptr<Prepared> prepare(const Statement& statement);
    std::unique_ptr<Prepared> prepareOnce(const Statement& statement);
    void fetchRows(st_mysql_stmt* stmt, const Statement& statement, ResultSet& out,
                   const RowSink& sink, int every);
    // A statement without values, outside the prepared protocol (transaction control).
    void runPlain(const char* sql);
    [[noreturn]] void fail(const Statement& statement, st_mysql_stmt* stmt);

    st_mysql* m_mysql = nullptr;
    ConnectParams m_params;
    bool m_hasParams = false;
    quint64 m_lastInsertId = 0;
    bool m_transaction = false;
};
