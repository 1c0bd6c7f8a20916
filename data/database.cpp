#include "data/database.h"

#include "app/codec.h"
#include "app/logging.h"
#include "data/tlsprobe.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>
// After mysql.h, which they build on: the connection's TLS session, for a name check.
#define HAVE_TLS 1
#include <ma_pvio.h>
#undef HAVE_TLS

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <sodium.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace Qt::StringLiterals;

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

// The connector reports a read or write that ran out of time as a lost connection and
// leaves the socket's errno behind: that is the only mark of a time-out it gives.
bool timedOut(unsigned code, int socketErrno) {
    return (code == CR_SERVER_LOST || code == CR_SERVER_GONE_ERROR || code == CR_CONN_HOST_ERROR) &&
           (socketErrno == EAGAIN || socketErrno == ETIMEDOUT);
}

// Why a TLS connection must not be used, or nothing when its certificate was issued by a
// trusted authority to `name`. Used when the site names the server otherwise than by the
// address connected to, which the connector cannot check: its own check is then off, and
// the handshake's verdict on the chain is read here instead.
QString certificateProblem(MYSQL* m, const QString& name) {
    const char* library = nullptr;
    mariadb_get_infov(m, MARIADB_TLS_LIBRARY, &library);
    if (!library || std::strncmp(library, "OpenSSL", 7) != 0)
        return u"TLS library %1 cannot check a configured host name"_s
            .arg(QString::fromLatin1(library ? library : "?"));
    MARIADB_PVIO* pvio = m->net.pvio;
    SSL* ssl = pvio && pvio->ctls ? static_cast<SSL*>(pvio->ctls->ssl) : nullptr;
    if (!ssl)
        return u"the server did not start TLS"_s;
    const long verdict = SSL_get_verify_result(ssl);
    if (verdict != X509_V_OK)
        return u"certificate not trusted: %1"_s
            .arg(QString::fromLatin1(X509_verify_cert_error_string(verdict)));
    X509* peer = SSL_get1_peer_certificate(ssl);
    if (!peer)
        return u"the server sent no certificate"_s;
    const QByteArray n = name.toUtf8();
    const bool matches =
        X509_check_ip_asc(peer, n.constData(), 0) == 1 ||
        X509_check_host(peer, n.constData(), std::size_t(n.size()), 0, nullptr) == 1;
    X509_free(peer);
    if (!matches)
        return u"certificate does not name %1"_s.arg(name);
    return {};
}

// Fetch buffers are sized for the widest value a column announces; TEXT columns announce
// gigabytes, so past this a smaller buffer is used and a wider cell is fetched on its own.
// How much sooner than the client's read time-out the server gives up waiting for a lock.
constexpr int kLockWaitMargin = 3;

constexpr unsigned long kMaxDeclaredWidth = 64 * 1024;
constexpr unsigned long kWideColumnBuffer = 1024;

// How a column is fetched. Whole numbers, dates and times come in binary, which spares the
// connector formatting them for every row; what has no exact binary form here (decimals,
// floating point, fractions of seconds, zero-filled numbers) comes as the server's text.
enum class Fetched : std::uint8_t { Text, Signed, Unsigned, Date, Time, DateTime };

Fetched fetchedAs(const MYSQL_FIELD& f) {
    switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
        if (f.flags & ZEROFILL_FLAG)
            return Fetched::Text;
        return (f.flags & UNSIGNED_FLAG) ? Fetched::Unsigned : Fetched::Signed;
    case MYSQL_TYPE_DATE:
        return Fetched::Date;
    case MYSQL_TYPE_TIME:
        return f.decimals == 0 ? Fetched::Time : Fetched::Text;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return f.decimals == 0 ? Fetched::DateTime : Fetched::Text;
    default:
        return Fetched::Text;
    }
}

// A cell in a block: one tag byte, then what the tag says. Short texts carry their length
// in the tag itself, which is what most cells of a work list are.
enum Tag : std::uint8_t {
    kShortTextMax = 0xEF, // 0..0xEF: a text of that many bytes follows
    kText16 = 0xF0,       // length in 2 bytes, then the text
    kText32 = 0xF1,       // length in 4 bytes, then the text
    kNull = 0xF2,
    kSigned = 0xF3,   // zigzag varint
    kUnsigned = 0xF4, // varint
    kDate = 0xF5,     // year (2), month, day
    kTime = 0xF6,     // sign, hours (2), minutes, seconds
    kDateTime = 0xF7, // year (2), month, day, hours, minutes, seconds
};

// The most a cell of each kind takes, tag included.
constexpr std::size_t kMaxNumberCell = 11;
constexpr std::size_t kDateCell = 5, kTimeCell = 6, kDateTimeCell = 8;

std::size_t textCellSize(std::size_t length) {
    return length <= kShortTextMax ? 1 + length : length <= 0xFFFF ? 3 + length : 5 + length;
}

// Blocks start small, so a one-row look-up costs little, and grow to this size.
constexpr std::size_t kFirstBlock = 4 * 1024;
constexpr std::size_t kLargestBlock = 1024 * 1024;

std::uint16_t get16(const char* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
std::uint32_t get32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint64_t getVarint(const unsigned char*& p) {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char b = *p++;
        v |= std::uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            return v;
    }
}

