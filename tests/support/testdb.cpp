/*
 * Opens one administrator connection to the test server described by the file in ORB_TESTDB_CONF,
 * and runs the SQL that sets up and checks a test's rows through it. Without that variable the
 * constructor ends the program. The company account comes from a second file, the one
 * ORBELIN_CONFIG names; only its host is taken from the administrator's settings.
 */
#include "testdb.h"

#include "app/inifile.h"

#include <QtTest>

using namespace Qt::StringLiterals;

TestDb::TestDb() {
    const QString path = qEnvironmentVariable("ORB_TESTDB_CONF");
    if (path.isEmpty())
        qFatal("ORB_TESTDB_CONF is not set: run this test through ctest");
    const IniFile ini(path);
    const QString admin = u"admin"_s;
    ConnectParams p;
    p.host = m_host = ini.readString(admin, u"host"_s);
    p.port = unsigned(ini.readInteger(admin, u"port"_s, 3306));
    p.user = ini.readString(admin, u"user"_s);
    p.password = ini.readString(admin, u"password"_s);
    p.database = u"orbdata"_s;
    m_db.connect(p);
}

// Only the leading column counts: an index on (a, b) answers true for a and false for b.
bool TestDb::hasIndexOn(const QString& table, const QString& column) {
    // Names are folded on this server: information_schema keeps them in lower case.
    return m_db.query({u"SELECT COUNT(*) FROM information_schema.statistics "
                                      "WHERE table_schema = 'orbdata' AND table_name = ? AND "
                                      "column_name = ? AND seq_in_index = 1"_s,
                       {table.toLower(), column}})
               .integer(0, 0) > 0;
}

ConnectParams TestDb::companyParams() const {
    const IniFile ini(configPath());
    const QString company = u"company"_s;
    ConnectParams p;
    p.host = m_host;
    p.user = ini.readString(company, u"user"_s);
    p.password = ini.readString(company, u"password"_s);
    p.database = u"orbdata"_s;
    return p;
}

QString TestDb::configPath() {
    return qEnvironmentVariable("ORBELIN_CONFIG");
}

void TestDb::reset() {
    // Views are left out by the BASE TABLE condition, since TRUNCATE takes only tables.
    const ResultSet tables = m_db.query(
        {u"SELECT table_schema, table_name FROM information_schema.tables "
                        "WHERE table_schema IN ('orb', 'orbdata') AND table_type = 'BASE TABLE'"_s,
         {}});
    for (int r = 0; r < tables.rowCount(); ++r) {
        // Schema and table names are put into the text in backquotes because a placeholder can
        // stand for a value, not for an identifier. TRUNCATE also starts auto-increment ids over.
        m_db.exec(
            {u"TRUNCATE TABLE `%1`.`%2`"_s.arg(tables.text(r, 0), tables.text(r, 1)),
             {}});
    }
}

quint64 TestDb::exec(const QString& sql, std::vector<SqlValue> params) {
    return m_db.exec({sql, std::move(params)});
}

ResultSet TestDb::query(const QString& sql, std::vector<SqlValue> params) {
    return m_db.query({sql, std::move(params)});
}

void TestDb::addAgent(const QString& user, const QString& password, const QString& scode,
                      const std::optional<QString>& serverIp) {
    exec(u"INSERT INTO orb.manager (user, password, scode) VALUES (?, ?, ?)"_s,
         {user, password, scode});
    // Three cases: no value adds no server row at all, a null QString adds a row whose ip is NULL,
    // and other text is passed on as the ip.
    if (serverIp) {
        exec(u"INSERT INTO orb.server (scode, ip, company) VALUES (?, ?, ?)"_s,
             {scode, serverIp->isNull() ? SqlValue() : SqlValue(*serverIp),
              u"오벨린상사"_s});
    }
}
