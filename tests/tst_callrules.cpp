// The call status as the desk follows the phone, and the controls the desk offers: the whole
// enabling table, every event from every status, the timer count across changes, and what
// the number field takes from the keyboard.

#include "link/callrules.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Checks the call rules as plain functions: which controls a call state offers, which status
// follows a phone event, what a status change does to the previous status and the seconds count,
// and what the number field accepts. Data functions fill tables of inputs and expected values, and
// the test of the same name runs once per row. The control tests turn both sides into lists of
// short names in one fixed order, so a mismatch can be read by name. One test chains events
// through the status functions and then asks the enabling rules what is offered, tying the
// separately tested pieces together.
Q_DECLARE_METATYPE(TCallStatus)
Q_DECLARE_METATYPE(PhoneEvent)
Q_DECLARE_METATYPE(TimerLook)

namespace {

// Controls by short name, so that each row of the enabling table lists exactly what is on
// and a failure names the controls that differ.
const std::pair<const char*, bool Enabled::*> kControls[] = {
    {"timer", &Enabled::timerRunning},
    {"led", &Enabled::ledPhoneLime},
    {"clear", &Enabled::userClear},
    {"insert", &Enabled::userInsertData},
    {"server", &Enabled::userReqCallData},
    {"call", &Enabled::call},
    {"hangup", &Enabled::callHangup},
    {"two", &Enabled::twoNumber},
    {"r1-6", &Enabled::results1to6},
    {"r7-8", &Enabled::results7and8},
    {"sms", &Enabled::smsSend},
    {"mms", &Enabled::mmsSend},
    {"open", &Enabled::smsFileOpen},
    {"save", &Enabled::smsFileSave},
    {"fields", &Enabled::panelFields},
};

// Walks kControls and not the struct, so the result comes out in table order, and a member of
// Enabled without an entry there goes unchecked.
QStringList onControls(const Enabled& e) {
    QStringList on;
    for (const auto& [name, member] : kControls) {
        // The table holds pointers to members, so the same entry reads its flag from whichever
        // Enabled is passed in.
        if (e.*member)
            on.append(QString::fromLatin1(name));
    }
    return on;
}

// The expected names, in the order of kControls, whatever order a row writes them in.
QStringList ordered(const QString& names) {
    // An empty expectation yields an empty list, which stands for "nothing is on". Names must be
    // separated by spaces and spelled as in kControls, because a name not found there is dropped
    // from the expectation.
    const QStringList wanted = names.split(u' ', Qt::SkipEmptyParts);
    QStringList on;
    for (const auto& [name, member] : kControls) {
        // Compares whole list entries, not substrings, so a short name cannot match inside a
        // longer one.
        if (wanted.contains(QString::fromLatin1(name)))
            on.append(QString::fromLatin1(name));
    }
    return on;
}

} // namespace

// Qt Test finds the tests through the private slots and pairs each one with the slot of the same
// name plus "_data". Renaming one of the pair without the other separates a test from its rows.
class TestCallRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void enabling_data();
    void enabling();
    void statusAfter_data();
    void statusAfter();
    void setCallStatus_data();
    void setCallStatus();
    void roads_data();
    void roads();
    void timerLook_data();
    void timerLook();
    void numberKey_data();
    void numberKey();
    void agentEdit_data();
    void agentEdit();
};

