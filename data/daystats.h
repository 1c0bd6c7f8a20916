#pragma once

#include "data/database.h"

#include <QDate>
#include <QList>
#include <QString>

#include <map>
#include <optional>

// The agent's day at a glance: what the calls of today and of this week came to, read from
// the call history, the call targets and the callbacks. Statements with bound values and
// half-open day ranges [from, to) on the date columns, so that an index on the day serves
// them on any site's schema; nothing in them is particular to one server's dialect beyond
// what the work lists already use.

// The week a day belongs to starts on Monday, as the Korean office week does.
QDate weekStart(const QDate& day);

// How many times one result was recorded, under the caption of its row in `result`.
struct ResultCount {
    int id = 0;
    QString caption;
    int count = 0;
    bool operator==(const ResultCount&) const = default;
};

// The calls of a stretch of days.
struct DayFigures {
    int made = 0;     // dialled from the agent's phone (recId 0 or above)
    int received = 0; // came in (recId below 0)
    int answered = 0; // with a conversation (calltime above 0)
    qint64 talkSeconds = 0;
    // Of the answered calls: a call that was never answered has no talk to measure, and
    // counting its zero would pull the middle down to nothing on a day of missed calls.
    double medianTalkSeconds = 0;
    // Every caption of `result` in the order of its Id, counted or not, then results whose
    // Id has no caption row.
    QList<ResultCount> results;

    int calls() const { return made + received; }
    // Answered calls of all calls, 0 to 1; 0 without calls.
    double answeredShare() const { return calls() > 0 ? double(answered) / calls() : 0.0; }
    bool operator==(const DayFigures&) const = default;
};

struct DayStats {
    QDate day;       // the database's current date the figures were read for
    QDate weekStart; // Monday of that week
    DayFigures today;
    DayFigures week;
    // The agent's call targets whose reservation is for today and not yet confirmed.
    int reservationsToday = 0;
    // Callbacks of earlier days not yet checked, of the agent or of nobody yet; none when
    // the company database has no callback table.
    std::optional<int> overdueCallbacks;
};

// The calls of the agent in [from, to), counted by day, direction, talk time and result: a
// few rows for each distinct talk time, however many calls there were, from which the
// client takes counts, sums and the median without a window function.
// Columns: day, incoming (1 or 0), talk (seconds), result (NULL for none), n.
Statement dayCallsStatement(const QString& ucode, const QDate& from, const QDate& to);
// The captions of the results: Id, item.
Statement resultCaptionsStatement();
// How many of the agent's call targets hold a reservation for the day, not yet confirmed.
Statement reservationsDueStatement(const QString& ucode, const QDate& day);
// How many callbacks from before the day are not yet checked, of the agent or unassigned.
Statement overdueCallbacksStatement(const QString& ucode, const QDate& day);

// The middle of the talk times counted in seconds -> calls; the mean of the two middle
// ones for an even number of calls; 0 without calls.
double medianOf(const std::map<qint64, qint64>& secondsCounted);

// The figures for the agent on the day: both of the day's ranges, the reservations and,
// with callbackTable, the callbacks. Throws DbError.
DayStats readDayStats(Database& db, const QString& ucode, const QDate& day, bool callbackTable);
// The same for the database's current date, which the work lists also go by.
DayStats readDayStats(Database& db, const QString& ucode, bool callbackTable);
