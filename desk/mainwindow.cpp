#include "desk/mainwindow.h"

#include "app/accessible.h"
#include "app/commandline.h"
#include "app/config.h"
#include "app/crashlog.h"
#include "app/dialogs.h"
#include "app/guard.h"
#include "app/helpers.h"
#include "app/inifile.h"
#include "app/logging.h"
#include "app/ownerfiles.h"
#include "app/session.h"
#include "data/companydb.h"
#include "data/dbworker.h"
#include "data/worklists.h"
#include "desk/about.h"
#include "desk/callpanel.h"
#include "desk/customerpanel.h"
#include "desk/daypanel.h"
#include "desk/deskkit.h"
#include "desk/edituserdata.h"
#include "desk/layoutmemory.h"
#include "desk/messagepanel.h"
#include "desk/recordingplayer.h"
#include "desk/resultdialogs.h"
#include "desk/ringalerts.h"
#include "desk/ringwindow.h"
#include "desk/worklistmodel.h"
#include "desk/worklisttabs.h"
#include "files/filelink.h"
#include "files/recordings.h"
#include "files/update.h"
#include "link/callrules.h"
#include "link/envelope.h"
#include "link/phonelink.h"
#include "work/unsettledfile.h"
#include "work/workingrecord.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The deferred close request, posted by the window to itself.
class UserMessageEvent : public QEvent {
public:
    explicit UserMessageEvent(int code)
        : QEvent(QEvent::Type(TfmMain::userMessageEventType()))
        , m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

constexpr int kRightWidth = 530;
const QColor kLime(0x00, 0xFF, 0x00);
const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor k3DLight(0xE3, 0xE3, 0xE3);

// The smallest window in which every control of the desk shows whole and none lies over
// another: what the layouts of its columns need. Qt would take the scroll area's own
// minimum, a few pixels. On a screen smaller than that the window is as large as the
// screen and its content scrolls.
void keepMinimumSize(QMainWindow* window, const QWidget* content) {
    QSize need = content->minimumSizeHint().expandedTo(content->minimumSize());
    if (const QScreen* s = window->screen()) {
        const QSize frame = window->frameGeometry().size() - window->size();
        need = need.boundedTo(s->availableGeometry().size() - frame);
    }
    if (need != window->minimumSize())
        window->setMinimumSize(need);
}

// Calls back whenever the watched widget's layout is asked to be done again, which is
// when what its contents need may have changed.
class LayoutWatch : public QObject {
public:
    LayoutWatch(QWidget* watched, std::function<void()> changed)
        : QObject(watched)
        , m_changed(std::move(changed)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest)
            QTimer::singleShot(0, this, [this] { m_changed(); });
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_changed;
};

} // namespace

int TfmMain::userMessageEventType() {
    static const int type = QEvent::registerEventType();
    return type;
}

TfmMain::TfmMain(QWidget* parent)
    : QMainWindow(parent)
    , m_db(new DbWorker(this))
    , m_phoneLink(new PhoneLink(this))
    , m_fileLink(new FileLink(this))
    , m_record(new WorkingRecord(this))
    , m_questions(new DialogQuestions(this))
    , m_recorder(new ResultRecorder(*m_record, *m_db, *m_questions, this))
    , m_programFile(QCoreApplication::applicationFilePath())
    , m_startReplacement([](const replacement::Plan& plan) {
        // /proc/self/exe is this program even if its file has been moved meanwhile; where
        // it cannot be run, the program file is still the old version until the step runs.
        QString error;
        if (!replacement::start(u"/proc/self/exe"_s, plan, &error))
            replacement::start(QCoreApplication::applicationFilePath(), plan, &error);
    }) {
    setObjectName(u"fmMain"_s);
    setWindowTitle(u"Orbelin-"_s);
    setFont(QFont(u"맑은 고딕"_s, 9));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, k3DLight);
    setPalette(pal);
    setAutoFillBackground(true);

    // Scroll bars appear when the window is smaller than its content.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // No stop of its own for the keyboard: Tab goes through its controls, which it scrolls
    // into sight as they take the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    setCentralWidget(scroll);

    m_Splitter2 = new QSplitter(Qt::Horizontal);
    m_Splitter2->setObjectName(u"Splitter2"_s);
    m_Splitter2->setHandleWidth(4);
    m_Splitter2->setChildrenCollapsible(false);
    scroll->setWidget(m_Splitter2);

    m_pnLeft = new QWidget(m_Splitter2);
    m_pnLeft->setObjectName(u"pnLeft"_s);
    auto* left = new QVBoxLayout(m_pnLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    m_dayPanel = new DayPanel(m_pnLeft);
    m_dayPanel->setWorker(m_db);
    buildTitleStrip(m_pnLeft);
    left->addWidget(m_dayPanel);
    m_workLists = new WorkListTabs(m_pnLeft);
    m_workLists->setWorker(m_db);
    left->addWidget(m_workLists);

    m_pnRight = new QWidget(m_Splitter2);
    m_pnRight->setObjectName(u"pnRight"_s);
    buildRightColumn(m_pnRight);

    m_Splitter2->addWidget(m_pnLeft);
    m_Splitter2->addWidget(m_pnRight);
    // The left column takes what the right one leaves; the right keeps its width.
    m_Splitter2->setStretchFactor(0, 1);
    m_Splitter2->setStretchFactor(1, 0);
    // The handle between the columns is a separator the agent drags: named and in a role a
    // screen reader knows, where Qt leaves it unnamed and of no role.
    if (QSplitterHandle* handle = m_Splitter2->handle(1)) {
        handle->setProperty(kAccessibleRole, int(QAccessible::Separator));
        handle->setAccessibleName(u"왼쪽과 오른쪽 나누기"_s);
    }
    connect(m_Splitter2, &QSplitter::splitterMoved, this, &TfmMain::Splitter2Moved);
    new LayoutWatch(m_Splitter2, [this] { keepMinimumSize(this, m_Splitter2); });

    connectPhoneLink();
    connectPanels();
    connectWork();
    FormCreate();
}