// The first seven columns follow the order in which enabling() fills EnableInputs; the last one
// names every control expected to be on. A control missing from that list is thereby asserted to
// be off, so each row pins the whole struct.
void TestCallRules::enabling_data() {
    QTest::addColumn<bool>("login");
    QTest::addColumn<TCallStatus>("status");
    QTest::addColumn<TCallStatus>("old");
    QTest::addColumn<bool>("rowSelected");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("message");
    QTest::addColumn<bool>("anyField");
    QTest::addColumn<QString>("on");

    // Nine and eight characters lie on either side of the length from which registering, calling
    // and the second number are offered. The hyphenated mobile number has 13 characters and is
    // well past it.
    const QString nine = u"010123456"_s;
    const QString eight = u"01012345"_s;
    const QString mobile = u"010-1234-5678"_s;

    // Logged out: only hanging up and the results may be offered, and here neither is.
    QTest::newRow("logged out, idle, empty")
        << false << csNone << csNone << false << QString() << false << false << u""_s;
    QTest::newRow("logged out, idle, everything filled")
        << false << csNone << csNone << false << mobile << true << true << u""_s;

    // Logged in, no call.
    QTest::newRow("logged in, empty panel, no message")
        << true << csNone << csNone << false << QString() << false << false
        << u"timer led server open fields"_s;
    // Against the row before, only "clear" is added: any filled field is enough for clearing,
    // while an empty number still blocks what needs one.
    QTest::newRow("another field filled, number empty")
        << true << csNone << csNone << false << QString() << false << true
        << u"timer led clear server open fields"_s;
    // Saving needs only the message, so it is on here although the number is one character too
    // short for sms and mms.
    QTest::newRow("8 characters, message") << true << csNone << csNone << false << eight << true
                                           << true << u"timer led clear server open save fields"_s;
    QTest::newRow("9 characters, message")
        << true << csNone << csNone << false << nine << true << true
        << u"timer led clear insert server call two sms mms open save fields"_s;
    // The same number as in the row above without a message: sms, mms and save go off, while call
    // and insert depend on the number alone.
    QTest::newRow("9 characters, no message")
        << true << csNone << csNone << false << nine << false << true
        << u"timer led clear insert server call two open fields"_s;
    // Eight digits and one hyphen make nine characters. Stripping hyphens before counting would
    // turn insert, call and two off here.
    QTest::newRow("hyphens count: 010-12345 is 9")
        << true << csNone << csNone << false << u"010-12345"_s << false << true
        << u"timer led clear insert server call two open fields"_s;
    QTest::newRow("hyphens count: 010-1234 is 8")
        << true << csNone << csNone << false << u"010-1234"_s << false << true
        << u"timer led clear server open fields"_s;
    // Nine Hangul syllables take 27 bytes in UTF-8, so a byte count would also let the
    // eight-syllable row below through.
    QTest::newRow("characters, not bytes: 9 syllables")
        << true << csNone << csNone << false << u"가나다라마바사아자"_s << false << true
        << u"timer led clear insert server call two open fields"_s;
    QTest::newRow("characters, not bytes: 8 syllables")
        << true << csNone << csNone << false << u"가나다라마바사아"_s << false << true
        << u"timer led clear server open fields"_s;
    // Seven digits and one sign outside the BMP: 9 UTF-16 units but 8 characters.
    QTest::newRow("characters, not UTF-16 units")
        << true << csNone << csNone << false << u"0101234😀"_s << false << true
        << u"timer led clear server open fields"_s;
    QTest::newRow("row selected: no server data, no register, calling stays")
        << true << csNone << csNone << true << mobile << true << true
        << u"timer led clear call two sms mms open save fields"_s;
    // With status csNone the earlier csConnected in old no longer offers results; the row has the
    // same controls as one with no call before it.
    QTest::newRow("after a recorded result")
        << true << csNone << csConnected << false << mobile << true << true
        << u"timer led clear insert server call two sms mms open save fields"_s;

    // A call going on: the panel, dialling and sending are closed; the results follow S and O.
    QTest::newRow("calling") << true << csCalling << csNone << false << mobile << true << true
                             << u"timer led hangup r7-8 open save"_s;
    // The selected row makes no difference during a call, since insert and server are off then
    // anyway.
    QTest::newRow("connected after calling")
        << true << csConnected << csCalling << true << mobile << true << true
        << u"timer led hangup r1-6 open save"_s;
    QTest::newRow("connected with no offhook before")
        << true << csConnected << csNone << false << mobile << false << true
        << u"timer led hangup r1-6 open"_s;
    // Once hung up, the old status picks the result group: csConnected gives r1-6, and csCalling
    // in the next row gives r7-8.
    QTest::newRow("hung up after connected") << true << csHangUp << csConnected << false << mobile
                                             << true << true << u"timer led r1-6 open save"_s;
    QTest::newRow("hung up after calling") << true << csHangUp << csCalling << false << mobile
                                           << true << true << u"timer led r7-8 open save"_s;
    // While a call is going on the current status decides, so old being csHangUp does not keep
    // r7-8 from being offered.
    QTest::newRow("calling again before the last result")
        << true << csCalling << csHangUp << false << mobile << false << true
        << u"timer led hangup r7-8 open"_s;
    QTest::newRow("connected again before the last result")
        << true << csConnected << csHangUp << false << mobile << false << true
        << u"timer led hangup r1-6 open"_s;

    // The phone's login lost during a call: hanging up and the results stay.
    QTest::newRow("logged out, calling")
        << false << csCalling << csNone << false << mobile << true << true << u"hangup r7-8"_s;
    QTest::newRow("logged out, connected")
        << false << csConnected << csCalling << false << mobile << true << true << u"hangup r1-6"_s;
    QTest::newRow("logged out, hung up after connected")
        << false << csHangUp << csConnected << false << mobile << true << true << u"r1-6"_s;
}

