// The desk's handlers of a call: dialling and hanging up, the result buttons and what
// they store, registering a number, and the text and picture messages.
#include "app/dialogs.h"
#include "app/helpers.h"
#include "app/session.h"
#include "data/notejoin.h"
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
#include "desk/resultdialogs.h"
#include "desk/toast.h"

namespace {
// Up to this many code page bytes a text goes out as a short message.
constexpr qsizetype kShortMessageBytes = 140;
} // namespace

void TfmMain::bnCallClick() {
    // Nothing of the last call is cleared for a dial that cannot go out.
    if (!m_phoneLink->isOpen()) {
        tellNotSent(QStringLiteral("전화걸기를 보내지 못했습니다."));
        return;
    }
    m_call->clearNote();
    m_customer->ClearLabel();
    const int selectedId =
        m_Sel.Selectedpage >= 0 ? m_Sel.Page[size_t(m_Sel.Selectedpage)].UserDataId : -1;
    if (!m_phoneLink->call(m_customer->number(), callTargetId(m_Sel.Selectedpage, selectedId)))
        tellNotSent(QStringLiteral("전화걸기를 보내지 못했습니다."));
    // The next step is the note of the call.
    m_call->focusNote();
}

void TfmMain::bnCallHangupClick() {
    m_hangupAsked = true;
    if (!m_phoneLink->hangup())
        tellNotSent(QStringLiteral("전화끊기를 보내지 못했습니다."));
}

void TfmMain::bnTwoNumberClick() {
    m_phoneLink->toggleTwoNumber();
    m_call->showTwoNumber(m_phoneLink->twoNumber());
}

void TfmMain::bnUserReqCallDataClick() {
    ClearUserItems();
    if (!m_phoneLink->requestCallData())
        tellNotSent(QStringLiteral("서버자료 요청을 보내지 못했습니다."));
}

void TfmMain::WriteCallAnswer(const QString& ANumber) {
    if (!m_phoneLink->answer())
        tellNotSent(QStringLiteral("콜응답을 보내지 못했습니다."));
    // A new customer's call: the note of the last one must not be stored with it.
    m_call->clearNote();
    m_customer->setNumber(ANumber);
}

void TfmMain::WriteCallReject() {
    if (!m_phoneLink->reject())
        tellNotSent(QStringLiteral("콜거부를 보내지 못했습니다."));
}

void TfmMain::et1Change() {
    // Another customer's number (typed, answered, from server data or the phone book) ends
    // the working record before anything is dialled or recorded with it.
    if (m_Sel.Selectedpage >= 0 && m_Sel.isForeignNumber(m_customer->number()))
        releaseWorkingRecord();
    ButtonsEnabled();
    if (m_call->callEnabled())
        m_customer->showCallList(fromCrLf(QueryCallList(m_customer->number())));
}

void TfmMain::bnSMSSendClick() {
    const QString text = m_message->text();
    const bool lms = notes::messageBytes(text) > kShortMessageBytes;
    if (!m_phoneLink->sendTextMessage(lms, m_customer->number(), text)) {
        // The text stays in the memo for another try.
        tellNotSent(QStringLiteral("%1를 발송하지 못했습니다.")
                        .arg(lms ? QStringLiteral("LMS") : QStringLiteral("SMS")));
        return;
    }
    // The request went out; nothing waits for the phone's answer.
    if (m_fmToast)
        m_fmToast->ShowTitle(QStringLiteral("%1를 발송하였습니다")
                                 .arg(lms ? QStringLiteral("LMS") : QStringLiteral("SMS")),
                             3);
}

void TfmMain::bnMMSSendClick() {
    if (!m_phoneLink->sendPictureMessage(m_customer->number(), m_MMSTitle, m_message->text(),
                                         m_MMSExtName)) {
        tellNotSent(QStringLiteral("MMS를 발송하지 못했습니다."));
        return;
    }
    if (m_fmToast)
        m_fmToast->ShowTitle(QStringLiteral("MMS를 발송하였습니다"), 3);
}

void TfmMain::mmSendChange() {
    m_message->setSendEnabled(
        notes::sendEnabledAfterMessageEdit(m_phoneLink->phoneLogin(), m_phoneLink->callStatus(),
                                           m_customer->number(), m_message->text()));
}

