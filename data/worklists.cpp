#include "data/worklists.h"

#include "app/helpers.h"

using namespace Qt::StringLiterals;

namespace {

// Computed columns, written as the company server's other tools write them, so the grids
// see the same names and values whichever program reads the lists.
const QString kLastDate = u"DATE_FORMAT(lastcall,'%Y-%m-%d %H:%i')"_s;
const QString kTargetResult = u"(SELECT item FROM result R WHERE R.Id=U.result)"_s;
const QString kCallResult = u"(SELECT item FROM result R WHERE R.Id=C.result)"_s;
const QString kCallType = u"IF(recId<0,'착신콜',IF(recId=0,'직접콜','자료콜'))"_s;
const QString kReqStr =
    u"(CASE WHEN req=0 THEN '무시' WHEN req=1 THEN '음성안내' WHEN req=2 THEN '문자전송' "
    "WHEN req=3 THEN '담당연결' ELSE '' END)"_s;
const QString kUserName = u"(SELECT name FROM user U WHERE U.ucode=B.ucode)"_s;
// A target's result named "가망" or "예약". Written as a set of result codes, so the server
// reads the agent's targets of those codes through userdata(ucode, result) instead of
// looking up the name of every target's result.
const QString kProspect = u"U.result IN (SELECT Id FROM result WHERE item='가망')"_s;
const QString kReservation = u"U.result IN (SELECT Id FROM result WHERE item='예약')"_s;

// The latest call of a row's number (highest Id, any agent) is read once per row: the Id by
// one backward read of the calls of that number, in a derived table K of the list's Ids,
// then the row by its Id and the columns that show the call from called L by that Id.
// Why this shape:
// - The read follows the list, not called: grouping every number of called first (a
//   derived GROUP BY joined per row) is quick only where MariaDB turns it into a lateral
//   derived table; other servers group the whole of called for every reading, so a list
//   of 30 rows would cost as much as a million calls.
// - ORDER BY Id DESC LIMIT 1, not MAX(Id): the server reads MAX over every call of the
//   number, the descending read stops at the first, so a number called thousands of times
//   (a company's own line) costs one read per row, not thousands.
// - K keeps its LIMIT so that no server merges it into the outer query: there the Id's
//   sub-select would be evaluated again for each use of it in the join.
// - K holds two integers a row whatever the list's columns are, so it stays in memory; a
//   text column of the site's own size in it could put it on disk.
QString latestCallId(QChar alias) {
    return u"(SELECT C.Id FROM called C WHERE C.number="_s + alias +
           u".number ORDER BY C.Id DESC LIMIT 1) lastId"_s;
}
// Every row: the largest row count a LIMIT takes.
const QString kEveryRow = u" LIMIT 18446744073709551615"_s;
// The FROM of a list whose rows show their latest call: `keys` selects the Id and lastId of
// the list's rows from `table` as `alias`, under the list's conditions.
QString rowsWithLatestCall(const Statement& keys, const QString& table, QChar alias) {
    return u" FROM ("_s + keys.text + kEveryRow + u") K JOIN "_s + table + u' ' + alias +
           u" ON "_s + alias + u".Id=K.Id LEFT JOIN called L ON L.Id=K.lastId"_s;
}
const QString kLatestDateTime = u"CONCAT(L.date,' ',L.time)"_s;
const QString kLatestNote = u"L.note"_s;
QString latestResult(QChar resultAlias) {
    return u"(SELECT item FROM result "_s + resultAlias + u" WHERE "_s + resultAlias +
           u".Id=L.result)"_s;
}

// The grids' field names by column position, the row number first ("Id"). The hidden "id"
// column of list 0 orders like the row number.
const QStringList& headerFields(WorkList list) {
    static const QStringList userData = {u"Id"_s,      u"Id"_s,        u"date"_s,   u"number"_s,
                                         u"infor1"_s,  u"infor2"_s,    u"infor3"_s, u"lastdate"_s,
                                         u"callcnt"_s, u"resultstr"_s, u"note"_s,   u"done"_s};
    static const QStringList called = {u"Id"_s,      u"date"_s,      u"time"_s,
                                       u"number"_s,  u"callType"_s,  u"calltime"_s,
                                       u"recfile"_s, u"resultStr"_s, u"note"_s};
    static const QStringList none;
    switch (list) {
    case wlUserData:
        return userData;
    case wlCalled:
        return called;
    default:
        return none;
    }
}

class Builder {
public:
    explicit Builder(QString select)
        : m_text(std::move(select)) {}

