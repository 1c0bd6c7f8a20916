#pragma once

#include "app/codec.h"
#include "link/callstatus.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The note templates and the message text: their two small files under the base folder,
// the byte measure of a message and the rules of the template buttons. No widgets here;
// the desk holds the texts and calls these.
namespace notes {

// "db/note.txt", "db/send.txt" and "sms" under the base folder.
QString noteFile(const QString& baseFolder);
QString sendFile(const QString& baseFolder);
QString smsFolder(const QString& baseFolder);

// What a text file held, line by line, and the encoding it came in, so that it can be
// written back in the same form.
struct TextLines {
    QStringList lines;
    textfile::Encoding encoding = textfile::Encoding::Cp949;
};

// CR LF, a lone CR and a lone LF each end a line. A break at the very end ends the last
// line rather than starting an empty one, so a file written with a final break reads back
// as the lines it was written from.
QStringList splitLines(const QString& text);
TextLines decodeLines(const QByteArray& bytes);

// Every template followed by CR LF, the last one too; a template of several lines is
// written as several lines and so reads back as several templates.
QByteArray encodeTemplates(const QStringList& templates, textfile::Encoding encoding);
// The message as the memo holds it (LF between lines): CR LF between lines and nothing
// after the last.
QByteArray encodeMessage(const QString& memoText, textfile::Encoding encoding);
// The memo text of lines read from a file.
QString messageText(const QStringList& lines);

// On failure error gets the system's reason, for the agent or the log. Writing replaces
// the file whole or not at all, so a failed close never leaves half a template list.
std::optional<TextLines> readLines(const QString& path, QString* error);
bool writeFile(const QString& path, const QByteArray& bytes, QString* error);

// A start-up file that cannot be read is kept, not deleted: it goes out of the way under a
// dated name beside it ("note.txt" read at 2026-12-20 09:05:12 becomes
// "note-20261220-090512.txt", with "-2", "-3" ... if that is taken), so the agent's
// templates can still be recovered and the save at close is not refused. Returns the new
// path, or an empty one when nothing could be moved.
QString asideName(const QString& path, const QDateTime& when);
QString moveAside(const QString& path, const QDateTime& when);

// What the agent is told about such a file: aside is where it went, empty when it stayed.
QString unreadableText(const QString& path, const QString& aside, const QString& reason);

// One box for everything the close could not save: each file with the system's reason.
struct SaveFailure {
    QString path;
    QString reason;
};
QString unsavedText(const QList<SaveFailure>& failures);

// Bytes of the message in code page 949 as the phone's carrier counts them: a line break
// is CR LF (2), a character outside the code page 1 (it travels as "?").
qsizetype messageBytes(const QString& memoText);

// The add button: a non-empty note that no template already holds, letter case ignored.
bool canAddTemplate(const QStringList& templates, const QString& note);

// The send buttons as an edit of the message text leaves them: stricter on the number
// than the general enabling rules (10 characters, not 9).
bool sendEnabledAfterMessageEdit(bool phoneLogin, TCallStatus status, const QString& number,
                                 const QString& message);

} // namespace notes
