// The number and time helpers on any input.
#include "app/helpers.h"
#include "fuzzcheck.h"

#include <cstring>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qint64 n = 0;
    std::memcpy(&n, data, std::min(size, sizeof n));
    const std::size_t rest = size > sizeof n ? size - sizeof n : 0;
    const QString text = fuzzUtf16(data + (size - rest), rest);

    // Digits only, in order, and hyphens added for display change none of them.
    const QString digits = TransNumber(text);
    for (const QChar c : digits)
        FUZZ_CHECK(c >= u'0' && c <= u'9', "digits only");
    const QString shown = AddToHiphone(text);
    FUZZ_CHECK(TransNumber(shown) == digits, "display form keeps the digits");
    QString unhyphened = shown;
    unhyphened.remove(u'-');
    QString plain = text;
    plain.remove(u'-');
    FUZZ_CHECK(unhyphened == plain, "display form only adds hyphens");

    // Call time: reads back as the seconds it was made from.
    const qint64 seconds = n < 0 ? -(n + 1) : n; // never negative on the desk
    const QStringList hms = Sec2Time(seconds).split(u':');
    FUZZ_CHECK(hms.size() == 3, "three fields");
    FUZZ_CHECK(hms[1].size() == 2 && hms[2].size() == 2 && hms[0].size() >= 2, "two digits");
    FUZZ_CHECK(hms[0].toLongLong() * 3600 + hms[1].toLongLong() * 60 + hms[2].toLongLong() ==
                   seconds,
               "seconds survive");

    // Day offsets: the text names the day it was made from.
    const int offset = int(n % 200000);
    const QDate today(2026, 12, 20);
    const QString day = GetLDate5Str(offset, today);
    FUZZ_CHECK(QDate::fromString(day, u"yyyy-MM-dd"_s) == today.addDays(offset),
               "day survives");

    // Trimming: an inner part, with nothing up to U+0020 at either end.
    const QString t = Trim(text);
    FUZZ_CHECK(text.contains(t), "inner part");
    FUZZ_CHECK(t.isEmpty() || (t.front().unicode() > 0x20 && t.back().unicode() > 0x20),
               "ends trimmed");

    // Line breaks: CR LF and back is where the memo started, and CR LF is stable.
    FUZZ_CHECK(fromCrLf(toCrLf(text)) == fromCrLf(text), "line breaks");
    FUZZ_CHECK(toCrLf(toCrLf(text)) == toCrLf(text), "CR LF stable");
    return 0;
}