// "0000" .. "9999", or as many digits as the value has when it is wider.
template <typename Ch> void putDigits(Ch*& out, unsigned value, int width) {
    Ch buf[10];
    int n = 0;
    do {
        buf[n++] = Ch('0' + value % 10);
        value /= 10;
    } while (value);
    while (n < width)
        buf[n++] = Ch('0');
    while (n)
        *out++ = buf[--n];
}

// A date, a time or a date and time in the server's text form, ASCII whatever the
// character type: "2026-12-31", "-09:05:00", "2026-12-31 09:05:00". Returns the end.
template <typename Ch> Ch* putTemporal(Ch* out, std::uint8_t tag, const char* data) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    if (tag == kTime) {
        if (p[0])
            *out++ = Ch('-');
        putDigits(out, get16(data + 1), 2);
        *out++ = Ch(':');
        putDigits(out, p[3], 2);
        *out++ = Ch(':');
        putDigits(out, p[4], 2);
        return out;
    }
    putDigits(out, get16(data), 4);
    *out++ = Ch('-');
    putDigits(out, p[2], 2);
    *out++ = Ch('-');
    putDigits(out, p[3], 2);
    if (tag == kDateTime) {
        *out++ = Ch(' ');
        putDigits(out, p[4], 2);
        *out++ = Ch(':');
        putDigits(out, p[5], 2);
        *out++ = Ch(':');
        putDigits(out, p[6], 2);
    }
    return out;
}

} // namespace

// One run of rows, sealed once its result hands it over. Rows never straddle blocks.
struct ResultSet::Block {
    char* bytes = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    std::vector<std::uint32_t> rowStarts;

    explicit Block(std::size_t cap)
        : bytes(static_cast<char*>(std::malloc(cap)))
        , capacity(cap) {
        if (!bytes)
            throw std::bad_alloc();
    }
    ~Block() { std::free(bytes); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    // Gives back what the block will never fill.
    void seal() {
        if (capacity - size > capacity / 8) {
            if (char* smaller =
                    static_cast<char*>(std::realloc(bytes, std::max<std::size_t>(size, 1)))) {
                bytes = smaller;
                capacity = std::max<std::size_t>(size, 1);
            }
        }
        rowStarts.shrink_to_fit();
    }
};

struct ResultSet::CellView {
    std::uint8_t tag;
    const char* data;     // after the tag (and the length, for texts)
    std::uint32_t length; // of a text
};

// Appends rows to a result, cell by cell in column order.
class RowWriter {
public:
    explicit RowWriter(ResultSet& out)
        : m_out(out) {}

    // room: the most the row can take, from the cell sizes above.
    void beginRow(std::size_t room) {
        ResultSet::Block* b = m_out.m_open ? m_out.m_blocks.back().get() : nullptr;
        if (!b || b->capacity - b->size < room) {
            if (b)
                b->seal();
            std::size_t cap = m_nextBlock;
            m_nextBlock = std::min(kLargestBlock, m_nextBlock * 2);
            auto block = std::make_shared<ResultSet::Block>(std::max(cap, room));
            block->rowStarts.reserve(block->capacity / 64);
            m_out.m_blocks.push_back(std::move(block));
            m_out.m_firstRows.push_back(m_out.m_rows);
            m_out.m_open = true;
            b = m_out.m_blocks.back().get();
        }
        m_block = b;
        b->rowStarts.push_back(std::uint32_t(b->size));
        m_at = b->bytes + b->size;
    }
    void endRow() {
        m_block->size = std::size_t(m_at - m_block->bytes);
        ++m_out.m_rows;
    }

    void null() { *m_at++ = char(kNull); }
    void text(const char* data, std::size_t length) {
        if (length <= kShortTextMax) {
            *m_at++ = char(length);
        } else if (length <= 0xFFFF) {
            *m_at++ = char(kText16);
            const auto n = std::uint16_t(length);
            std::memcpy(m_at, &n, sizeof n);
            m_at += sizeof n;
        } else {
            *m_at++ = char(kText32);
            const auto n = std::uint32_t(length);
            std::memcpy(m_at, &n, sizeof n);
            m_at += sizeof n;
        }
        if (length)
            std::memcpy(m_at, data, length);
        m_at += length;
    }
    void integer(qint64 v) {
        *m_at++ = char(kSigned);
        varint((std::uint64_t(v) << 1) ^ std::uint64_t(v >> 63));
    }
    void unsignedInteger(quint64 v) {
        *m_at++ = char(kUnsigned);
        varint(v);
    }
    void date(const MYSQL_TIME& t) {
        *m_at++ = char(kDate);
        put16(t.year);
        *m_at++ = char(t.month);
        *m_at++ = char(t.day);
    }
    void time(const MYSQL_TIME& t) {
        *m_at++ = char(kTime);
        *m_at++ = char(t.neg ? 1 : 0);
        // A TIME spans up to 838 hours; some servers send the days apart.
        put16(t.hour + t.day * 24);
        *m_at++ = char(t.minute);
        *m_at++ = char(t.second);
    }
    void dateTime(const MYSQL_TIME& t) {
        *m_at++ = char(kDateTime);
        put16(t.year);
        *m_at++ = char(t.month);
        *m_at++ = char(t.day);
        *m_at++ = char(t.hour);
        *m_at++ = char(t.minute);
        *m_at++ = char(t.second);
    }

private:
    void varint(std::uint64_t v) {
        while (v >= 0x80) {
            *m_at++ = char(std::uint8_t(v) | 0x80);
            v >>= 7;
        }
        *m_at++ = char(v);
    }
    void put16(unsigned v) {
        const auto n = std::uint16_t(v);
        std::memcpy(m_at, &n, sizeof n);
        m_at += sizeof n;
    }

