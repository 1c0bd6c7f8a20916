/*
 * Turns an INI file into a SimConfig, or stops at a problem and reports it through *error. Single
 * settings are read through IniFile, with remarks stripped and defaults filled in, while the
 * agents list is walked straight from the file's text. load() checks values as it goes, so a
 * returned configuration has passed each of its checks. The lookups at the end work on the agents
 * list that load() filled, whose numbers are already reduced to digits.
 */
#include "simconfig.h"

#include "app/codec.h"
#include "app/helpers.h"
#include "app/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Values may carry a trailing "; remark", as in the shipped example. Only a ";" after
// white space starts one, so a password holding ";" stays whole.
QString stripRemark(const QString& value) {
    static const QRegularExpression remark(u"\\s;.*$"_s);
    QString v = value;
    v.remove(remark);
    return v.trimmed();
}

// The fallback stands in only for a missing key. A key that is present but blank gives an empty
// string, so "name=" does not become "orbdata".
QString value(const IniFile& ini, const QString& section, const QString& key,
              const QString& fallback = {}) {
    if (!ini.hasKey(section, key))
        return fallback;
    return stripRemark(ini.readString(section, key));
}

// A missing or blank value gives the fallback; text that is no number or lies outside min to max
// gives nullopt and sets *error. For "file_port=70000" the range 1 to 65535 fails and load()
// stops.
std::optional<int> number(const IniFile& ini, const QString& section, const QString& key,
                          int fallback, int min, int max, QString* error) {
    const QString text = value(ini, section, key);
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max) {
        *error =
            u"[%1] %2 must be a whole number from %3 to %4"_s.arg(section, key).arg(min).arg(max);
        return std::nullopt;
    }
    return v;
}

// The reader edits single keys; the agents section is a list whose keys are the data, so
// it is walked here line by line with the same rules (";" and "#" lines are remarks).
QList<std::pair<QString, QString>> sectionEntries(const QString& path, const QString& section) {
    QList<std::pair<QString, QString>> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QString text = textfile::decode(f.readAll()).text;
    static const QRegularExpression lineBreak(u"\r\n|\r|\n"_s);
    bool inSection = false;
    for (const QString& raw : text.split(lineBreak)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            inSection =
                line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        // The first "=" divides the line and must have something before it: "010-1234 = kim ; desk
        // 3" becomes "010-1234" and "kim".
        const qsizetype eq = line.indexOf(u'=');
        if (inSection && eq > 0)
            out.append({line.left(eq).trimmed(), stripRemark(line.mid(eq + 1))});
    }
    return out;
}

// An empty path stays empty, because an empty updateFile means that no update is offered.
// Otherwise "recordings" beside /srv/sim/orb.ini becomes /srv/sim/recordings, whatever the working
// directory is.
QString besideConfig(const QString& configPath, const QString& path) {
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return QDir(QFileInfo(configPath).absolutePath()).filePath(path);
}

} // namespace

