/*
 * Works out, from the selection and the rows passed in, which record is being worked on and which
 * list buttons are enabled; the Id from workingId() lets rowOfId() find a row that moved.
 */
#include "work/selection.h"

#include "app/helpers.h"

using namespace Qt::StringLiterals;

bool WorkSelection::isForeignNumber(const QString& panelNumber) const {
    const QString digits = TransNumber(panelNumber);
    return !Trim(panelNumber).isEmpty() && digits != TransNumber(number);
}

int WorkSelection::workingId() const {
    if (Selectedpage < 0)
        return -1;
    const TPage& e = Page[size_t(Selectedpage)];
    return Selectedpage == wlCalled || Selectedpage == wlCallback ? e.UsingId : e.UserDataId;
}

int rowOfId(const ResultSet& rows, qint64 id) {
    const int column = rows.columnIndex(u"Id"_s);
    // A negative id means no record, and -1 is also the fallback of the read below, so searching
    // for it could match a row without a usable Id.
    if (column < 0 || id < 0)
        return -1;
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (rows.integer(row, column, -1) == id)
            return row;
    }
    return -1;
}

ListButtons listButtonRules(int list, bool hasCurrent, bool selectedRowYN, bool currentDone,
                            bool recfileEmpty) {
    ListButtons b;
    switch (list) {
    case wlUserData:
        b.deleteUserData = hasCurrent && !selectedRowYN;
        b.doneUserData = b.deleteUserData && !currentDone;
        break;
    case wlCalled:
        b.playRecFile = hasCurrent && !recfileEmpty;
        break;
    case wlPromising:
    case wlReserved:
        b.doneList = hasCurrent && !selectedRowYN && !currentDone;
        break;
    case wlCallback:
        // Does not depend on currentDone: for a finished callback addPhone is true while doneList
        // is false.
        b.addPhone = hasCurrent;
        b.doneList = hasCurrent && !currentDone;
        break;
    default:
        break;
    }
    return b;
}