    ResultSet& m_out;
    ResultSet::Block* m_block = nullptr;
    char* m_at = nullptr;
    std::size_t m_nextBlock = kFirstBlock;
};

namespace {

// Codes whose server text names the account and the client's address.
bool namesTheAccount(unsigned code) {
    switch (code) {
    case 1044: // ER_DBACCESS_DENIED_ERROR
    case 1045: // ER_ACCESS_DENIED_ERROR
    case 1142: // ER_TABLEACCESS_DENIED_ERROR
    case 1143: // ER_COLUMNACCESS_DENIED_ERROR
    case 1227: // ER_SPECIFIC_ACCESS_DENIED_ERROR
    case 1370: // ER_PROCACCESS_DENIED_ERROR
        return true;
    default:
        return false;
    }
}

enum class Kind { TimedOut, CannotConnect, Lost, Certificate, Refused, Failed };

Kind kindOf(unsigned code, bool timedOut) {
    if (timedOut)
        return Kind::TimedOut;
    switch (code) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_UNKNOWN_HOST:
    case CR_SERVER_HANDSHAKE_ERR:
        return Kind::CannotConnect;
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
        return Kind::Lost;
    case CR_SSL_CONNECTION_ERROR:
        return Kind::Certificate;
    default:
        return namesTheAccount(code) ? Kind::Refused : Kind::Failed;
    }
}

QString causeText(unsigned code, bool timedOut, const QString& serverMessage) {
    switch (kindOf(code, timedOut)) {
    case Kind::TimedOut:
        return u"데이터베이스 서버가 제한 시간 안에 응답하지 않았습니다."_s;
    case Kind::CannotConnect:
        return u"데이터베이스 서버에 연결할 수 없습니다."_s;
    case Kind::Lost:
        return u"데이터베이스 서버와의 연결이 끊어졌습니다."_s;
    // Told apart from a refused account: the administrator, not the agent's password, is
    // who can fix it. The connector's own words go to the log.
    case Kind::Certificate: {
        // By the fault the connector (or the client's own check) names, in OpenSSL's and
        // Qt's words; those words themselves go to the log only.
        const QString m = serverMessage.toLower();
        if (m.contains(u"issuer") || m.contains(u"self signed") || m.contains(u"self-signed") ||
            m.contains(u"not trusted") || m.contains(u"untrusted"))
            return u"데이터베이스 서버의 인증서를 알 수 없는 기관이 발급하여 연결하지 "
                   "않았습니다."_s;
        if (m.contains(u"expired") || m.contains(u"not yet valid"))
            return u"데이터베이스 서버의 인증서가 만료되었거나 유효 기간을 벗어나 연결하지 "
                   "않았습니다."_s;
        if (m.contains(u"validation of ssl server certificate failed") ||
            m.contains(u"does not name") || m.contains(u"host name") || m.contains(u"fingerprint"))
            return u"데이터베이스 서버의 인증서가 다른 서버의 것이어서 연결하지 않았습니다."_s;
        return u"데이터베이스 서버의 보안 연결(TLS)을 확인할 수 없어 연결하지 않았습니다. 서버 "
               "인증서가 만료되었거나, 다른 서버의 것이거나, 알 수 없는 기관이 발급했거나, "
               "서버가 보안 연결을 받지 않습니다."_s;
    }
    case Kind::Refused:
        return u"데이터베이스 서버가 이 프로그램의 계정을 받아들이지 않았거나 계정에 권한이 "
               "없습니다 (오류 번호 %1)."_s.arg(code);
    case Kind::Failed:
        break;
    }
    return u"데이터베이스 서버가 요청을 처리하지 못했습니다 (오류 번호 %1)."_s.arg(code);
}

// What was kept and what the agent can do: a statement the server may have run before the
// answer was lost is neither said to be done nor said to be undone.
QString reportText(unsigned code, bool timedOut, const QString& serverMessage) {
    QString next;
    switch (kindOf(code, timedOut)) {
    case Kind::TimedOut:
    case Kind::Lost:
        next = u"방금 한 작업이 처리되었는지 알 수 없습니다. 목록을 다시 읽어 확인한 뒤에 "
               "필요하면 다시 해 주십시오. 계속되면 관리자에게 알려 주십시오."_s;
        break;
    case Kind::CannotConnect:
        next = u"이 작업은 처리되지 않았습니다. 네트워크 연결을 확인하고 잠시 뒤에 다시 해 "
               "주십시오. 계속되면 관리자에게 알려 주십시오."_s;
        break;
    case Kind::Certificate:
    case Kind::Refused:
    case Kind::Failed:
        next = u"이 작업은 처리되지 않았습니다. 관리자에게 알려 주십시오."_s;
        break;
    }
    return causeText(code, timedOut, serverMessage) + u'\n' + next;
}

QString detailText(const QString& statement, unsigned code, const QString& serverMessage,
                   bool timedOut) {
    QString d = u"database error %1"_s.arg(code);
    if (timedOut)
        d += u" (timed out)"_s;
    if (!serverMessage.isEmpty() && !namesTheAccount(code))
        d += u": "_s + serverMessage;
    if (!statement.isEmpty())
        d += u"; statement: "_s + statement;
    return d;
}

} // namespace

