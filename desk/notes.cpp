/*
 * Holds the rules for note and message text on disk and in the editor: file names, line splitting,
 * encoding, the byte count, the texts about failures and two enabling rules. Reading goes from
 * bytes through decodeLines to lines plus their encoding, and the caller hands that encoding back
 * when it encodes for writeFile. The functions keep no state between calls.
 */
#include "desk/notes.h"

#include "app/helpers.h"
#include "app/logging.h"
#include "app/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace notes {

QString noteFile(const QString& baseFolder) {
    return baseFolder + u"/db/note.txt"_s;
}

QString sendFile(const QString& baseFolder) {
    return baseFolder + u"/db/send.txt"_s;
}

QString smsFolder(const QString& baseFolder) {
    return baseFolder + u"/sms"_s;
}

// Only one empty entry at the end is dropped, the one a closing line break leaves: "a\n" gives one
// line, "a\n\n" gives "a" and an empty line. Empty text gives no lines rather than one empty line.
QStringList splitLines(const QString& text) {
    if (text.isEmpty())
        return {};
    QStringList lines = fromCrLf(text).split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

TextLines decodeLines(const QByteArray& bytes) {
    const textfile::Decoded d = textfile::decode(bytes);
    return {splitLines(d.text), d.encoding};
}

// Every template, the last included, ends with a line break, which splitLines takes off again on
// reading. An empty list yields empty text.
QByteArray encodeTemplates(const QStringList& templates, textfile::Encoding encoding) {
    QString text;
    for (const QString& t : templates)
        text += toCrLf(t) + u"\r\n"_s;
    return textfile::encode(text, encoding);
}

QByteArray encodeMessage(const QString& memoText, textfile::Encoding encoding) {
    return textfile::encode(toCrLf(memoText), encoding);
}

QString messageText(const QStringList& lines) {
    return lines.join(u'\n');
}

std::optional<TextLines> readLines(const QString& path, QString* error) {
    QFile f(path);
    // The reason in the agent's words; Qt's English one is for the log.
    const auto failed = [&] {
        // Saved first, because the logging below may itself change errno.
        const int err = errno;
        qCWarning(lcDesk).noquote() << "cannot read" << path << ":" << f.errorString();
        if (error)
            *error = savefile::problemText(err);
        return std::nullopt;
    };
    // Cleared so that a failure which sets no errno does not report the reason of some earlier
    // call.
    errno = 0;
    if (!f.open(QIODevice::ReadOnly))
        return failed();
    const QByteArray bytes = f.readAll();
    // A read that fails part way still returns bytes, so the error state decides, not the size.
    if (f.error() != QFileDevice::NoError)
        return failed();
    return decodeLines(bytes);
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* error) {
    return savefile::write(path, bytes, error);
}

// A name already taken gets a counter starting at 2: send-STAMP.txt, then send-STAMP-2.txt, then
// send-STAMP-3.txt.
QString asideName(const QString& path, const QDateTime& when) {
    const QFileInfo info(path);
    const QString stamp = when.toString(u"yyyyMMdd-HHmmss"_s);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QDir folder = info.dir();
    QString name = u"%1-%2%3"_s.arg(info.completeBaseName(), stamp, suffix);
    for (int n = 2; QFileInfo::exists(folder.filePath(name)); ++n)
        name = u"%1-%2-%3%4"_s.arg(info.completeBaseName(), stamp).arg(n).arg(suffix);
    return folder.filePath(name);
}

// Returns the new path, or an empty string if the rename failed; unreadableText then leaves out
// the paragraph about the moved file.
QString moveAside(const QString& path, const QDateTime& when) {
    const QString aside = asideName(path, when);
    // A folder standing where the file belongs is moved the same way: the save needs the name.
    return QDir().rename(path, aside) ? aside : QString();
}

QString unreadableText(const QString& path, const QString& aside, const QString& reason) {
    QString text = u"파일을 읽을 수 없습니다: %1\n%2."_s
                       .arg(QDir::toNativeSeparators(path), reason);
    if (aside.isEmpty())
        return text;
    return text + u"\n\n이 파일은 지우지 않고 다음 이름으로 옮겨 두었습니다:\n%1"_s
                      .arg(QDir::toNativeSeparators(aside));
}

// An empty list still gives the heading, so check for failures before showing this.
QString unsavedText(const QList<SaveFailure>& failures) {
    QString text = u"다음 파일을 저장할 수 없습니다."_s;
    for (const SaveFailure& f : failures)
        text += u"\n\n%1\n%2."_s.arg(QDir::toNativeSeparators(f.path), f.reason);
    return text;
}

// Counted in code page 949 whatever encoding the file uses. A Hangul syllable takes 2 bytes, a
// line break 2 and a Latin letter 1, so "가", a line break and "A" make 5.
qsizetype messageBytes(const QString& memoText) {
    return cp949::encode(toCrLf(memoText)).size();
}

// The comparison is with whole entries and ignores case: with "Call" in the list, "CALL" is
// refused but "Call back" is accepted.
bool canAddTemplate(const QStringList& templates, const QString& note) {
    return !note.isEmpty() && !templates.contains(note, Qt::CaseInsensitive);
}

bool sendEnabledAfterMessageEdit(bool phoneLogin, TCallStatus status, const QString& number,
                                 const QString& message) {
    // Characters as the agent sees them: a pair of surrogates is one.
    const qsizetype characters = number.toUcs4().size();
    // The number needs at least 10 characters of any kind, so hyphens count as well as digits.
    return phoneLogin && status == csNone && characters > 9 && !message.isEmpty();
}

} // namespace notes
