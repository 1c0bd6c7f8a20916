// The desk's handlers of a call: dialling and hanging up, the result buttons, registering
// a number, the server's call data, and the text and picture messages. What a press
// stores and in which order is the result recorder's; here the panels are read, the
// agent is told, and the phone link is driven.
#include "app/dialogs.h"
#include "app/helpers.h"
#include "app/logging.h"
#include "data/dbworker.h"
#include "data/results.h"
#include "desk/callpanel.h"
#include "desk/customerpanel.h"
#include "desk/daypanel.h"
#include "desk/mainwindow.h"
#include "desk/messagepanel.h"
#include "desk/notes.h"
#include "desk/toast.h"
#include "desk/worklisttabs.h"
#include "link/callrules.h"
#include "link/envelope.h"
#include "link/phonelink.h"
#include "work/resultrecorder.h"
#include "work/workingrecord.h"

using namespace Qt::StringLiterals;

namespace {
// Up to this many code page bytes a text goes out as a short message.
constexpr qsizetype kShortMessageBytes = 140;
} // namespace

void TfmMain::bnCallClick() {
    // Nothing of the last call is cleared for a dial that cannot go out.
    if (!m_phoneLink->isOpen()) {
        tellNotSent(u"전화걸기를 보내지 못했습니다."_s);
        return;
    }
    m_call->clearNote();
    m_customer->ClearLabel();
    const int selectedId = m_record->list() >= 0 ? m_record->current().UserDataId : -1;
    if (!m_phoneLink->call(m_customer->number(), callTargetId(m_record->list(), selectedId)))
        tellNotSent(u"전화걸기를 보내지 못했습니다."_s);
    // The next step is the note of the call.
    m_call->focusNote();
}

void TfmMain::bnCallHangupClick() {
    m_hangupAsked = true;
    if (!m_phoneLink->hangup())
        tellNotSent(u"전화끊기를 보내지 못했습니다."_s);
}

void TfmMain::bnTwoNumberClick() {
    m_phoneLink->toggleTwoNumber();
    m_call->showTwoNumber(m_phoneLink->twoNumber());
}

void TfmMain::bnUserReqCallDataClick() {
    ClearUserItems();
    if (!m_phoneLink->requestCallData())
        tellNotSent(u"서버자료 요청을 보내지 못했습니다."_s);
}

void TfmMain::WriteCallAnswer(const QString& ANumber) {
    if (!m_phoneLink->answer())
        tellNotSent(u"콜응답을 보내지 못했습니다."_s);
    // A new customer's call: the note of the last one must not be stored with it.
    m_call->clearNote();
    m_customer->setNumber(ANumber);
}

void TfmMain::WriteCallReject() {
    if (!m_phoneLink->reject())
        tellNotSent(u"콜거부를 보내지 못했습니다."_s);
}

void TfmMain::et1Change() {
    // Another customer's number (typed, answered, from server data or the phone book) ends
    // the working record before anything is dialled or recorded with it.
    if (m_record->list() >= 0 && m_record->isForeignNumber(m_customer->number()))
        m_record->release();
    ButtonsEnabled();
    if (m_call->callEnabled())
        showCallList(m_customer->number());
}

void TfmMain::takeCallData(const QString& number, const QStringList& infor) {
    // During a call or while its result is stored the panel belongs to that call: another
    // number now would release the record the agent called, and its result would go to
    // the pushed number. The data waits for the press to be over; the latest one counts.
    if (m_phoneLink->callStatus() != csNone || m_recorder->busy() || m_pressing) {
        m_heldCallData = {number, infor};
        return;
    }
    m_customer->fill(AddToHiphone(number), infor);
    m_workLists->requestReRead(wlUserData);
}

void TfmMain::applyHeldCallData() {
    if (!m_heldCallData || m_phoneLink->callStatus() != csNone || m_recorder->busy() || m_pressing)
        return;
    const auto [number, infor] = *std::exchange(m_heldCallData, std::nullopt);
    takeCallData(number, infor);
}