DbError::DbError(QString statement, unsigned code, QString serverMessage, bool timedOut)
    : AppError(reportText(code, timedOut, serverMessage), detailText(statement, code, serverMessage, timedOut))
    , m_statement(std::move(statement))
    , m_code(code)
    , m_serverMessage(std::move(serverMessage))
    , m_timedOut(timedOut) {}

bool DbError::deadlocked() const {
    return !m_timedOut && (m_code == ER_LOCK_DEADLOCK || m_code == ER_AUTOINC_READ_FAILED);
}

QString DbError::cause() const {
    return causeText(m_code, m_timedOut, m_serverMessage);
}

bool DbError::certificateRefused() const {
    return m_code == CR_SSL_CONNECTION_ERROR;
}

bool DbError::accountRefused() const {
    return m_code == 1045 || m_code == 1044;
}

QString DbError::report() const {
    return message();
}

int ResultSet::columnIndex(const QString& name) const {
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const char* ResultSet::rowData(int row) const {
    const auto it = std::upper_bound(m_firstRows.begin(), m_firstRows.end(), row);
    const std::size_t b = std::size_t(it - m_firstRows.begin()) - 1;
    const Block& block = *m_blocks[b];
    return block.bytes + block.rowStarts[std::size_t(row - m_firstRows[b])];
}

ResultSet::CellView ResultSet::cell(int row, int column) const {
    const auto* p = reinterpret_cast<const unsigned char*>(rowData(row));
    for (int c = 0;; ++c) {
        const std::uint8_t tag = *p++;
        std::uint32_t length = 0;
        std::size_t skip;
        if (tag <= kShortTextMax) {
            length = tag;
            skip = length;
        } else if (tag == kText16) {
            length = get16(reinterpret_cast<const char*>(p));
            p += 2;
            skip = length;
        } else if (tag == kText32) {
            length = get32(reinterpret_cast<const char*>(p));
            p += 4;
            skip = length;
        } else if (tag == kSigned || tag == kUnsigned) {
            if (c == column)
                return {tag, reinterpret_cast<const char*>(p), 0};
            getVarint(p);
            continue;
        } else {
            skip = tag == kNull ? 0 : tag == kDate ? 4 : tag == kTime ? 5 : 7;
        }
        if (c == column)
            return {tag, reinterpret_cast<const char*>(p), length};
        p += skip;
    }
}

bool ResultSet::isNull(int row, int column) const {
    return cell(row, column).tag == kNull;
}

QString ResultSet::text(int row, int column) const {
    const CellView c = cell(row, column);
    if (c.tag <= kText32)
        return c.length ? cp949::decode(QByteArrayView(c.data, c.length)) : QString();
    const auto* p = reinterpret_cast<const unsigned char*>(c.data);
    switch (c.tag) {
    case kSigned: {
        const std::uint64_t z = getVarint(p);
        return QString::number(qint64(z >> 1) ^ -qint64(z & 1));
    }
    case kUnsigned:
        return QString::number(quint64(getVarint(p)));
    case kDate:
    case kDateTime:
    case kTime: {
        char16_t buf[20];
        const char16_t* end = putTemporal(buf, c.tag, c.data);
        return QString(reinterpret_cast<const QChar*>(buf), end - buf);
    }
    default: // NULL
        return QString();
    }
}

QString ResultSet::text(int row, const QString& column) const {
    const int c = columnIndex(column);
    return c < 0 ? QString() : text(row, c);
}

void ResultSet::utf8(int row, int column, QByteArray& out) const {
    const CellView c = cell(row, column);
    if (c.tag <= kText32) {
        cp949::toUtf8(QByteArrayView(c.data, c.length), out);
        return;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(c.data);
    char buf[24];
    char* end = buf;
    switch (c.tag) {
    case kSigned: {
        const std::uint64_t z = getVarint(p);
        end = std::to_chars(buf, buf + sizeof buf, qint64(z >> 1) ^ -qint64(z & 1)).ptr;
        break;
    }
    case kUnsigned:
        end = std::to_chars(buf, buf + sizeof buf, getVarint(p)).ptr;
        break;
    case kDate:
    case kDateTime:
    case kTime:
        end = putTemporal(buf, c.tag, c.data);
        break;
    default: // NULL
        break;
    }
    out.resize(end - buf);
    if (end != buf)
        std::memcpy(out.data(), buf, std::size_t(end - buf));
}

qint64 ResultSet::integer(int row, int column, qint64 fallback) const {
    const CellView c = cell(row, column);
    const auto* p = reinterpret_cast<const unsigned char*>(c.data);
    if (c.tag == kSigned) {
        const std::uint64_t z = getVarint(p);
        return qint64(z >> 1) ^ -qint64(z & 1);
    }
    if (c.tag == kUnsigned)
        return qint64(getVarint(p));
    if (c.tag > kText32 || c.length == 0)
        return fallback;
    bool ok = false;
    const qint64 v = QByteArrayView(c.data, c.length).toLongLong(&ok);
    return ok ? v : fallback;
}

qint64 ResultSet::integer(int row, const QString& column, qint64 fallback) const {
    const int c = columnIndex(column);
    return c < 0 ? fallback : integer(row, c, fallback);
}

void ResultSet::append(ResultSet&& more) {
    if (more.m_rows == 0)
        return;
    if (m_columns.isEmpty())
        m_columns = more.m_columns;
    if (m_open)
        m_blocks.back()->seal();
    for (std::size_t i = 0; i < more.m_blocks.size(); ++i) {
        m_firstRows.push_back(m_rows + more.m_firstRows[i]);
        m_blocks.push_back(std::move(more.m_blocks[i]));
    }
    m_rows += more.m_rows;
    m_open = more.m_open;
    more.m_blocks.clear();
    more.m_firstRows.clear();
    more.m_rows = 0;
    more.m_open = false;
}

ResultSet ResultSet::takeRows() {
    if (m_open)
        m_blocks.back()->seal();
    ResultSet taken;
    taken.m_columns = m_columns;
    taken.m_blocks = std::move(m_blocks);
    taken.m_firstRows = std::move(m_firstRows);
    taken.m_rows = m_rows;
    m_blocks.clear();
    m_firstRows.clear();
    m_rows = 0;
    m_open = false;
    return taken;
}

void ResultSet::replaceRow(int row, const ResultSet* with, int withRow) {
    if (row < 0 || row >= m_rows || (with && (withRow < 0 || withRow >= with->m_rows)))
        return;
    const auto rowBytes = [](const Block& block, std::size_t i) {
        const std::size_t end =
            i + 1 < block.rowStarts.size() ? block.rowStarts[i + 1] : block.size;
        return std::pair{block.bytes + block.rowStarts[i], end - block.rowStarts[i]};
    };
    const auto it = std::upper_bound(m_firstRows.begin(), m_firstRows.end(), row);
    const std::size_t b = std::size_t(it - m_firstRows.begin()) - 1;
    const Block& old = *m_blocks[b];
    const std::size_t at = std::size_t(row - m_firstRows[b]);
    std::pair<const char*, std::size_t> put{nullptr, 0};
    if (with) {
        const auto wit =
            std::upper_bound(with->m_firstRows.begin(), with->m_firstRows.end(), withRow);
        const std::size_t wb = std::size_t(wit - with->m_firstRows.begin()) - 1;
        put = rowBytes(*with->m_blocks[wb], std::size_t(withRow - with->m_firstRows[wb]));
    }
    const std::size_t size = old.size - rowBytes(old, at).second + put.second;
    auto fresh = std::make_shared<Block>(std::max<std::size_t>(size, 1));
    fresh->rowStarts.reserve(old.rowStarts.size());
    for (std::size_t i = 0; i < old.rowStarts.size(); ++i) {
        if (i == at && !with)
            continue;
        const auto [data, length] = i == at ? put : rowBytes(old, i);
        fresh->rowStarts.push_back(std::uint32_t(fresh->size));
        std::memcpy(fresh->bytes + fresh->size, data, length);
        fresh->size += length;
    }
    // A block being filled is replaced by a full one: the next rows start a new block.
    if (b + 1 == m_blocks.size())
        m_open = false;
    if (with) {
        m_blocks[b] = std::move(fresh);
        return;
    }
    --m_rows;
    for (std::size_t i = b + 1; i < m_firstRows.size(); ++i)
        --m_firstRows[i];
    if (fresh->rowStarts.empty()) {
        m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(b));
        m_firstRows.erase(m_firstRows.begin() + std::ptrdiff_t(b));
    } else {
        m_blocks[b] = std::move(fresh);
    }
}

qint64 ResultSet::memoryUsed() const {
    qint64 n =
        qint64(m_blocks.capacity() * sizeof(m_blocks[0]) + m_firstRows.capacity() * sizeof(int));
    for (const auto& b : m_blocks)
        n += qint64(sizeof(Block) + b->capacity + b->rowStarts.capacity() * sizeof(std::uint32_t));
    return n;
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
        throw DbError(QString(), CR_OUT_OF_MEMORY, u"out of memory"_s);
    const QByteArray charset = params.charset.toLatin1();
    const unsigned int connectTimeout = unsigned(params.connectTimeoutSec);
    const unsigned int readTimeout = unsigned(params.readTimeoutSec);
    const unsigned int writeTimeout = unsigned(params.writeTimeoutSec);
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, charset.constData());
    mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    mysql_optionsv(m, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);

    const TlsSettings& tls = params.tls;
    // The connector checks the certificate against the address it connects to; a site
    // that names its server otherwise has the name checked here, after the handshake.
    const bool ownNameCheck = tls.enabled() && tls.nameFor(params.host) != params.host;
    const QByteArray ca = QFile::encodeName(tls.caFile);
    const QByteArray cert = QFile::encodeName(tls.certFile);
    const QByteArray key = QFile::encodeName(tls.keyFile);
    if (tls.enabled()) {
        const my_bool on = 1;
        const my_bool connectorChecks = ownNameCheck ? 0 : 1;
        if (!ca.isEmpty())
            mysql_optionsv(m, MYSQL_OPT_SSL_CA, ca.constData());
        else
            mysql_optionsv(m, MYSQL_OPT_SSL_CAPATH, "/etc/ssl/certs");
        if (!cert.isEmpty()) {
            mysql_optionsv(m, MYSQL_OPT_SSL_CERT, cert.constData());
            mysql_optionsv(m, MYSQL_OPT_SSL_KEY, key.constData());
        }
        mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &connectorChecks);
        if (tls.mode == TlsSettings::Mode::Required)
            mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &on);
    }
    // The configured name is checked before the login goes out (tlsprobe.h); the connector
    // then refuses any certificate but the one checked, before it sends the account.
    QByteArray fingerprint;
    if (ownNameCheck) {
        const TlsProbe probe =
            TlsProbe::run(params.host, quint16(params.port), tls, params.connectTimeoutSec);
        if (probe.outcome == TlsProbe::Outcome::Refused) {
            mysql_close(m);
            qCWarning(lcData) << "connect to" << params.host << "refused, TLS:" << probe.problem;
            throw DbError(QString(), CR_SSL_CONNECTION_ERROR, probe.problem);
        }
        fingerprint = probe.fingerprint;
        if (probe.outcome == TlsProbe::Outcome::Verified)
            mysql_optionsv(m, MARIADB_OPT_TLS_PEER_FP, fingerprint.constData());
    }

    const QByteArray host = params.host.toUtf8();
    const QByteArray user = params.user.toUtf8();
    QByteArray pass = params.password.toUtf8();
    const QByteArray db = params.database.toUtf8();
    // An empty host would mean the local socket of some other server: refuse it here.
    const bool connected =
        !host.isEmpty() &&
        mysql_real_connect(m, host.constData(), user.constData(), pass.constData(), db.constData(),
                           params.port, nullptr, 0);
    const int socketErrno = errno;
    // The copy handed to the connector is ours to wipe; the connector drops its own once
    // the handshake is done. m_params keeps one for connecting again after a lost link.
    sodium_memzero(pass.data(), std::size_t(pass.size()));
    if (!connected) {
        const unsigned code = host.isEmpty() ? unsigned(CR_UNKNOWN_HOST) : mysql_errno(m);
        const QString message = host.isEmpty() ? u"no host"_s : cp949::decode(mysql_error(m));
        const bool late = !host.isEmpty() && timedOut(code, socketErrno);
        // Preferred takes a server that offers no TLS in clear, as its greeting tells; a
        // certificate that fails its check is never a reason to go on in clear.
        unsigned long serverCaps = 0;
        if (code == CR_SSL_CONNECTION_ERROR)
            mariadb_get_infov(m, MARIADB_CONNECTION_SERVER_CAPABILITIES, &serverCaps);
        mysql_close(m);
        if (code == CR_SSL_CONNECTION_ERROR && tls.mode == TlsSettings::Mode::Preferred &&
            serverCaps != 0 && !(serverCaps & CLIENT_SSL)) {
            qCInfo(lcData) << "server" << params.host << "offers no TLS; connecting in clear";
            ConnectParams clear = params;
            clear.tls.mode = TlsSettings::Mode::Off;
            // Connecting again after a lost link asks the server anew.
            try {
                connect(clear);
            } catch (const DbError&) {
                m_params = params;
                throw;
            }
            m_params = params;
            return;
        }
        // The server's text may name the account: the code alone goes to the log. A TLS
        // failure's text is the connector's and names the certificate's fault.
        DbError error(QString(), code, message, late);
        if (code == CR_SSL_CONNECTION_ERROR)
            qCWarning(lcData) << "connect to" << params.host << "refused, TLS:" << message;
        else
            qCWarning(lcData).noquote()
                << "connect to" << params.host << "failed," << error.detail();
        throw error;
    }
    // A row locked by another session must fail on the server, before the client stops
    // waiting: a client that gives up first cannot know whether the statement ran once the
    // lock went. Locks of both kinds (rows, and tables being altered) then end in error 1205,
    // with nothing applied.
    const int lockWait = std::max(1, params.readTimeoutSec - kLockWaitMargin);
    const QByteArray set = QByteArrayLiteral("SET SESSION innodb_lock_wait_timeout = ") +
                           QByteArray::number(lockWait) +
                           QByteArrayLiteral(", lock_wait_timeout = ") +
                           QByteArray::number(lockWait);
    if (mysql_real_query(m, set.constData(), static_cast<unsigned long>(set.size()))) {
        const int setErrno = errno;
        const unsigned code = mysql_errno(m);
        const QString message = cp949::decode(mysql_error(m));
        const bool late = timedOut(code, setErrno);
        mysql_close(m);
        DbError error(QString(), code, message, late);
        qCWarning(lcData).noquote() << "session setup failed," << error.detail();
        throw error;
    }
    if (ownNameCheck && mysql_get_ssl_cipher(m)) {
        const QString problem = certificateProblem(m, tls.nameFor(params.host));
        if (!problem.isEmpty()) {
            mysql_close(m);
            qCWarning(lcData) << "connect to" << params.host << "refused, TLS:" << problem;
            throw DbError(QString(), CR_SSL_CONNECTION_ERROR, problem);
        }
    }
    m_mysql = m;
}

