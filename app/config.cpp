#include "app/config.h"

#include "app/errors.h"
#include "app/inifile.h"
#include "app/logging.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
ClientConfig& current() {
    static ClientConfig c;
    return c;
}
// The [section] tls* keys. A file that asks for TLS in words the client does not know, or
// names a certificate that cannot be read, stops the client: going on in clear, or failing
// every connection later with a less clear reason, would both be worse.
TlsSettings readTls(const IniFile& ini, const QString& path, const QString& section,
                    bool clientCertificate) {
    auto fail = [&](const QString& key, const QString& why) {
        return AppError(u"프로그램 설정의 보안 연결(TLS) 값이 잘못되어 시작할 수 없습니다. "
                        "관리자에게 알려 주십시오."_s,
                        u"configuration %1 [%2] %3 is wrong: %4"_s.arg(path, section, key, why));
    };
    TlsSettings t;
    const QString key = u"tls"_s;
    const QString mode = ini.readString(section, key).trimmed().toLower();
    if (mode.isEmpty() || mode == u"off")
        t.mode = TlsSettings::Mode::Off;
    else if (mode == u"preferred")
        t.mode = TlsSettings::Mode::Preferred;
    else if (mode == u"required")
        t.mode = TlsSettings::Mode::Required;
    else
        throw fail(key, u"must be off, preferred or required"_s);

    auto readableFile = [&](const QString& k) {
        const QString file = ini.readString(section, k).trimmed();
        if (file.isEmpty())
            return file;
        const QFileInfo fi(file);
        if (!fi.isAbsolute())
            throw fail(k, u"must be an absolute path (%1)"_s.arg(file));
        if (!fi.isFile() || !fi.isReadable())
            throw fail(k, u"cannot read the file (%1)"_s.arg(file));
        return file;
    };
    t.caFile = readableFile(u"tls_ca"_s);
    t.verifyName = ini.readString(section, u"tls_host"_s).trimmed();
    if (clientCertificate) {
        t.certFile = readableFile(u"tls_cert"_s);
        t.keyFile = readableFile(u"tls_key"_s);
        if (t.certFile.isEmpty() != t.keyFile.isEmpty())
            throw fail(t.certFile.isEmpty() ? u"tls_cert"_s : u"tls_key"_s,
                       u"tls_cert and tls_key go together"_s);
    } else if (ini.hasKey(section, u"tls_cert"_s) || ini.hasKey(section, u"tls_key"_s)) {
        throw fail(u"tls_cert"_s, u"a client certificate serves the databases only"_s);
    }
    if (!t.enabled() && (!t.caFile.isEmpty() || !t.verifyName.isEmpty() || !t.certFile.isEmpty()))
        qCWarning(lcApp) << "configuration" << path << "section" << section
                         << "names TLS certificates but tls is off: the link stays in clear";
    return t;
}

// A key the client does not read is most often a misspelt one that was meant to change
// something. Named without its value: a misspelt password key would give the password away.
void warnUnknownKeys(const IniFile& ini, const QString& path) {
    const QStringList tls = {u"tls"_s, u"tls_ca"_s, u"tls_host"_s, u"tls_cert"_s, u"tls_key"_s};
    const QHash<QString, QStringList> known = {
        {u"directory"_s,
         QStringList{u"host"_s, u"user"_s, u"password"_s, u"connect_timeout"_s} + tls},
        {u"company"_s, QStringList{u"user"_s, u"password"_s, u"timeout"_s} + tls},
        {u"link"_s, QStringList{u"reconnect_max"_s, u"pong_timeout"_s, u"max_binary_mb"_s} + tls},
        {u"link.messaging"_s, tls},
        {u"link.file"_s, tls},
        {u"help"_s, {u"url"_s}},
        {u"update"_s, {u"public_key"_s}},
        {u"login"_s, {u"keyring"_s}},
    };
    QSet<QString> told;
    for (const auto& [section, key] : ini.entries()) {
        const QString name = u"[%1] %2"_s.arg(section, key);
        if (told.contains(name.toLower()))
            continue;
        const auto keys = known.constFind(section.toLower());
        if (keys != known.cend() && keys->contains(key, Qt::CaseInsensitive))
            continue;
        told.insert(name.toLower());
        qCWarning(lcApp).noquote()
            << u"configuration %1 %2 is not a setting of this version: ignored"_s.arg(path, name);
    }
}
} // namespace

const ClientConfig& config() {
    return current();
}

void setConfig(ClientConfig c) {
    current() = std::move(c);
}

void forgetDirectoryPassword() {
    QString& p = current().directoryPassword;
    // begin() gives this string a buffer of its own, which is then wiped.
    std::fill(p.begin(), p.end(), QChar(u'\0'));
    p.clear();
}

QString ClientConfig::locate(const QString& programDir) {
    const QString fromEnv = qEnvironmentVariable("ORBELIN_CONFIG");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString beside = QDir(programDir).filePath(u"orbelin.conf"_s);
    if (QFileInfo::exists(beside))
        return beside;
    return u"/etc/orbelin/orbelin.conf"_s;
}