TfmMain::~TfmMain() {
    FormDestroy();
    delete m_questions;
}

const WorkSelection& TfmMain::selection() const {
    return m_record->selection();
}

void TfmMain::FormDestroy() {
    // An "update.exe" an earlier run left behind does nothing: only this run's accepted
    // update replaces the program.
    if (!m_IsUpdate)
        return;
    const QString base = session().CurDir;
    if (!QFileInfo(QDir(base).filePath(update::updateFileName())).isFile()) {
        qCWarning(lcDesk) << "update accepted, but update.exe is gone from" << base;
        return;
    }
    m_startReplacement(replacementPlan());
}

replacement::Plan TfmMain::replacementPlan() const {
    replacement::Plan plan;
    plan.baseFolder = session().CurDir;
    plan.programFile = m_programFile;
    plan.publicKey = config().updatePublicKey;
    plan.runningVersion = programVersion();
    return plan;
}

void TfmMain::receiveUpdate(const QByteArray& data) {
    // The accepted file waits for the restart: a push that follows it (a server sends the
    // update again after every reconnection) is not stored over it.
    if (m_IsUpdate) {
        qCInfo(lcDesk) << "update of" << data.size()
                       << "bytes not taken: an accepted update waits for the restart";
        return;
    }
    // Whether it could ever be swapped in is known before a byte is stored: an installed
    // program the agent may not change is never announced as updated.
    const replacement::Plan plan = replacementPlan();
    update::Received r;
    if (const std::optional<QString> why = replacement::swapProblem(plan)) {
        qCWarning(lcDesk).noquote() << "update of" << data.size() << "bytes refused:" << *why;
        r.reason = replacement::cannotSwapReason();
    } else {
        r = update::receive(plan.baseFolder, data, plan.publicKey, plan.runningVersion);
    }
    if (r.accepted)
        m_IsUpdate = true;
    // The box showing now tells the accepted update once it closes.
    if (m_updateBoxUp) {
        if (!r.accepted)
            qCInfo(lcDesk) << "refused update not told: a box about an update is up";
        return;
    }
    tellUpdate(r.reason);
}

void TfmMain::tellUpdate(const QString& refusal) {
    // After the link's handler has returned: a box inside it runs an event loop there, the
    // channel reads nothing until it closes, and a reconnection meanwhile replaces the
    // socket the handler returns into.
    m_updateBoxUp = true;
    if (!m_IsUpdate) {
        dialogs::warningLater(this, update::refusedMessage(refusal), [this] {
            m_updateBoxUp = false;
            if (m_IsUpdate)
                tellUpdate({});
        });
        return;
    }
    dialogs::informationLater(
        this, u"프로그램이 업데이트 되었습니다. 확인버튼을 누르면 다시 시작합니다."_s,
        [this] { postUserMessage(kCloseRequestCode); });
}

void TfmMain::showPendingRing() {
    if (!m_pendingRing)
        return;
    const QString number = *std::exchange(m_pendingRing, std::nullopt);
    if (!m_fmRing)
        return;
    // The window comes at once, whatever the database does; the number's calls follow.
    m_fmRing->showCall(number, u"콜내역을 읽는 중…"_s);
    m_bnRingBack->hide();
    m_db->run<ResultSet>(
        m_fmRing, [number](Database& db) { return db.query(callListStatement(number)); },
        [this, number](const DbOutcome<ResultSet>& o) {
            if (o.ok()) {
                m_fmRing->showCallList(number, formatCallList(*o.value));
                return;
            }
            // The ring is not held up by a box: the window says it, the log says why.
            qCWarning(lcDesk) << "call list of a ringing number not read, error" << o.error->code();
            m_fmRing->showCallList(number, u"콜내역을 읽지 못했습니다."_s);
        });
}

void TfmMain::showLight(QLabel* led, bool on) {
    // A light that changes is announced; the first showing of a new light is not news.
    const bool news = !led->text().isEmpty() && (led->text() == u"연결"_s) != on;
    deskkit::paintBox(led, on ? kLime : kSilver);
    // The colour says nothing to a screen reader nor to an eye that cannot tell lime from
    // silver: the state travels in words, on the light and to assistive technology.
    led->setText(on ? u"연결"_s : u"끊김"_s);
    led->setAccessibleDescription(on ? u"연결됨"_s : u"연결 안 됨"_s);
    if (news)
        announce(led, led->accessibleName() + u' ' + led->accessibleDescription());
}

