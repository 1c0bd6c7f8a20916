#include "app/config.h"

#include "app/errors.h"
#include "app/inifile.h"
#include "app/logging.h"

#include <QDir>
#include <QFileInfo>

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
        return AppError(u"설정 파일 %1 의 [%2] %3 값이 잘못되었습니다: %4"_s
                            .arg(path, section, key, why));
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
        throw fail(key, u"off, preferred, required 중 하나여야 합니다"_s);

    auto readableFile = [&](const QString& k) {
        const QString file = ini.readString(section, k).trimmed();
        if (file.isEmpty())
            return file;
        const QFileInfo fi(file);
        if (!fi.isAbsolute())
            throw fail(k, u"절대 경로여야 합니다 (%1)"_s.arg(file));
        if (!fi.isFile() || !fi.isReadable())
            throw fail(k, u"파일을 읽을 수 없습니다 (%1)"_s.arg(file));
        return file;
    };
    t.caFile = readableFile(u"tls_ca"_s);
    t.verifyName = ini.readString(section, u"tls_host"_s).trimmed();
    if (clientCertificate) {
        t.certFile = readableFile(u"tls_cert"_s);
        t.keyFile = readableFile(u"tls_key"_s);
        if (t.certFile.isEmpty() != t.keyFile.isEmpty())
            throw fail(t.certFile.isEmpty() ? u"tls_cert"_s
                                            : u"tls_key"_s,
                       u"tls_cert 와 tls_key 는 함께 설정해야 합니다"_s);
    } else if (ini.hasKey(section, u"tls_cert"_s) ||
               ini.hasKey(section, u"tls_key"_s)) {
        throw fail(u"tls_cert"_s,
                   u"클라이언트 인증서는 데이터베이스에만 쓸 수 있습니다"_s);
    }
    if (!t.enabled() && (!t.caFile.isEmpty() || !t.verifyName.isEmpty() || !t.certFile.isEmpty()))
        qCWarning(lcApp) << "configuration" << path << "section" << section
                         << "names TLS certificates but tls is off: the link stays in clear";
    return t;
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
    const QFileInfo info(path);
    if (!info.exists())
        throw AppError(u"설정 파일이 없습니다: %1"_s.arg(path));
    if (!info.isFile() || !info.isReadable())
        throw AppError(u"설정 파일을 읽을 수 없습니다: %1"_s.arg(path));
    // Whoever can change the file can send the agent's login and the database accounts to
    // a server of their choosing. A group is no closer to the owner than anyone else: who
    // else is in it is not the client's to know.
    if (info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther))
        throw AppError(u"설정 파일 %1 을(를) 다른 사용자도 고칠 수 있어 사용할 수 "
                                      "없습니다. 관리자에게 권한 변경(chmod go-w)을 요청하십시오."_s
                           .arg(path));
    if (info.permissions() & QFileDevice::ReadOther)
        qCWarning(lcApp) << "configuration file" << path
                         << "is readable by every user of this machine and holds the database "
                            "passwords: chmod o-r";

    const IniFile ini(path);
    auto required = [&](const QString& section, const QString& key) {
        if (!ini.hasKey(section, key))
            throw AppError(
                u"설정 파일 %1 에 [%2] %3 값이 없습니다."_s.arg(path, section, key));
        return ini.readString(section, key);
    };

    ClientConfig c;
    c.path = path;
    c.directoryHost = required(u"directory"_s, u"host"_s);
    c.directoryUser = required(u"directory"_s, u"user"_s);
    c.directoryPassword = required(u"directory"_s, u"password"_s);
    c.connectTimeoutSec = qBound(
        1, ini.readInteger(u"directory"_s, u"connect_timeout"_s, 5), 60);
    c.directoryTls = readTls(ini, path, u"directory"_s, true);
    c.companyUser = required(u"company"_s, u"user"_s);
    c.companyPassword = required(u"company"_s, u"password"_s);
    c.companyTimeoutSec =
        qBound(1, ini.readInteger(u"company"_s, u"timeout"_s, 10), 300);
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
    c.linkRetryMaxSec = qBound(1, ini.readInteger(link, u"reconnect_max"_s, 30), 600);
    c.linkPongTimeoutSec =
        qBound(3, ini.readInteger(link, u"pong_timeout"_s, 15), 300);
    // Never below what a program update needs.
    c.linkMaxBinaryMiB =
        qBound(64, ini.readInteger(link, u"max_binary_mb"_s, 128), 4096);
    c.helpUrl = ini.readString(u"help"_s, u"url"_s);
    c.updatePublicKey = ini.readString(u"update"_s, u"public_key"_s);
    return c;
}
