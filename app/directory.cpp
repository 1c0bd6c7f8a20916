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

QString failureText(const DbError& error) {
    // The login ends with this box, so the way on is another start.
    const QString again = u"프로그램을 다시 시작해 주십시오. 계속되면 관리자에게 알려 주십시오."_s;
    if (!error.statement().isEmpty())
        return u"로그인 정보를 확인하지 못했습니다.\n"_s + error.cause() + u'\n' + again;
    if (error.certificateRefused())
        return unreachableText() + u'\n' + error.cause() + u"\n관리자에게 알려 주십시오."_s;
    // A server that demands TLS refuses a clear connection the same way.
    if (error.accountRefused())
        return u"로그인 서버가 이 프로그램의 접속을 거부했습니다. 설정된 로그인 서버 계정이나 "
               "비밀번호가 맞지 않거나, 서버가 보안 연결을 요구합니다.\n관리자에게 알려 "
               "주십시오."_s;
    if (error.timedOut())
        return u"로그인 서버가 제한 시간 안에 응답하지 않았습니다.\n"_s + again;
    return unreachableText() + u"\n네트워크 연결을 확인하고 "_s + again;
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
