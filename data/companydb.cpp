#include "data/companydb.h"

#include "app/session.h"

namespace companydb {

ConnectParams connectParams(const QString& host, const ClientConfig& config) {
    ConnectParams p;
    p.host = host;
    p.port = coMySQLPort;
    p.user = config.companyUser;
    p.password = config.companyPassword;
    p.database = QStringLiteral("orbdata");
    p.charset = QStringLiteral("euckr");
    p.connectTimeoutSec = config.connectTimeoutSec;
    p.readTimeoutSec = config.companyTimeoutSec;
    p.writeTimeoutSec = config.companyTimeoutSec;
    p.tls = config.companyTls;
    return p;
}

QString callbackCheckText() {
    return QStringLiteral("SELECT COUNT(*) cnt FROM Information_schema.tables WHERE "
                          "table_schema = 'orbdata' AND table_name = 'callback';");
}

bool callbackTableExists(Database& db) {
    const ResultSet r = db.query({callbackCheckText(), {}});
    return r.rowCount() > 0 && r.integer(0, QStringLiteral("cnt")) == 1;
}

bool open(Database& db, const ConnectParams& params) {
    db.connect(params);
    return callbackTableExists(db);
}

} // namespace companydb
