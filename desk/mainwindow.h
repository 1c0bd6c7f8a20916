#pragma once

#include "app/codec.h"
#include "data/database.h"
#include "data/worklists.h"
#include "desk/selection.h"
#include "link/callstatus.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class MessagingChannel;
struct Incoming;
class QTimer;
class QUrl;
class TfmAddPromising;
class TfmAddReserved;
class TfmEditUserData;
class TfmRing;
class TfmToast;
class TfmViewPhone;
class TfmViewPhone_Add;
class WorkListGrid;
class WorkListModel;

// The agent's desk: title strip, the seven work lists on the left, the customer, call
// and message panels on the right. Owns the company database connection and the
// selection state; every other window is a helper of this one.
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

    // Company database.
    void StartMySQL();
    void QueryAll();
    void QueryCnt();
    void QueryUserdata();
    void QueryCalled();
    void QueryPromising();
    void QueryReserved();
    void QueryRing();
    void QuerySMS();
    void QueryCallback();
    QString QueryCallList(const QString& ANumber);
    // Runs a list's last statement again with the values it had.
    void ReRead(int list);

    // Customer panel.
    bool ExistInfor() const;
    void SetInfor(bool AEnabled);
    void ClearLabel();
    void ClearUserItems();
    void ClearInfor();

    // The one routine that decides the enabled state of the desk's controls.
    void ButtonsEnabled();

    // Messaging channel.
    void StartWebSocketClient();
    void WSClientConnect();
    void WSClientDisconnect();
    void WSClientMessage(const QByteArray& text);
    void WSClientBinary(const QByteArray& data);
    // Writes one command; dropped without notice while the channel is closed.
    void sendCommand(const QByteArray& envelope);

    // File channel: the call recordings and the version check.
    void StartWebSocketUpdateClient();
    void WSUpdateClientConnect();
    void WSUpdateClientMessage(const QByteArray& text);
    void WSUpdateClientBinary(const QByteArray& data);
    void bnPlayRecFile_CalledClick();

    // Call control.
    void SetCallStatus(TCallStatus New);
    void tmCallTimer();
    void bnCallClick();
    void bnCallHangupClick();
    void bnTwoNumberClick();
    void bnUserReqCallDataClick();
    void SendButton(int BtnIndex, bool SendRec);
    void WriteCallAnswer(const QString& ANumber);
    void WriteCallReject();
    void et1Change();
    // A result button: the result goes to the server and the call is over.
    void bnClick(int BtnIndex);
    // The incoming-call window and the toast, created beside the desk at start-up.
    void attachWindows(TfmRing* ring, TfmToast* toast);
    // The dialogs of results and record actions, created beside the desk at start-up.
    void attachDialogs(TfmAddPromising* promising, TfmAddReserved* reserved, TfmEditUserData* edit,
                       TfmViewPhone_Add* phoneAdd);

    // Text and picture messages through the phone.
    void bnSMSSendClick();
    void bnMMSSendClick();

    // The phone book, opened by "내연락처"; a double-clicked entry fills the panel.
    void attachPhoneBook(TfmViewPhone* phoneBook);
    void bnMyPhoneBookClick();

    // Registering the panel's number as a call target.
    void bnUserInsertDataClick();

    // Record actions of the work lists.
    void bnDoneClick(int list);
    void bnDelete_UserDataClick();
    void bnEdit_UserDataClick();
    void bnAddPhone_CallBackClick();

    void ReSizeButtons();

    // Note templates and the message text, kept in db/note.txt and db/send.txt.
    void LoadTextFile();
    void SaveTextFile();
    void mmNoteChange();
    void bnAddToNoteClick();
    void cbNoteSelect();
    void bnDeleteToNoteClick();
    void mmSendChange();
    void bnSMSFileOpenClick();
    void bnSMSFileSaveClick();
    QStringList noteTemplates() const;
    // The encoding each text was last read in; it is written back in the same one.
    textfile::Encoding NoteEncoding = textfile::Encoding::Cp949;
    textfile::Encoding SendEncoding = textfile::Encoding::Cp949;

    // Work-list rows.
    void G1_UserDataCellDblClick(int list, int ARow);
    void G1_CalledCellDblClick(int list, int ARow);
    void G1_UserDataSelectCell(int ARow);
    void G1_UserDataHeaderClick(int ACol);
    void G1_CalledHeaderClick(int ACol);
    void listDataChange(int list);

    WorkListModel* model(int list) const { return m_models[size_t(list)]; }
    WorkListGrid* grid(int list) const { return m_grids[size_t(list)]; }
    WorkListFilters currentFilters() const;
    // The list's current row (its grid's cursor), -1 when it has none.
    int currentRow(int list) const;

    // Channels and timers.
    MessagingChannel* WSClient;
    MessagingChannel* WSUpdateClient = nullptr;
    // The file channel's last announcement, held for the binary frame that follows.
    QString FilePendingName;
    QString FilePendingCode;
    QTimer* tmCall;
    // The secondary windows live beside the desk; start-up hands them over.
    TfmRing* fmRing = nullptr;
    TfmToast* fmToast = nullptr;
    TfmAddPromising* fmAddPromising = nullptr;
    TfmAddReserved* fmAddReserved = nullptr;
    TfmEditUserData* fmEditUserData = nullptr;
    TfmViewPhone_Add* fmViewPhone_Add = nullptr;
    TfmViewPhone* fmViewPhone = nullptr;

    // Database objects.
    Database C1;
    bool S1_CallbackEnabled = true;

    // Session state of the desk.
    TCallStatus CallStatus = csNone;
    TCallStatus OldCallStatus = csNone;
    int iSec = 0;
    bool PhoneLoginYN = false;
    bool IsUpdate = false;
    bool TwoNumberYN = false;
    // Multi-line flags of bn1 to bn8, from the result-button reply.
    std::array<bool, 8> MultiLine{};
    // The last update announcement, held for the binary frame that follows.
    QString UpdateName;
    QString UpdateCode;
    WorkSelection Sel;

    // Settings of the window.
    int DelayACCSec = 3;
    QString MMSTitle;
    QString MMSExtName;

    // Sort state of lists 0, 1 and 3.
    SortState UserDataSort;
    SortState CalledSort;
    SortState ReserveSort;

    // Title strip.
    QLabel* lnUserInfor;
    QLabel* ledServer;
    QLabel* ledPhone;

    // Work lists.
    QTabWidget* PageControl;
    QSplitter* Splitter2;
    QWidget* pnLeft;
    QWidget* pnRight;
    QComboBox* cbResult_UserData;
    QRadioButton* rbViewUnCheck_UserData;
    QRadioButton* rbViewAll_UserData;
    QPushButton* bnEdit_UserData;
    QPushButton* bnDelete_UserData;
    QPushButton* bnDone_UserData;
    QDateEdit* dpCalledFrom;
    QDateEdit* dpCalledTo;
    QComboBox* cbResult_Called;
    QPushButton* bnPlayRecFile_Called;
    QRadioButton* rbViewUncheck_Prospect;
    QRadioButton* rbViewAll_Prospect;
    QPushButton* bnDone_Promising;
    QRadioButton* cbViewToday_Reserve;
    QRadioButton* cbViewAllday_Reserve;
    QRadioButton* cbViewAll_Reserve;
    QPushButton* bnDone_Reserve;
    QDateEdit* dpRingFrom;
    QDateEdit* dpRingTo;
    QPushButton* bnDone_ring;
    QDateEdit* dpSMSFrom;
    QDateEdit* dpSMSTo;
    QPushButton* bnDone_SMS;
    QDateEdit* dpCallbackFrom;
    QDateEdit* dpCallbackTo;
    QPushButton* bnAddPhone_CallBack;
    QPushButton* bnDone_CallBack;
    WorkListGrid* G1_UserData;
    WorkListGrid* G1_Called;
    WorkListGrid* G1_Promising;
    WorkListGrid* G1_Reserved;
    WorkListGrid* G1_Ring;
    WorkListGrid* G1_SMS;
    WorkListGrid* G1_Callback;

    // Right column.
    QPushButton* bnWinSizeChange;
    QPushButton* bnUserClear;
    QPushButton* bnUserInsertData;
    QPushButton* bnUserReqCallData;
    QPushButton* bnMyPhoneBook;
    QWidget* pnUser;
    QLabel* lb1;
    QLabel* lb2;
    QLabel* lb3;
    QLabel* lb4;
    QLabel* lb5;
    QLineEdit* et1;
    QLineEdit* et2;
    QLineEdit* et3;
    QLineEdit* et4;
    QLineEdit* et5;
    QLabel* lbCallList;
    QWidget* pnCallTitle;
    QPushButton* bnTwoNumber;
    QPushButton* bnCall;
    QPushButton* bnCallHangup;
    QPushButton* bnInfor;
    QWidget* pnCall;
    QPushButton* bnAddToNote;
    QPushButton* bnDeleteToNote;
    QComboBox* cbNote;
    QLabel* lbCallUp;
    QLabel* lbCallDown;
    QPlainTextEdit* mmNote;
    QWidget* pnResult;
    std::array<QPushButton*, 8> bn{};
    QWidget* pnSMSTitle;
    QPushButton* bnSMSSend;
    QPushButton* bnMMSSend;
    QPushButton* bnSMSFileOpen;
    QPushButton* bnSMSFileSave;
    QWidget* pnSMS;
    QLabel* lbMsgUp;
    QLabel* lbMsgDown;
    QPlainTextEdit* mmSend;

public Q_SLOTS:
    void bnWinSizeChangeClick();
    void bnInforClick();
    void Splitter2Moved();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormResize();
    void ReadToIni();
    void WriteToIni();
    void CreateFolder();
    QString iniPath() const;

    void buildTitleStrip(QWidget* parent);
    void buildWorkLists(QWidget* parent);
    void buildRightColumn(QWidget* parent);
    QWidget* toolbar(int list, QWidget* tab);

    // Reads one list from its statement; a failure shows the statement and empties it.
    void readList(int list, const Statement& statement);
    void buildPhoneLink();
    void buildFileChannel();
    void connectMessages();
    void releaseRow(TPage& E);
    void connectRecordActions();
    void connectTemplates();
    void handleLoginReply(const Incoming& m);
    void handleResultReply(const Incoming& m);
    void blinkTick();
    void paintTimer();
    QString baseTabCaption(int list) const;

    std::array<WorkListModel*, kWorkListCount> m_models{};
    std::array<WorkListGrid*, kWorkListCount> m_grids{};
    std::array<std::optional<Statement>, kWorkListCount> m_lastStatement{};
    bool m_shown = false;
    QTimer* m_blink = nullptr;
    bool m_blinkHidden = false;
    QColor m_timerColor;
};
