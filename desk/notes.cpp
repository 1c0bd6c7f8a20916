#include "desk/notes.h"

#include "app/helpers.h"

#include <QFile>
#include <QSaveFile>

namespace notes {

QString noteFile(const QString& baseFolder) {
    return baseFolder + QStringLiteral("/db/note.txt");
}

QString sendFile(const QString& baseFolder) {
    return baseFolder + QStringLiteral("/db/send.txt");
}

QString smsFolder(const QString& baseFolder) {
    return baseFolder + QStringLiteral("/sms");
}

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

QByteArray encodeTemplates(const QStringList& templates, textfile::Encoding encoding) {
    QString text;
    for (const QString& t : templates)
        text += toCrLf(t) + QStringLiteral("\r\n");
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
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = f.errorString();
        return std::nullopt;
    }
    return decodeLines(bytes);
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

qsizetype messageBytes(const QString& memoText) {
    return cp949::encode(toCrLf(memoText)).size();
}

bool canAddTemplate(const QStringList& templates, const QString& note) {
    return !note.isEmpty() && !templates.contains(note, Qt::CaseInsensitive);
}

bool sendEnabledAfterMessageEdit(bool phoneLogin, TCallStatus status, const QString& number,
                                 const QString& message) {
    // Characters as the agent sees them: a pair of surrogates is one.
    const qsizetype characters = number.toUcs4().size();
    return phoneLogin && status == csNone && characters > 9 && !message.isEmpty();
}

} // namespace notes
