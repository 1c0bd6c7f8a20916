/*
 * Builds the JSON messages sent over the file channel, parses the announcements that come back and
 * works out where a recording lies under the base folder. The functions hold no state and do not
 * touch the disk. The path functions join what they are given without checking it, so names from
 * outside must pass isPlainName first.
 */
#include "files/recordings.h"

#include "link/envelope.h"

#include <QDate>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace recordings {

QByteArray requestMessage(const QString& recfile, const QString& date) {
    // A QJsonObject would sort its keys and put cmd first; writeOrdered takes them as a list.
    return writeOrdered({{u"filename"_s, recfile},
                         {u"ucode"_s, date},
                         {u"cmd"_s, u"recordfile"_s}});
}

QString programStamp(const QDateTime& modified) {
    const QDateTime local = modified.toLocalTime();
    // Milliseconds are dropped and an odd second goes down by one: 14:03:27.480 becomes 14:03:26.
    const QTime t = local.time();
    // File-system stamps keep seconds in steps of two; the server compares such stamps.
    const QTime even(t.hour(), t.minute(), t.second() - t.second() % 2);
    return QDateTime(local.date(), even).toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

QByteArray versionCheckMessage(const QString& programName, const QDateTime& modified) {
    return writeOrdered({{u"filename"_s, programName.toLower()},
                         {u"ucode"_s, programStamp(modified)},
                         {u"cmd"_s, u"updateAPP"_s}});
}

std::optional<Announcement> parseAnnouncement(const QByteArray& text) {
    // The same bound as the messaging channel: a hostile peer gets no megabytes parsed.
    if (text.size() > kMaxIncomingFrame)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    // Malformed text gives a null document, so this refuses it along with arrays.
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    for (const QString& key :
         {u"filename"_s, u"ucode"_s, u"cmd"_s}) {
        // A missing key yields an undefined value, which is no string either.
        if (!o.value(key).isString())
            return std::nullopt;
    }
    return Announcement{o.value(u"filename"_s).toString(),
                        o.value(u"ucode"_s).toString()};
}

bool isPlainName(const QString& name) {
    // A leading ":" is Qt's resource namespace: the path would leave the folder for the
    // program's built-in files.
    if (name.isEmpty() || name == u"." || name == u".." || name.startsWith(u':'))
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20)
            return false;
    }
    return true;
}

bool isDateFolder(const QString& name) {
    // 2023-02-30 has the right length but is refused as no real day.
    return name.size() == 10 && QDate::fromString(name, u"yyyy-MM-dd"_s).isValid();
}

QString recFolder(const QString& base) {
    return QDir(base).filePath(u"rec"_s);
}

QString dateFolder(const QString& base, const QString& date) {
    return QDir(recFolder(base)).filePath(date);
}

QString recordingPath(const QString& base, const QString& date, const QString& name) {
    // With an empty date the file lies directly in rec. QDir::filePath returns an absolute name
    // unchanged, dropping the folder.
    return QDir(date.isEmpty() ? recFolder(base) : dateFolder(base, date)).filePath(name);
}

} // namespace recordings
