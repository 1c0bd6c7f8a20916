#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// What the file channel reads and writes, without a window: the messages, the announcing
// message's members and where a recording lives under the base folder.
namespace recordings {

// The request for one recording: filename, ucode, cmd in that order, as the server reads it.
QByteArray requestMessage(const QString& recfile, const QString& date);
// The version check for the program file of that name, modified at that local time.
QByteArray versionCheckMessage(const QString& programName, const QDateTime& modified);
// The stamp of the version check: local time on the two-second grid of a file-system stamp.
QString programStamp(const QDateTime& modified);

struct Announcement {
    QString filename;
    QString ucode;
};
// nullopt unless the text is a JSON object whose filename, ucode and cmd are all strings;
// a message lacking any of them is not an announcement at all.
std::optional<Announcement> parseAnnouncement(const QByteArray& text);

// A name taken from the server or the database that stays in the folder it is put in: not
// empty, no separator, not "." or "..", no leading ":", no control character. Anything else is
// dropped, so a hostile peer cannot make us write outside the recordings folder.
bool isPlainName(const QString& name);
// A date folder name: yyyy-MM-dd of a real day.
bool isDateFolder(const QString& name);

QString recFolder(const QString& base);
QString dateFolder(const QString& base, const QString& date);
QString recordingPath(const QString& base, const QString& date, const QString& name);

} // namespace recordings