void TfmMain::focusNextStep(TCallStatus status) {
    // Only while the agent is at the desk. A hang-up from the far end leaves a note being
    // typed alone: a key meant for the note must not land on a result button.
    const bool asked = m_hangupAsked;
    m_hangupAsked = false;
    if (!isActiveWindow() || status != csHangUp)
        return;
    if (asked || !m_call->noteHasFocus())
        m_call->focusResults();
}

void TfmMain::buildTitleStrip(QWidget* parent) {
    QWidget* pn1 = deskkit::band(parent, u"pn1"_s, 35);
    auto* row = new QHBoxLayout(pn1);
    row->setContentsMargins(8, 0, 8, 0);
    m_lnUserInfor = deskkit::label(u"-"_s, pn1, u"lnUserInfor"_s);
    row->addWidget(m_lnUserInfor);
    row->addStretch(1);
    auto led = [&](const QString& caption, const QString& name) {
        row->addWidget(deskkit::label(caption, pn1));
        auto* l = deskkit::label(QString(), pn1, name);
        l->setAccessibleName(caption);
        l->setFixedSize(30, 15);
        l->setAlignment(Qt::AlignCenter);
        QFont small = l->font();
        small.setPointSize(8);
        l->setFont(small);
        l->setAutoFillBackground(true);
        deskkit::paintBox(l, kSilver);
        l->setFrameShape(QFrame::Box);
        showLight(l, false);
        row->addWidget(l);
        return l;
    };
    // While the link is down the strip says so in words, beside the silver light.
    m_lbServerState = deskkit::label(QString(), pn1, u"lbServerState"_s);
    m_lbServerState->setAccessibleName(u"서버 연결 상태"_s);
    row->addWidget(m_lbServerState);
    m_ledServer = led(u"서버접속중"_s, u"ledServer"_s);
    m_ledPhone = led(u"폰접속중"_s, u"ledPhone"_s);
    // A ringing call the agent put away stays one press away.
    m_bnRingBack = new QPushButton(pn1);
    m_bnRingBack->setObjectName(u"bnRingBack"_s);
    m_bnRingBack->setToolTip(u"전화수신 창 다시 보기 (F8)"_s);
    m_bnRingBack->setAccessibleName(u"전화수신 창 다시 보기"_s);
    m_bnRingBack->hide();
    row->insertWidget(1, m_bnRingBack);
    connect(m_bnRingBack, &QPushButton::clicked, this, [this] {
        if (m_fmRing)
            m_fmRing->bringBack();
        m_bnRingBack->hide();
    });
    auto* ringKey = new QShortcut(QKeySequence(Qt::Key_F8), this);
    connect(ringKey, &QShortcut::activated, m_bnRingBack, [this] {
        if (m_bnRingBack->isVisible())
            m_bnRingBack->click();
    });
    // The day's figures come and go by F9 or this button; the window holds the key, so it
    // works while the panel is hidden.
    auto* dayButton = new QToolButton(pn1);
    dayButton->setObjectName(u"bnDayPanel"_s);
    dayButton->setDefaultAction(m_dayPanel->toggleAction());
    dayButton->setAccessibleName(u"오늘 현황 보이기"_s);
    row->addWidget(dayButton);
    addAction(m_dayPanel->toggleAction());
    // F1 is the manual in every desktop program; here it is the "사용설명" button's.
    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(helpKey, &QShortcut::activated, this, &TfmMain::bnInforClick);
    // A long agent name and the lights do not hold the left column wider than the lists.
    parent->layout()->addWidget(new deskkit::SidewaysStrip(pn1, parent));
}

