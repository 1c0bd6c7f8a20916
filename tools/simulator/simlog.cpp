/*
 * Writes log lines to standard error and command replies to standard output, all through one
 * helper that ends and flushes the line. Text is first made printable and cut by oneLine().
 */
#include "simlog.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace simlog {

namespace {

void write(std::FILE* f, const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), f);
    // Standard output to a pipe is buffered in blocks; without the flush a test waiting for a
    // reply would not see it.
    std::fflush(f);
}

} // namespace

QString oneLine(const QString& text, qsizetype max) {
    QString out;
    const qsizetype shown = std::min(text.size(), max);
    out.reserve(shown + 16);
    // The limit counts characters of the input, so escapes can make the result longer than max. A
    // line feed inside the text becomes \x0a.
    for (qsizetype i = 0; i < shown; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x20 || u == 0x7f)
            out += u"\\x%1"_s.arg(uint(u), 2, 16, QLatin1Char('0'));
        else
            out += text.at(i);
    }
    if (shown < text.size())
        out += u"... (%1 characters)"_s.arg(text.size());
    return out;
}

void received(const QString& connection, const QByteArray& frame) {
    write(stderr, u"> "_s + connection + u' ' + oneLine(QString::fromUtf8(frame)));
}

void sent(const QString& connection, const QByteArray& frame) {
    write(stderr, u"< "_s + connection + u' ' + oneLine(QString::fromUtf8(frame)));
}

void sentBinary(const QString& connection, qsizetype bytes, const QString& what) {
    // The free text is filled in last, so a "%1" inside it is not taken for a placeholder.
    write(stderr, u"< %1 binary frame, %2 bytes: %3"_s
                      .arg(connection)
                      .arg(bytes)
                      .arg(oneLine(what)));
}

void note(const QString& text) {
    write(stderr, u"* "_s + oneLine(text));
}

void reply(const QString& text) {
    // Only help answers with more than one line; its last line is still the "ok".
    for (const QString& line : text.split(u'\n'))
        write(stdout, oneLine(line));
}

} // namespace simlog