    void where(const QString& condition) { m_conditions.append(condition); }
    // Built in place: GCC's flow analysis otherwise warns about the variant's unused member.
    template <typename Value> void where(const QString& condition, const Value& value) {
        m_conditions.append(condition);
        m_params.emplace_back(value);
    }
    // Dates go as "yyyy-MM-dd" texts; an invalid date as NULL, which no row equals.
    void wherePeriod(const Period& p, const QString& column = u"date"_s) {
        m_conditions.append(column + u" BETWEEN ? AND ?"_s);
        m_params.push_back(dateValue(p.from));
        m_params.push_back(dateValue(p.to));
    }
    // Only names of the list's fixed set and the three direction words reach the text.
    static QString orderColumn(WorkList list, const SortState& s) {
        return sortableColumns(list).contains(s.column) ? s.column : u"Id"_s;
    }
    void orderBy(WorkList list, const SortState& s) {
        const QString column = orderColumn(list, s);
        static const QStringList directions = {u"ASC"_s, u"asc"_s, u"desc"_s};
        const QString direction = directions.contains(s.direction) ? s.direction : u"ASC"_s;
        m_order = u" ORDER BY "_s + column + u' ' + direction;
    }

    Statement take() {
        QString text = std::move(m_text);
        if (!m_conditions.isEmpty())
            text += u" WHERE "_s + m_conditions.join(u" AND "_s);
        text += m_order;
        return {std::move(text), std::move(m_params)};
    }

private:
    static SqlValue dateValue(const QDate& d) {
        return d.isValid() ? SqlValue(d.toString(u"yyyy-MM-dd"_s)) : SqlValue();
    }

    QString m_text;
    QStringList m_conditions;
    std::vector<SqlValue> m_params;
    QString m_order;
};

// The agent's targets are read in a plain form the server plans by itself: it reads an agent
// with a small share through any index on ucode (which gives the rows in Id order) and walks
// the table in Id order for an agent who owns most of it. No index is named, so the
// statement runs on every company database whatever its indexes are called. In between (an
// agent with a sixth of the table, say) the server may walk the table where its index would
// be quicker; the walk never costs more than reading the table once, and no statement that
// names nothing steers that choice: the forms that always take the index (a semi-join on
// Id, a derived table of Ids) read every row twice on a table without one.
QString targetColumns() {
    return u"SELECT U.*, "_s + kLastDate + u" lastdate, "_s + kTargetResult +
           u" resultStr FROM userData U"_s;
}

// List 0's conditions. The list and its one-row reading share them, so a row the list
// would not show is not read on its own either.
void targetConditions(Builder& b, const WorkListFilters& f) {
    if (f.userDataOpenOnly)
        b.where(u"done=0"_s);
    b.where(u"ucode=?"_s, f.ucode);
    if (f.userDataResult > 0)
        b.where(u"result=?"_s, f.userDataResult);
}

} // namespace

Statement workListStatement(WorkList list, const WorkListFilters& f) {
    switch (list) {
    case wlUserData: {
        Builder b(targetColumns());
        targetConditions(b, f);
        b.orderBy(list, f.userDataSort);
        return b.take();
    }
    case wlCalled: {
        Builder b(u"SELECT C.*, "_s + kCallType + u" callType, "_s + kCallResult +
                  u" resultStr FROM called C"_s);
        b.where(u"ucode=?"_s, f.ucode);
        b.wherePeriod(f.called);
        if (f.calledResult > 0)
            b.where(u"result=?"_s, f.calledResult);
        b.orderBy(list, f.calledSort);
        return b.take();
    }
    case wlPromising: {
        Builder b(targetColumns());
        if (f.prospectUnconfirmedOnly)
            b.where(u"done=0"_s);
        b.where(u"ucode=?"_s, f.ucode);
        b.where(kProspect);
        return b.take();
    }
    case wlReserved: {
        Builder b(targetColumns());
        b.where(u"ucode=?"_s, f.ucode);
        b.where(kReservation);
        switch (f.reserveView) {
        case ReserveView::Today:
            b.where(u"rdate=CURDATE() AND U.done=0"_s);
            break;
        case ReserveView::AllOpen:
            b.where(u"U.done=0"_s);
            break;
        case ReserveView::All:
            break;
        }
        b.orderBy(list, f.reserveSort);
        return b.take();
    }
    case wlRing: {
        Builder keys(u"SELECT R.Id, "_s + latestCallId(u'R') + u" FROM ring R"_s);
        keys.where(u"R.ucode=?"_s, f.ucode);
        keys.wherePeriod(f.ring, u"R.date"_s);
        Statement k = keys.take();
        return {u"SELECT R.Id, R.date, R.time, R.number, R.done, "_s + kLatestDateTime +
                    u" datetime1, "_s + kLatestNote + u" callnote, "_s + latestResult(u'T') +
                    u" resultStr"_s + rowsWithLatestCall(k, u"ring"_s, u'R'),
                std::move(k.params)};
    }
    case wlSMS: {
        Builder keys(u"SELECT S.Id, "_s + latestCallId(u'S') + u" FROM sms S"_s);
        keys.where(u"S.ucode=?"_s, f.ucode);
        keys.wherePeriod(f.sms, u"S.date"_s);
        Statement k = keys.take();
        return {u"SELECT S.Id, S.date, S.time, S.number, S.content, S.done, "_s + kLatestDateTime +
                    u" datetime1, "_s + latestResult(u'T') + u" resultStr"_s +
                    rowsWithLatestCall(k, u"sms"_s, u'S'),
                std::move(k.params)};
    }
    case wlCallback: {
        // Every agent's callbacks: username tells whose each one is.
        Builder keys(u"SELECT B.Id, "_s + latestCallId(u'B') + u" FROM callback B"_s);
        keys.wherePeriod(f.callback, u"B.date"_s);
        Statement k = keys.take();
        return {u"SELECT B.*, "_s + kReqStr + u" reqstr, "_s + kLatestDateTime + u" datetime1, "_s +
                    kLatestNote + u" callnote, "_s + latestResult(u'R') + u" resultStr, "_s +
                    kUserName + u" username"_s + rowsWithLatestCall(k, u"callback"_s, u'B'),
                std::move(k.params)};
    }
    }
    Q_UNREACHABLE();
    return {};
}

