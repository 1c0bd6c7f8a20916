#include "app/directory.h"

#include "data/database.h"

using namespace Qt::StringLiterals;

namespace directory {

QString lookupStatementText() {
    return u"SELECT ip, M.scode, company FROM manager M "
                          "LEFT OUTER JOIN server S ON (S.scode = M.scode) "
                          "WHERE user = ? AND password = ?"_s;
}

QString unreachableText() {
    return u"로그인 서버에 연결할 수 없습니다."_s;
}

std::optional<QString> lookup(const ClientConfig& config, const QString& user,
                              const QString& password) {
    ConnectParams p;
    p.host = config.directoryHost;
    p.user = config.directoryUser;
    p.password = config.directoryPassword;
    p.database = u"orb"_s;
    p.connectTimeoutSec = config.connectTimeoutSec;
    p.tls = config.directoryTls;

    // Opened for this one lookup; the destructor closes it on every path.
    Database db;
    db.connect(p);
    const ResultSet rows = db.query({lookupStatementText(), {user, password}});
    if (rows.rowCount() == 0)
        return std::nullopt;
    return rows.text(0, u"ip"_s);
}

} // namespace directory
