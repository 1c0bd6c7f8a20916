#pragma once

#include <QDate>
#include <QString>

// Display form of a telephone number: hyphens by position only ("02" and a leading "0"
// are the only characters looked at), nothing removed.
QString AddToHiphone(const QString& ANumber);

// The digits of a text, in order; everything else dropped.
QString TransNumber(const QString& AStr);

// "hh:mm:ss"; hours grow past 99 rather than wrap into days.
QString Sec2Time(qint64 seconds);

// The one form of a date in every window, whatever the desktop's locale: "yyyy-MM-dd", as a
// Korean office desktop shows it, which also matches the "yyyy-MM-dd HH:mm" stamps beside
// it. shortDateTimeFormat() adds the time to the minute.
QString shortDateFormat();
QString shortDateTimeFormat();
QString shortDateText(const QDate& date);

// "yyyy-mm-dd" of the day that lies offset days after today.
QString GetLDate5Str(int offset, QDate today = QDate::currentDate());

// Leading and trailing characters up to U+0020 removed: unlike QString::trimmed(), other
// control characters go too and U+3000 / U+00A0 stay.
QString Trim(const QString& s);

// Memos hold LF alone; notes, envelopes, stored texts and files carry CR LF.
QString toCrLf(const QString& text);
QString fromCrLf(const QString& text);