quint64 Database::connectionId() const {
    return m_mysql ? quint64(mysql_thread_id(m_mysql)) : 0;
}

void Database::runPlain(const char* sql) {
    const Statement s{QString::fromLatin1(sql), {}};
    if (mysql_real_query(m_mysql, sql, static_cast<unsigned long>(std::strlen(sql))))
        fail(s, nullptr);
}

void Database::begin() {
    if (m_transaction)
        throw DbError(u"START TRANSACTION"_s, CR_COMMANDS_OUT_OF_SYNC,
                      u"a transaction is open already"_s);
    if (!m_mysql) {
        if (!m_hasParams)
            throw DbError(u"START TRANSACTION"_s, CR_SERVER_GONE_ERROR, u"not connected"_s);
        try {
            connect(m_params);
        } catch (const DbError& e) {
            throw DbError(u"START TRANSACTION"_s, e.code(), e.serverMessage(), e.timedOut());
        }
    }
    runPlain("START TRANSACTION");
    m_transaction = true;
}

void Database::commit() {
    if (!m_mysql) {
        m_transaction = false;
        throw DbError(u"COMMIT"_s, CR_SERVER_LOST, u"the connection was lost in the transaction"_s);
    }
    // Ended either way: a COMMIT that fails leaves no transaction to go on with.
    m_transaction = false;
    runPlain("COMMIT");
}

