// The desk's side of the phone link: the messaging channel's events, the call status and
// the call controls. These are handlers of the main window, kept here with the rest of
// the phone link.
#include "app/accessible.h"
#include "app/guard.h"
#include "app/helpers.h"
#include "app/logging.h"
#include "app/session.h"
#include "desk/mainwindow.h"
#include "desk/worklistmodel.h"
#include "link/callrules.h"
#include "link/envelope.h"
#include "link/messagingchannel.h"
#include "link/ringwindow.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace {

const QColor kLime(0x00, 0xFF, 0x00);
const QColor kSilver(0xC0, 0xC0, 0xC0);

void paintBox(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

// Only digits and backspace come from the keyboard; shortcuts (copy, select all) pass.
class NumberKeyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            if (!text.isEmpty() && !(key->modifiers() & Qt::ControlModifier)) {
                for (QChar c : text) {
                    if (!numberKeyAccepted(c))
                        return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void TfmMain::buildPhoneLink() {
    WSClient = new MessagingChannel(this);
    connect(WSClient, &MessagingChannel::opened, this, guarded(this, &TfmMain::WSClientConnect));
    connect(WSClient, &MessagingChannel::closed, this, guarded(this, &TfmMain::WSClientDisconnect));
    connect(WSClient, &MessagingChannel::textReceived, this,
            guarded([this](const QByteArray& t) { WSClientMessage(t); }));
    connect(WSClient, &MessagingChannel::binaryReceived, this,
            guarded([this](const QByteArray& d) { WSClientBinary(d); }));

    tmCall = new QTimer(this);
    tmCall->setInterval(1000);
    connect(tmCall, &QTimer::timeout, this, guarded(this, &TfmMain::tmCallTimer));
    m_blink = new QTimer(this);
    m_blink->setInterval(700);
    connect(m_blink, &QTimer::timeout, this, [this] { blinkTick(); });
    m_timerColor = Qt::black;

    connect(bnCall, &QPushButton::clicked, this, guarded(this, &TfmMain::bnCallClick));
    connect(bnCallHangup, &QPushButton::clicked, this, guarded(this, &TfmMain::bnCallHangupClick));
    connect(bnTwoNumber, &QPushButton::clicked, this, guarded(this, &TfmMain::bnTwoNumberClick));
    bnTwoNumber->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    connect(bnUserReqCallData, &QPushButton::clicked, this,
            guarded(this, &TfmMain::bnUserReqCallDataClick));
    for (int i = 0; i < 8; ++i) {
        connect(bn[size_t(i)], &QPushButton::clicked, this, guarded([this, i] { bnClick(i + 1); }));
    }
    et1->installEventFilter(new NumberKeyFilter(et1));
    connect(et1, &QLineEdit::textChanged, this, guarded(this, &TfmMain::et1Change));
    for (QLineEdit* e : {et2, et3, et4, et5})
        connect(e, &QLineEdit::textChanged, this, guarded(this, &TfmMain::ButtonsEnabled));
}

void TfmMain::attachWindows(TfmRing* ring, TfmToast* toast) {
    fmRing = ring;
    fmToast = toast;
    if (fmRing) {
        connect(fmRing, &TfmRing::answerRequested, this,
                guarded([this](const QString& number) { WriteCallAnswer(number); }));
        connect(fmRing, &TfmRing::rejectRequested, this, guarded(this, &TfmMain::WriteCallReject));
    }
}

// --- messaging channel --------------------------------------------------------------------

void TfmMain::StartWebSocketClient() {
    WSClient->open(session().MyHost, coTCPPort);
}

void TfmMain::sendCommand(const QByteArray& envelope) {
    if (!WSClient->sendText(envelope))
        qCDebug(lcLink) << "channel closed: command dropped";
}

void TfmMain::WSClientConnect() {
    // A short pause before logging in, as the server expects its peers to take.
    QTimer::singleShot(50, this, guarded([this] {
                           paintBox(ledServer, kLime);
                           sendCommand(pcLogin(session().MyPhone));
                       }));
}

void TfmMain::WSClientDisconnect() {
    paintBox(ledServer, kSilver);
}

void TfmMain::WSClientBinary(const QByteArray& data) {
    // Program updates are taken over by the self-update; until then nothing is stored.
    qCInfo(lcLink) << "binary frame of" << data.size() << "bytes for" << UpdateName;
}

void TfmMain::handleLoginReply(const Incoming& m) {
    if (!loginReplyAccepted(m))
        return;
    session().MyUCode = m.v[1];
    session().MyName = m.v[2];
    PhoneLoginYN = m.v[7] == QStringLiteral("1");
    ButtonsEnabled();
    lnUserInfor->setText(QStringLiteral("%1[%2]").arg(session().MyUCode, session().MyName));
    sendCommand(pcReqResult());
    QueryAll();
}

void TfmMain::handleResultReply(const Incoming& m) {
    const std::array<QString, 8> captions = resultButtonCaptions(m);
    const std::array<bool, 6> flags = multiLineFlags(m.v[7]);
    for (int i = 0; i < 8; ++i) {
        QPushButton* b = bn[size_t(i)];
        MultiLine[size_t(i)] = i < 6 && flags[size_t(i)];
        // A multi-line caption wraps where its words break.
        QString text = captions[size_t(i)];
        if (MultiLine[size_t(i)])
            text.replace(u' ', u'\n');
        b->setText(text);
        b->setAccessibleName(captions[size_t(i)]);
    }
    const QStringList items = resultFilterItems(captions);
    for (QComboBox* c : {cbResult_UserData, cbResult_Called}) {
        const QSignalBlocker block(c);
        c->clear();
        c->addItems(items);
        c->setCurrentIndex(0);
    }
}

void TfmMain::WSClientMessage(const QByteArray& text) {
    const std::optional<Incoming> parsed = parseIncoming(text);
    if (!parsed) {
        qCDebug(lcLink) << "dropped a frame that is not a message";
        return;
    }
    const Incoming& m = *parsed;
    switch (classify(m)) {
    case IncomingKind::LoginReply:
        handleLoginReply(m);
        break;
    case IncomingKind::ResultReply:
        handleResultReply(m);
        break;
    case IncomingKind::ReqCallData:
        et1->setText(AddToHiphone(m.v[1]));
        et2->setText(m.v[2]);
        et3->setText(m.v[3]);
        et4->setText(m.v[4]);
        et5->setText(m.v[5]);
        ReRead(wlUserData);
        break;
    case IncomingKind::OffHook:
        SetCallStatus(statusAfter(CallStatus, PhoneEvent::OffHook));
        ButtonsEnabled();
        break;
    case IncomingKind::Connect:
        SetCallStatus(statusAfter(CallStatus, PhoneEvent::Connect));
        ButtonsEnabled();
        break;
    case IncomingKind::UpdateResult:
        ReRead(wlCalled);
        break;
    case IncomingKind::Idle:
        SetCallStatus(statusAfter(CallStatus, PhoneEvent::Idle));
        ButtonsEnabled();
        if (fmRing)
            fmRing->closeFromIdle();
        break;
    case IncomingKind::PhoneLogin:
        PhoneLoginYN = m.v[1] == QStringLiteral("1");
        SetCallStatus(statusAfter(CallStatus, PhoneEvent::Login));
        ButtonsEnabled();
        break;
    case IncomingKind::Disconnected:
        PhoneLoginYN = false;
        SetCallStatus(statusAfter(CallStatus, PhoneEvent::Disconnected));
        ButtonsEnabled();
        break;
    case IncomingKind::Ring:
        if (fmRing)
            fmRing->showCall(m.v[1], QueryCallList(m.v[1]));
        ReRead(wlRing);
        break;
    case IncomingKind::Sms:
        ReRead(wlSMS);
        break;
    case IncomingKind::UpdateApp:
        UpdateName = m.filename;
        UpdateCode = m.ucode;
        break;
    case IncomingKind::PcOther:
    case IncomingKind::Hangup:
    case IncomingKind::Unknown:
        break;
    }
}

// --- call status and enabling ---------------------------------------------------------------

void TfmMain::SetCallStatus(TCallStatus New) {
    CallState s{CallStatus, OldCallStatus, iSec};
    if (!setCallStatus(s, New))
        return;
    CallStatus = s.status;
    OldCallStatus = s.old;
    iSec = s.iSec;
    switch (timerLook(New)) {
    case TimerLook::BlueBlinking:
        m_timerColor = Qt::blue;
        m_blink->start();
        break;
    case TimerLook::RedBlinking:
        m_timerColor = Qt::red;
        m_blink->start();
        break;
    case TimerLook::BlackSteady:
        m_timerColor = Qt::black;
        m_blink->stop();
        break;
    }
    // A new status shows its count at once; the blinking starts from there.
    m_blinkHidden = false;
    paintTimer();
}

void TfmMain::blinkTick() {
    m_blinkHidden = !m_blinkHidden;
    paintTimer();
}

void TfmMain::paintTimer() {
    // Blinking hides the text without moving anything: the colour turns transparent.
    QColor c = m_timerColor;
    if (m_blinkHidden)
        c.setAlpha(0);
    QPalette p = lbCallDown->palette();
    p.setColor(QPalette::WindowText, c);
    lbCallDown->setPalette(p);
}

void TfmMain::tmCallTimer() {
    ++iSec;
    showValue(lbCallDown, Sec2Time(iSec));
}

void TfmMain::ButtonsEnabled() {
    EnableInputs in;
    in.phoneLogin = PhoneLoginYN;
    in.status = CallStatus;
    in.old = OldCallStatus;
    in.rowSelected = Sel.SelectedRowYN;
    in.number = et1->text();
    in.messageNotEmpty = !mmSend->toPlainText().isEmpty();
    in.anyPanelField = ExistInfor();
    const Enabled e = enablingRules(in);

    if (e.timerRunning && !tmCall->isActive())
        tmCall->start();
    else if (!e.timerRunning)
        tmCall->stop();
    paintBox(ledPhone, e.ledPhoneLime ? kLime : kSilver);
    bnUserClear->setEnabled(e.userClear);
    bnUserInsertData->setEnabled(e.userInsertData);
    bnUserReqCallData->setEnabled(e.userReqCallData);
    bnCall->setEnabled(e.call);
    bnCallHangup->setEnabled(e.callHangup);
    bnTwoNumber->setEnabled(e.twoNumber);
    for (int i = 0; i < 8; ++i) {
        QPushButton* b = bn[size_t(i)];
        const bool on = i < 6 ? e.results1to6 : e.results7and8;
        b->setEnabled(on);
        QPalette p = b->palette();
        p.setColor(QPalette::Button, on ? QColor(Qt::red) : palette().color(QPalette::Button));
        b->setPalette(p);
        b->setAutoFillBackground(true);
    }
    bnSMSSend->setEnabled(e.smsSend);
    bnMMSSend->setEnabled(e.mmsSend);
    bnSMSFileOpen->setEnabled(e.smsFileOpen);
    bnSMSFileSave->setEnabled(e.smsFileSave);
    for (QLineEdit* f : {et1, et2, et3, et4, et5})
        f->setEnabled(e.panelFields);
}

// --- call controls -------------------------------------------------------------------------

void TfmMain::bnCallClick() {
    mmNote->clear();
    ClearLabel();
    const int selectedId =
        Sel.Selectedpage >= 0 ? Sel.Page[size_t(Sel.Selectedpage)].UserDataId : -1;
    sendCommand(callCommand(session().MyUCode, et1->text(),
                            callTargetId(Sel.Selectedpage, selectedId), TwoNumberYN));
}

void TfmMain::bnCallHangupClick() {
    sendCommand(hangupCommand(session().MyUCode));
}

void TfmMain::bnTwoNumberClick() {
    TwoNumberYN = !TwoNumberYN;
    bnTwoNumber->setIcon(style()->standardIcon(TwoNumberYN ? QStyle::SP_DialogApplyButton
                                                           : QStyle::SP_DialogCancelButton));
    bnTwoNumber->setAccessibleDescription(TwoNumberYN ? QStringLiteral("켜짐")
                                                      : QStringLiteral("꺼짐"));
}

void TfmMain::bnUserReqCallDataClick() {
    ClearUserItems();
    sendCommand(reqCallDataCommand(session().MyUCode));
}

void TfmMain::SendButton(int BtnIndex, bool SendRec) {
    sendCommand(buttonCommand(session().MyUCode, SendRec, BtnIndex, mmNote->toPlainText()));
}

void TfmMain::WriteCallAnswer(const QString& ANumber) {
    sendCommand(answerCommand(session().MyUCode));
    et1->setText(ANumber);
}

void TfmMain::WriteCallReject() {
    sendCommand(rejectCommand(session().MyUCode));
}

void TfmMain::et1Change() {
    ButtonsEnabled();
    if (bnCall->isEnabled())
        showValue(lbCallList, fromCrLf(QueryCallList(et1->text())));
}