void TfmMain::bnSMSSendClick() {
    const QString text = m_message->text();
    const bool lms = notes::messageBytes(text) > kShortMessageBytes;
    if (!m_phoneLink->sendTextMessage(lms, m_customer->number(), text)) {
        // The text stays in the memo for another try.
        tellNotSent(u"%1를 발송하지 못했습니다."_s
                        .arg(lms ? u"LMS"_s : u"SMS"_s));
        return;
    }
    // The request went out; nothing waits for the phone's answer.
    if (m_fmToast)
        m_fmToast->ShowTitle(u"%1를 발송하였습니다"_s
                                 .arg(lms ? u"LMS"_s : u"SMS"_s),
                             3);
}

void TfmMain::bnMMSSendClick() {
    if (!m_phoneLink->sendPictureMessage(m_customer->number(), m_MMSTitle, m_message->text(),
                                         m_MMSExtName)) {
        tellNotSent(u"MMS를 발송하지 못했습니다."_s);
        return;
    }
    if (m_fmToast)
        m_fmToast->ShowTitle(u"MMS를 발송하였습니다"_s, 3);
}

void TfmMain::mmSendChange() {
    m_message->setSendEnabled(
        notes::sendEnabledAfterMessageEdit(m_phoneLink->phoneLogin(), m_phoneLink->callStatus(),
                                           m_customer->number(), m_message->text()));
}

void TfmMain::bnClick(int BtnIndex) {
    if (m_recorder->busy())
        return;
    ResultPress press;
    press.code = BtnIndex;
    press.number = resultPressNumber(m_customer->number());
    press.numberAsShown = m_customer->number();
    press.infor = m_customer->infor();
    press.note = m_call->note();
    // The call is over at the press: an event of the phone while a dialog of the press is
    // open (a new call connecting) moves the status from here, and nothing after the
    // dialog undoes it.
    m_statusAtPress = m_phoneLink->callState();
    m_eventsAtPress = m_phoneLink->phoneEventCount();
    // From here until the recorder has the press, the panel is the press's: held server
    // data must not replace it when the status reaches csNone or while a dialog is open.
    m_pressing = true;
    m_phoneLink->setCallStatus(statusAfter(m_phoneLink->callStatus(), PhoneEvent::ResultPressed));
    ButtonsEnabled();
    m_recorder->press(press);
    m_pressing = false;
    // A press that ended at once (the agent declined to register) leaves the panel free.
    applyHeldCallData();
}