void TfmMain::bnClick(int BtnIndex) {
    // Stored first, sent after: the server never holds a result the database does not.
    // With the link down the result is still stored, so the agent's work is kept, and the
    // agent is told that the server's call record lacks it.
    ResultPress press;
    press.code = BtnIndex;
    press.number = resultPressNumber(m_customer->number());
    press.numberAsShown = m_customer->number();
    press.infor = m_customer->infor();
    press.note = cleanNote(m_call->note());
    try {
        recordResult(press);
    } catch (const DbError& e) {
        // Nothing was sent and nothing cleared: the same press can be made again.
        dialogs::message(this,
                         e.report() + QStringLiteral("\n\n결과가 저장되지 않아 서버에 "
                                                     "보내지 않았습니다. 다시 눌러 주십시오."));
        return;
    }
    const bool reported = m_phoneLink->sendResult(BtnIndex, m_call->note());
    m_phoneLink->setCallStatus(statusAfter(m_phoneLink->callStatus(), PhoneEvent::ResultPressed));
    ClearUserItems();
    ButtonsEnabled();
    // The link went in the meantime: the database has the result, the server lacks it.
    if (!reported)
        tellNotSent(QStringLiteral("결과를 서버에 보내지 못했습니다."));
}

QString TfmMain::joinedNote(int userDataId, const QString& note) {
    const ResultSet stored = m_C1.query(storedNoteStatement(userDataId));
    return joinNote(stored.rowCount() > 0 ? stored.text(0, 0) : QString(), note);
}

void TfmMain::recordResult(const ResultPress& press) {
    const int code = press.code;
    const QString& number = press.number;
    const QString& note = press.note;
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
            m_C1.exec(insertTargetStatement(ucode, number, press.infor));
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
        e.UsingId = 0;
        // The new row is marked where the list shows it, which need not be the top.
        e.GridRow = rowOfId(m_workLists->model(wlUserData)->rows(), e.UserDataId);
        m_Sel.number = number;
        m_workLists->model(wlUserData)->setMarkedRow(m_Sel.markedRowOfList0());
    }

    const TPage e = m_Sel.Page[size_t(m_Sel.Selectedpage)];
    quint64 changed = 0;
    switch (m_Sel.Selectedpage) {
    case wlUserData:
        changed =
            m_C1.exec(targetResultStatement(e.UserDataId, code, joinedNote(e.UserDataId, note)));
        m_workLists->ReRead(wlUserData);
        // The call target holds the result now: a failure here is told, the press goes on.
        if (e.UsingId > 0)
            reported::exec(this, m_C1,
                           callDataResultStatement(e.UsingId, press.numberAsShown, code, note));
        break;
    case wlPromising:
        if (m_fmAddReserved) {
            m_fmAddReserved->exec(); // closed either way, the result is stored
            changed = m_C1.exec(reservationResultStatement(
                e.UserDataId, code, joinedNote(e.UserDataId, note),
                cleanNote(m_fmAddReserved->note()), m_fmAddReserved->dateTime().date(),
                m_fmAddReserved->dateTime().time()));
            m_workLists->ReRead(wlReserved);
        }
        break;
    case wlReserved:
        if (m_fmAddPromising) {
            m_fmAddPromising->exec();
            changed = m_C1.exec(prospectResultStatement(e.UserDataId, code,
                                                        joinedNote(e.UserDataId, note),
                                                        cleanNote(m_fmAddPromising->note())));
            m_workLists->ReRead(wlPromising);
        }
        break;
    case wlCallback:
        // Taking over one's own callback changes nothing and is no loss: only a row that
        // is gone counts.
        if (m_C1.exec(callbackTakeOverStatement(e.UsingId, session().MyUCode)) > 0 ||
            m_C1.query(callbackRowStatement(e.UsingId)).rowCount() > 0)
            changed = 1;
        m_workLists->ReRead(wlCallback);
        break;
    default: // the call history: the server has it, nothing more to store
        return;
    }
    if (changed == 0) {
        // Deleted since it was taken (by the agent on another desk, by an administrator):
        // the result has nowhere to go, and the record is no working record any more.
        releaseWorkingRecord();
        dialogs::warning(this, QStringLiteral("작업 중인 자료가 더 이상 존재하지 않습니다.\n"
                                              "결과를 저장하지 못했습니다."));
    }
}

void TfmMain::tellNotSent(const QString& what) {
    dialogs::warning(this, what + u'\n' + PhoneLink::notReachedText());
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