void TestCallRules::enabling() {
    QFETCH(bool, login);
    QFETCH(TCallStatus, status);
    QFETCH(TCallStatus, old);
    QFETCH(bool, rowSelected);
    QFETCH(QString, number);
    QFETCH(bool, message);
    QFETCH(bool, anyField);
    QFETCH(QString, on);

    // The fields are filled by position. Status and old share a type, as do the flags, so swapping
    // two of them would still compile and test the wrong case.
    const EnableInputs in{login, status, old, rowSelected, number, message, anyField};
    // Both lists are in kControls order, so comparing them as lists compares them as sets of
    // names.
    QCOMPARE(onControls(enablingRules(in)), ordered(on));
}

// Crosses each listed status with each event below, so a new status or event has to be added here
// to be covered. The row name carries the starting status.
void TestCallRules::statusAfter_data() {
    QTest::addColumn<TCallStatus>("from");
    QTest::addColumn<PhoneEvent>("event");
    QTest::addColumn<TCallStatus>("to");

    const std::pair<TCallStatus, const char*> statuses[] = {
        {csNone, "none"}, {csCalling, "calling"}, {csConnected, "connected"}, {csHangUp, "hangup"}};
    for (const auto& [from, name] : statuses) {
        QTest::addRow("offhook from %s", name) << from << PhoneEvent::OffHook << csCalling;
        QTest::addRow("connect from %s", name) << from << PhoneEvent::Connect << csConnected;
        // "idle" ends a call; with no call going on it is no call at all.
        QTest::addRow("idle from %s", name)
            << from << PhoneEvent::Idle << (from == csNone ? csNone : csHangUp);
        // Login, disconnection and a pressed result lead to csNone from every status, even in the
        // middle of a call.
        QTest::addRow("login from %s", name) << from << PhoneEvent::Login << csNone;
        QTest::addRow("disconnected from %s", name) << from << PhoneEvent::Disconnected << csNone;
        QTest::addRow("result from %s", name) << from << PhoneEvent::ResultPressed << csNone;
    }
}

void TestCallRules::statusAfter() {
    QFETCH(TCallStatus, from);
    QFETCH(PhoneEvent, event);
    QFETCH(TCallStatus, to);
    // The leading :: is needed because the test slot has the same name and would otherwise hide
    // the free function.
    QCOMPARE(::statusAfter(from, event), to);
}

// The rows pin three rules: setting the status it already has touches nothing, a real change moves
// the former status into old, and only a change to csCalling or csConnected sets the count to 0.
void TestCallRules::setCallStatus_data() {
    QTest::addColumn<TCallStatus>("status");
    QTest::addColumn<TCallStatus>("old");
    QTest::addColumn<int>("iSec");
    QTest::addColumn<TCallStatus>("next");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<TCallStatus>("newStatus");
    QTest::addColumn<TCallStatus>("newOld");
    QTest::addColumn<int>("newSec");

    QTest::newRow("start-up: none to none changes nothing")
        << csNone << csNone << 0 << csNone << false << csNone << csNone << 0;
    // Were old overwritten here, it would become csHangUp and the call would no longer be known as
    // a connected one.
    QTest::newRow("no change keeps old and the count")
        << csHangUp << csConnected << 65 << csHangUp << false << csHangUp << csConnected << 65;
    QTest::newRow("second offhook does not reset the count")
        << csCalling << csNone << 12 << csCalling << false << csCalling << csNone << 12;
    // The count of 200 left from the previous call drops to 0, and old becomes csNone, the status
    // just left, not the csConnected from before it.
    QTest::newRow("offhook resets the count")
        << csNone << csConnected << 200 << csCalling << true << csCalling << csNone << 0;
    QTest::newRow("connect resets the count")
        << csCalling << csNone << 14 << csConnected << true << csConnected << csCalling << 0;
    QTest::newRow("offhook from hung up")
        << csHangUp << csConnected << 65 << csCalling << true << csCalling << csHangUp << 0;
    // After a call the label goes on counting from the call's length.
    QTest::newRow("idle keeps the count")
        << csConnected << csCalling << 65 << csHangUp << true << csHangUp << csConnected << 65;
    QTest::newRow("result keeps the count")
        << csHangUp << csConnected << 70 << csNone << true << csNone << csHangUp << 70;
    QTest::newRow("logout mid-call keeps the count")
        << csConnected << csCalling << 30 << csNone << true << csNone << csConnected << 30;
}