// Reached from the worker's answer as well as from a press: its boxes wait until this
// returns, so that the result goes to the server and held call data reaches the panel
// without waiting on the agent to close a box.
void TfmMain::resultStored(const PressResult& r, const ResultPress& press) {
    // Still not known: told as any unknown press is, and asked again later.
    if (r.earlierRun && r.outcome != PressOutcome::Unknown) {
        earlierRunSettled(r, press, true);
        return;
    }
    // A result on the working record of list 0 changed that one row of the list.
    const bool oneRow =
        r.outcome == PressOutcome::Stored && r.registeredId < 0 && m_record->list() == wlUserData;
    for (const WorkList list : r.reRead) {
        if (list == wlUserData && oneRow)
            m_workLists->reReadTargetRow(m_record->current().UserDataId);
        else
            m_workLists->ReRead(list);
    }
    if (r.outcome == PressOutcome::Stored)
        m_dayPanel->refresh();
    if (r.registeredId >= 0)
        m_record->takeRegistered(r.registeredId, press.number);

    switch (r.outcome) {
    case PressOutcome::Failed:
    case PressOutcome::RecordGone: {
        // Nothing was sent and nothing cleared: the call is given back, so the same press
        // can be made again (a record that is gone then registers the number).
        if (r.outcome == PressOutcome::RecordGone)
            m_record->release();
        m_phoneLink->restoreCallState(m_statusAtPress, m_eventsAtPress);
        ButtonsEnabled();
        const QString text =
            r.outcome == PressOutcome::RecordGone
                ? u"작업 중인 자료가 더 이상 존재하지 않습니다.\n"
                                 "결과를 저장하지 못했습니다."_s
                : (r.error ? r.error->cause() + u'\n' : QString()) +
                      u"결과가 저장되지 않아 서버에 보내지 않았습니다. 다시 "
                                     "눌러 주십시오."_s;
        dialogs::warningLater(this, text);
        applyHeldCallData();
        return;
    }
    case PressOutcome::Undetermined:
        // Nothing more will be learnt: the call is given back, and the agent decides on
        // what the record shows now.
        m_phoneLink->restoreCallState(m_statusAtPress, m_eventsAtPress);
        ButtonsEnabled();
        dialogs::warningLater(this, undeterminedText(press));
        applyHeldCallData();
        return;
    case PressOutcome::Unknown:
        // Neither "stored" nor "press again" is known to be true: the call is given back,
        // and the next press of this record asks the database first instead of storing.
        m_phoneLink->restoreCallState(m_statusAtPress, m_eventsAtPress);
        m_eventsAtUnknown = m_phoneLink->phoneEventCount();
        m_recordAtUnknown = m_record->generation();
        ButtonsEnabled();
        dialogs::warningLater(this, (r.error ? r.error->cause() + u"\n"_s : QString()) +
                                   u"결과가 저장되었는지 확인하지 못했습니다. 서버에 보내지 "
                                   "않았습니다.\n데이터베이스 서버가 다시 응답하면 저장 "
                                   "여부를 확인해 알려 드립니다. 그 전에 이 자료의 결과 "
                                   "단추를 누르면 저장 여부를 먼저 확인합니다."_s);
        applyHeldCallData();
        return;
    case PressOutcome::AlreadyRegistered:
        dialogs::warningLater(
            this, u"전화번호[%1]는 이미 등록되어 있습니다."_s.arg(press.number));
        break;
    case PressOutcome::Stored:
    case PressOutcome::Declined:
    case PressOutcome::HistoryOnly:
        break;
    }
    const bool reported = m_phoneLink->sendResult(press.code, press.note);
    // A new call the phone began while a dialog of the press was open owns the panel now.
    if (m_phoneLink->callStatus() == csNone)
        ClearUserItems();
    if (r.callDataError)
        dialogs::messageLater(this, r.callDataError->report());
    // The link went in the meantime: the database has the result, the server lacks it.
    if (!reported)
        dialogs::warningLater(this, u"결과는 저장되었지만 서버에 보내지 못했습니다.\n"_s +
                                        PhoneLink::notReachedText());
    applyHeldCallData();
}

namespace {

QString shownNumber(const ResultPress& press) {
    return press.numberAsShown.isEmpty() ? press.number : press.numberAsShown;
}

} // namespace

QString TfmMain::undeterminedText(const ResultPress& press) {
    return u"확인 결과, 전화번호 %1의 자료가 그 사이 다른 곳에서도 바뀌어 지난 결과가 "
           "저장되었는지 알 수 없습니다. 서버에는 보내지 않았습니다.\n자료의 통화 횟수와 "
           "메모를 확인한 뒤 필요하면 다시 눌러 주십시오."_s.arg(shownNumber(press));
}

