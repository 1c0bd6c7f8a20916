/*
 * Pure text conversions for telephone numbers, durations, dates and line endings; nothing is kept
 * between calls.
 */
#include "app/helpers.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

QString AddToHiphone(const QString& ANumber) {
    const qsizetype L = ANumber.size();
    if (L >= 9 && ANumber.startsWith(u'0')) {
        const qsizetype headLen = ANumber.startsWith(u"02") ? 2 : 3;
        // The middle part takes what is left between head and last four: "0212345678" becomes
        // "02-1234-5678", "01012345678" becomes "010-1234-5678". The minimum of nine characters
        // keeps it from being empty.
        return ANumber.left(headLen) + u'-' + ANumber.mid(headLen, L - 4 - headLen) + u'-' +
               ANumber.right(4);
    }
    if (L <= 4)
        return ANumber;
    return ANumber.left(L - 4) + u'-' + ANumber.right(4);
}

QString TransNumber(const QString& AStr) {
    QString digits;
    digits.reserve(AStr.size());
    for (QChar c : AStr) {
        // Compares with ASCII digits rather than QChar::isDigit(), which would also let full-width
        // digits through.
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

QString Sec2Time(qint64 seconds) {
    // 3725 seconds give "01:02:05"; 360000 give "100:00:00", as the width of 2 is a minimum.
    return u"%1:%2:%3"_s
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString shortDateFormat() {
    return u"yyyy-MM-dd"_s;
}

QString shortDateTimeFormat() {
    return u"yyyy-MM-dd HH:mm"_s;
}

QString shortDateText(const QDate& date) {
    return date.toString(shortDateFormat());
}

QString GetLDate5Str(int offset, QDate today) {
    const QDate d = today.addDays(offset);
    return u"%1-%2-%3"_s
        .arg(d.year(), 4)
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString Trim(const QString& s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

QString toCrLf(const QString& text) {
    // Down to bare LF first, or an existing CR LF would end up as CR CR LF.
    QString t = fromCrLf(text);
    t.replace(u'\n', u"\r\n"_s);
    return t;
}

QString fromCrLf(const QString& text) {
    QString t = text;
    // Pairs go before lone CRs; the other way round each CR LF would turn into two line breaks.
    t.replace(u"\r\n"_s, u"\n"_s);
    t.replace(u'\r', u'\n');
    return t;
}
