#pragma once

#include <QColor>
#include <QString>
#include <QVector>
#include <Qt>

// What a work-list cell holds, which decides how it is shown.
enum class ColumnKind {
    RowNumber, // the row's position in the list, from 1; bound to no field
    Number,
    Text,
    Date,  // an SQL DATE, shown "yyyy-MM-dd" whatever the locale
    Time,  // an SQL TIME "hh:mm:ss", shown "hh:mm"
    Check, // a 0/1 flag, shown as a check box
};

// One designed column of a work-list grid.
struct ColumnLooks {
    QString caption;
    QString field; // the statement's column, matched without regard to case; empty for none
    ColumnKind kind = ColumnKind::Text;
    int width = 80;
    Qt::Alignment alignment = Qt::AlignCenter;
    QColor color;      // invalid: black
    int pointSize = 9; // of the cell font, 9 or 10
    bool hidden = false;
    bool fills = false; // takes the width left over
};

// The looks of one work-list grid.
struct GridLooks {
    QVector<ColumnLooks> columns;
    int rowHeight = 24;
    int headerHeight = 26;
    QColor background; // invalid: the window colour
    QColor selected;   // background of the selected row
};

// The grids of the seven work lists, by the list's index 0 to 6.
const GridLooks& gridLooks(int list);
