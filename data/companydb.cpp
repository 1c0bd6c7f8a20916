/*
 * Maps the client's configuration to connection settings for the company server, connects, and
 * finds out whether the optional callback table is there.
 */
#include "data/companydb.h"

#include "app/session.h"

using namespace Qt::StringLiterals;

namespace companydb {

ConnectParams connectParams(const QString& host, const ClientConfig& config) {
    ConnectParams p;
    p.host = host;
    p.port = coMySQLPort;
    p.user = config.companyUser;
    p.password = config.companyPassword;
    p.database = u"orbdata"_s;
    p.charset = u"euckr"_s;
    p.connectTimeoutSec = config.connectTimeoutSec;
    p.readTimeoutSec = config.companyTimeoutSec;
    p.writeTimeoutSec = config.companyTimeoutSec;
    p.tls = config.companyTls;
    return p;
}

QString callbackCheckText() {
    return u"SELECT COUNT(*) cnt FROM Information_schema.tables WHERE "
                          "table_schema = 'orbdata' AND table_name = 'callback';"_s;
}

bool callbackTableExists(Database& db) {
    const ResultSet r = db.query({callbackCheckText(), {}});
    // The catalogue is asked instead of the table itself, so a missing table gives a count of 0
    // rather than an error.
    return r.rowCount() > 0 && r.integer(0, u"cnt"_s) == 1;
}

// False is no failure: db is connected, only without that table.
bool open(Database& db, const ConnectParams& params) {
    db.connect(params);
    return callbackTableExists(db);
}

} // namespace companydb