void Database::rollback() {
    m_transaction = false;
    if (m_mysql)
        runPlain("ROLLBACK");
}

QString Database::tlsCipher() const {
    const char* cipher = m_mysql ? mysql_get_ssl_cipher(m_mysql) : nullptr;
    return cipher ? QString::fromLatin1(cipher) : QString();
}

void Database::close() {
    if (m_mysql) {
        mysql_close(m_mysql);
        m_mysql = nullptr;
    }
}

void Database::fail(const Statement& statement, st_mysql_stmt* stmt) {
    const int socketErrno = errno;
    const unsigned code = stmt ? mysql_stmt_errno(stmt) : mysql_errno(m_mysql);
    const QString message = cp949::decode(stmt ? mysql_stmt_error(stmt) : mysql_error(m_mysql));
    const bool late = timedOut(code, socketErrno);
    DbError error(statement.text, code, message, late);
    // Where an administrator finds which statement failed and the server's words for it.
    qCWarning(lcData).noquote() << "statement failed," << error.detail();
    if (connectionGone(code))
        close();
    throw error;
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
                      u"placeholder count does not match the values"_s);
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
        if (m_transaction)
            throw DbError(statement.text, CR_SERVER_LOST,
                          u"the connection was lost in the transaction"_s);
        if (!m_hasParams)
            throw DbError(statement.text, CR_SERVER_GONE_ERROR, u"not connected"_s);
        try {
            connect(m_params);
        } catch (const DbError& e) {
            throw DbError(statement.text, e.code(), e.serverMessage(), e.timedOut());
        }
        return prepareOnce(statement);
    }
    try {
        return prepareOnce(statement);
    } catch (const DbError& e) {
        // Nothing was executed yet, so trying again cannot run the statement twice; in a
        // transaction the new connection would not hold what came before.
        if (!connectionGone(e.code()) || !m_hasParams || m_transaction)
            throw;
        qCInfo(lcData) << "connection lost; connecting again";
        try {
            connect(m_params);
        } catch (const DbError& again) {
            throw DbError(statement.text, again.code(), again.serverMessage(), again.timedOut());
        }
        return prepareOnce(statement);
    }
}

