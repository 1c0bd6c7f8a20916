// Recording a call's result: what a result button and the register button store. These
// are handlers of the main window, kept here with the rest of the phone link.
#include "app/dialogs.h"
#include "app/helpers.h"
#include "app/session.h"
#include "data/reported.h"
#include "data/results.h"
#include "desk/mainwindow.h"
#include "desk/worklistmodel.h"
#include "link/callrules.h"
#include "link/envelope.h"
#include "link/resultdialogs.h"

#include <QLineEdit>
#include <QPlainTextEdit>

// Takes a call's result from the button press to the server and then to the database, and
// registers new numbers for the agent. bnClick() sends first, copies the panel's fields, then
// stores by the selected page; with no page selected (-1) it registers the number first and
// carries on with the new row. bnUserInsertDataClick() does the registration alone. Both look the
// number up before inserting it.
void TfmMain::bnClick(int BtnIndex) {
    // Report first: whatever happens to the storing, the server has the result.
    SendButton(BtnIndex, MultiLine[size_t(BtnIndex - 1)]);
    SetCallStatus(statusAfter(CallStatus, PhoneEvent::ResultPressed));
    ButtonsEnabled();

    const int code = BtnIndex;
    // Taken before ClearUserItems(), since everything below works from these copies and not from
    // the panel.
    const QString number = resultPressNumber(et1->text());
    const QString numberAsShown = et1->text();
    const QStringList infor = {et2->text(), et3->text(), et4->text(), et5->text()};
    const QString note = cleanNote(mmNote->toPlainText());
    ClearUserItems();

    if (Sel.Selectedpage == -1) {
        if (!dialogs::confirm(
                this, QStringLiteral("전화번호[%1]를 호출자료에 등록하시겠습니까?").arg(number)))
            return;
        const QString ucode = session().MyUCode;
        if (C1.query(findTargetStatement(number, ucode)).rowCount() > 0) {
            dialogs::warning(this,
                             QStringLiteral("전화번호[%1]는 이미 등록되어 있습니다.").arg(number));
            return;
        }
        // A failed insert still refreshes the list, then the same exception goes on to the caller,
        // so no result is stored below.
        try {
            C1.exec(insertTargetStatement(ucode, number, infor));
        } catch (const DbError&) {
            ReRead(wlUserData);
            throw;
        }
        ReRead(wlUserData);
        Sel.Selectedpage = 0;
        // The insert hands back no id here, so the new row is looked up by the same number and
        // agent code.
        const ResultSet found = C1.query(findTargetStatement(number, ucode));
        if (found.rowCount() == 0)
            return;
        TPage& e = Sel.Page[0];
        e.UserDataId = int(found.integer(0, 0, -1));
        e.GridRow = 0;
        // With UsingId at 0, the e.UsingId > 0 test below skips the call data statement for a row
        // just registered.
        e.UsingId = 0;
        model(0)->setMarkedRow(Sel.markedRowOfList0());
    }

    // A copy, so the ids stay those of this press even if Sel changes while a dialog's exec() runs
    // its own event loop.
    const TPage e = Sel.Page[size_t(Sel.Selectedpage)];
    switch (Sel.Selectedpage) {
    case wlUserData:
        C1.exec(targetResultStatement(e.UserDataId, code, note));
        ReRead(wlUserData);
        if (e.UsingId > 0)
            C1.exec(callDataResultStatement(e.UsingId, numberAsShown, code, note));
        break;
    case wlPromising:
        // Without the dialog nothing is stored; a statement that reported::exec() does not confirm
        // leaves the list unread.
        if (fmAddReserved) {
            fmAddReserved->exec(); // closed either way, the result is stored
            if (reported::exec(this, C1,
                               reservationResultStatement(e.UserDataId, code, note,
                                                          cleanNote(fmAddReserved->note()),
                                                          fmAddReserved->dateTime().date(),
                                                          fmAddReserved->dateTime().time())))
                ReRead(wlReserved);
        }
        break;
    case wlReserved:
        if (fmAddPromising) {
            fmAddPromising->exec();
            if (reported::exec(this, C1,
                               prospectResultStatement(e.UserDataId, code, note,
                                                       cleanNote(fmAddPromising->note()))))
                ReRead(wlPromising);
        }
        break;
    case wlCallback:
        // Keyed by UsingId and the agent's code; neither the button nor the note goes into this
        // statement.
        C1.exec(callbackTakeOverStatement(e.UsingId, session().MyUCode));
        ReRead(wlCallback);
        break;
    default: // the call history: the server has it, nothing more to store
        break;
    }
}

// Asks for no confirmation and leaves the selection and the call status alone.
void TfmMain::bnUserInsertDataClick() {
    const QString number = registerButtonNumber(et1->text());
    const QString ucode = session().MyUCode;
    if (C1.query(findTargetStatement(number, ucode)).rowCount() > 0) {
        dialogs::warning(this,
                         QStringLiteral("전화번호[%1]는 이미 등록되어 있습니다.").arg(number));
        return;
    }
    try {
        C1.exec(insertTargetStatement(ucode, number,
                                      {et2->text(), et3->text(), et4->text(), et5->text()}));
    } catch (const DbError&) {
        ReRead(wlUserData);
        throw;
    }
    ReRead(wlUserData);
}
