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

// Each two-byte character of the code page as the converter reads the pair alone: lead
// bytes 0x81 to 0xFE by any second byte, 0 where the pair is not one character. A pair
// reads the same wherever it stands, since the code page keeps no state between
// characters; everything else is left to the converter itself.
struct PairTable {
    static constexpr unsigned kFirstLead = 0x81, kLastLead = 0xFE;
    char16_t unit[(kLastLead - kFirstLead + 1) * 256] = {};

    PairTable() {
        QStringDecoder decoder(kCodePage, QStringDecoder::Flag::Stateless);
        for (unsigned lead = kFirstLead; lead <= kLastLead; ++lead) {
            for (unsigned trail = 0; trail < 256; ++trail) {
                const char pair[2] = {char(lead), char(trail)};
                decoder.resetState();
                const QString one = decoder.decode(QByteArrayView(pair, 2));
                if (one.size() == 1 && one[0].unicode() >= 0x80 && !one[0].isSurrogate() &&
                    one[0] != QChar::ReplacementCharacter)
                    unit[(lead - kFirstLead) * 256 + trail] = one[0].unicode();
            }
        }
    }

    char16_t at(unsigned char lead, unsigned char trail) const {
        return lead >= kFirstLead && lead <= kLastLead ? unit[(lead - kFirstLead) * 256 + trail]
                                                       : 0;
    }
};

const PairTable& pairTable() {
    static const PairTable table;
    return table;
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

void toUtf8(QByteArrayView bytes, QByteArray& out) {
    const qsizetype n = bytes.size();
    // One byte gives at most one, a pair at most three: never more than half as much again.
    out.resize(n + n / 2);
    if (n == 0)
        return;
    const PairTable& pairs = pairTable();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + n;
    char* o = out.data();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            *o++ = char(b);
            ++p;
            continue;
        }
        const char16_t u = p + 1 < end ? pairs.at(b, p[1]) : 0;
        if (!u) {
            // Bytes outside the table: the converter's own reading, rare enough to afford.
            out = decode(bytes).toUtf8();
            return;
        }
        if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
        } else {
            *o++ = char(0xE0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        }
        p += 2;
    }
    out.resize(o - out.constData());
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
