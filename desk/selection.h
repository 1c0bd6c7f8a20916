#pragma once

#include <array>

// The row last taken from one work list.
struct TPage {
    int GridRow = -1;    // position in the grid, from 0
    int UserDataId = -1; // lists 0, 2, 3: the call target's Id; lists 1, 6: 0
    int UsingId = -1;    // lists 0, 2, 3: its recId; lists 1, 6: the row's Id
    void clear() { *this = TPage{}; }
};

constexpr int kWorkListCount = 7;

// Which row the agent is working on. Taking a row in one list leaves the other lists'
// entries as they were; only Selectedpage moves.
struct WorkSelection {
    int Selectedpage = -1;
    bool SelectedRowYN = false;
    std::array<TPage, kWorkListCount> Page{};

    // The row drawn red in list 0.
    int markedRowOfList0() const { return Selectedpage == 0 ? Page[0].GridRow : -1; }
    bool isWorkingRecord(int list, int row) const {
        return SelectedRowYN && Selectedpage == list && row >= 0 && Page[list].GridRow == row;
    }
    // Ends the working record, if any.
    void clearWorkingRecord() {
        if (Selectedpage >= 0 && Page[Selectedpage].GridRow >= 0) {
            Page[Selectedpage].clear();
            Selectedpage = -1;
            SelectedRowYN = false;
        }
    }
};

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