ClientConfig ClientConfig::load(const QString& path) {
    // The agent reads what happened and whom to tell; the file and the key are for the
    // administrator, who finds them in the log.
    const QString tellAdmin = u" 관리자에게 알려 주십시오."_s;
    const QFileInfo info(path);
    if (!info.exists())
        throw AppError(u"프로그램 설정 파일이 없어 시작할 수 없습니다."_s + tellAdmin,
                       u"configuration file %1 does not exist"_s.arg(path));
    if (!info.isFile() || !info.isReadable())
        throw AppError(u"프로그램 설정 파일을 읽을 수 없어 시작할 수 없습니다."_s + tellAdmin,
                       u"configuration file %1 cannot be read"_s.arg(path));
    // Whoever can change the file can send the agent's login and the database accounts to
    // a server of their choosing. A group is no closer to the owner than anyone else: who
    // else is in it is not the client's to know.
    if (info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther))
        throw AppError(u"프로그램 설정 파일을 다른 사용자도 고칠 수 있어 안전하지 않으므로 "
                       "시작하지 않았습니다."_s +
                           tellAdmin,
                       u"configuration file %1 may be changed by its group or others: "
                       "chmod go-w"_s.arg(path));
    if (info.permissions() & QFileDevice::ReadOther)
        qCWarning(lcApp) << "configuration file" << path
                         << "is readable by every user of this machine and holds the database "
                            "passwords: chmod o-r";

    const IniFile ini(path);
    auto required = [&](const QString& section, const QString& key) {
        if (!ini.hasKey(section, key))
            throw AppError(u"프로그램 설정에 꼭 필요한 값이 빠져 있어 시작할 수 없습니다."_s +
                               tellAdmin,
                           u"configuration %1 lacks [%2] %3"_s.arg(path, section, key));
        return ini.readString(section, key);
    };
    // A number that is no number or out of its range is replaced, and the log says which
    // value was used instead: a silent 1 for a typed 0 costs an afternoon to find.
    auto bounded = [&](const QString& section, const QString& key, int fallback, int low,
                       int high) {
        if (!ini.hasKey(section, key))
            return fallback;
        const QString text = ini.readString(section, key).trimmed();
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok) {
            qCWarning(lcApp).noquote()
                << u"configuration %1 [%2] %3 = \"%4\" is not a whole number: %5 is used"_s
                       .arg(path, section, key, text)
                       .arg(fallback);
            return fallback;
        }
        const int used = qBound(low, value, high);
        if (used != value)
            qCWarning(lcApp).noquote()
                << u"configuration %1 [%2] %3 = %4 is outside %5..%6: %7 is used"_s
                       .arg(path, section, key)
                       .arg(value)
                       .arg(low)
                       .arg(high)
                       .arg(used);
        return used;
    };

    ClientConfig c;
    c.path = path;
    c.directoryHost = required(u"directory"_s, u"host"_s);
    c.directoryUser = required(u"directory"_s, u"user"_s);
    c.directoryPassword = required(u"directory"_s, u"password"_s);
    c.connectTimeoutSec = bounded(u"directory"_s, u"connect_timeout"_s, 5, 1, 60);
    c.directoryTls = readTls(ini, path, u"directory"_s, true);
    c.companyUser = required(u"company"_s, u"user"_s);
    c.companyPassword = required(u"company"_s, u"password"_s);
    c.companyTimeoutSec = bounded(u"company"_s, u"timeout"_s, 10, 1, 300);
    c.companyTls = readTls(ini, path, u"company"_s, true);
    const QString link = u"link"_s;
    // A channel's own section replaces [link]'s TLS keys whole: half of one and half of
    // the other would check a server against a name or authority nobody set for it.
    auto channelTls = [&](const QString& section) {
        const bool own = ini.hasKey(section, u"tls"_s) || ini.hasKey(section, u"tls_ca"_s) ||
                         ini.hasKey(section, u"tls_host"_s) || ini.hasKey(section, u"tls_cert"_s) ||
                         ini.hasKey(section, u"tls_key"_s);
        return readTls(ini, path, own ? section : link, false);
    };
    c.messagingTls = channelTls(u"link.messaging"_s);
    c.fileTls = channelTls(u"link.file"_s);
    c.linkRetryMaxSec = bounded(link, u"reconnect_max"_s, 30, 1, 600);
    c.linkPongTimeoutSec = bounded(link, u"pong_timeout"_s, 15, 3, 300);
    // Never below what a program update needs.
    c.linkMaxBinaryMiB = bounded(link, u"max_binary_mb"_s, 128, 64, 4096);
    c.helpUrl = ini.readString(u"help"_s, u"url"_s);
    c.updatePublicKey = ini.readString(u"update"_s, u"public_key"_s);
    const QString keyring = ini.readString(u"login"_s, u"keyring"_s).trimmed().toLower();
    c.loginKeyring = keyring != u"off"_s;
    if (!keyring.isEmpty() && keyring != u"off"_s && keyring != u"auto"_s)
        qCWarning(lcApp) << "configuration" << path << "[login] keyring" << keyring
                         << "is neither auto nor off: auto is used";
    warnUnknownKeys(ini, path);
    return c;
}