void TfmMain::buildRightColumn(QWidget* parent) {
    auto* column = new QVBoxLayout(parent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Size band.
    QWidget* size = deskkit::band(parent, u"pnWinSize"_s, 35);
    auto* sizeRow = new QHBoxLayout(size);
    sizeRow->setContentsMargins(4, 2, 4, 2);
    m_bnWinSizeChange = deskkit::button(u"최소화면"_s,
                                        u"bnWinSizeChange"_s, size, 85, 31);
    m_bnWinSizeChange->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    connect(m_bnWinSizeChange, &QPushButton::clicked, this, &TfmMain::bnWinSizeChangeClick);
    sizeRow->addWidget(m_bnWinSizeChange);
    sizeRow->addStretch(1);
    // Which version runs and on what, where an agent finds it when the help desk asks.
    QPushButton* about = deskkit::button(u"정보"_s, u"bnAbout"_s, size, 60, 31);
    about->setAccessibleName(u"프로그램 정보"_s);
    about->setToolTip(u"프로그램 버전과 라이선스"_s);
    connect(about, &QPushButton::clicked, this, [this] { about::show(this); });
    sizeRow->addWidget(about);
    column->addWidget(size);

    m_customer = new CustomerPanel(parent);
    column->addWidget(m_customer);
    m_call = new CallPanel(parent);
    column->addWidget(m_call, 1);
    m_message = new MessagePanel(parent);
    column->addWidget(m_message);
}

void TfmMain::connectPhoneLink() {
    PhoneLink* l = m_phoneLink;
    connect(l, &PhoneLink::connected, this, [this] {
        showLight(m_ledServer, true);
        m_lbServerState->clear();
    });
    connect(l, &PhoneLink::disconnected, this, [this] {
        showLight(m_ledServer, false);
        m_lbServerState->setText(u"서버 연결 끊김"_s);
    });
    connect(l, &PhoneLink::reconnecting, this, [this](int delayMs) {
        m_lbServerState->setText(u"서버 연결 끊김 — %1초 후 다시 연결"_s
                                     .arg(std::max(1, (delayMs + 999) / 1000)));
    });
    // Told once: the attempts go on, and every one would fail the same way until the
    // administrator changes the server or the configuration. Both channels end at the same
    // server, and either may be the one refused.
    const auto tlsRefused = [this](const QString& reason) {
        if (std::exchange(m_tlsRefusalShown, true))
            return;
        dialogs::warningLater(this, reason);
    };
    connect(l, &PhoneLink::tlsRefused, this, tlsRefused);
    connect(m_fileLink, &FileLink::tlsRefused, this, tlsRefused);
    connect(l, &PhoneLink::loginAccepted, this, guarded(this, &TfmMain::handleLoginAccepted));
    connect(l, &PhoneLink::resultButtonsReceived, this,
            guarded([this](const std::array<QString, 8>& c) { handleResultButtons(c); }));
    connect(l, &PhoneLink::callDataReceived, this,
            guarded([this](const QString& number, const QStringList& infor) {
                takeCallData(number, infor);
            }));
    connect(l, &PhoneLink::phoneStateChanged, this, guarded(this, &TfmMain::ButtonsEnabled));
    connect(l, &PhoneLink::callStatusChanged, m_call, &CallPanel::showCallStatus);
    connect(l, &PhoneLink::callStatusChanged, this, &TfmMain::focusNextStep);
    connect(l, &PhoneLink::callStatusChanged, this, [this](TCallStatus status) {
        if (status == csNone)
            applyHeldCallData();
    });
    connect(l, &PhoneLink::secondsChanged, m_call, &CallPanel::showSeconds);
    connect(l, &PhoneLink::phoneIdle, this, [this] {
        // A ring not shown yet is over as well: the caller gave up.
        m_pendingRing.reset();
        if (m_fmRing)
            m_fmRing->closeFromIdle();
    });
    // Server notices can come in bursts: each asks for its reading, and a burst gets one.
    connect(l, &PhoneLink::callResultStored, this, [this] {
        m_workLists->requestReRead(wlCalled);
        m_dayPanel->refresh();
    });
    connect(l, &PhoneLink::ringing, this, [this](const QString& number) {
        // The window shows the latest ring, once the frames waiting now are handled.
        const bool scheduled = m_pendingRing.has_value();
        m_pendingRing = number;
        m_workLists->requestReRead(wlRing);
        if (!scheduled)
            QTimer::singleShot(0, this, guarded(this, &TfmMain::showPendingRing));
    });
    connect(l, &PhoneLink::messageReceived, this, [this] { m_workLists->requestReRead(wlSMS); });
    // Both channels bring program updates; the window takes them alike.
    connect(l, &PhoneLink::updateReceived, this,
            guarded([this](const QByteArray& data) { receiveUpdate(data); }));
    connect(m_fileLink, &FileLink::updateReceived, this,
            guarded([this](const QByteArray& data) { receiveUpdate(data); }));
    connect(m_fileLink, &FileLink::recordingReady, this,
            guarded([this](const QString& path) { showRecording(this, path); }));
    // The link reports from inside its handlers; the box waits for them to return.
    connect(m_fileLink, &FileLink::problem, this,
            [this](const QString& text) { dialogs::warningLater(this, text); });
    // Told after the channel's handler has returned: a box inside it would stop its reading.
    const auto tooLarge = [this](const QString&, qint64 limitBytes) {
        dialogs::warningLater(this,
                              u"프로그램 업데이트가 받을 수 있는 크기(%1MB)보다 "
                                             "커서 받지 못했습니다. 관리자에게 알려 "
                                             "주십시오."_s
                                  .arg(limitBytes / (1024 * 1024)));
    };
    connect(l, &PhoneLink::updateTooLarge, this, tooLarge);
    connect(m_fileLink, &FileLink::updateTooLarge, this, tooLarge);
}

void TfmMain::connectPanels() {
    CustomerPanel* c = m_customer;
    connect(c, &CustomerPanel::numberChanged, this, guarded(this, &TfmMain::et1Change));
    connect(c, &CustomerPanel::inforChanged, this, guarded(this, &TfmMain::ButtonsEnabled));
    connect(c, &CustomerPanel::clearClicked, this, &TfmMain::ClearInfor);
    connect(c, &CustomerPanel::insertClicked, this, guarded(this, &TfmMain::bnUserInsertDataClick));
    connect(c, &CustomerPanel::reqCallDataClicked, this,
            guarded(this, &TfmMain::bnUserReqCallDataClick));
    connect(c, &CustomerPanel::phoneBookClicked, this, guarded(this, &TfmMain::bnMyPhoneBookClick));

    CallPanel* p = m_call;
    connect(p, &CallPanel::callClicked, this, guarded(this, &TfmMain::bnCallClick));
    connect(p, &CallPanel::hangupClicked, this, guarded(this, &TfmMain::bnCallHangupClick));
    connect(p, &CallPanel::twoNumberClicked, this, guarded(this, &TfmMain::bnTwoNumberClick));
    connect(p, &CallPanel::inforClicked, this, &TfmMain::bnInforClick);
    connect(p, &CallPanel::resultClicked, this, guarded([this](int button) { bnClick(button); }));

    MessagePanel* m = m_message;
    connect(m, &MessagePanel::smsClicked, this, guarded(this, &TfmMain::bnSMSSendClick));
    connect(m, &MessagePanel::mmsClicked, this, guarded(this, &TfmMain::bnMMSSendClick));
    connect(m, &MessagePanel::textChanged, this, &TfmMain::mmSendChange);

    WorkListTabs* t = m_workLists;
    connect(t, &WorkListTabs::listChanged, this, &TfmMain::listDataChange);
    connect(t, &WorkListTabs::listRead, this,
            [this](WorkList list) { m_record->follow(list, m_workLists->model(list)->rows()); });
    connect(t, &WorkListTabs::userDataCellSelected, this, &TfmMain::G1_UserDataSelectCell);
    connect(t, &WorkListTabs::rowDoubleClicked, this, guarded([this](WorkList list, int row) {
                if (m_workLists->isReading(list)) {
                    dialogs::message(this, u"목록을 읽는 중입니다. 다 읽은 뒤에 다시 "
                                                          "해 주십시오."_s);
                    return;
                }
                takeRow(list, row);
            }));
    connect(t, &WorkListTabs::addPhoneRequested, this, &TfmMain::addPhoneRequested);
    connect(t, &WorkListTabs::playRecordingRequested, m_fileLink, &FileLink::playRecording);
}

void TfmMain::connectWork() {
    connect(m_record, &WorkingRecord::changed, this, &TfmMain::recordChanged);
    connect(m_recorder, &ResultRecorder::busyChanged, this, [this] { ButtonsEnabled(); });
    connect(m_recorder, &ResultRecorder::finished, this,
            guarded([this](const PressResult& r, const ResultPress& press) {
                resultStored(r, press);
            }));
    connect(m_recorder, &ResultRecorder::settledLater, this,
            guarded([this](const PressResult& r, const ResultPress& press) {
                resultSettledLater(r, press);
            }));
    connect(m_recorder, &ResultRecorder::registrationFinished, this,
            guarded([this](bool registered, const std::optional<DbError>& error) {
                const QString number = std::exchange(m_pendingRegistration, QString());
                // The list is read again also when the insert failed: it may have gone in.
                m_workLists->ReRead(wlUserData);
                if (error)
                    dialogs::message(this, error->report());
                else if (!registered)
                    dialogs::warning(
                        this, u"전화번호[%1]는 이미 등록되어 있습니다."_s.arg(number));
            }));
}

void TfmMain::attachWindows(TfmRing* ring, TfmToast* toast) {
    m_fmRing = ring;
    m_fmToast = toast;
    if (m_fmRing) {
        connect(m_fmRing, &TfmRing::answerRequested, this,
                guarded([this](const QString& number) { WriteCallAnswer(number); }));
        connect(m_fmRing, &TfmRing::rejectRequested, this,
                guarded(this, &TfmMain::WriteCallReject));
        connect(m_fmRing, &TfmRing::putAway, this, [this](const QString& number) {
            m_bnRingBack->setText(u"전화수신 중 %1"_s.arg(number));
            m_bnRingBack->setAccessibleName(m_bnRingBack->text());
            m_bnRingBack->show();
        });
        connect(m_fmRing, &TfmRing::ringEnded, m_bnRingBack, &QWidget::hide);
        m_ringAlerts = new RingAlerts(m_fmRing, this, this);
        m_ringAlerts->setSound(m_ringSound);
    }
}

void TfmMain::attachDialogs(TfmAddPromising* promising, TfmAddReserved* reserved,
                            TfmEditUserData* edit) {
    m_fmAddPromising = promising;
    m_fmAddReserved = reserved;
    m_fmEditUserData = edit;
    m_questions->attach(promising, reserved);
    m_workLists->setEditDialog(edit);
}

void TfmMain::handleLoginAccepted() {
    ButtonsEnabled();
    m_lnUserInfor->setText(u"%1[%2]"_s.arg(session().MyUCode, session().MyName));
    m_phoneLink->requestResultButtons();
    QueryAll();
    m_dayPanel->setAgent(session().MyUCode);
    // Presses an earlier run could not settle are the agent's to hear about, once known.
    m_recorder->keepUnsettledIn(unsettledfile::fileFor(iniPath()));
}

void TfmMain::handleResultButtons(const std::array<QString, 8>& captions) {
    m_call->setResultCaptions(captions, m_phoneLink->multiLineFlags());
    m_workLists->setResultFilterItems(resultFilterItems(captions));
}

// --- life cycle -------------------------------------------------------------------------

void TfmMain::FormCreate() {
    session().CurDir = QDir::currentPath();
    m_workLists->resetFilters(QDate::currentDate());

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    resize(screen.width(), screen.height() * 95 / 100);
    move(screen.left(), screen.top() + (screen.height() - height()) / 2);
    // Before the window shows and before the login reads the lists: the window appears
    // where the agent left it, and the lists come in the order last chosen.
    layoutmemory::restore(layoutmemory::fileFor(iniPath()), this, m_workLists);
    const QString layoutFile = layoutmemory::fileFor(iniPath());
    m_dayPanel->toggleAction()->setChecked(
        layoutmemory::panelShown(layoutFile, m_dayPanel->objectName()));
    connect(m_dayPanel, &DayPanel::shownChanged, this, [this, layoutFile](bool shown) {
        layoutmemory::keepPanelShown(layoutFile, m_dayPanel->objectName(), shown);
    });
    // The sizes above are the client area's; the frame is known once the window shows.
    // The note and the message start empty, and the byte count shows "-" until an edit.
}

void TfmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        keepMinimumSize(this, m_Splitter2);
        fitToScreen();
        // The window manager adds its frame after the window appeared.
        QTimer::singleShot(0, this, &TfmMain::fitToScreen);
        FormShow();
    }
}