void TestCallRules::setCallStatus() {
    QFETCH(TCallStatus, status);
    QFETCH(TCallStatus, old);
    QFETCH(int, iSec);
    QFETCH(TCallStatus, next);
    QFETCH(bool, changed);
    QFETCH(TCallStatus, newStatus);
    QFETCH(TCallStatus, newOld);
    QFETCH(int, newSec);

    CallState s{status, old, iSec};
    // The call changes s in place and returns whether the status changed, so it has to run before
    // the three checks that follow.
    QCOMPARE(::setCallStatus(s, next), changed);
    QCOMPARE(s.status, newStatus);
    QCOMPARE(s.old, newOld);
    QCOMPARE(s.iSec, newSec);
}

// Each row is a sequence of phone events, with the state it must end in and the call buttons then
// offered.
void TestCallRules::roads_data() {
    QTest::addColumn<QList<PhoneEvent>>("events");
    QTest::addColumn<TCallStatus>("status");
    QTest::addColumn<TCallStatus>("old");
    QTest::addColumn<QString>("results"); // what enablingRules then offers

    using E = PhoneEvent;
    // Status goes csNone, csCalling, csConnected, csHangUp; the last step leaves csConnected in
    // old, which is what offers r1-6.
    QTest::newRow("answered outgoing call")
        << QList<E>{E::OffHook, E::Connect, E::Idle} << csHangUp << csConnected << u"r1-6"_s;
    // Without a connect in between, old is csCalling at the end, so the other result group is
    // offered.
    QTest::newRow("unanswered call")
        << QList<E>{E::OffHook, E::Idle} << csHangUp << csCalling << u"r7-8"_s;
    QTest::newRow("answered incoming call")
        << QList<E>{E::Connect, E::Idle} << csHangUp << csConnected << u"r1-6"_s;
    // A repeated idle is no change: the connected call's results must not be lost.
    QTest::newRow("idle twice") << QList<E>{E::OffHook, E::Connect, E::Idle, E::Idle} << csHangUp
                                << csConnected << u"r1-6"_s;
    QTest::newRow("new call before the result")
        << QList<E>{E::OffHook, E::Connect, E::Idle, E::OffHook} << csCalling << csHangUp
        << u"hangup r7-8"_s;
    QTest::newRow("idle with no call") << QList<E>{E::Idle} << csNone << csNone << u""_s;
    QTest::newRow("result recorded") << QList<E>{E::OffHook, E::Connect, E::Idle, E::ResultPressed}
                                     << csNone << csHangUp << u""_s;
    // Old is still csConnected, but with status csNone neither hanging up nor any result is
    // offered.
    QTest::newRow("phone logged out mid-call")
        << QList<E>{E::OffHook, E::Connect, E::Disconnected} << csNone << csConnected << u""_s;
}

void TestCallRules::roads() {
    QFETCH(QList<PhoneEvent>, events);
    QFETCH(TCallStatus, status);
    QFETCH(TCallStatus, old);
    QFETCH(QString, results);

    // Starts from the default CallState; the "idle with no call" row relies on both its statuses
    // being csNone.
    CallState s;
    // Each event is judged from the status the one before left, and setCallStatus alone updates s,
    // so old is carried along as well.
    for (const PhoneEvent e : events)
        ::setCallStatus(s, ::statusAfter(s.status, e));
    QCOMPARE(s.status, status);
    QCOMPARE(s.old, old);

    const Enabled e = enablingRules({true, s.status, s.old, false, u"01012345678"_s, false, false});
    QStringList offered; // the call panel's buttons only
    if (e.callHangup)
        offered.append(u"hangup"_s);
    // The buttons are appended in kControls order, which the comparison with ordered() below
    // depends on.
    if (e.results1to6)
        offered.append(u"r1-6"_s);
    if (e.results7and8)
        offered.append(u"r7-8"_s);
    QCOMPARE(offered, ordered(results));
}

void TestCallRules::timerLook_data() {
    QTest::addColumn<TCallStatus>("status");
    QTest::addColumn<TimerLook>("look");

    QTest::newRow("none") << csNone << TimerLook::BlackSteady;
    QTest::newRow("calling") << csCalling << TimerLook::BlueBlinking;
    QTest::newRow("connected") << csConnected << TimerLook::RedBlinking;
    // Hung up looks the same as no call, although the count is kept at that point.
    QTest::newRow("hung up") << csHangUp << TimerLook::BlackSteady;
}

