#pragma once

#include "data/database.h"
#include "data/worklists.h"
#include "files/replacement.h"
#include "link/callrules.h"
#include "work/resultrecorder.h"
#include "work/selection.h"

#include <QMainWindow>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class CallPanel;
class DbWorker;
class DialogQuestions;
class CustomerPanel;
class DayPanel;
class FileLink;
class MessagePanel;
class PhoneLink;
class QLabel;
class QPushButton;
class QSplitter;
class RingAlerts;
class TfmAddPromising;
class TfmAddReserved;
class TfmEditUserData;
class TfmRing;
class TfmToast;
class WorkListTabs;
class WorkingRecord;

// The agent's desk: the title strip with the agent and the two status lights, the work
// lists on the left, the customer, call and message panels on the right. It owns the
// company database connection, the phone link and the file link, and the working record
// (which row of which list the agent is on); it connects the links' signals to the panels
// and decides the panels' enabling. The window's own job is the frame, its layout and
// settings, the order of showing and closing, and the deferred close.
class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    // The deferred close request: the code that closes the window; others are ignored.
    static constexpr int kCloseRequestCode = 0x8009;
    static int userMessageEventType();
    // Posts the request to this window, so the close runs after the current handler.
    void postUserMessage(int code);

    // A program update arrived on either link: stored as "update.exe" once its signature
    // holds, then the agent is told and the window closes; refused with a box otherwise.
    // The box comes after the link's handler has returned, one at a time; once an update
    // is accepted, later ones are not taken.
    void receiveUpdate(const QByteArray& data);
    // An update was accepted in this run: the window's destruction replaces the program.
    bool isUpdate() const { return m_IsUpdate; }
    // What starts the replacement at destruction: by default the detached step of the
    // program's own file. Tests take the plan instead of having a step wait for their end.
    using ReplacementStarter = std::function<void(const replacement::Plan&)>;
    void setReplacementStarter(ReplacementStarter start) { m_startReplacement = std::move(start); }
    // The program file an update replaces: the running program's, or a test's stand-in.
    void setProgramFile(const QString& path) { m_programFile = path; }

    // The incoming-call window and the toast, created beside the desk at start-up.
    void attachWindows(TfmRing* ring, TfmToast* toast);
    // The dialogs of results and of the record edit, created beside the desk at start-up.
    void attachDialogs(TfmAddPromising* promising, TfmAddReserved* reserved, TfmEditUserData* edit);

    CustomerPanel* customerPanel() const { return m_customer; }
    CallPanel* callPanel() const { return m_call; }
    MessagePanel* messagePanel() const { return m_message; }
    DayPanel* dayPanel() const { return m_dayPanel; }
    WorkListTabs* workLists() const { return m_workLists; }
    PhoneLink* phoneLink() const { return m_phoneLink; }
    FileLink* fileLink() const { return m_fileLink; }
    // The one company connection: every statement of the desk runs on its thread.
    DbWorker& database() { return *m_db; }
    const WorkSelection& selection() const;
    WorkingRecord& record() { return *m_record; }
    ResultRecorder& recorder() { return *m_recorder; }

    // Settings of the window, read at show from the settings file.
    int delayAccSec() const { return m_DelayACCSec; }
    QString mmsTitle() const { return m_MMSTitle; }
    QString mmsExtName() const { return m_MMSExtName; }

    // An entry chosen in the phone book fills the panel while it takes a number.
    void takePhoneBookEntry(const QString& number, const QString& name, const QString& group,
                            const QString& address, const QString& note);

Q_SIGNALS:
    void phoneBookRequested();
    // A callback's number and note, to be copied into the phone book.
    void addPhoneRequested(const QString& number, const QString& note);

