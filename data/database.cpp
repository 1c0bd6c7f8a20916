#include "data/database.h"

#include "app/codec.h"
#include "app/logging.h"

#include <errmsg.h>
#include <mysql.h>

#include <cstring>

namespace {

void libraryInit() {
    static const bool done = [] {
        mysql_library_init(0, nullptr, nullptr);
        return true;
    }();
    (void)done;
}

bool connectionGone(unsigned code) {
    return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == CR_CONNECTION_ERROR ||
           code == CR_CONN_HOST_ERROR;
}

// Buffers sized for the widest value of each column; TEXT columns announce gigabytes,
// so past this the real width of the stored rows is used.
constexpr unsigned long kMaxDeclaredWidth = 64 * 1024;

} // namespace

DbError::DbError(QString statement, unsigned code, QString serverMessage)
    : AppError(statement)
    , m_statement(std::move(statement))
    , m_code(code)
    , m_serverMessage(std::move(serverMessage)) {}

int ResultSet::columnIndex(const QString& name) const {
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString ResultSet::text(int row, int column) const {
    const Cell& c = cell(row, column);
    if (c.length <= 0)
        return QString();
    return cp949::decode(QByteArrayView(m_bytes.constData() + c.offset, c.length));
}

QString ResultSet::text(int row, const QString& column) const {
    const int c = columnIndex(column);
    return c < 0 ? QString() : text(row, c);
}

qint64 ResultSet::integer(int row, int column, qint64 fallback) const {
    const Cell& c = cell(row, column);
    if (c.length <= 0)
        return fallback;
    bool ok = false;
    const qint64 v = QByteArrayView(m_bytes.constData() + c.offset, c.length).toLongLong(&ok);
    return ok ? v : fallback;
}

qint64 ResultSet::integer(int row, const QString& column, qint64 fallback) const {
    const int c = columnIndex(column);
    return c < 0 ? fallback : integer(row, c, fallback);
}

struct Database::Prepared {
    MYSQL_STMT* stmt = nullptr;
    // The bound values live here until execution: the connector reads them only then.
    std::vector<QByteArray> texts;
    std::vector<long long> numbers;
    std::vector<my_bool> nulls;
    ~Prepared() {
        if (stmt)
            mysql_stmt_close(stmt);
    }
};

Database::Database() {
    libraryInit();
}

Database::~Database() {
    close();
}

void Database::connect(const ConnectParams& params) {
    close();
    m_params = params;
    m_hasParams = true;

    MYSQL* m = mysql_init(nullptr);
    if (!m)
        throw DbError(QString(), CR_OUT_OF_MEMORY, QStringLiteral("out of memory"));
    const QByteArray charset = params.charset.toLatin1();
    const unsigned int connectTimeout = unsigned(params.connectTimeoutSec);
    // A server that vanishes mid-statement must not freeze the window for good.
    const unsigned int readTimeout = 120;
    const unsigned int writeTimeout = 60;
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, charset.constData());
    mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    mysql_optionsv(m, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);

    const QByteArray host = params.host.toUtf8();
    const QByteArray user = params.user.toUtf8();
    const QByteArray pass = params.password.toUtf8();
    const QByteArray db = params.database.toUtf8();
    // An empty host would mean the local socket of some other server: refuse it here.
    if (host.isEmpty() ||
        !mysql_real_connect(m, host.constData(), user.constData(), pass.constData(), db.constData(),
                            params.port, nullptr, 0)) {
        const unsigned code = host.isEmpty() ? unsigned(CR_UNKNOWN_HOST) : mysql_errno(m);
        const QString message =
            host.isEmpty() ? QStringLiteral("no host") : cp949::decode(mysql_error(m));
        mysql_close(m);
        // The server's text may name the account: the code alone goes to the log.
        qCWarning(lcData) << "connect failed, error" << code;
        throw DbError(QString(), code, message);
    }
    m_mysql = m;
}