void TestCallRules::timerLook() {
    QFETCH(TCallStatus, status);
    QFETCH(TimerLook, look);
    QCOMPARE(::timerLook(status), look);
}

void TestCallRules::numberKey_data() {
    QTest::addColumn<QChar>("key");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("0") << QChar(u'0') << true;
    QTest::newRow("5") << QChar(u'5') << true;
    QTest::newRow("9") << QChar(u'9') << true;
    QTest::newRow("backspace") << QChar(0x08) << true;
    // Slash and colon are the direct neighbours of the digits in ASCII, so they catch a range
    // check that is off by one at either end.
    QTest::newRow("slash, just below 0") << QChar(u'/') << false;
    QTest::newRow("colon, just above 9") << QChar(u':') << false;
    QTest::newRow("hyphen") << QChar(u'-') << false;
    QTest::newRow("space") << QChar(u' ') << false;
    QTest::newRow("letter") << QChar(u'a') << false;
    QTest::newRow("Hangul") << QChar(u'가') << false;
    // Unicode classes this and the Arabic-Indic digit below as decimal digits, so a check with
    // QChar::isDigit() would accept them; only ASCII 0 to 9 may pass.
    QTest::newRow("full-width 0") << QChar(0xFF10) << false;
    QTest::newRow("Arabic-Indic 3") << QChar(0x0663) << false;
    QTest::newRow("DEL") << QChar(0x7F) << false;
    QTest::newRow("CR") << QChar(u'\r') << false;
}

void TestCallRules::numberKey() {
    QFETCH(QChar, key);
    QFETCH(bool, accepted);
    QCOMPARE(numberKeyAccepted(key), accepted);
}

// Each row gives the text before and after an edit, the text to keep and the cursor position in
// it. Only newly entered characters are reduced to digits; what was there before stays, hyphens
// included.
void TestCallRules::agentEdit_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after"); // the field as the edit left it
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("cursor");

    QTest::newRow("a digit typed") << u"0101"_s << u"01012"_s << u"01012"_s << 5;
    QTest::newRow("a letter typed") << u"0101"_s << u"0101a"_s << u"0101"_s << 4;
    QTest::newRow("paste of letters and a hyphen") << QString() << u"abc-12"_s << u"12"_s << 2;
    QTest::newRow("input-method commit") << u"010"_s << u"010가나"_s << u"010"_s << 3;
    // The field was empty, so all 13 characters are new: both hyphens go and the cursor lands
    // after the 11 digits left.
    QTest::newRow("pasted number with hyphens")
        << QString() << u"010-1234-5678"_s << u"01012345678"_s << 11;
    QTest::newRow("full-width digits are not digits") << u"02"_s << u"02１２"_s << u"02"_s << 2;
    // Server data keeps its hyphens; the agent's own edits around them still work.
    QTest::newRow("digit after server data")
        << u"010-1234-567"_s << u"010-1234-5678"_s << u"010-1234-5678"_s << 13;
    // The old hyphen stays and the new letter goes, which puts the cursor back at 4, where the
    // letter was entered.
    QTest::newRow("letter inside server data")
        << u"010-1234"_s << u"010-a1234"_s << u"010-1234"_s << 4;
    QTest::newRow("backspace") << u"010-1234"_s << u"010-234"_s << u"010-234"_s << 4;
    QTest::newRow("everything deleted") << u"010-1234"_s << QString() << QString() << 0;
    // "010" and "34" are unchanged, and "12" was replaced by "x9y". Of that only 9 is kept, giving
    // "010934" with the cursor after the 9, at 3 + 1 = 4.
    QTest::newRow("selection replaced by a paste")
        << u"0101234"_s << u"010x9y34"_s << u"010934"_s << 4;
    QTest::newRow("whole text set through accessibility")
        << u"0101"_s << u"02-abc"_s << u"02"_s << 2;
    // With nothing entered, nothing is filtered: the hyphen stays and the cursor is at the end.
    QTest::newRow("unchanged") << u"010-1"_s << u"010-1"_s << u"010-1"_s << 5;
}

void TestCallRules::agentEdit() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, kept);
    QFETCH(int, cursor);
    // No row expects -1, so the cursor check fails if the function leaves the position unwritten.
    int at = -1;
    QCOMPARE(numberAfterAgentEdit(before, after, &at), kept);
    QCOMPARE(at, cursor);
}

// Runs without creating an application object, which suits tests that call plain functions and
// need no event loop.
QTEST_APPLESS_MAIN(TestCallRules)
#include "tst_callrules.moc"