void TfmMain::fitToScreen() {
    // Frame included, the window lies within the screen's free area: a screen smaller than
    // the designed sizes (1366 x 768, or a scale of 1.5) must not push its bottom and right
    // edge out of reach. What does not fit then scrolls inside the window.
    const QRect area =
        (screen() ? screen() : QGuiApplication::primaryScreen())->availableGeometry();
    const QRect frame = frameGeometry();
    const QSize extra = frame.size() - size();
    const QSize client(qMin(width(), area.width() - extra.width()),
                       qMin(height(), area.height() - extra.height()));
    if (client != size())
        resize(client);
    const QRect fitted(frame.topLeft(), client + extra);
    QPoint at = fitted.topLeft();
    at.setX(qBound(area.left(), at.x(), area.right() + 1 - fitted.width()));
    at.setY(qBound(area.top(), at.y(), area.bottom() + 1 - fitted.height()));
    if (at != frame.topLeft())
        move(at);
}

void TfmMain::FormShow() {
    // A box of this sequence (an unreadable file, the database out of reach) runs the event
    // loop: the server's messages wait until the desk stands, instead of reading lists and
    // showing boxes of their own inside it.
    m_phoneLink->holdEvents();
    ReadToIni();
    CreateFolder();
    m_call->LoadTextFile(session().CurDir);
    m_message->LoadTextFile(session().CurDir);
    ReSizeButtons();
    // The file channel opens first of all connections.
    m_fileLink->open(session().MyHost);
    m_phoneLink->open(session().MyHost);
    // The database is open (or said to be out of reach) before the server's login reply
    // reads the lists.
    StartMySQL();
    m_phoneLink->setCallStatus(csNone);
    ButtonsEnabled();
    m_phoneLink->releaseEvents();
}

