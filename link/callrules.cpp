/*
 * Turns phone events and the state of the input fields into the call status and the controls the
 * agent may use. An event goes through statusAfter, setCallStatus records the result together with
 * the status before it, and enablingRules reads both. Nothing is kept here between calls, so the
 * rules must be worked out again after each change of an input.
 */
#include "link/callrules.h"

#include "app/helpers.h"

#include <algorithm>

using namespace Qt::StringLiterals;

bool setCallStatus(CallState& state, TCallStatus next) {
    // A repeated report must stop here: a second csHangUp would set old to csHangUp as well, and
    // enablingRules would then offer no result buttons.
    if (next == state.status)
        return false;
    if (next == csCalling || next == csConnected)
        state.iSec = 0;
    state.old = state.status;
    state.status = next;
    return true;
}

TimerLook timerLook(TCallStatus status) {
    switch (status) {
    case csCalling:
        return TimerLook::BlueBlinking;
    case csConnected:
        return TimerLook::RedBlinking;
    case csNone:
    case csHangUp:
        break;
    }
    return TimerLook::BlackSteady;
}

QString callStatusText(TCallStatus status) {
    switch (status) {
    case csCalling:
        return u"발신중"_s;
    case csConnected:
        return u"통화중"_s;
    case csHangUp:
        return u"통화종료"_s;
    case csNone:
        break;
    }
    return u"대기"_s;
}

TCallStatus statusAfter(TCallStatus current, PhoneEvent e) {
    switch (e) {
    case PhoneEvent::OffHook:
        return csCalling;
    case PhoneEvent::Connect:
        return csConnected;
    case PhoneEvent::Idle:
        // A second idle after the hang-up gives csHangUp again, which setCallStatus ignores.
        return current == csNone ? csNone : csHangUp;
    case PhoneEvent::Login:
    case PhoneEvent::Disconnected:
    case PhoneEvent::ResultPressed:
        break;
    }
    return csNone;
}

bool numberLongEnough(const QString& number) {
    // Characters as the agent sees them: a pair of surrogates is one.
    qsizetype characters = 0;
    for (qsizetype i = 0; i < number.size(); ++i) {
        if (!(number.at(i).isLowSurrogate() && i > 0 && number.at(i - 1).isHighSurrogate()))
            ++characters;
    }
    return characters >= 9;
}

Enabled enablingRules(const EnableInputs& in) {
    const bool L = in.phoneLogin;
    // While a press is stored the desk is not free yet: no new call, no other record.
    const bool idle = in.status == csNone && !in.storing;
    const bool N = numberLongEnough(in.number);
    const bool M = in.messageNotEmpty;

    Enabled e;
    e.timerRunning = L;
    e.ledPhoneLime = L;
    e.userClear = L && idle && in.anyPanelField;
    e.userInsertData = L && !in.rowSelected && idle && N;
    e.userReqCallData = L && !in.rowSelected && idle;
    e.call = L && idle && N;
    // Hanging up must stay possible even when the phone's login was lost mid-call.
    e.callHangup = in.status == csCalling || in.status == csConnected;
    e.twoNumber = L && idle && N;
    // Going csCalling, csConnected, csHangUp leaves old at csConnected and offers 1 to 6; going
    // straight from csCalling to csHangUp offers 7 and 8. The two groups are never on together.
    e.results1to6 = !in.storing &&
                    (in.status == csConnected || (in.status == csHangUp && in.old == csConnected));
    e.results7and8 =
        !in.storing && (in.status == csCalling || (in.status == csHangUp && in.old == csCalling));
    e.smsSend = L && in.status == csNone && N && M;
    e.mmsSend = e.smsSend;
    e.smsFileOpen = L;
    e.smsFileSave = L && M;
    e.panelFields = L && idle;
    e.storing = in.storing;
    return e;
}

bool numberKeyAccepted(QChar c) {
    return (c >= u'0' && c <= u'9') || c == QChar(0x08);
}

QString numberAfterAgentEdit(const QString& before, const QString& after, int* cursor) {
    // The edit is what lies between the longest common start and the longest common end.
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    // The bound keeps the end from overlapping the start: for "11" edited to "111" head is 2 and
    // tail must stay 0.
    while (tail < shorter - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    // With "02-123" edited to "02-1a-523", head is 4 and tail 2, so "a-5" shrinks to "5": the
    // field becomes "02-1523" and the cursor 5.
    const QString put = TransNumber(after.mid(head, after.size() - head - tail));
    if (cursor)
        *cursor = int(head + put.size());
    return after.left(head) + put + after.right(tail);
}
