#include "data/notejoin.h"

#include "app/codec.h"

#include <QStringView>

namespace {

// Length of the character (code point) that starts at i.
qsizetype characterLength(QStringView s, qsizetype i) {
    return (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) ? 2 : 1;
}

} // namespace

QString joinNote(const QString& stored, const QString& added, qsizetype limitBytes) {
    const QString joined = stored + u'/' + added;
    qsizetype excess = cp949::encode(joined).size() - limitBytes;
    if (excess <= 0)
        return joined;
    // Only the dropped front is measured character by character: each one's width in the
    // code page (one or two bytes; "?" for what it cannot hold).
    const QStringView view(joined);
    qsizetype cut = 0;
    while (excess > 0 && cut < view.size()) {
        const qsizetype n = characterLength(view, cut);
        excess -= cp949::encode(view.mid(cut, n)).size();
        cut += n;
    }
    return joined.mid(cut);
}