void TfmMain::closeEvent(QCloseEvent* event) {
    FormClose();
    QMainWindow::closeEvent(event);
}

void TfmMain::FormClose() {
    WriteToIni();
    layoutmemory::save(layoutmemory::fileFor(iniPath()), this, m_workLists,
                       m_bnWinSizeChange->text() == u"최소화면"_s);
    // The templates and the message text live only in the window until now: a failure to
    // keep them is said once, naming each file, while the window can still show it.
    QList<notes::SaveFailure> unsaved;
    for (const auto& failed :
         {m_call->SaveTextFile(session().CurDir), m_message->SaveTextFile(session().CurDir)}) {
        if (failed)
            unsaved.append(*failed);
    }
    if (!unsaved.isEmpty())
        dialogs::warning(this, notes::unsavedText(unsaved));
    m_phoneLink->close();
    m_fileLink->close();
}

QString TfmMain::iniPath() const {
    return settingsFileFor(session().CurDir, QCoreApplication::applicationFilePath());
}

void TfmMain::ReadToIni() {
    const IniFile ini(iniPath());
    m_DelayACCSec = ini.readInteger(u"ACC"_s, u"sec"_s, 3);
    const int width =
        ini.readInteger(u"RightWin"_s, u"width"_s, kRightWidth);
    m_MMSTitle = ini.readString(u"mms"_s, u"title"_s,
                                u"휴대폰오토콜오벨린입니다"_s);
    m_MMSExtName =
        ini.readString(u"mms"_s, u"extname"_s, u"*.jpg"_s);
    m_ringSound = ini.readInteger(QString::fromLatin1(RingAlerts::kSection),
                                  QString::fromLatin1(RingAlerts::kSoundKey), 1) != 0;
    if (m_ringAlerts)
        m_ringAlerts->setSound(m_ringSound);
    const int total = m_Splitter2->width();
    m_Splitter2->setSizes({qMax(1, total - m_Splitter2->handleWidth() - width), width});
}