void Database::close() {
    if (m_mysql) {
        mysql_close(m_mysql);
        m_mysql = nullptr;
    }
}

void Database::fail(const Statement& statement, st_mysql_stmt* stmt) {
    const unsigned code = stmt ? mysql_stmt_errno(stmt) : mysql_errno(m_mysql);
    const QString message = cp949::decode(stmt ? mysql_stmt_error(stmt) : mysql_error(m_mysql));
    qCWarning(lcData) << "statement failed, error" << code;
    if (connectionGone(code))
        close();
    throw DbError(statement.text, code, message);
}

std::unique_ptr<Database::Prepared> Database::prepareOnce(const Statement& statement) {
    auto p = std::make_unique<Prepared>();
    p->stmt = mysql_stmt_init(m_mysql);
    if (!p->stmt)
        fail(statement, nullptr);
    const QByteArray sql = cp949::encode(statement.text);
    if (mysql_stmt_prepare(p->stmt, sql.constData(), static_cast<unsigned long>(sql.size())))
        fail(statement, p->stmt);

    if (mysql_stmt_param_count(p->stmt) != statement.params.size())
        throw DbError(statement.text, CR_PARAMS_NOT_BOUND,
                      QStringLiteral("placeholder count does not match the values"));
    if (statement.params.empty())
        return p;

    std::vector<MYSQL_BIND> binds(statement.params.size());
    std::vector<long long>& numbers = p->numbers;
    std::vector<my_bool>& nulls = p->nulls;
    numbers.resize(statement.params.size());
    nulls.resize(statement.params.size());
    p->texts.resize(statement.params.size());
    for (std::size_t i = 0; i < statement.params.size(); ++i) {
        const SqlValue& v = statement.params[i];
        MYSQL_BIND& b = binds[i];
        std::memset(&b, 0, sizeof b);
        if (v.isNull()) {
            nulls[i] = 1;
            b.buffer_type = MYSQL_TYPE_NULL;
            b.is_null = &nulls[i];
        } else if (v.isInteger()) {
            numbers[i] = v.integer();
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &numbers[i];
        } else {
            p->texts[i] = cp949::encode(v.text());
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = p->texts[i].data();
            b.buffer_length = static_cast<unsigned long>(p->texts[i].size());
        }
    }
    // The connector copies the bind descriptions, not the values they point to.
    if (mysql_stmt_bind_param(p->stmt, binds.data()))
        fail(statement, p->stmt);
    return p;
}

std::unique_ptr<Database::Prepared> Database::prepare(const Statement& statement) {
    if (!m_mysql) {
        if (!m_hasParams)
            throw DbError(statement.text, CR_SERVER_GONE_ERROR, QStringLiteral("not connected"));
        try {
            connect(m_params);
        } catch (const DbError& e) {
            throw DbError(statement.text, e.code(), e.serverMessage());
        }
        return prepareOnce(statement);
    }
    try {
        return prepareOnce(statement);
    } catch (const DbError& e) {
        // Nothing was executed yet, so trying again cannot run the statement twice.
        if (!connectionGone(e.code()) || !m_hasParams)
            throw;
        qCInfo(lcData) << "connection lost; connecting again";
        try {
            connect(m_params);
        } catch (const DbError& again) {
            throw DbError(statement.text, again.code(), again.serverMessage());
        }
        return prepareOnce(statement);
    }
}

