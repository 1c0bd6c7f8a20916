#include "app/codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// "CP949" resolves through ICU to IBM-949, a different table (똠 would become AF FE);
// the Windows name is the one that matches the server and the agent's files.
constexpr const char* kCodePage = "windows-949";

bool isAscii(QByteArrayView bytes) {
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

namespace cp949 {

QByteArray encode(QStringView text) {
    // Work lists carry tens of thousands of mostly-ASCII cells; skip the converter for them.
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLatin1();
    thread_local QStringEncoder encoder(kCodePage);
    encoder.resetState();
    QByteArray out = encoder.encode(text);
    // A text cut inside a surrogate pair ends in a high half the converter holds back for
    // a next call that never comes; it is one character that the code page cannot hold.
    if (!text.isEmpty() && text.back().isHighSurrogate())
        out.append('?');
    return out;
}

QString decode(QByteArrayView bytes) {
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    thread_local QStringDecoder decoder(kCodePage);
    decoder.resetState();
    QString out = decoder.decode(bytes);
    // A lead byte cut off at the end would vanish without a trace; show that it was there.
    // Lead bytes are 0x81 to 0xFE; 0x80 and 0xFF stand alone in this code page.
    qsizetype i = 0;
    while (i < bytes.size()) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        i += (b <= 0x80 || b == 0xFF) ? 1 : 2;
    }
    if (i > bytes.size())
        out.append(QChar::ReplacementCharacter);
    return out;
}

} // namespace cp949

namespace textfile {

QString storable(const QString& text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

Decoded decode(const QByteArray& bytes) {
    // The mark that chose the encoding is dropped here; the converter must keep a second
    // one, which belongs to the text (Qt's converters would drop it as well).
    const auto after = [&bytes](QStringDecoder::Encoding e, qsizetype mark) {
        QStringDecoder d(e, QStringDecoder::Flag::ConvertInitialBom);
        return QString(d.decode(QByteArrayView(bytes).sliced(mark)));
    };
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {after(QStringDecoder::Utf8, 3), Encoding::Utf8Bom};
    if (bytes.startsWith("\xFF\xFE"))
        return {after(QStringDecoder::Utf16LE, 2), Encoding::Utf16LeBom};
    if (bytes.startsWith("\xFE\xFF"))
        return {after(QStringDecoder::Utf16BE, 2), Encoding::Utf16BeBom};
    return {cp949::decode(bytes), Encoding::Cp949};
}

QByteArray encode(const QString& text, Encoding encoding) {
    switch (encoding) {
    case Encoding::Cp949:
        return cp949::encode(text);
    case Encoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + storable(text).toUtf8();
    case Encoding::Utf16LeBom: {
        QStringEncoder e(QStringEncoder::Utf16LE);
        return QByteArray("\xFF\xFE") + QByteArray(e.encode(text));
    }
    case Encoding::Utf16BeBom: {
        QStringEncoder e(QStringEncoder::Utf16BE);
        return QByteArray("\xFE\xFF") + QByteArray(e.encode(text));
    }
    }
    return {};
}

} // namespace textfile