void Database::fetchRows(st_mysql_stmt* stmt, const Statement& statement, ResultSet& out,
                         const RowSink& sink, int every) {
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
    if (!meta) {
        if (sink)
            sink(out, true);
        return;
    }
    struct MetaGuard {
        MYSQL_RES* r;
        ~MetaGuard() { mysql_free_result(r); }
    } guard{meta};

    const unsigned n = mysql_num_fields(meta);
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    out.m_columns.clear();
    for (unsigned i = 0; i < n; ++i)
        out.m_columns.append(cp949::decode(fields[i].name));

    // The rows are fetched as the server sends them, never stored by the connector first:
    // the first row is in hand while the server still sends the rest.
    std::vector<MYSQL_BIND> binds(n);
    std::vector<Fetched> kinds(n);
    std::vector<QByteArray> buffers(n);
    std::vector<long long> numbers(n);
    std::vector<MYSQL_TIME> times(n);
    std::vector<unsigned long> lengths(n);
    std::vector<my_bool> nulls(n), errors(n);
    for (unsigned i = 0; i < n; ++i) {
        MYSQL_BIND& b = binds[i];
        std::memset(&b, 0, sizeof b);
        b.length = &lengths[i];
        b.is_null = &nulls[i];
        b.error = &errors[i];
        kinds[i] = fetchedAs(fields[i]);
        switch (kinds[i]) {
        case Fetched::Signed:
        case Fetched::Unsigned:
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &numbers[i];
            b.is_unsigned = kinds[i] == Fetched::Unsigned;
            break;
        case Fetched::Date:
        case Fetched::Time:
        case Fetched::DateTime:
            b.buffer_type = fields[i].type;
            b.buffer = &times[i];
            b.buffer_length = sizeof(MYSQL_TIME);
            break;
        case Fetched::Text: {
            const unsigned long width = fields[i].length > kMaxDeclaredWidth
                                            ? kWideColumnBuffer
                                            : std::max(fields[i].length, 16UL);
            buffers[i].resize(qsizetype(width) + 1);
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = buffers[i].data();
            b.buffer_length = width;
            break;
        }
        }
    }
    if (mysql_stmt_bind_result(stmt, binds.data()))
        fail(statement, stmt);

    // The most a cell of column i takes with a value of `length` bytes.
    const auto cellRoom = [&](unsigned i, unsigned long length) -> std::size_t {
        switch (kinds[i]) {
        case Fetched::Text:
            return textCellSize(length);
        case Fetched::Signed:
        case Fetched::Unsigned:
            return kMaxNumberCell;
        case Fetched::Date:
            return kDateCell;
        case Fetched::Time:
            return kTimeCell;
        case Fetched::DateTime:
            return kDateTimeCell;
        }
        return 0;
    };
    std::size_t widestRow = 0;
    for (unsigned i = 0; i < n; ++i)
        widestRow += cellRoom(i, binds[i].buffer_length);

    RowWriter w(out);
    QByteArray wide;
    int sinceSink = 0;
    for (;;) {
        const int rc = mysql_stmt_fetch(stmt);
        if (rc == MYSQL_NO_DATA)
            break;
        if (rc == 1)
            fail(statement, stmt);
        // Cells that fit their buffers are no wider than them; only a row the connector
        // reports cut short needs its cells measured.
        std::size_t room = widestRow;
        if (rc == MYSQL_DATA_TRUNCATED) {
            room = 0;
            for (unsigned i = 0; i < n; ++i)
                room += cellRoom(i, nulls[i] ? 0 : lengths[i]);
        }
        w.beginRow(room);
        for (unsigned i = 0; i < n; ++i) {
            if (nulls[i]) {
                w.null();
                continue;
            }
            switch (kinds[i]) {
            case Fetched::Signed:
                w.integer(numbers[i]);
                break;
            case Fetched::Unsigned:
                w.unsignedInteger(quint64(numbers[i]));
                break;
            case Fetched::Date:
                w.date(times[i]);
                break;
            case Fetched::Time:
                w.time(times[i]);
                break;
            case Fetched::DateTime:
                w.dateTime(times[i]);
                break;
            case Fetched::Text: {
                const char* data = buffers[i].constData();
                const unsigned long len = lengths[i];
                if (len > binds[i].buffer_length) {
                    // Wider than its buffer (MYSQL_DATA_TRUNCATED): fetch this cell whole.
                    wide.resize(qsizetype(len));
                    MYSQL_BIND one = binds[i];
                    one.buffer = wide.data();
                    one.buffer_length = len;
                    if (mysql_stmt_fetch_column(stmt, &one, i, 0))
                        fail(statement, stmt);
                    data = wide.constData();
                }
                w.text(data, len);
                break;
            }
            }
        }
        w.endRow();
        if (sink && ++sinceSink == every) {
            sinceSink = 0;
            if (!sink(out, false)) {
                // Fetching the rest only to throw it away would take as long as reading it;
                // a closed connection ends the statement on the server at once.
                qCInfo(lcData) << "reading stopped; closing the connection";
                close();
                return;
            }
        }
    }
    // Every row is in: the last block gives back the room it will never fill.
    if (out.m_open) {
        out.m_blocks.back()->seal();
        out.m_open = false;
    }
    if (sink)
        sink(out, true);
}

