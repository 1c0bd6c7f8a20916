/*
 * Derives which buttons of one work list are enabled from the state of its current row; flags that
 * no case sets stay false, as for lists 4 and 5.
 */
#include "desk/selection.h"

ListButtons listButtonRules(int list, bool hasCurrent, bool selectedRowYN, bool currentDone,
                            bool recfileEmpty) {
    ListButtons b;
    switch (list) {
    case 0:
        b.deleteUserData = hasCurrent && !selectedRowYN;
        // Done needs all that deletion needs, plus a row not yet done.
        b.doneUserData = b.deleteUserData && !currentDone;
        break;
    case 1:
        b.playRecFile = hasCurrent && !recfileEmpty;
        break;
    case 2:
    case 3:
        b.doneList = hasCurrent && !selectedRowYN && !currentDone;
        break;
    case 6:
        b.addPhone = hasCurrent;
        b.doneList = hasCurrent && !currentDone;
        break;
    default:
        break;
    }
    return b;
}
