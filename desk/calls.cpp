// The desk's handlers of a call: dialling and hanging up, the result buttons and what
// they store, registering a number, and the text and picture messages.
#include "app/dialogs.h"
#include "app/helpers.h"
#include "app/session.h"
#include "data/reported.h"
#include "data/results.h"
#include "desk/callpanel.h"
#include "desk/customerpanel.h"
#include "desk/mainwindow.h"
#include "desk/messagepanel.h"
#include "desk/notes.h"
#include "desk/worklistmodel.h"
#include "desk/worklisttabs.h"
#include "link/callrules.h"
#include "link/envelope.h"
#include "link/phonelink.h"
#include "link/resultdialogs.h"
#include "link/toast.h"

namespace {
// Up to this many code page bytes a text goes out as a short message.
constexpr qsizetype kShortMessageBytes = 140;
} // namespace

void TfmMain::bnCallClick() {
    m_call->clearNote();
    m_customer->ClearLabel();
    const int selectedId =
        m_Sel.Selectedpage >= 0 ? m_Sel.Page[size_t(m_Sel.Selectedpage)].UserDataId : -1;
    m_phoneLink->call(m_customer->number(), callTargetId(m_Sel.Selectedpage, selectedId));
}

void TfmMain::bnCallHangupClick() {
    m_phoneLink->hangup();
}

void TfmMain::bnTwoNumberClick() {
    m_phoneLink->toggleTwoNumber();
    m_call->showTwoNumber(m_phoneLink->twoNumber());
}

void TfmMain::bnUserReqCallDataClick() {
    ClearUserItems();
    m_phoneLink->requestCallData();
}

void TfmMain::WriteCallAnswer(const QString& ANumber) {
    m_phoneLink->answer();
    m_customer->setNumber(ANumber);
}

void TfmMain::WriteCallReject() {
    m_phoneLink->reject();
}

void TfmMain::et1Change() {
    ButtonsEnabled();
    if (m_call->callEnabled())
        m_customer->showCallList(fromCrLf(QueryCallList(m_customer->number())));
}

void TfmMain::bnSMSSendClick() {
    const QString text = m_message->text();
    const bool lms = notes::messageBytes(text) > kShortMessageBytes;
    m_phoneLink->sendTextMessage(lms, m_customer->number(), text);
    // Confirmed whether or not the channel took it: nothing waits for the phone's answer.
    if (m_fmToast)
        m_fmToast->ShowTitle(QStringLiteral("%1를 발송하였습니다")
                                 .arg(lms ? QStringLiteral("LMS") : QStringLiteral("SMS")),
                             3);
}

void TfmMain::bnMMSSendClick() {
    m_phoneLink->sendPictureMessage(m_customer->number(), m_MMSTitle, m_message->text(),
                                    m_MMSExtName);
    if (m_fmToast)
        m_fmToast->ShowTitle(QStringLiteral("MMS를 발송하였습니다"), 3);
}

void TfmMain::mmSendChange() {
    m_message->setSendEnabled(
        notes::sendEnabledAfterMessageEdit(m_phoneLink->phoneLogin(), m_phoneLink->callStatus(),
                                           m_customer->number(), m_message->text()));
}

void TfmMain::bnClick(int BtnIndex) {
    // Report first: whatever happens to the storing, the server has the result.
    m_phoneLink->sendResult(BtnIndex, m_call->note());
    m_phoneLink->setCallStatus(statusAfter(m_phoneLink->callStatus(), PhoneEvent::ResultPressed));
    ButtonsEnabled();

    const int code = BtnIndex;
    const QString number = resultPressNumber(m_customer->number());
    const QString numberAsShown = m_customer->number();
    const QStringList infor = m_customer->infor();
    const QString note = cleanNote(m_call->note());
    ClearUserItems();

    if (m_Sel.Selectedpage == -1) {
        if (!dialogs::confirm(
                this, QStringLiteral("전화번호[%1]를 호출자료에 등록하시겠습니까?").arg(number)))
            return;
        const QString ucode = session().MyUCode;
        if (m_C1.query(findTargetStatement(number, ucode)).rowCount() > 0) {
            dialogs::warning(this,
                             QStringLiteral("전화번호[%1]는 이미 등록되어 있습니다.").arg(number));
            return;
        }
        try {
            m_C1.exec(insertTargetStatement(ucode, number, infor));
        } catch (const DbError&) {
            m_workLists->ReRead(wlUserData);
            throw;
        }
        m_workLists->ReRead(wlUserData);
        m_Sel.Selectedpage = wlUserData;
        const ResultSet found = m_C1.query(findTargetStatement(number, ucode));
        if (found.rowCount() == 0)
            return;
        TPage& e = m_Sel.Page[wlUserData];
        e.UserDataId = int(found.integer(0, 0, -1));
        e.GridRow = 0;
        e.UsingId = 0;
        m_workLists->model(wlUserData)->setMarkedRow(m_Sel.markedRowOfList0());
    }

    const TPage e = m_Sel.Page[size_t(m_Sel.Selectedpage)];
    switch (m_Sel.Selectedpage) {
    case wlUserData:
        m_C1.exec(targetResultStatement(e.UserDataId, code, note));
        m_workLists->ReRead(wlUserData);
        if (e.UsingId > 0)
            m_C1.exec(callDataResultStatement(e.UsingId, numberAsShown, code, note));
        break;
    case wlPromising:
        if (m_fmAddReserved) {
            m_fmAddReserved->exec(); // closed either way, the result is stored
            if (reported::exec(this, m_C1,
                               reservationResultStatement(e.UserDataId, code, note,
                                                          cleanNote(m_fmAddReserved->note()),
                                                          m_fmAddReserved->dateTime().date(),
                                                          m_fmAddReserved->dateTime().time())))
                m_workLists->ReRead(wlReserved);
        }
        break;
    case wlReserved:
        if (m_fmAddPromising) {
            m_fmAddPromising->exec();
            if (reported::exec(this, m_C1,
                               prospectResultStatement(e.UserDataId, code, note,
                                                       cleanNote(m_fmAddPromising->note()))))
                m_workLists->ReRead(wlPromising);
        }
        break;
    case wlCallback:
        m_C1.exec(callbackTakeOverStatement(e.UsingId, session().MyUCode));
        m_workLists->ReRead(wlCallback);
        break;
    default: // the call history: the server has it, nothing more to store
        break;
    }
}

void TfmMain::bnUserInsertDataClick() {
    const QString number = registerButtonNumber(m_customer->number());
    const QString ucode = session().MyUCode;
    if (m_C1.query(findTargetStatement(number, ucode)).rowCount() > 0) {
        dialogs::warning(this,
                         QStringLiteral("전화번호[%1]는 이미 등록되어 있습니다.").arg(number));
        return;
    }
    try {
        m_C1.exec(insertTargetStatement(ucode, number, m_customer->infor()));
    } catch (const DbError&) {
        m_workLists->ReRead(wlUserData);
        throw;
    }
    m_workLists->ReRead(wlUserData);
}
