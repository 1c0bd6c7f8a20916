#pragma once

#include "data/database.h"
#include "data/worklists.h"

#include <QString>

#include <array>

// The row last taken from one work list.
struct TPage {
    int GridRow = -1;    // position in the grid, from 0
    int UserDataId = -1; // lists 0, 2, 3: the call target's Id; lists 1, 6: 0
    int UsingId = -1;    // lists 0, 2, 3: its recId; lists 1, 6: the row's Id
    void clear() { *this = TPage{}; }
};

// Which row the agent is working on. Taking a row in one list leaves the other lists'
// entries as they were; only Selectedpage moves.
struct WorkSelection {
    int Selectedpage = -1;
    bool SelectedRowYN = false;
    std::array<TPage, kWorkListCount> Page{};

    // The row drawn red in list 0.
    int markedRowOfList0() const {
        return Selectedpage == wlUserData ? Page[wlUserData].GridRow : -1;
    }
    bool isWorkingRecord(int list, int row) const {
        return SelectedRowYN && Selectedpage == list && row >= 0 && Page[list].GridRow == row;
    }
    // The number the working record was taken with, as stored. Another number in the
    // panel is another customer, and the record must not take that customer's call.
    QString number;
    // A number in the panel that is not the working record's own: not empty (a result
    // press empties the panel and keeps the record), and other digits.
    bool isForeignNumber(const QString& panelNumber) const;

    // The Id the working record is known by in its list's rows: the call target's Id in
    // lists 0, 2 and 3, the row's own Id in lists 1 and 6; -1 for none. Rows move when a
    // list is read again; the Id does not.
    int workingId() const;
};

// The position of the row with this Id ("Id" column), -1 when the rows do not hold it.
int rowOfId(const ResultSet& rows, qint64 id);

// Enabled states of one list's buttons after its rows or current row changed.
struct ListButtons {
    bool deleteUserData = false;
    bool doneUserData = false;
    bool playRecFile = false;
    bool doneList = false; // the confirm button of lists 2, 3 and 6
    bool addPhone = false;
};

// hasCurrent: the list holds rows; the others describe its current row.
ListButtons listButtonRules(int list, bool hasCurrent, bool selectedRowYN, bool currentDone,
                            bool recfileEmpty);
