#pragma once

#include "link/callstatus.h"

#include <QChar>
#include <QString>

// The call status as the desk follows the phone, and which controls the desk offers in
// each state. Plain functions: the main window holds the values and applies the results.

struct CallState {
    TCallStatus status = csNone; // CallStatus
    TCallStatus old = csNone;    // OldCallStatus: tells an answered call's hang-up apart
    int iSec = 0;                // seconds since the last entry into csCalling or csConnected
};

// Moves to next; a move to the status already held changes nothing, old included. Entering
// csCalling or csConnected restarts the count. Returns whether anything changed.
bool setCallStatus(CallState& state, TCallStatus next);

// How lbCallDown shows the count in a status: blinking while the phone dials or talks,
// steady black otherwise (the text stays).
enum class TimerLook { BlueBlinking, RedBlinking, BlackSteady };
// The status in words, for those who cannot see the timer's colour or blinking.
QString callStatusText(TCallStatus status);
TimerLook timerLook(TCallStatus status);

// The phone's reports that move the status, and the agent's result press.
enum class PhoneEvent { OffHook, Connect, Idle, Login, Disconnected, ResultPressed };

// The status an event leads to from current. "idle" with no call going on is no call.
TCallStatus statusAfter(TCallStatus current, PhoneEvent e);

struct EnableInputs {
    bool phoneLogin = false; // PhoneLoginYN
    TCallStatus status = csNone;
    TCallStatus old = csNone;
    bool rowSelected = false; // SelectedRowYN
    QString number;           // the text of et1 as shown, hyphens included
    bool messageNotEmpty = false;
    bool anyPanelField = false; // at least one of et1 to et5 holds text
    bool storing = false;       // a result press is being stored
};

struct Enabled {
    bool timerRunning = false; // tmCall
    bool ledPhoneLime = false;
    bool userClear = false;       // bnUserClear
    bool userInsertData = false;  // bnUserInsertData
    bool userReqCallData = false; // bnUserReqCallData
    bool call = false;            // bnCall
    bool callHangup = false;      // bnCallHangup
    bool twoNumber = false;       // bnTwoNumber
    bool results1to6 = false;     // bn1 to bn6: results of a connected call
    bool results7and8 = false;    // bn7, bn8: results of a call that never connected
    bool smsSend = false;
    bool mmsSend = false;
    bool smsFileOpen = false;
    bool smsFileSave = false;
    bool panelFields = false; // et1 to et5
    bool storing = false;     // the result strip says a result is being stored
    bool operator==(const Enabled&) const = default;
};

// A number is long enough to dial from 9 characters on, hyphens counted.
bool numberLongEnough(const QString& number);

Enabled enablingRules(const EnableInputs& in);

// What the number field takes from the keyboard: digits and backspace; text the program
// puts there may hold hyphens.
bool numberKeyAccepted(QChar c);

// The number field after an edit of the agent's, whatever its way in (keys, a paste, an
// input method's commit, a drop, text set through accessibility): of what the edit put in
// only the digits stay, while what stood there before (the hyphens of server data) is
// left alone. cursor, when given, gets the position just after what the edit put in.
QString numberAfterAgentEdit(const QString& before, const QString& after, int* cursor = nullptr);
