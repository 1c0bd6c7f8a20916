/*
 * Describes the columns, sizes and colours of the seven work-list grids as plain data. column()
 * fills in one column, hidden() and filling() wrap it to set a flag, and the grid functions
 * collect the results in display order. gridLooks() builds all seven on its first call and hands
 * out references to them by list index.
 */
#include "desk/gridlooks.h"

#include <QtGlobal>

#include <array>

using namespace Qt::StringLiterals;

namespace {

const QColor kBlue(0, 0, 255);
const QColor kWhite(255, 255, 255);
// The designer's value $CD9341 is written blue-green-red: red 65, green 147, blue 205.
const QColor kSelectedBlue(65, 147, 205);
const QColor kSelectedGray(128, 128, 128);

// The left and right variants name the vertical centre explicitly, because AlignLeft and
// AlignRight alone say nothing about the vertical placement.
constexpr Qt::Alignment kCentre = Qt::AlignCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;

// The defaults stand for the common cell: 9 point, and an invalid colour, which counts as black.
ColumnLooks column(QString caption, QString field, ColumnKind kind, int width,
                   Qt::Alignment alignment, int pointSize = 9, QColor color = QColor()) {
    ColumnLooks c;
    c.caption = std::move(caption);
    c.field = std::move(field);
    c.kind = kind;
    c.width = width;
    c.alignment = alignment;
    c.pointSize = pointSize;
    c.color = color;
    return c;
}

// Takes the column by value and returns the changed copy, so it can wrap a column() call inside a
// column list.
ColumnLooks hidden(ColumnLooks c) {
    c.hidden = true;
    return c;
}

// The given width stays in the column next to the flag. Each of the grids below has exactly one
// filling column.
ColumnLooks filling(ColumnLooks c) {
    c.fills = true;
    return c;
}

// The field is empty because the number comes from the row's position and not from the statement.
ColumnLooks rowNumber() {
    return column(u"#"_s, QString(), ColumnKind::RowNumber, 60, kCentre);
}

// Call targets, and with a narrower number column the prospects and reservations: the
// same rows of userData seen through different conditions.
GridLooks userDataGrid(int numberWidth) {
    GridLooks g;
    g.rowHeight = 24;
    g.headerHeight = 26;
    g.background = kWhite;
    g.selected = kSelectedBlue;
    // The hidden id column keeps its place in the list, so it counts in column positions: the date
    // is column 2, not 1.
    g.columns = {
        rowNumber(),
        hidden(column(u"id"_s, u"id"_s, ColumnKind::Number, 80, kRight)),
        column(u"등록일자"_s, u"date"_s, ColumnKind::Date, 80, kCentre),
        column(u"전화번호"_s, u"number"_s, ColumnKind::Text, numberWidth, kCentre, 10, kBlue),
        column(u"정보1"_s, u"infor1"_s, ColumnKind::Text, 150, kCentre, 10),
        column(u"정보2"_s, u"infor2"_s, ColumnKind::Text, 150, kCentre, 10),
        column(u"정보3"_s, u"infor3"_s, ColumnKind::Text, 150, kCentre, 10),
        column(u"최근호출일시"_s, u"lastdate"_s, ColumnKind::Text, 110, kCentre, 10),
        column(u"횟수"_s, u"callcnt"_s, ColumnKind::Number, 50, kRight, 9, kBlue),
        column(u"결과"_s, u"resultstr"_s, ColumnKind::Text, 60, kCentre, 10),
        filling(column(u"최근메모"_s, u"note"_s, ColumnKind::Text, 358, kLeft, 10)),
        column(u"완료"_s, u"done"_s, ColumnKind::Check, 60, kCentre),
    };
    return g;
}

// The lists fed by the phone's traffic share a plainer look.
GridLooks trafficGrid() {
    // The background is left invalid, which means the window colour, whereas the userData grids
    // set white. The callers add the columns.
    GridLooks g;
    g.rowHeight = 26;
    g.headerHeight = 28;
    g.selected = kSelectedGray;
    return g;
}

GridLooks calledGrid() {
    GridLooks g = trafficGrid();
    g.columns = {
        rowNumber(),
        column(u"일자"_s, u"date"_s, ColumnKind::Date, 80, kCentre),
        column(u"시간"_s, u"time"_s, ColumnKind::Time, 60, kCentre),
        column(u"전화번호"_s, u"number"_s, ColumnKind::Text, 100, kCentre),
        column(u"콜종류"_s, u"callType"_s, ColumnKind::Text, 60, kCentre),
        column(u"상담초"_s, u"calltime"_s, ColumnKind::Number, 60, kRight),
        column(u"녹취화일"_s, u"recfile"_s, ColumnKind::Text, 260, kCentre),
        column(u"콜결과"_s, u"resultStr"_s, ColumnKind::Text, 80, kCentre),
        filling(column(u"콜메모"_s, u"note"_s, ColumnKind::Text, 558, kCentre)),
    };
    return g;
}

// Received calls, and with the message text in place of the call note, received messages.
GridLooks receivedGrid(ColumnLooks seventh) {
    // The caller's column becomes the seventh and is made the filling one here, so callers pass it
    // without that flag.
    GridLooks g = trafficGrid();
    g.columns = {
        rowNumber(),
        column(u"수신일자"_s, u"date"_s, ColumnKind::Date, 80, kCentre),
        column(u"수신시간"_s, u"time"_s, ColumnKind::Time, 60, kCentre),
        column(u"전화번호"_s, u"number"_s, ColumnKind::Text, 100, kCentre),
        column(u"최근호출일시"_s, u"datetime1"_s, ColumnKind::Text, 140, kCentre),
        column(u"최근결과"_s, u"resultStr"_s, ColumnKind::Text, 70, kCentre),
        filling(std::move(seventh)),
        column(u"확인"_s, u"done"_s, ColumnKind::Check, 60, kCentre),
    };
    return g;
}

// Differs from the received lists by the request and user name columns, which stand between the
// number and the last call.
GridLooks callbackGrid() {
    GridLooks g = trafficGrid();
    g.columns = {
        rowNumber(),
        column(u"수신일자"_s, u"date"_s, ColumnKind::Date, 80, kCentre),
        column(u"수신시간"_s, u"time"_s, ColumnKind::Time, 60, kCentre),
        column(u"전화번호"_s, u"number"_s, ColumnKind::Text, 100, kCentre),
        column(u"요구사항"_s, u"reqstr"_s, ColumnKind::Text, 80, kCentre),
        column(u"상담자"_s, u"username"_s, ColumnKind::Text, 60, kCentre),
        column(u"최근호출일시"_s, u"datetime1"_s, ColumnKind::Text, 140, kCentre),
        column(u"최근결과"_s, u"resultStr"_s, ColumnKind::Text, 70, kCentre),
        filling(column(u"콜메모"_s, u"callNote"_s, ColumnKind::Text, 608, kCentre)),
        column(u"확인"_s, u"done"_s, ColumnKind::Check, 60, kCentre),
    };
    return g;
}

} // namespace

const GridLooks& gridLooks(int list) {
    // The order is the list index, so moving an entry gives a list another list's columns. An
    // entry left out would still compile and leave an empty grid at the end. Being static, the
    // array lives on after the call and the returned references stay valid.
    static const std::array<GridLooks, 7> grids{
        userDataGrid(95),
        calledGrid(),
        userDataGrid(90),
        userDataGrid(90),
        receivedGrid(column(u"콜메모"_s, u"callNote"_s, ColumnKind::Text, 748, kCentre)),
        receivedGrid(column(u"문자내용"_s, u"content"_s, ColumnKind::Text, 748, kLeft)),
        callbackGrid(),
    };
    // Checked in debug builds alone; callers have to pass 0 to 6.
    Q_ASSERT(list >= 0 && list < int(grids.size()));
    return grids[std::size_t(list)];
}