void Database::fetchAll(st_mysql_stmt* stmt, const Statement& statement, ResultSet& out) {
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
    if (!meta)
        return;
    struct MetaGuard {
        MYSQL_RES* r;
        ~MetaGuard() { mysql_free_result(r); }
    } guard{meta};

    my_bool updateMax = 1;
    mysql_stmt_attr_set(stmt, STMT_ATTR_UPDATE_MAX_LENGTH, &updateMax);
    if (mysql_stmt_store_result(stmt))
        fail(statement, stmt);

    const unsigned n = mysql_num_fields(meta);
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    out.m_columns.clear();
    for (unsigned i = 0; i < n; ++i)
        out.m_columns.append(cp949::decode(fields[i].name));

    std::vector<MYSQL_BIND> binds(n);
    std::vector<QByteArray> buffers(n);
    std::vector<unsigned long> lengths(n);
    std::vector<my_bool> nulls(n), errors(n);
    for (unsigned i = 0; i < n; ++i) {
        unsigned long width = fields[i].length > kMaxDeclaredWidth ? 0 : fields[i].length;
        width = std::max({width, fields[i].max_length, 64UL});
        buffers[i].resize(qsizetype(width) + 1);
        MYSQL_BIND& b = binds[i];
        std::memset(&b, 0, sizeof b);
        // Dates, times and numbers arrive as the server's text forms.
        b.buffer_type = MYSQL_TYPE_STRING;
        b.buffer = buffers[i].data();
        b.buffer_length = width;
        b.length = &lengths[i];
        b.is_null = &nulls[i];
        b.error = &errors[i];
    }
    if (mysql_stmt_bind_result(stmt, binds.data()))
        fail(statement, stmt);

    const auto rows = mysql_stmt_num_rows(stmt);
    out.m_cells.reserve(std::size_t(rows) * n);
    QByteArray wide;
    for (;;) {
        const int rc = mysql_stmt_fetch(stmt);
        if (rc == MYSQL_NO_DATA)
            break;
        if (rc == 1)
            fail(statement, stmt);
        for (unsigned i = 0; i < n; ++i) {
            if (nulls[i]) {
                out.m_cells.push_back({std::uint32_t(out.m_bytes.size()), -1});
                continue;
            }
            const char* data = buffers[i].constData();
            unsigned long len = lengths[i];
            if (len > binds[i].buffer_length) {
                // Wider than announced (MYSQL_DATA_TRUNCATED): fetch this cell whole.
                wide.resize(qsizetype(len));
                MYSQL_BIND one = binds[i];
                one.buffer = wide.data();
                one.buffer_length = len;
                if (mysql_stmt_fetch_column(stmt, &one, i, 0))
                    fail(statement, stmt);
                data = wide.constData();
            }
            out.m_cells.push_back({std::uint32_t(out.m_bytes.size()), std::int32_t(len)});
            out.m_bytes.append(data, qsizetype(len));
        }
        ++out.m_rows;
    }
}

ResultSet Database::query(const Statement& statement) {
    auto p = prepare(statement);
    if (mysql_stmt_execute(p->stmt))
        fail(statement, p->stmt);
    ResultSet out;
    fetchAll(p->stmt, statement, out);
    return out;
}

quint64 Database::exec(const Statement& statement) {
    auto p = prepare(statement);
    if (mysql_stmt_execute(p->stmt))
        fail(statement, p->stmt);
    m_lastInsertId = mysql_stmt_insert_id(p->stmt);
    const auto affected = mysql_stmt_affected_rows(p->stmt);
    return affected == static_cast<my_ulonglong>(-1) ? 0 : quint64(affected);
}

ResultSet ResultSet::fromRows(QStringList columns,
                              const QList<QList<std::optional<QString>>>& rows) {
    ResultSet out;
    out.m_columns = std::move(columns);
    const qsizetype n = out.m_columns.size();
    out.m_cells.reserve(std::size_t(rows.size()) * std::size_t(n));
    for (const QList<std::optional<QString>>& row : rows) {
        for (qsizetype i = 0; i < n; ++i) {
            if (i >= row.size() || !row.at(i)) {
                out.m_cells.push_back({std::uint32_t(out.m_bytes.size()), -1});
                continue;
            }
            const QByteArray bytes = cp949::encode(*row.at(i));
            out.m_cells.push_back({std::uint32_t(out.m_bytes.size()), std::int32_t(bytes.size())});
            out.m_bytes.append(bytes);
        }
        ++out.m_rows;
    }
    return out;
}
