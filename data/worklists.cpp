#include "data/worklists.h"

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
const QString kProspect = u"(SELECT item FROM result R WHERE R.Id=U.Result)='가망'"_s;
const QString kReservation = u"(SELECT item FROM result R WHERE R.Id=U.Result)='예약'"_s;

// One column of the latest call (highest Id, any agent) with the number of the row that
// `alias` names. The index called(number, Id) makes each of these one index probe.
QString latestCall(const QString& column, QChar alias) {
    return u"(SELECT "_s + column + u" FROM called C WHERE C.number="_s + alias +
           u".number ORDER BY Id DESC LIMIT 0,1)"_s;
}
QString latestDateTime(QChar alias) {
    return latestCall(u"CONCAT(date,' ',time)"_s, alias);
}
QString latestNote(QChar alias) {
    return latestCall(u"note"_s, alias);
}
QString latestResult(QChar alias, QChar resultAlias) {
    return u"(SELECT item FROM result "_s + resultAlias + u" WHERE "_s + resultAlias + u".Id="_s +
           latestCall(u"result"_s, alias) + u')';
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
    void wherePeriod(const Period& p) {
        m_conditions.append(u"date BETWEEN ? AND ?"_s);
        m_params.push_back(dateValue(p.from));
        m_params.push_back(dateValue(p.to));
    }
    // Only names of the list's fixed set and the three direction words reach the text.
    void orderBy(WorkList list, const SortState& s) {
        const QStringList& names = sortableColumns(list);
        const QString column = names.contains(s.column) ? s.column : u"Id"_s;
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

QString targetColumns() {
    return u"SELECT U.*, "_s + kLastDate + u" lastdate, "_s + kTargetResult +
           u" resultStr FROM userData U"_s;
}

} // namespace

Statement workListStatement(WorkList list, const WorkListFilters& f) {
    switch (list) {
    case wlUserData: {
        Builder b(targetColumns());
        if (f.userDataOpenOnly)
            b.where(u"done=0"_s);
        b.where(u"ucode=?"_s, f.ucode);
        if (f.userDataResult > 0)
            b.where(u"result=?"_s, f.userDataResult);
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
        Builder b(u"SELECT R.Id, R.date, R.time, R.number, R.done, "_s + latestDateTime(u'R') +
                  u" datetime1, "_s + latestNote(u'R') + u" callnote, "_s +
                  latestResult(u'R', u'T') + u" resultStr FROM ring R"_s);
        b.where(u"ucode=?"_s, f.ucode);
        b.wherePeriod(f.ring);
        return b.take();
    }
    case wlSMS: {
        Builder b(u"SELECT S.Id, S.date, S.time, S.number, S.content, S.done, "_s +
                  latestDateTime(u'S') + u" datetime1, "_s + latestResult(u'S', u'T') +
                  u" resultStr FROM sms S"_s);
        b.where(u"ucode=?"_s, f.ucode);
        b.wherePeriod(f.sms);
        return b.take();
    }
    case wlCallback: {
        // Every agent's callbacks: username tells whose each one is.
        Builder b(u"SELECT B.*, "_s + kReqStr + u" reqstr, "_s + latestDateTime(u'B') +
                  u" datetime1, "_s + latestNote(u'B') + u" callnote, "_s +
                  latestResult(u'B', u'R') + u" resultStr, "_s + kUserName +
                  u" username FROM callback B"_s);
        b.wherePeriod(f.callback);
        return b.take();
    }
    }
    Q_UNREACHABLE();
    return {};
}

Statement captionsStatement() {
    return {u"SELECT * FROM cnt LIMIT 0,1"_s, {}};
}

Statement callListStatement(const QString& number) {
    return {u"SELECT date, ucode, note, DATE_FORMAT(time,'%H:%i') mytime, "_s + kCallResult +
                u" resultStr FROM called C WHERE number=?"_s,
            {number}};
}

QString formatCallList(const ResultSet& rows, const QLocale& locale) {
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
        const QString dateText = d.isValid() ? locale.toString(d, QLocale::ShortFormat) : QString();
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