void TfmMain::earlierRunSettled(const PressResult& r, const ResultPress& earlier, bool pressed) {
    for (const WorkList list : r.reRead)
        m_workLists->ReRead(list);
    if (pressed) {
        // The press only asked: the call is given back for the agent to press again.
        m_phoneLink->restoreCallState(m_statusAtPress, m_eventsAtPress);
        ButtonsEnabled();
    }
    const QString number = shownNumber(earlier);
    QString text;
    switch (r.outcome) {
    case PressOutcome::Stored:
        text = u"지난번 실행에서 저장 여부를 확인하지 못한 전화번호 %1의 결과는 저장되어 "
               "있습니다. 서버에는 보내지 않았습니다."_s.arg(number);
        break;
    case PressOutcome::RecordGone:
        text = u"지난번 실행에서 저장 여부를 확인하지 못한 전화번호 %1의 결과는 자료가 더 "
               "이상 존재하지 않아 저장되지 않았습니다."_s.arg(number);
        break;
    case PressOutcome::Undetermined:
        text = undeterminedText(earlier);
        break;
    default:
        text = u"지난번 실행에서 저장 여부를 확인하지 못한 전화번호 %1의 결과는 저장되지 "
               "않았습니다. 서버에도 보내지 않았습니다."_s.arg(number);
        break;
    }
    if (pressed)
        text += u"\n방금 누른 결과는 저장하지 않았습니다. 이번 통화의 결과이면 다시 눌러 "
                "주십시오."_s;
    dialogs::warningLater(this, text);
    if (pressed)
        applyHeldCallData();
}

void TfmMain::resultSettledLater(const PressResult& r, const ResultPress& press) {
    if (r.earlierRun) {
        earlierRunSettled(r, press, false);
        return;
    }
    const QString number = shownNumber(press);
    if (r.outcome == PressOutcome::Undetermined) {
        for (const WorkList list : r.reRead)
            m_workLists->ReRead(list);
        dialogs::warningLater(this, undeterminedText(press));
        return;
    }
    if (r.outcome != PressOutcome::Stored) {
        for (const WorkList list : r.reRead)
            m_workLists->ReRead(list);
        dialogs::warningLater(
            this, r.outcome == PressOutcome::RecordGone
                      ? u"확인 결과, 전화번호 %1의 자료가 더 이상 존재하지 않아 결과가 "
                        "저장되지 않았습니다."_s.arg(number)
                      : u"확인 결과, 전화번호 %1의 결과는 저장되지 않았습니다. 서버에도 "
                        "보내지 않았습니다.\n다시 눌러 주십시오."_s.arg(number));
        return;
    }
    // The panel still holds that call when neither the phone nor the agent moved since it
    // was given back: the press ends as a stored one does, and the server hears of it.
    if (m_phoneLink->phoneEventCount() == m_eventsAtUnknown &&
        m_record->generation() == m_recordAtUnknown && !m_pressing) {
        dialogs::informationLater(
            this,
            u"확인 결과, 전화번호 %1의 결과가 저장되어 있습니다. 서버에 보냅니다."_s.arg(number));
        m_statusAtPress = m_phoneLink->callState();
        m_eventsAtPress = m_phoneLink->phoneEventCount();
        m_phoneLink->setCallStatus(
            statusAfter(m_phoneLink->callStatus(), PhoneEvent::ResultPressed));
        ButtonsEnabled();
        resultStored(r, press);
        return;
    }
    for (const WorkList list : r.reRead)
        m_workLists->ReRead(list);
    dialogs::informationLater(this, u"확인 결과, 전화번호 %1의 결과가 저장되어 있습니다.\n그 "
                                    "사이 다른 통화나 자료로 넘어가 서버에는 보내지 "
                                    "않았습니다."_s.arg(number));
}

void TfmMain::tellNotSent(const QString& what) {
    dialogs::warning(this, what + u'\n' + PhoneLink::notReachedText());
}

void TfmMain::bnUserInsertDataClick() {
    const QString number = registerButtonNumber(m_customer->number());
    if (!m_recorder->registerNumber(number, m_customer->infor()))
        return;
    // The answer comes back through registrationFinished.
    m_pendingRegistration = number;
}

void TfmMain::bnMyPhoneBookClick() {
    Q_EMIT phoneBookRequested();
}

void TfmMain::takePhoneBookEntry(const QString& number, const QString& name, const QString& group,
                                 const QString& address, const QString& note) {
    // Only while the panel takes a number: phone logged in, no call going on.
    if (!m_customer->numberEnabled())
        return;
    // The number field's own handling runs on the change.
    m_customer->fill(number, {name, group, address, note});
}
