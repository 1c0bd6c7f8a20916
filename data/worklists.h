#pragma once

#include "data/database.h"

#include <QDate>
#include <QString>
#include <QStringList>

// The read statements behind the seven work lists, the captions of the information fields
// and the call list of a number. Plain functions of the current filters and sort state: the
// desk keeps the filters, these only turn them into statement text and bound values.

// By tab position; the desk tags each list's query with it.
enum WorkList { wlUserData = 0, wlCalled, wlPromising, wlReserved, wlRing, wlSMS, wlCallback };
constexpr int kWorkListCount = 7;

// The three radio buttons of the reservation list.
enum class ReserveView {
    Today,   // cbViewToday_Reserve: today's reservations not yet confirmed
    AllOpen, // cbViewAllday_Reserve: every reservation not yet confirmed
    All,     // cbViewAll_Reserve: confirmed ones too
};

// Column and direction of a list's ordering clause. Anything outside the list's fixed set
// of names and the words "ASC", "asc", "desc" is written as "Id" / "ASC".
struct SortState {
    QString column = QStringLiteral("Id");
    QString direction = QStringLiteral("ASC");
    bool operator==(const SortState&) const = default;
};

// Both ends belong. An invalid date matches nothing; a start after the end gives no rows.
struct Period {
    QDate from, to;
};

struct WorkListFilters {
    QString ucode; // MyUCode
    // List 0: rbViewUnCheck_UserData selected; cbResult_UserData index (-1 none, 0 "전체").
    bool userDataOpenOnly = true;
    int userDataResult = -1;
    // List 1: the period and cbResult_Called index.
    Period called;
    int calledResult = -1;
    // List 2: rbViewUncheck_Prospect selected.
    bool prospectUnconfirmedOnly = true;
    ReserveView reserveView = ReserveView::Today;
    Period ring, sms, callback;
    SortState userDataSort, calledSort, reserveSort;
};

// The statement of one list. List 6 is built the same whether or not the company database
// has a callback table; the caller does not run it without one.
Statement workListStatement(WorkList list, const WorkListFilters& f);

// The one row of list 0 with that Id, with the list's columns and texts, read by its
// primary key; no row when the list under these filters would not show it.
Statement targetRowStatement(const WorkListFilters& f, int id);

// The first row of cnt: the captions of infor1 to infor4.
Statement captionsStatement();

// Every earlier call of a number, whether it was stored with hyphens or without.
Statement callListStatement(const QString& number);

// The rows of callListStatement() as the call-list text: per row the date "yyyy-MM-dd"
// (whatever the locale), mytime, ucode, resultStr and note, separated by single blanks, each line
// ended by CR LF. No rows give the empty text.
QString formatCallList(const ResultSet& rows);

// The sort state after a click on a column header of list 0 or 1. column counts the grid's
// columns from 0, the hidden one included; 0 (the row number) orders by "Id". The direction
// flips "asc" to "desc" and makes anything else "asc". Other lists' headers change nothing.
SortState headerClickSort(WorkList list, int column, const SortState& current);

// The column names a list's ordering clause may carry; empty for lists without one.
const QStringList& sortableColumns(WorkList list);
