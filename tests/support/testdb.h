#pragma once

#include "data/database.h"

#include <QString>

// The private test server, reached as its administrator to set up the rows a test needs.
// Tests run one at a time against it, so each starts from empty tables.
class TestDb {
public:
    TestDb();

    // Host the private server listens on.
    QString host() const { return m_host; }
    Database& admin() { return m_db; }

    // Empties every table of both databases.
    void reset();
    quint64 exec(const QString& sql, std::vector<SqlValue> params = {});
    ResultSet query(const QString& sql, std::vector<SqlValue> params = {});

    // A directory entry: a company server and an agent belonging to it.
    void addAgent(const QString& user, const QString& password, const QString& scode,
                  const std::optional<QString>& serverIp);

    // Whether a company table has an index that starts with `column`. The schemas the tests
    // run on differ in their indexes, and a plan can only read through one that is there.
    bool hasIndexOn(const QString& table, const QString& column);

    // The client configuration the tests run the client with.
    static QString configPath();
    // The client's own company account on this server, as that configuration gives it,
    // not the administrator's.
    ConnectParams companyParams() const;

private:
    Database m_db;
    QString m_host;
};
