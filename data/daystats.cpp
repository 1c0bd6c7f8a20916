#include "data/daystats.h"

using namespace Qt::StringLiterals;

namespace {

QString dayText(const QDate& day) {
    return day.toString(u"yyyy-MM-dd"_s);
}

// The direction as the call-history list tells it, once in the columns and once in the
// grouping: GROUP BY on an alias is not taken everywhere.
const QString kIncoming = u"CASE WHEN recId < 0 THEN 1 ELSE 0 END"_s;
// A site whose calltime takes NULL counts such a call as one without talk.
const QString kTalk = u"COALESCE(calltime, 0)"_s;

// The counted rows of one stretch, before the median is taken.
struct Tally {
    DayFigures figures;
    std::map<qint64, qint64> talks; // seconds -> answered calls
    std::map<int, int> results;     // result Id -> calls
};

void add(Tally& t, bool incoming, qint64 talk, std::optional<int> result, int n) {
    (incoming ? t.figures.received : t.figures.made) += n;
    if (talk > 0) {
        t.figures.answered += n;
        t.figures.talkSeconds += talk * n;
        t.talks[talk] += n;
    }
    // Result 0 is no button's: a call the server logged before any result was given.
    if (result && *result > 0)
        t.results[*result] += n;
}

DayFigures finish(Tally& t, const QList<ResultCount>& captions) {
    t.figures.medianTalkSeconds = medianOf(t.talks);
    for (ResultCount c : captions) {
        const auto it = t.results.find(c.id);
        if (it != t.results.end()) {
            c.count = it->second;
            t.results.erase(it);
        }
        t.figures.results.append(c);
    }
    // Ids the server recorded that the result table does not name, after the named ones.
    for (const auto& [id, count] : t.results)
        t.figures.results.append({id, u"결과 %1"_s.arg(id), count});
    return t.figures;
}

int countOf(Database& db, const Statement& s) {
    const ResultSet r = db.query(s);
    return r.rowCount() > 0 ? int(r.integer(0, 0)) : 0;
}

} // namespace

QDate weekStart(const QDate& day) {
    return day.addDays(1 - day.dayOfWeek());
}

Statement dayCallsStatement(const QString& ucode, const QDate& from, const QDate& to) {
    return {u"SELECT date, "_s + kIncoming + u" AS incoming, "_s + kTalk +
                u" AS talk, result, COUNT(*) AS n FROM called WHERE ucode = ? AND date >= ? AND "
                "date < ? GROUP BY date, "_s +
                kIncoming + u", "_s + kTalk + u", result"_s,
            {ucode, dayText(from), dayText(to)}};
}

Statement resultCaptionsStatement() {
    return {u"SELECT Id, item FROM result ORDER BY Id"_s, {}};
}

Statement reservationsDueStatement(const QString& ucode, const QDate& day) {
    // The reservation list's own rule for a row: its last result is the one named "예약".
    return {u"SELECT COUNT(*) FROM userData WHERE ucode = ? AND rdate = ? AND done = 0 AND "
            "result IN (SELECT Id FROM result WHERE item = ?)"_s,
            {ucode, dayText(day), u"예약"_s}};
}

Statement overdueCallbacksStatement(const QString& ucode, const QDate& day) {
    // A callback nobody has taken yet is as much the agent's to call back as one already
    // theirs: the callback list shows every agent's.
    return {u"SELECT COUNT(*) FROM callback WHERE done = 0 AND date < ? AND (ucode = ? OR "
            "ucode IS NULL OR ucode = '')"_s,
            {dayText(day), ucode}};
}

double medianOf(const std::map<qint64, qint64>& secondsCounted) {
    qint64 n = 0;
    for (const auto& entry : secondsCounted)
        n += entry.second;
    if (n == 0)
        return 0;
    // The values at the 0-based positions (n-1)/2 and n/2: the same one for odd n.
    const qint64 lower = (n - 1) / 2;
    const qint64 upper = n / 2;
    std::optional<qint64> low;
    qint64 seen = 0;
    for (const auto& [seconds, count] : secondsCounted) {
        seen += count;
        if (!low && seen > lower)
            low = seconds;
        if (seen > upper)
            return (double(*low) + double(seconds)) / 2;
    }
    return double(low.value_or(0));
}

DayStats readDayStats(Database& db, const QString& ucode, const QDate& day, bool callbackTable) {
    DayStats stats;
    stats.day = day;
    stats.weekStart = weekStart(day);

    QList<ResultCount> captions;
    const ResultSet names = db.query(resultCaptionsStatement());
    for (int r = 0; r < names.rowCount(); ++r)
        captions.append({int(names.integer(r, 0)), names.text(r, 1), 0});

    Tally today, week;
    const QString todayText = dayText(day);
    const ResultSet calls =
        db.query(dayCallsStatement(ucode, stats.weekStart, stats.weekStart.addDays(7)));
    for (int r = 0; r < calls.rowCount(); ++r) {
        const bool incoming = calls.integer(r, 1) != 0;
        const qint64 talk = calls.integer(r, 2);
        const std::optional<int> result =
            calls.isNull(r, 3) ? std::nullopt : std::optional<int>(int(calls.integer(r, 3)));
        const int n = int(calls.integer(r, 4));
        add(week, incoming, talk, result, n);
        if (calls.text(r, 0) == todayText)
            add(today, incoming, talk, result, n);
    }
    stats.today = finish(today, captions);
    stats.week = finish(week, captions);

    stats.reservationsToday = countOf(db, reservationsDueStatement(ucode, day));
    if (callbackTable)
        stats.overdueCallbacks = countOf(db, overdueCallbacksStatement(ucode, day));
    return stats;
}

DayStats readDayStats(Database& db, const QString& ucode, bool callbackTable) {
    const ResultSet r = db.query({u"SELECT CURDATE()"_s, {}});
    const QDate day = QDate::fromString(r.text(0, 0), Qt::ISODate);
    return readDayStats(db, ucode, day.isValid() ? day : QDate::currentDate(), callbackTable);
}