ResultSet Database::query(const Statement& statement) {
    ResultSet out;
    auto p = prepare(statement);
    if (mysql_stmt_execute(p->stmt))
        fail(statement, p->stmt);
    fetchRows(p->stmt, statement, out, RowSink(), 0);
    return out;
}

void Database::query(const Statement& statement, const RowSink& sink, int every) {
    ResultSet out;
    auto p = prepare(statement);
    if (mysql_stmt_execute(p->stmt))
        fail(statement, p->stmt);
    fetchRows(p->stmt, statement, out, sink, std::max(every, 1));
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
    RowWriter w(out);
    std::vector<QByteArray> cells(static_cast<std::size_t>(n));
    for (const QList<std::optional<QString>>& row : rows) {
        std::size_t room = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const bool null = i >= row.size() || !row.at(i);
            cells[std::size_t(i)] = null ? QByteArray() : cp949::encode(*row.at(i));
            room += null ? 1 : textCellSize(std::size_t(cells[std::size_t(i)].size()));
        }
        w.beginRow(room);
        for (qsizetype i = 0; i < n; ++i) {
            if (i >= row.size() || !row.at(i))
                w.null();
            else
                w.text(cells[std::size_t(i)].constData(),
                       std::size_t(cells[std::size_t(i)].size()));
        }
        w.endRow();
    }
    return out;
}