void TfmMain::WriteToIni() {
    IniFile ini(iniPath());
    ini.writeInteger(u"ACC"_s, u"sec"_s, m_DelayACCSec);
    ini.writeInteger(u"RightWin"_s, u"width"_s, m_pnRight->width());
    ini.writeString(u"mms"_s, u"title"_s, m_MMSTitle);
    ini.writeString(u"mms"_s, u"extname"_s, m_MMSExtName);
    // The settings file keeps the keys it always had; the sound's key is written back only
    // where the agent or an administrator put it (the README names it).
    const QString section = QString::fromLatin1(RingAlerts::kSection);
    const QString key = QString::fromLatin1(RingAlerts::kSoundKey);
    if (ini.hasKey(section, key))
        ini.writeInteger(section, key, m_ringSound ? 1 : 0);
    ini.save();
}

void TfmMain::CreateFolder() {
    const QDir base(session().CurDir);
    // A folder that cannot be made is skipped; whoever writes into it later reports.
    for (const QString& folder :
         {base.path(), base.filePath(u"db"_s), base.filePath(u"sms"_s)})
        ownerfiles::makeFolder(folder);
    // Earlier versions left the customer data they wrote readable by every local user.
    for (const QString& data :
         {base.filePath(u"db"_s), base.filePath(u"sms"_s),
          recordings::recFolder(base.path()), iniPath(), crashlog::fileIn(base.path())})
        ownerfiles::tighten(data);
}

bool TfmMain::event(QEvent* e) {
    if (e->type() == userMessageEventType()) {
        if (static_cast<UserMessageEvent*>(e)->code() == kCloseRequestCode)
            close();
        return true;
    }
    return QMainWindow::event(e);
}

void TfmMain::postUserMessage(int code) {
    QCoreApplication::postEvent(this, new UserMessageEvent(code));
}

// --- layout ------------------------------------------------------------------------------

void TfmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TfmMain::FormResize() {
    ReSizeButtons();
    const int shared = m_message->bodyHeight() + m_call->bodyHeight();
    m_message->setBodyHeight(shared / 2);
    m_call->balanceCounter();
    m_message->balanceCounter();
}

void TfmMain::ReSizeButtons() {
    m_call->ReSizeButtons();
}

void TfmMain::Splitter2Moved() {
    ReSizeButtons();
}

void TfmMain::bnWinSizeChangeClick() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int rightWidth = m_pnRight->width();
    if (m_bnWinSizeChange->text() == u"최소화면"_s) {
        m_bnWinSizeChange->setText(u"최대화면"_s);
        m_bnWinSizeChange->setAccessibleName(u"최대화면"_s);
        m_bnWinSizeChange->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
        // Only the right column shows: the left one's controls are put away rather than
        // squeezed over each other into the strip that is left of it.
        showLeftColumn(false);
        const int w = rightWidth + 25;
        setGeometry(screen.left() + screen.width() - w, geometry().top(), w, height());
    } else {
        m_bnWinSizeChange->setText(u"최소화면"_s);
        m_bnWinSizeChange->setAccessibleName(u"최소화면"_s);
        m_bnWinSizeChange->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
        setGeometry(screen.left(), geometry().top(), screen.width(), height());
        showLeftColumn(true);
    }
    // The right column keeps its width whichever way the window went.
    const int total = m_Splitter2->width();
    m_Splitter2->setSizes({qMax(1, total - m_Splitter2->handleWidth() - rightWidth), rightWidth});
}

