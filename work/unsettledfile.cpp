/*
 * Saves presses as numbered ini sections and rebuilds them from there. write() turns each press
 * into a section of plain integers and encoded text, and read() walks the sections and has
 * readPress() check and decode each one. The two sides share only the key names, the section
 * prefix and the encoding, so a key changed on one side must change on the other.
 */
#include "work/unsettledfile.h"

#include "app/inifile.h"
#include "app/session.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace unsettledfile {

namespace {

const QString kPrefix = u"press"_s;

// The result is pure ASCII, so the Latin-1 conversions here and in decoded() lose nothing: "a=é"
// becomes "a%3D%C3%A9" and comes back whole.
QString encoded(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString decoded(const QString& text) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toLatin1()));
}

// A number of the section, or nothing when the key is missing or not a whole number.
std::optional<qint64> number(const IniFile& ini, const QString& section, const QString& key) {
    bool ok = false;
    const qint64 v = ini.readString(section, key).toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<UnsettledPress> readPress(const IniFile& ini, const QString& section) {
    const auto list = number(ini, section, u"list"_s);
    const auto connection = number(ini, section, u"connection"_s);
    const auto rowId = number(ini, section, u"rowId"_s);
    const auto callsBefore = number(ini, section, u"callsBefore"_s);
    const auto code = number(ini, section, u"code"_s);
    const auto userDataId = number(ini, section, u"userDataId"_s);
    const auto usingId = number(ini, section, u"usingId"_s);
    const QString peer = ini.readString(section, u"peer"_s);
    const QString ucode = decoded(ini.readString(section, u"ucode"_s));
    // An empty ucode, an empty peer or a connection of 0 rejects the section as a missing number
    // does. The other texts may be empty. Each optional is tested here before it is dereferenced
    // below.
    if (!list || !connection || *connection <= 0 || !rowId || !callsBefore || !code ||
        !userDataId || !usingId || peer.isEmpty() || ucode.isEmpty())
        return std::nullopt;
    UnsettledPress u;
    u.list = int(*list);
    u.page.UserDataId = int(*userDataId);
    u.page.UsingId = int(*usingId);
    u.number = decoded(ini.readString(section, u"number"_s));
    u.check.connection = quint64(*connection);
    u.check.peer = peer;
    // The check's list and number have no keys of their own: both are restored from the press's
    // values, so write() relies on the two being equal.
    u.check.list = u.list;
    u.check.rowId = int(*rowId);
    u.check.callsBefore = *callsBefore;
    u.check.number = u.number;
    u.check.ucode = ucode;
    u.press.code = int(*code);
    u.press.number = decoded(ini.readString(section, u"pressNumber"_s));
    u.press.numberAsShown = decoded(ini.readString(section, u"numberAsShown"_s));
    // Always yields four entries, blank ones included, so positions hold even if fewer were
    // written.
    for (int i = 1; i <= 4; ++i)
        u.press.infor.append(decoded(ini.readString(section, u"infor%1"_s.arg(i))));
    u.press.note = decoded(ini.readString(section, u"note"_s));
    return u;
}

} // namespace

QString fileFor(const QString& settingsFile) {
    return settingsSibling(settingsFile, u"unsettled"_s);
}

QList<UnsettledPress> read(const QString& path) {
    const IniFile ini(path);
    QList<UnsettledPress> out;
    QString last;
    for (const auto& [section, key] : ini.entries()) {
        // entries() gives a pair for each key, so a section comes up repeatedly; remembering the
        // last one reads it once, provided its keys are adjacent.
        if (section == last || !section.startsWith(kPrefix))
            continue;
        last = section;
        if (const auto u = readPress(ini, section))
            out.append(*u);
    }
    return out;
}

bool write(const QString& path, const QList<UnsettledPress>& presses) {
    // Nothing left to settle leaves no file behind in every base folder.
    if (presses.isEmpty())
        return !QFileInfo::exists(path) || QFile::remove(path);
    IniFile ini(path);
    // Without this, going from three presses to one would leave press2 and press3 to be read
    // again.
    ini.clear();
    for (qsizetype i = 0; i < presses.size(); ++i) {
        const UnsettledPress& u = presses.at(i);
        const QString s = kPrefix + QString::number(i + 1);
        ini.writeInteger(s, u"list"_s, u.list);
        ini.writeInteger(s, u"userDataId"_s, u.page.UserDataId);
        ini.writeInteger(s, u"usingId"_s, u.page.UsingId);
        ini.writeString(s, u"number"_s, encoded(u.number));
        ini.writeString(s, u"connection"_s, QString::number(u.check.connection));
        ini.writeString(s, u"peer"_s, u.check.peer);
        ini.writeInteger(s, u"rowId"_s, u.check.rowId);
        ini.writeString(s, u"callsBefore"_s, QString::number(u.check.callsBefore));
        ini.writeString(s, u"ucode"_s, encoded(u.check.ucode));
        ini.writeInteger(s, u"code"_s, u.press.code);
        ini.writeString(s, u"pressNumber"_s, encoded(u.press.number));
        ini.writeString(s, u"numberAsShown"_s, encoded(u.press.numberAsShown));
        // value() gives an empty string past the end of a shorter list, where at() would be out of
        // range.
        for (int f = 0; f < 4; ++f)
            ini.writeString(s, u"infor%1"_s.arg(f + 1), encoded(u.press.infor.value(f)));
        ini.writeString(s, u"note"_s, encoded(u.press.note));
    }
    return ini.save();
}

} // namespace unsettledfile