std::optional<SimConfig> SimConfig::load(const QString& path, QString* error) {
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable()) {
        *error = u"cannot read the configuration file %1"_s.arg(path);
        return std::nullopt;
    }
    const IniFile ini(path);
    SimConfig c;
    c.path = path;

    c.listenHost = value(ini, u"listen"_s, u"host"_s);
    if (QHostAddress(c.listenHost).isNull()) {
        *error = u"[listen] host must be an IP address"_s;
        return std::nullopt;
    }
    const auto messagingPort = number(ini, u"listen"_s, u"messaging_port"_s, 5907, 1, 65535, error);
    const auto filePort = number(ini, u"listen"_s, u"file_port"_s, 5909, 1, 65535, error);
    // Both ports are read before this test, so if both are wrong *error holds the message about
    // the file port.
    if (!messagingPort || !filePort)
        return std::nullopt;
    c.messagingPort = quint16(*messagingPort);
    c.filePort = quint16(*filePort);

    c.database.host = value(ini, u"database"_s, u"host"_s);
    c.database.user = value(ini, u"database"_s, u"user"_s);
    c.database.password = value(ini, u"database"_s, u"password"_s);
    c.database.database = value(ini, u"database"_s, u"name"_s, u"orbdata"_s);
    // A company database that takes TLS alone: tls=required with the CA to verify it by.
    const QString dbTls = value(ini, u"database"_s, u"tls"_s, u"off"_s).toLower();
    if (dbTls != u"off" && dbTls != u"required") {
        *error = u"[database] tls must be off or required"_s;
        return std::nullopt;
    }
    if (dbTls == u"required") {
        c.database.tls.mode = TlsSettings::Mode::Required;
        c.database.tls.caFile = value(ini, u"database"_s, u"tls_ca"_s);
    }
    const auto dbPort = number(ini, u"database"_s, u"port"_s, 3306, 1, 65535, error);
    if (!dbPort)
        return std::nullopt;
    c.database.port = unsigned(*dbPort);
    if (c.database.host.isEmpty() || c.database.user.isEmpty()) {
        *error = u"[database] needs host and user"_s;
        return std::nullopt;
    }

    for (const auto& [mobile, ucode] : sectionEntries(path, u"agents"_s)) {
        // Numbers are stored as digits so that the duplicate test and later logins ignore
        // punctuation: "010-1234" and "0101234" are one number and may not be listed twice. One
        // user code may have several numbers.
        const QString digits = TransNumber(mobile);
        if (digits.isEmpty() || ucode.isEmpty()) {
            *error = u"[agents] %1: a mobile number and a user code are needed"_s.arg(mobile);
            return std::nullopt;
        }
        if (!c.ucodeForMobile(digits).isEmpty()) {
            *error = u"[agents] %1 is listed twice"_s.arg(mobile);
            return std::nullopt;
        }
        c.agents.append({digits, ucode});
    }
    if (c.agents.isEmpty()) {
        *error = u"[agents] lists no agent"_s;
        return std::nullopt;
    }

    const auto ringMs = number(ini, u"phone"_s, u"ring_ms"_s, 2000, 0, 3600000, error);
    const auto talkMs = number(ini, u"phone"_s, u"talk_ms"_s, 8000, 0, 86400000, error);
    if (!ringMs || !talkMs)
        return std::nullopt;
    c.ringMs = *ringMs;
    c.talkMs = *talkMs;

    c.resultFlags = value(ini, u"results"_s, u"multiline"_s, u"000000"_s);
    // Fewer than six flags, or none, are accepted and passed on as they are, without padding.
    static const QRegularExpression flags(u"^[01]{0,6}$"_s);
    if (!flags.match(c.resultFlags).hasMatch()) {
        *error = u"[results] multiline is up to six characters 0 or 1"_s;
        return std::nullopt;
    }

    c.recordingsFolder =
        besideConfig(path, value(ini, u"recordings"_s, u"folder"_s, u"recordings"_s));
    c.updateFile = besideConfig(path, value(ini, u"update"_s, u"file"_s));
    c.updateVersion = value(ini, u"update"_s, u"version"_s);
    // Compared as text with the client's stamp, which only works in this one form.
    static const QRegularExpression stamp(
        u"^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$"_s);
    // The fixed width with leading zeros makes text order equal time order: "2024-01-09 ..." sorts
    // before "2024-01-10 ...". An empty version skips the test and offers the update at every
    // check.
    if (!c.updateVersion.isEmpty() && !stamp.match(c.updateVersion).hasMatch()) {
        *error = u"[update] version must read yyyy-mm-dd HH:nn:ss"_s;
        return std::nullopt;
    }
    return c;
}

// The number is reduced to digits in the same way as the stored ones, so a client may send it with
// or without hyphens.
QString SimConfig::ucodeForMobile(const QString& mobile) const {
    const QString digits = TransNumber(mobile);
    for (const auto& [m, ucode] : agents) {
        if (m == digits)
            return ucode;
    }
    return {};
}

// An agent with several numbers appears once, at the place of the first, so the Simulator makes
// one phone for each code.
QStringList SimConfig::ucodes() const {
    QStringList out;
    for (const auto& a : agents) {
        if (!out.contains(a.second))
            out.append(a.second);
    }
    return out;
}