public Q_SLOTS:
    void bnWinSizeChangeClick();
    void bnInforClick();
    void Splitter2Moved();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();
    // The box about the update just received, or the accepted one's when a box closes.
    void tellUpdate(const QString& refusal);
    // The swap of the program file by an update, as it would run now.
    replacement::Plan replacementPlan() const;
    void FormResize();
    void fitToScreen();
    // The left column in full mode; put away in compact mode.
    void showLeftColumn(bool shown);
    void ReadToIni();
    void WriteToIni();
    void CreateFolder();
    QString iniPath() const;

    void buildTitleStrip(QWidget* parent);
    void buildRightColumn(QWidget* parent);
    void connectPhoneLink();
    void connectPanels();
    void connectWork();
    void handleLoginAccepted();
    void handleResultButtons(const std::array<QString, 8>& captions);

    // Company database: the captions and every list; the call list of a number, shown in
    // the customer panel or the ring window when it arrives.
    void StartMySQL();
    void QueryAll();
    void QueryCnt();
    void showCallList(const QString& number);

    // The one routine that applies the enabling rules to the panels.
    void ButtonsEnabled();
    void ReSizeButtons();
    // The customer panel emptied; the panel's clear also ends the working record.
    void ClearUserItems();
    void ClearInfor();

    // Call control.
    void bnCallClick();
    void bnCallHangupClick();
    void bnTwoNumberClick();
    void bnUserReqCallDataClick();
    void WriteCallAnswer(const QString& ANumber);
    void WriteCallReject();
    void et1Change();
    // A result button (1 to 8): the call is over at the press; the result is stored, and
    // only then goes to the server.
    void bnClick(int BtnIndex);
    void resultStored(const PressResult& result, const ResultPress& press);
    // A press whose outcome was not known, found out later without a press: told once.
    void resultSettledLater(const PressResult& result, const ResultPress& press);
    static QString undeterminedText(const ResultPress& press);
    // A press an earlier run left unknown, now known; pressed: a press of its record asked.
    void earlierRunSettled(const PressResult& result, const ResultPress& earlier, bool pressed);
    // The one word to the agent for a command that could not go out (what was not done;
    // the reason is added): the link to the company server is down.
    void tellNotSent(const QString& what);
    // Registering the panel's number as a call target.
    void bnUserInsertDataClick();
    // The server's data for the next call: shown at once when no call or press is going on,
    // else kept until the press is over, so the record being called keeps its result.
    void takeCallData(const QString& number, const QStringList& infor);
    void applyHeldCallData();

    // Text and picture messages through the phone.
    void bnSMSSendClick();
    void bnMMSSendClick();
    void mmSendChange();
    // "내연락처": the phone book lives beside the desk, so the desk only asks for it.
    void bnMyPhoneBookClick();

    // Work-list rows.
    void takeRow(WorkList list, int ARow);
    void G1_UserDataSelectCell(int ARow);
    void listDataChange(WorkList list);
    // The working record changed: the mark, the panel's lock and the enabling follow.
    void recordChanged();

    // The latest "ring" of a burst, shown once the frames waiting now have been handled.
    void showPendingRing();
    void showLight(QLabel* led, bool on);
    // After a change of the call status the keyboard goes where the next step is.
    void focusNextStep(TCallStatus status);

    DbWorker* m_db;
    PhoneLink* m_phoneLink;
    FileLink* m_fileLink;
    WorkingRecord* m_record;
    DialogQuestions* m_questions;
    ResultRecorder* m_recorder;
    // The status before the press being stored, and the phone's events until then: a press
    // the database did not take gives the call back, unless the phone moved meanwhile.
    CallState m_statusAtPress;
    quint64 m_eventsAtPress = 0;
    // When the last unknown press gave the call back: the phone's events and the record.
    quint64 m_eventsAtUnknown = 0;
    quint64 m_recordAtUnknown = 0;
    std::optional<std::pair<QString, QStringList>> m_heldCallData;
    bool m_pressing = false;

    int m_DelayACCSec = 3;
    QString m_MMSTitle;
    QString m_MMSExtName;

    // The secondary windows live beside the desk; start-up hands them over.
    TfmRing* m_fmRing = nullptr;
    RingAlerts* m_ringAlerts = nullptr;
    bool m_ringSound = true;
    TfmToast* m_fmToast = nullptr;
    TfmAddPromising* m_fmAddPromising = nullptr;
    TfmAddReserved* m_fmAddReserved = nullptr;
    TfmEditUserData* m_fmEditUserData = nullptr;

    QLabel* m_lnUserInfor;
    QLabel* m_lbServerState;
    QPushButton* m_bnRingBack;
    // The number "내역등록" asked to register, for the answer's words.
    QString m_pendingRegistration;
    std::optional<QString> m_pendingRing;
    QLabel* m_ledServer;
    QLabel* m_ledPhone;
    QSplitter* m_Splitter2;
    QWidget* m_pnLeft;
    QWidget* m_pnRight;
    QPushButton* m_bnWinSizeChange;
    WorkListTabs* m_workLists;
    CustomerPanel* m_customer;
    CallPanel* m_call;
    MessagePanel* m_message;
    DayPanel* m_dayPanel;
    bool m_shown = false;
    bool m_IsUpdate = false;
    // A box about an update is waiting or up: another one is not stacked on it.
    bool m_updateBoxUp = false;
    QString m_programFile;
    ReplacementStarter m_startReplacement;
    // The agent asked to hang up: the next step is a result, even from the note.
    bool m_hangupAsked = false;
    bool m_tlsRefusalShown = false; // the server's certificate refusal was told
};
