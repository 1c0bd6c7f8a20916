#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Korean text crosses two boundaries as Windows code page 949: the company database's
// euckr connection and the agent's local text files. Both go through here.
namespace cp949 {

// Characters outside the code page become "?": what an euckr column can hold.
QByteArray encode(QStringView text);
QString decode(QByteArrayView bytes);
// decode(bytes).toUtf8(), byte for byte, into out: its contents are replaced and its room
// kept, so converting many texts one after another needs no fresh buffer for each.
void toUtf8(QByteArrayView bytes, QByteArray& out);

} // namespace cp949

namespace textfile {

enum class Encoding { Cp949, Utf8Bom, Utf16LeBom, Utf16BeBom };

struct Decoded {
    QString text;
    Encoding encoding = Encoding::Cp949;
};

// A leading UTF-8 or UTF-16 byte-order mark selects that encoding and is dropped;
// anything else is code page 949.
Decoded decode(const QByteArray& bytes);

// Writes the mark again for the Unicode encodings, so a file keeps the form it was read in.
// A text that itself begins with U+FEFF keeps it through a save and a load. UTF-16 files
// carry any text as it is; UTF-8 cannot hold a lone surrogate (half of a pair, which is no
// character), so it is stored as U+FFFD instead, as storable() gives.
QByteArray encode(const QString& text, Encoding encoding);
// The text with every lone surrogate replaced by U+FFFD.
QString storable(const QString& text);

} // namespace textfile