Statement targetRowStatement(const WorkListFilters& f, int id) {
    Builder b(targetColumns());
    targetConditions(b, f);
    b.where(u"U.Id=?"_s, id);
    return b.take();
}

Statement captionsStatement() {
    return {u"SELECT * FROM cnt LIMIT 0,1"_s, {}};
}

Statement callListStatement(const QString& number) {
    // The panel may show a number with hyphens (server data) while calls are stored with
    // digits only, or the other way round: the number is looked up in each form, as given,
    // as digits and as the hyphenated digits, so the index on number still serves.
    const QString digits = TransNumber(number);
    return {u"SELECT date, ucode, note, DATE_FORMAT(time,'%H:%i') mytime, "_s + kCallResult +
                u" resultStr FROM called C WHERE number IN (?, ?, ?)"_s,
            {number, digits, AddToHiphone(digits)}};
}

QString formatCallList(const ResultSet& rows) {
    const int date = rows.columnIndex(u"date"_s);
    const int mytime = rows.columnIndex(u"mytime"_s);
    const int ucode = rows.columnIndex(u"ucode"_s);
    const int result = rows.columnIndex(u"resultStr"_s);
    const int note = rows.columnIndex(u"note"_s);
    const auto cell = [&rows](int row, int column) {
        return column < 0 ? QString() : rows.text(row, column);
    };
    QString out;
    for (int r = 0; r < rows.rowCount(); ++r) {
        // An empty or unreadable date leaves its place empty, like any other empty value.
        const QDate d = QDate::fromString(cell(r, date), Qt::ISODate);
        const QString dateText = d.isValid() ? shortDateText(d) : QString();
        out += dateText + u' ' + cell(r, mytime) + u' ' + cell(r, ucode) + u' ' + cell(r, result) +
               u' ' + cell(r, note) + u"\r\n"_s;
    }
    return out;
}

SortState headerClickSort(WorkList list, int column, const SortState& current) {
    const QStringList& fields = headerFields(list);
    if (fields.isEmpty())
        return current;
    SortState next;
    next.column = column >= 0 && column < fields.size() ? fields.at(column) : u"Id"_s;
    next.direction = current.direction == u"asc"_s ? u"desc"_s : u"asc"_s;
    return next;
}

const QStringList& sortableColumns(WorkList list) {
    static const QStringList userData = {u"Id"_s,        u"date"_s,   u"number"_s,   u"infor1"_s,
                                         u"infor2"_s,    u"infor3"_s, u"lastdate"_s, u"callcnt"_s,
                                         u"resultstr"_s, u"note"_s,   u"done"_s};
    static const QStringList called = {u"Id"_s,      u"date"_s,      u"time"_s,
                                       u"number"_s,  u"callType"_s,  u"calltime"_s,
                                       u"recfile"_s, u"resultStr"_s, u"note"_s};
    static const QStringList none;
    switch (list) {
    case wlUserData:
    case wlReserved: // the same grid columns as list 0, though its headers do nothing
        return userData;
    case wlCalled:
        return called;
    default:
        return none;
    }
}