void TfmMain::showLeftColumn(bool shown) {
    for (QWidget* w : m_pnLeft->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->setVisible(shown);
    keepMinimumSize(this, m_Splitter2);
}

void TfmMain::bnInforClick() {
    const QString base = config().helpUrl;
    dialogs::openUrl(QUrl(base + u"help/"_s + u"orb/velto/user"_s +
                          u"/"_s + u"manual"_s + u".pdf"_s));
}

// --- customer panel ----------------------------------------------------------------------

void TfmMain::ClearUserItems() {
    m_customer->ClearUserItems();
    ButtonsEnabled();
    m_customer->focusNumber();
}

void TfmMain::ClearInfor() {
    m_record->clear();
    ClearUserItems();
    m_customer->SetInfor(true);
    m_customer->focusNumber();
}

void TfmMain::ButtonsEnabled() {
    EnableInputs in = m_phoneLink->enableInputs();
    in.rowSelected = m_record->selected();
    in.storing = m_recorder->busy();
    in.number = m_customer->number();
    in.messageNotEmpty = !m_message->text().isEmpty();
    in.anyPanelField = m_customer->ExistInfor();
    const Enabled e = enablingRules(in);

    m_phoneLink->setTimerRunning(e.timerRunning);
    showLight(m_ledPhone, e.ledPhoneLime);
    m_customer->applyEnabled(e);
    m_call->applyEnabled(e);
    m_message->applyEnabled(e);
    m_customer->applyFieldsEnabled(e);
}

// --- company database --------------------------------------------------------------------

void TfmMain::StartMySQL() {
    const ConnectParams params = companydb::connectParams(session().MyHost, config());
    m_db->setParams(params);
    // The callback table is looked for on the worker's first connection; until it answers
    // list 6 waits.
    m_workLists->setCallbackUnknown();
    m_db->run<bool>(
        this, [](Database& db) { return companydb::callbackTableExists(db); },
        [this](const DbOutcome<bool>& o) {
            if (o.ok()) {
                m_workLists->setCallbackEnabled(*o.value);
                return;
            }
            // The first statement that reaches the server connects by itself; the callback
            // table is looked for then. The server's messages wait while the agent reads
            // this, instead of reading lists and showing boxes of their own inside it.
            m_phoneLink->holdEvents();
            dialogs::message(this, u"MySQL 서버에 연결할 수 없습니다."_s);
            m_phoneLink->releaseEvents();
        });
}

void TfmMain::QueryAll() {
    QueryCnt();
    m_workLists->queryAll();
}

void TfmMain::QueryCnt() {
    m_db->run<ResultSet>(
        this, [](Database& db) { return db.query(captionsStatement()); },
        [this](const DbOutcome<ResultSet>& o) {
            if (!o.ok()) {
                // The lists' own readings tell the agent when the server is away.
                qCWarning(lcDesk) << "captions not read, error" << o.error->code();
                return;
            }
            const ResultSet& r = *o.value;
            if (r.rowCount() == 0)
                return;
            std::array<QString, 4> captions;
            for (int i = 0; i < 4; ++i)
                captions[size_t(i)] = r.text(0, u"infor%1"_s.arg(i + 1));
            m_customer->setCaptions(captions);
            for (int i = 0; i < 3; ++i)
                m_workLists->setFieldCaption(u"infor%1"_s.arg(i + 1),
                                             captions[size_t(i)]);
            if (m_fmEditUserData)
                m_fmEditUserData->setCaptions({captions[0], captions[1], captions[2], captions[3]});
        });
}

void TfmMain::showCallList(const QString& number) {
    m_db->run<ResultSet>(
        this, [number](Database& db) { return db.query(callListStatement(number)); },
        [this, number](const DbOutcome<ResultSet>& o) {
            // The panel has moved on to another number meanwhile: nothing to show.
            if (m_customer->number() != number)
                return;
            if (!o.ok()) {
                dialogs::messageLater(this, o.error->report());
                return;
            }
            m_customer->showCallList(fromCrLf(formatCallList(*o.value)));
        });
}

// --- work-list rows ----------------------------------------------------------------------

void TfmMain::listDataChange(WorkList list) {
    const WorkListModel* m = m_workLists->model(list);
    const int row = m->rowCount() > 0 ? m_workLists->currentRow(list) : -1;
    const bool hasCurrent = row >= 0;
    const bool done = hasCurrent && m->value(row, u"done"_s) == u"1"_s;
    const bool recfileEmpty = !hasCurrent || m->value(row, u"recfile"_s).isEmpty();
    m_workLists->applyListButtons(
        list, listButtonRules(list, hasCurrent, m_record->selected(), done, recfileEmpty));
}

void TfmMain::G1_UserDataSelectCell(int ARow) {
    m_workLists->setUserDataRowActions(!m_record->isWorkingRecord(wlUserData, ARow));
}

void TfmMain::recordChanged() {
    m_workLists->model(wlUserData)->setMarkedRow(m_record->markedRowOfList0());
    ButtonsEnabled();
    for (const WorkList list : {wlUserData, wlPromising, wlReserved, wlCalled, wlCallback})
        listDataChange(list);
    if (m_workLists->currentRow(wlUserData) >= 0)
        G1_UserDataSelectCell(m_workLists->currentRow(wlUserData));
}

void TfmMain::takeRow(WorkList list, int ARow) {
    // The record cannot change during a call, nor while a press for it is stored.
    if (m_phoneLink->callStatus() != csNone || m_recorder->busy())
        return;
    const WorkListModel* m = m_workLists->model(list);
    const bool target = list == wlUserData || list == wlPromising || list == wlReserved;
    switch (m_record->toggle(list, ARow, m->rows())) {
    case WorkingRecord::Toggle::Ignored:
        return;
    case WorkingRecord::Toggle::Released:
        ClearUserItems();
        // After a row of lists 1 and 6 the fields' enabling is left to the enabling rules.
        if (target)
            m_customer->SetInfor(true);
        break;
    case WorkingRecord::Toggle::Taken:
        if (target) {
            m_customer->fill(m->value(ARow, u"number"_s),
                             {m->value(ARow, u"infor1"_s),
                              m->value(ARow, u"infor2"_s),
                              m->value(ARow, u"infor3"_s),
                              m->value(ARow, u"infor4"_s)});
            ButtonsEnabled();
            m_customer->SetInfor(false);
        } else {
            m_customer->setNumber(m->value(ARow, u"number"_s));
            ButtonsEnabled();
        }
        break;
    }
    if (list == wlUserData)
        G1_UserDataSelectCell(ARow);
}
