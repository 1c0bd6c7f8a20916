// The one text-file codec: whatever a file holds reads without harm, and any text saved
// in a Unicode form loads back exactly, a leading U+FEFF included; a lone surrogate
// survives in UTF-16 and is refused (stored as U+FFFD) in UTF-8.
#include "app/codec.h"
#include "fuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);

    // Any file: read it, write it back in the form it came in, read again.
    const textfile::Decoded d = textfile::decode(bytes);
    const textfile::Decoded again = textfile::decode(textfile::encode(d.text, d.encoding));
    FUZZ_CHECK(again.encoding == d.encoding || d.text.isEmpty(), "form survives");
    if (d.encoding != textfile::Encoding::Cp949)
        FUZZ_CHECK(again.text == d.text, "Unicode file text survives a save");

    // Any text in memory, saved in each Unicode form.
    const QString text = fuzzUtf16(data, size);
    for (const textfile::Encoding e : {textfile::Encoding::Utf8Bom, textfile::Encoding::Utf16LeBom,
                                       textfile::Encoding::Utf16BeBom}) {
        const textfile::Decoded back = textfile::decode(textfile::encode(text, e));
        FUZZ_CHECK(back.encoding == e, "encoding recognised");
        // UTF-8 cannot hold a lone surrogate: it is stored as U+FFFD, nothing else changes.
        const QString expected = e == textfile::Encoding::Utf8Bom ? textfile::storable(text) : text;
        FUZZ_CHECK(back.text == expected, "text survives save and load");
    }

    // Code page 949: what it cannot hold becomes "?", once; a second pass changes nothing.
    const QString once = cp949::decode(cp949::encode(text));
    FUZZ_CHECK(cp949::decode(cp949::encode(once)) == once, "code page round trip is stable");
    return 0;
}
