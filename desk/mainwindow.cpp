#include "desk/mainwindow.h"

#include "app/accessible.h"
#include "app/config.h"
#include "app/dialogs.h"
#include "app/helpers.h"
#include "app/inifile.h"
#include "app/session.h"
#include "data/companydb.h"
#include "data/reported.h"
#include "desk/edituserdata.h"
#include "desk/gridlooks.h"
#include "desk/worklistgrid.h"
#include "desk/worklistmodel.h"
#include "link/messagingchannel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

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
const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor k3DLight(0xE3, 0xE3, 0xE3);

const char* const kTabCaptions[kWorkListCount] = {"호출자료", "통화내역", "가망고객", "상담예약",
                                                  "수신전화", "수신문자", "콜백내역"};

QPushButton* makeButton(const QString& caption, const QString& name, QWidget* parent,
                        int width = 80, int height = 28) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAccessibleName(caption);
    b->setFixedSize(width, height);
    return b;
}

QLabel* makeLabel(const QString& caption, QWidget* parent, const QString& name = {}) {
    auto* l = new QLabel(caption, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

QWidget* band(QWidget* parent, const QString& name, int height) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    if (height > 0)
        w->setFixedHeight(height);
    return w;
}

// A memo with its caption above a rule and a counter below, in a narrow left column: the
// call note with the call timer, the message with its byte count.
struct MemoNames {
    QString caption, upName, downName, downAccessible, memoName;
};
QHBoxLayout* memoWithCounter(QWidget* parent, const MemoNames& n, QLabel*& up, QLabel*& down,
                             QPlainTextEdit*& memo) {
    auto* row = new QHBoxLayout;
    auto* side = new QVBoxLayout;
    side->setSpacing(0);
    up = makeLabel(n.caption, parent, n.upName);
    up->setAlignment(Qt::AlignCenter);
    down = makeLabel(QStringLiteral("-"), parent, n.downName);
    down->setAccessibleName(n.downAccessible);
    down->setAlignment(Qt::AlignCenter);
    side->addWidget(up);
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    side->addWidget(line);
    side->addWidget(down, 1);
    auto* sideBox = new QWidget(parent);
    sideBox->setFixedWidth(70);
    sideBox->setLayout(side);
    memo = new QPlainTextEdit(parent);
    memo->setObjectName(n.memoName);
    memo->setAccessibleName(n.caption);
    up->setBuddy(memo);
    row->addWidget(sideBox);
    row->addWidget(memo, 1);
    return row;
}

QDateEdit* makeDatePicker(const QString& name, const QString& accessible, QWidget* parent) {
    auto* d = new QDateEdit(parent);
    d->setObjectName(name);
    d->setAccessibleName(accessible);
    d->setCalendarPopup(true);
    d->setFixedWidth(110);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return d;
}

} // namespace

int TfmMain::userMessageEventType() {
    static const int type = QEvent::registerEventType();
    return type;
}

TfmMain::TfmMain(QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("Orbelin-"));
    setFont(QFont(QStringLiteral("맑은 고딕"), 9));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, k3DLight);
    setPalette(pal);
    setAutoFillBackground(true);

    // Scroll bars appear when the window is smaller than its content.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    setCentralWidget(scroll);

    Splitter2 = new QSplitter(Qt::Horizontal);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setHandleWidth(4);
    Splitter2->setChildrenCollapsible(false);
    scroll->setWidget(Splitter2);

    pnLeft = new QWidget(Splitter2);
    pnLeft->setObjectName(QStringLiteral("pnLeft"));
    pnLeft->setMinimumWidth(1);
    auto* left = new QVBoxLayout(pnLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    buildTitleStrip(pnLeft);
    buildWorkLists(pnLeft);

    pnRight = new QWidget(Splitter2);
    pnRight->setObjectName(QStringLiteral("pnRight"));
    buildRightColumn(pnRight);

    Splitter2->addWidget(pnLeft);
    Splitter2->addWidget(pnRight);
    // The left column takes what the right one leaves; the right keeps its width.
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    connect(Splitter2, &QSplitter::splitterMoved, this, &TfmMain::Splitter2Moved);

    buildPhoneLink();
    buildFileChannel();
    connectMessages();
    connectRecordActions();
    FormCreate();
    connectTemplates();
}

TfmMain::~TfmMain() = default;

void TfmMain::buildTitleStrip(QWidget* parent) {
    QWidget* pn1 = band(parent, QStringLiteral("pn1"), 35);
    auto* row = new QHBoxLayout(pn1);
    row->setContentsMargins(8, 0, 8, 0);
    lnUserInfor = makeLabel(QStringLiteral("-"), pn1, QStringLiteral("lnUserInfor"));
    row->addWidget(lnUserInfor);
    row->addStretch(1);
    auto led = [&](const QString& caption, const QString& name) {
        row->addWidget(makeLabel(caption, pn1));
        auto* l = makeLabel(QString(), pn1, name);
        l->setAccessibleName(caption);
        l->setFixedSize(30, 15);
        l->setAutoFillBackground(true);
        QPalette p = l->palette();
        p.setColor(QPalette::Window, kSilver);
        l->setPalette(p);
        l->setFrameShape(QFrame::Box);
        row->addWidget(l);
        return l;
    };
    ledServer = led(QStringLiteral("서버접속중"), QStringLiteral("ledServer"));
    ledPhone = led(QStringLiteral("폰접속중"), QStringLiteral("ledPhone"));
    parent->layout()->addWidget(pn1);
}

QWidget* TfmMain::toolbar(int list, QWidget* tab) {
    QWidget* strip = band(tab, QStringLiteral("pnToolbar%1").arg(list), 36);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 3, 2, 3);
    row->setSpacing(6);
    auto* view = makeLabel(QStringLiteral("보기조건"), strip);
    QFont bold = view->font();
    bold.setBold(true);
    view->setFont(bold);
    view->setMinimumWidth(78);
    view->setMaximumWidth(100);
    row->addWidget(view);
    return strip;
}

void TfmMain::buildWorkLists(QWidget* parent) {
    PageControl = new QTabWidget(parent);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setStyleSheet(QStringLiteral("QTabBar::tab { height: 27px; padding: 0 10px; } "
                                              "QTabBar::tab:selected { font-weight: bold; }"));
    parent->layout()->addWidget(PageControl);

    for (int list = 0; list < kWorkListCount; ++list) {
        auto* tab = new QWidget(PageControl);
        auto* column = new QVBoxLayout(tab);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        QWidget* strip = toolbar(list, tab);
        auto* row = static_cast<QHBoxLayout*>(strip->layout());
        auto button = [&](const QString& caption, const QString& name) {
            auto* b = makeButton(caption, name, strip, 80, 30);
            return b;
        };
        auto period = [&](QDateEdit*& from, QDateEdit*& to, const QString& fromName,
                          const QString& toName) {
            row->addWidget(makeLabel(QStringLiteral("기간"), strip));
            from = makeDatePicker(fromName, QStringLiteral("기간"), strip);
            row->addWidget(from);
            row->addWidget(makeLabel(QStringLiteral("~"), strip));
            to = makeDatePicker(toName, QStringLiteral("기간 끝"), strip);
            row->addWidget(to);
        };
        auto radio = [&](const QString& caption, const QString& name) {
            auto* r = new QRadioButton(caption, strip);
            r->setObjectName(name);
            r->setAccessibleName(caption);
            row->addWidget(r);
            return r;
        };
        auto resultFilter = [&](const QString& label, const QString& name, int width) {
            row->addWidget(makeLabel(label, strip));
            auto* c = new QComboBox(strip);
            c->setObjectName(name);
            c->setAccessibleName(label);
            c->setEditable(false);
            c->setFixedWidth(width);
            row->addWidget(c);
            return c;
        };
        QList<QPushButton*> buttons;
        switch (list) {
        case 0:
            cbResult_UserData =
                resultFilter(QStringLiteral("최근결과"), QStringLiteral("cbResult_UserData"), 100);
            rbViewUnCheck_UserData =
                radio(QStringLiteral("미완료만 보기"), QStringLiteral("rbViewUnCheck_UserData"));
            rbViewAll_UserData =
                radio(QStringLiteral("전체자료보기"), QStringLiteral("rbViewAll_UserData"));
            rbViewUnCheck_UserData->setChecked(true);
            bnEdit_UserData = button(QStringLiteral("자료수정"), QStringLiteral("bnEdit_UserData"));
            bnDelete_UserData =
                button(QStringLiteral("자료삭제"), QStringLiteral("bnDelete_UserData"));
            bnDone_UserData = button(QStringLiteral("완료처리"), QStringLiteral("bnDone_UserData"));
            buttons = {bnEdit_UserData, bnDelete_UserData, bnDone_UserData};
            break;
        case 1:
            period(dpCalledFrom, dpCalledTo, QStringLiteral("dpCalledFrom"),
                   QStringLiteral("dpCalledTo"));
            cbResult_Called =
                resultFilter(QStringLiteral("콜결과"), QStringLiteral("cbResult_Called"), 110);
            bnPlayRecFile_Called =
                button(QStringLiteral("녹취듣기"), QStringLiteral("bnPlayRecFile_Called"));
            bnPlayRecFile_Called->setEnabled(false);
            buttons = {bnPlayRecFile_Called};
            break;
        case 2:
            rbViewUncheck_Prospect = radio(QStringLiteral("미확인자료만 보기"),
                                           QStringLiteral("rbViewUncheck_Prospect"));
            rbViewAll_Prospect =
                radio(QStringLiteral("전체자료보기"), QStringLiteral("rbViewAll_Prospect"));
            rbViewUncheck_Prospect->setChecked(true);
            bnDone_Promising =
                button(QStringLiteral("확인처리"), QStringLiteral("bnDone_Promising"));
            buttons = {bnDone_Promising};
            break;
        case 3:
            cbViewToday_Reserve =
                radio(QStringLiteral("금일예약자료만 보기"), QStringLiteral("cbViewToday_Reserve"));
            cbViewAllday_Reserve =
                radio(QStringLiteral("전체예약자료 보기"), QStringLiteral("cbViewAllday_Reserve"));
            cbViewAll_Reserve = radio(QStringLiteral("전체예약(확인처리포함)자료 보기"),
                                      QStringLiteral("cbViewAll_Reserve"));
            cbViewToday_Reserve->setChecked(true);
            bnDone_Reserve = button(QStringLiteral("확인처리"), QStringLiteral("bnDone_Reserve"));
            buttons = {bnDone_Reserve};
            break;
        case 4:
            period(dpRingFrom, dpRingTo, QStringLiteral("dpRingFrom"), QStringLiteral("dpRingTo"));
            bnDone_ring = button(QStringLiteral("확인처리"), QStringLiteral("bnDone_ring"));
            buttons = {bnDone_ring};
            break;
        case 5:
            period(dpSMSFrom, dpSMSTo, QStringLiteral("dpSMSFrom"), QStringLiteral("dpSMSTo"));
            bnDone_SMS = button(QStringLiteral("확인처리"), QStringLiteral("bnDone_SMS"));
            buttons = {bnDone_SMS};
            break;
        case 6:
            period(dpCallbackFrom, dpCallbackTo, QStringLiteral("dpCallbackFrom"),
                   QStringLiteral("dpCallbackTo"));
            bnAddPhone_CallBack =
                button(QStringLiteral("연락처추가"), QStringLiteral("bnAddPhone_CallBack"));
            bnAddPhone_CallBack->setEnabled(false);
            bnDone_CallBack = button(QStringLiteral("확인처리"), QStringLiteral("bnDone_CallBack"));
            buttons = {bnAddPhone_CallBack, bnDone_CallBack};
            break;
        }
        row->addStretch(1);
        row->setSpacing(6);
        auto* right = new QHBoxLayout;
        right->setSpacing(1);
        for (QPushButton* b : buttons)
            right->addWidget(b);
        row->addLayout(right);
        column->addWidget(strip);

        const QString caption = QString::fromUtf8(kTabCaptions[list]);
        auto* m = new WorkListModel(gridLooks(list), this);
        auto* g = new WorkListGrid(gridLooks(list), tab);
        g->setModel(m);
        g->setAccessibleName(caption);
        column->addWidget(g, 1);
        m_models[size_t(list)] = m;
        m_grids[size_t(list)] = g;
        PageControl->addTab(tab, caption);

        connect(m, &QAbstractItemModel::modelReset, this, [this, list] { listDataChange(list); });
        connect(g->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this, list] { listDataChange(list); });
        if (list == 0 || list == 2 || list == 3) {
            connect(g, &WorkListGrid::cellDoubleClicked, this,
                    [this, list](int row) { G1_UserDataCellDblClick(list, row); });
        } else if (list == 1 || list == 6) {
            connect(g, &WorkListGrid::cellDoubleClicked, this,
                    [this, list](int row) { G1_CalledCellDblClick(list, row); });
        }
    }
    G1_UserData = m_grids[0];
    G1_Called = m_grids[1];
    G1_Promising = m_grids[2];
    G1_Reserved = m_grids[3];
    G1_Ring = m_grids[4];
    G1_SMS = m_grids[5];
    G1_Callback = m_grids[6];
    connect(G1_UserData, &WorkListGrid::cellSelected, this, &TfmMain::G1_UserDataSelectCell);
    connect(G1_UserData, &WorkListGrid::headerClicked, this, &TfmMain::G1_UserDataHeaderClick);
    connect(G1_Called, &WorkListGrid::headerClicked, this, &TfmMain::G1_CalledHeaderClick);

    // Filter events.
    for (QRadioButton* r : {rbViewUnCheck_UserData, rbViewAll_UserData})
        connect(r, &QRadioButton::clicked, this, &TfmMain::QueryUserdata);
    connect(cbResult_UserData, &QComboBox::currentIndexChanged, this, &TfmMain::QueryUserdata);
    for (QDateEdit* d : {dpCalledFrom, dpCalledTo})
        connect(d, &QDateEdit::dateChanged, this, &TfmMain::QueryCalled);
    connect(cbResult_Called, &QComboBox::currentIndexChanged, this, &TfmMain::QueryCalled);
    for (QRadioButton* r : {rbViewUncheck_Prospect, rbViewAll_Prospect})
        connect(r, &QRadioButton::clicked, this, &TfmMain::QueryPromising);
    for (QRadioButton* r : {cbViewToday_Reserve, cbViewAllday_Reserve, cbViewAll_Reserve})
        connect(r, &QRadioButton::clicked, this, &TfmMain::QueryReserved);
    for (QDateEdit* d : {dpRingFrom, dpRingTo})
        connect(d, &QDateEdit::dateChanged, this, &TfmMain::QueryRing);
    for (QDateEdit* d : {dpSMSFrom, dpSMSTo})
        connect(d, &QDateEdit::dateChanged, this, &TfmMain::QuerySMS);
    for (QDateEdit* d : {dpCallbackFrom, dpCallbackTo})
        connect(d, &QDateEdit::dateChanged, this, &TfmMain::QueryCallback);
}

void TfmMain::buildRightColumn(QWidget* parent) {
    auto* column = new QVBoxLayout(parent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Size band.
    QWidget* size = band(parent, QStringLiteral("pnWinSize"), 35);
    auto* sizeRow = new QHBoxLayout(size);
    sizeRow->setContentsMargins(4, 2, 4, 2);
    bnWinSizeChange =
        makeButton(QStringLiteral("최소화면"), QStringLiteral("bnWinSizeChange"), size, 85, 31);
    bnWinSizeChange->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    connect(bnWinSizeChange, &QPushButton::clicked, this, &TfmMain::bnWinSizeChangeClick);
    sizeRow->addWidget(bnWinSizeChange);
    sizeRow->addStretch(1);
    column->addWidget(size);

    auto captionBar = [&](const QString& name, const QString& caption,
                          const QList<QPushButton*>& buttons, QWidget* bar) {
        bar->setObjectName(name);
        bar->setFixedHeight(32);
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(6, 2, 2, 2);
        row->setSpacing(1);
        auto* l = makeLabel(caption, bar);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        row->addWidget(l);
        row->addStretch(1);
        for (QPushButton* b : buttons) {
            b->setParent(bar);
            row->addWidget(b);
        }
        column->addWidget(bar);
    };

    // Customer panel.
    bnUserClear = makeButton(QStringLiteral("내역지움"), QStringLiteral("bnUserClear"), nullptr);
    bnUserInsertData =
        makeButton(QStringLiteral("내역등록"), QStringLiteral("bnUserInsertData"), nullptr);
    bnUserReqCallData =
        makeButton(QStringLiteral("서버자료"), QStringLiteral("bnUserReqCallData"), nullptr);
    bnMyPhoneBook =
        makeButton(QStringLiteral("내연락처"), QStringLiteral("bnMyPhoneBook"), nullptr);
    captionBar(QStringLiteral("pnUserTitle"), QStringLiteral("호출자료"),
               {bnUserClear, bnUserInsertData, bnUserReqCallData, bnMyPhoneBook},
               new QWidget(parent));
    connect(bnUserClear, &QPushButton::clicked, this, &TfmMain::ClearInfor);

    pnUser = band(parent, QStringLiteral("pnUser"), 317);
    auto* grid = new QVBoxLayout(pnUser);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setSpacing(2);
    QFont fieldFont = font();
    fieldFont.setBold(true);
    auto fieldRow = [&](const QString& caption, const QString& labelName, const QString& editName,
                        QLabel*& label, QLineEdit*& edit) {
        auto* row = new QHBoxLayout;
        label = makeLabel(caption, pnUser, labelName);
        label->setFixedWidth(70);
        edit = new QLineEdit(pnUser);
        edit->setObjectName(editName);
        edit->setAccessibleName(caption);
        edit->setFrame(false);
        edit->setAlignment(Qt::AlignCenter);
        edit->setFont(fieldFont);
        label->setBuddy(edit);
        row->addWidget(label);
        row->addWidget(edit, 1);
        grid->addLayout(row);
    };
    fieldRow(QStringLiteral("전화번호"), QStringLiteral("lb1"), QStringLiteral("et1"), lb1, et1);
    fieldRow(QStringLiteral("정보1"), QStringLiteral("lb2"), QStringLiteral("et2"), lb2, et2);
    fieldRow(QStringLiteral("정보2"), QStringLiteral("lb3"), QStringLiteral("et3"), lb3, et3);
    fieldRow(QStringLiteral("정보3"), QStringLiteral("lb4"), QStringLiteral("et4"), lb4, et4);
    fieldRow(QStringLiteral("정보4"), QStringLiteral("lb5"), QStringLiteral("et5"), lb5, et5);
    {
        auto* row = new QHBoxLayout;
        auto* l = makeLabel(QStringLiteral("콜내역"), pnUser);
        l->setFixedWidth(70);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        lbCallList = makeLabel(QString(), pnUser, QStringLiteral("lbCallList"));
        lbCallList->setAccessibleName(QStringLiteral("콜내역"));
        lbCallList->setFixedHeight(102);
        lbCallList->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        lbCallList->setWordWrap(true);
        lbCallList->setTextFormat(Qt::PlainText);
        l->setBuddy(lbCallList);
        row->addWidget(l);
        row->addWidget(lbCallList, 1);
        grid->addLayout(row);
    }
    grid->addStretch(1);
    column->addWidget(pnUser);

    // Call panel.
    bnTwoNumber =
        makeButton(QStringLiteral("투넘버콜"), QStringLiteral("bnTwoNumber"), nullptr, 85);
    bnCall = makeButton(QStringLiteral("전화걸기"), QStringLiteral("bnCall"), nullptr);
    bnCallHangup = makeButton(QStringLiteral("전화끊기"), QStringLiteral("bnCallHangup"), nullptr);
    bnInfor = makeButton(QStringLiteral("사용설명"), QStringLiteral("bnInfor"), nullptr);
    pnCallTitle = new QWidget(parent);
    captionBar(QStringLiteral("pnCallTitle"), QStringLiteral("전화걸기"),
               {bnTwoNumber, bnCall, bnCallHangup, bnInfor}, pnCallTitle);
    connect(bnInfor, &QPushButton::clicked, this, &TfmMain::bnInforClick);

    pnCall = band(parent, QStringLiteral("pnCall"), 0);
    auto* callColumn = new QVBoxLayout(pnCall);
    callColumn->setContentsMargins(4, 2, 4, 0);
    callColumn->setSpacing(2);
    {
        auto* top = new QHBoxLayout;
        bnAddToNote =
            makeButton(QStringLiteral("+"), QStringLiteral("bnAddToNote"), pnCall, 28, 24);
        bnAddToNote->setAccessibleName(QStringLiteral("콜노트 추가"));
        bnDeleteToNote =
            makeButton(QStringLiteral("-"), QStringLiteral("bnDeleteToNote"), pnCall, 28, 24);
        bnDeleteToNote->setAccessibleName(QStringLiteral("콜노트 삭제"));
        cbNote = new QComboBox(pnCall);
        cbNote->setObjectName(QStringLiteral("cbNote"));
        cbNote->setAccessibleName(QStringLiteral("콜노트"));
        top->addWidget(bnAddToNote);
        top->addWidget(bnDeleteToNote);
        top->addWidget(cbNote, 1);
        callColumn->addLayout(top);
    }
    callColumn->addLayout(memoWithCounter(pnCall,
                                          {QStringLiteral("콜노트"), QStringLiteral("lbCallUp"),
                                           QStringLiteral("lbCallDown"), QStringLiteral("통화시간"),
                                           QStringLiteral("mmNote")},
                                          lbCallUp, lbCallDown, mmNote),
                          1);
    pnResult = band(pnCall, QStringLiteral("pnResult"), 34);
    pnResult->installEventFilter(this);
    for (int i = 0; i < 8; ++i) {
        const QString caption = i < 6 ? QStringLiteral("-")
                                      : (i == 6 ? QStringLiteral("결번") : QStringLiteral("부재"));
        auto* b = new QPushButton(caption, pnResult);
        b->setObjectName(QStringLiteral("bn%1").arg(i + 1));
        b->setAccessibleName(caption);
        b->setProperty("tag", i + 1);
        b->setEnabled(false);
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        QPalette p = b->palette();
        p.setColor(QPalette::ButtonText, Qt::white);
        p.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::white);
        b->setPalette(p);
        bn[size_t(i)] = b;
    }
    callColumn->addWidget(pnResult);
    column->addWidget(pnCall, 1);

    // Message panel.
    bnSMSSend = makeButton(QStringLiteral("SMS발송"), QStringLiteral("bnSMSSend"), nullptr);
    bnMMSSend = makeButton(QStringLiteral("MMS발송"), QStringLiteral("bnMMSSend"), nullptr);
    bnSMSFileOpen =
        makeButton(QStringLiteral("화일입력"), QStringLiteral("bnSMSFileOpen"), nullptr);
    bnSMSFileSave =
        makeButton(QStringLiteral("내용저장"), QStringLiteral("bnSMSFileSave"), nullptr);
    pnSMSTitle = new QWidget(parent);
    captionBar(QStringLiteral("pnSMSTitle"), QStringLiteral("문자전송"),
               {bnSMSSend, bnMMSSend, bnSMSFileOpen, bnSMSFileSave}, pnSMSTitle);

    pnSMS = band(parent, QStringLiteral("pnSMS"), 225);
    {
        QHBoxLayout* row = memoWithCounter(pnSMS,
                                           {QStringLiteral("메시지"), QStringLiteral("lbMsgUp"),
                                            QStringLiteral("lbMsgDown"), QStringLiteral("바이트"),
                                            QStringLiteral("mmSend")},
                                           lbMsgUp, lbMsgDown, mmSend);
        row->setContentsMargins(4, 2, 4, 4);
        pnSMS->setLayout(row);
    }
    column->addWidget(pnSMS);
}

// --- life cycle -------------------------------------------------------------------------

void TfmMain::FormCreate() {
    session().CurDir = QDir::currentPath();

    const QDateTime now = QDateTime::currentDateTime();
    for (auto [from, to] :
         {std::pair{dpCalledFrom, dpCalledTo}, std::pair{dpRingFrom, dpRingTo},
          std::pair{dpSMSFrom, dpSMSTo}, std::pair{dpCallbackFrom, dpCallbackTo}}) {
        const QSignalBlocker b1(from);
        const QSignalBlocker b2(to);
        from->setDate(now.addDays(-1).date());
        to->setDate(now.date());
    }

    iSec = 0;
    Sel = WorkSelection{};
    UserDataSort = CalledSort = ReserveSort = SortState{};
    PageControl->setCurrentIndex(0);

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    resize(screen.width(), screen.height() * 95 / 100);
    move(screen.left(), screen.top() + (screen.height() - height()) / 2);

    mmNote->clear();
    mmSend->clear();
}

void TfmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfmMain::FormShow() {
    ReadToIni();
    CreateFolder();
    LoadTextFile();
    ReSizeButtons();
    // The file channel opens first of all connections.
    StartWebSocketUpdateClient();
    StartWebSocketClient();
    // The channel's events wait until this handler returns, so the database is open
    // before the server's login reply reads the lists.
    StartMySQL();
    SetCallStatus(csNone);
    ButtonsEnabled();
}

void TfmMain::closeEvent(QCloseEvent* event) {
    FormClose();
    QMainWindow::closeEvent(event);
}

void TfmMain::FormClose() {
    WriteToIni();
    SaveTextFile();
    WSClient->close();
    WSUpdateClient->close();
}

QString TfmMain::iniPath() const {
    return settingsFileFor(session().CurDir, QCoreApplication::applicationFilePath());
}

void TfmMain::ReadToIni() {
    const IniFile ini(iniPath());
    DelayACCSec = ini.readInteger(QStringLiteral("ACC"), QStringLiteral("sec"), 3);
    const int width =
        ini.readInteger(QStringLiteral("RightWin"), QStringLiteral("width"), kRightWidth);
    MMSTitle = ini.readString(QStringLiteral("mms"), QStringLiteral("title"),
                              QStringLiteral("휴대폰오토콜오벨린입니다"));
    MMSExtName =
        ini.readString(QStringLiteral("mms"), QStringLiteral("extname"), QStringLiteral("*.jpg"));
    const int total = Splitter2->width();
    Splitter2->setSizes({qMax(1, total - Splitter2->handleWidth() - width), width});
}

void TfmMain::WriteToIni() {
    IniFile ini(iniPath());
    ini.writeInteger(QStringLiteral("ACC"), QStringLiteral("sec"), DelayACCSec);
    ini.writeInteger(QStringLiteral("RightWin"), QStringLiteral("width"), pnRight->width());
    ini.writeString(QStringLiteral("mms"), QStringLiteral("title"), MMSTitle);
    ini.writeString(QStringLiteral("mms"), QStringLiteral("extname"), MMSExtName);
    ini.save();
}

void TfmMain::CreateFolder() {
    const QDir base(session().CurDir);
    // A folder that cannot be made is skipped; whoever writes into it later reports.
    base.mkpath(QStringLiteral("."));
    base.mkpath(QStringLiteral("db"));
    base.mkpath(QStringLiteral("sms"));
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
    if (!pnSMS || !pnCall)
        return;
    const int shared = pnSMS->height() + pnCall->height();
    pnSMS->setFixedHeight(qMax(1, shared / 2));
    lbCallUp->setFixedHeight(qMax(1, (lbCallUp->height() + lbCallDown->height()) / 2));
    lbMsgUp->setFixedHeight(qMax(1, (lbMsgUp->height() + lbMsgDown->height()) / 2));
}

bool TfmMain::eventFilter(QObject* watched, QEvent* e) {
    if (watched == pnResult && e->type() == QEvent::Resize)
        ReSizeButtons();
    return QMainWindow::eventFilter(watched, e);
}

void TfmMain::ReSizeButtons() {
    if (!pnResult)
        return;
    const int total = pnResult->width();
    const int w = total / 8;
    for (int i = 0; i < 8; ++i)
        bn[size_t(i)]->setGeometry(i * w, 0, i < 7 ? w : total - 7 * w, pnResult->height());
}

void TfmMain::Splitter2Moved() {
    ReSizeButtons();
}

void TfmMain::bnWinSizeChangeClick() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int rightWidth = pnRight->width();
    if (bnWinSizeChange->text() == QStringLiteral("최소화면")) {
        bnWinSizeChange->setText(QStringLiteral("최대화면"));
        bnWinSizeChange->setAccessibleName(QStringLiteral("최대화면"));
        bnWinSizeChange->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
        const int w = rightWidth + 25;
        setGeometry(screen.left() + screen.width() - w, geometry().top(), w, height());
    } else {
        bnWinSizeChange->setText(QStringLiteral("최소화면"));
        bnWinSizeChange->setAccessibleName(QStringLiteral("최소화면"));
        bnWinSizeChange->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
        setGeometry(screen.left(), geometry().top(), screen.width(), height());
    }
    // The right column keeps its width whichever way the window went.
    const int total = Splitter2->width();
    Splitter2->setSizes({qMax(1, total - Splitter2->handleWidth() - rightWidth), rightWidth});
}

void TfmMain::bnInforClick() {
    const QString base = config().helpUrl;
    dialogs::openUrl(QUrl(base + QStringLiteral("help/") + QStringLiteral("orb/velto/user") +
                          QStringLiteral("/") + QStringLiteral("manual") + QStringLiteral(".pdf")));
}

// --- customer panel ----------------------------------------------------------------------

bool TfmMain::ExistInfor() const {
    for (const QLineEdit* e : {et1, et2, et3, et4, et5}) {
        if (!e->text().isEmpty())
            return true;
    }
    return false;
}

void TfmMain::SetInfor(bool AEnabled) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{et1, et2, et3, et4, et5, lb1, lb2, lb3, lb4, lb5})
        w->setEnabled(AEnabled);
}

void TfmMain::ClearLabel() {
    for (QLabel* l : {lb1, lb2, lb3, lb4, lb5}) {
        QFont f = l->font();
        f.setBold(false);
        l->setFont(f);
    }
}

void TfmMain::ClearUserItems() {
    ClearLabel();
    for (QLineEdit* e : {et1, et2, et3, et4, et5})
        e->clear();
    showValue(lbCallList, QString());
    ButtonsEnabled();
    if (et1->isEnabled())
        et1->setFocus();
}

void TfmMain::ClearInfor() {
    const int marked = Sel.markedRowOfList0();
    Sel.clearWorkingRecord();
    if (marked >= 0)
        model(0)->setMarkedRow(-1);
    ClearUserItems();
    SetInfor(true);
    if (et1->isEnabled())
        et1->setFocus();
}

// --- company database --------------------------------------------------------------------

void TfmMain::StartMySQL() {
    try {
        S1_CallbackEnabled =
            companydb::open(C1, companydb::connectParams(session().MyHost, config()));
    } catch (const DbError&) {
        dialogs::message(this, QStringLiteral("MySQL 서버에 연결할 수 없습니다."));
    }
}

WorkListFilters TfmMain::currentFilters() const {
    WorkListFilters f;
    f.ucode = session().MyUCode;
    f.userDataOpenOnly = rbViewUnCheck_UserData->isChecked();
    f.userDataResult = cbResult_UserData->currentIndex();
    f.called = {dpCalledFrom->date(), dpCalledTo->date()};
    f.calledResult = cbResult_Called->currentIndex();
    f.prospectUnconfirmedOnly = rbViewUncheck_Prospect->isChecked();
    f.reserveView = cbViewToday_Reserve->isChecked()    ? ReserveView::Today
                    : cbViewAllday_Reserve->isChecked() ? ReserveView::AllOpen
                                                        : ReserveView::All;
    f.ring = {dpRingFrom->date(), dpRingTo->date()};
    f.sms = {dpSMSFrom->date(), dpSMSTo->date()};
    f.callback = {dpCallbackFrom->date(), dpCallbackTo->date()};
    f.userDataSort = UserDataSort;
    f.calledSort = CalledSort;
    f.reserveSort = ReserveSort;
    return f;
}

void TfmMain::readList(int list, const Statement& statement) {
    m_lastStatement[size_t(list)] = statement;
    if (std::optional<ResultSet> rows = reported::query(this, C1, statement))
        model(list)->setRows(std::move(*rows));
    else
        model(list)->clear();
}

void TfmMain::QueryAll() {
    // A failing captions statement ends the reading here: it reaches the general report.
    QueryCnt();
    QueryUserdata();
    QueryCalled();
    QueryPromising();
    QueryReserved();
    QueryRing();
    QuerySMS();
    QueryCallback();
}

void TfmMain::QueryCnt() {
    const ResultSet r = C1.query(captionsStatement());
    if (r.rowCount() == 0)
        return;
    const std::array<QLabel*, 4> labels{lb2, lb3, lb4, lb5};
    for (int i = 0; i < 4; ++i) {
        const QString field = QStringLiteral("infor%1").arg(i + 1);
        const QString caption = r.text(0, field);
        labels[size_t(i)]->setText(caption);
        labels[size_t(i)]->buddy()->setAccessibleName(caption);
        if (i < 3) {
            for (int list : {0, 2, 3})
                model(list)->setFieldCaption(field, caption);
        }
    }
    if (fmEditUserData)
        fmEditUserData->setCaptions({lb2->text(), lb3->text(), lb4->text(), lb5->text()});
}

void TfmMain::QueryUserdata() {
    readList(wlUserData, workListStatement(wlUserData, currentFilters()));
}
void TfmMain::QueryCalled() {
    readList(wlCalled, workListStatement(wlCalled, currentFilters()));
}
void TfmMain::QueryPromising() {
    readList(wlPromising, workListStatement(wlPromising, currentFilters()));
}
void TfmMain::QueryReserved() {
    readList(wlReserved, workListStatement(wlReserved, currentFilters()));
}
void TfmMain::QueryRing() {
    readList(wlRing, workListStatement(wlRing, currentFilters()));
}
void TfmMain::QuerySMS() {
    readList(wlSMS, workListStatement(wlSMS, currentFilters()));
}
void TfmMain::QueryCallback() {
    if (!S1_CallbackEnabled)
        return;
    readList(wlCallback, workListStatement(wlCallback, currentFilters()));
}

void TfmMain::ReRead(int list) {
    if (list == wlCallback && !S1_CallbackEnabled)
        return;
    const auto& last = m_lastStatement[size_t(list)];
    // A list never read yet is read from its filters: a server notice may come first.
    readList(list, last ? *last : workListStatement(WorkList(list), currentFilters()));
}

QString TfmMain::QueryCallList(const QString& ANumber) {
    const std::optional<ResultSet> rows = reported::query(this, C1, callListStatement(ANumber));
    return rows ? formatCallList(*rows, QLocale::system()) : QString();
}

// --- work-list rows ----------------------------------------------------------------------

QString TfmMain::baseTabCaption(int list) const {
    return QString::fromUtf8(kTabCaptions[list]);
}

void TfmMain::listDataChange(int list) {
    WorkListModel* m = model(list);
    const int n = m->rowCount();
    PageControl->setTabText(list, QStringLiteral("%1(%2)").arg(baseTabCaption(list)).arg(n));
    QItemSelectionModel* sel = grid(list)->selectionModel();
    if (n > 0 && !sel->currentIndex().isValid()) {
        // A filled list always has a current row, the first until the agent moves it.
        const QSignalBlocker block(sel);
        sel->setCurrentIndex(m->index(0, 0), QItemSelectionModel::NoUpdate);
    }
    const int row = n > 0 ? sel->currentIndex().row() : -1;
    const bool hasCurrent = row >= 0;
    const bool done = hasCurrent && m->value(row, QStringLiteral("done")) == QStringLiteral("1");
    const bool recfileEmpty = !hasCurrent || m->value(row, QStringLiteral("recfile")).isEmpty();
    const ListButtons b = listButtonRules(list, hasCurrent, Sel.SelectedRowYN, done, recfileEmpty);
    switch (list) {
    case 0:
        bnDelete_UserData->setEnabled(b.deleteUserData);
        bnDone_UserData->setEnabled(b.doneUserData);
        break;
    case 1:
        bnPlayRecFile_Called->setEnabled(b.playRecFile);
        break;
    case 2:
        bnDone_Promising->setEnabled(b.doneList);
        break;
    case 3:
        bnDone_Reserve->setEnabled(b.doneList);
        break;
    case 6:
        bnAddPhone_CallBack->setEnabled(b.addPhone);
        bnDone_CallBack->setEnabled(b.doneList);
        break;
    default:
        break;
    }
}

void TfmMain::G1_UserDataSelectCell(int ARow) {
    const bool own = Sel.SelectedRowYN && Sel.Selectedpage == 0 && ARow == Sel.Page[0].GridRow;
    bnDelete_UserData->setEnabled(!own);
    bnDone_UserData->setEnabled(!own);
}

void TfmMain::releaseRow(TPage& E) {
    // Double-clicking the recorded row again: no working record any more.
    E.clear();
    Sel.Selectedpage = -1;
    Sel.SelectedRowYN = false;
    model(0)->setMarkedRow(Sel.markedRowOfList0());
    ButtonsEnabled();
    ClearUserItems();
}

void TfmMain::G1_UserDataCellDblClick(int list, int ARow) {
    if (CallStatus != csNone)
        return;
    TPage& E = Sel.Page[size_t(list)];
    if (ARow == E.GridRow) {
        releaseRow(E);
        SetInfor(true);
    } else {
        WorkListModel* m = model(list);
        Sel.Selectedpage = list;
        E.UserDataId = int(m->rows().integer(ARow, QStringLiteral("Id"), -1));
        E.UsingId = int(m->rows().integer(ARow, QStringLiteral("recId"), 0));
        E.GridRow = ARow;
        model(0)->setMarkedRow(Sel.markedRowOfList0());
        et1->setText(m->value(ARow, QStringLiteral("number")));
        et2->setText(m->value(ARow, QStringLiteral("infor1")));
        et3->setText(m->value(ARow, QStringLiteral("infor2")));
        et4->setText(m->value(ARow, QStringLiteral("infor3")));
        et5->setText(m->value(ARow, QStringLiteral("infor4")));
        Sel.SelectedRowYN = true;
        ButtonsEnabled();
        SetInfor(false);
    }
    if (list == 0)
        G1_UserDataSelectCell(ARow);
}

void TfmMain::G1_CalledCellDblClick(int list, int ARow) {
    if (CallStatus != csNone)
        return;
    TPage& E = Sel.Page[size_t(list)];
    if (ARow == E.GridRow) {
        // The fields' enabling is left to the enabling rules here.
        releaseRow(E);
    } else {
        WorkListModel* m = model(list);
        Sel.Selectedpage = list;
        model(0)->setMarkedRow(Sel.markedRowOfList0());
        setWindowTitle(QString::number(list));
        E.UserDataId = 0;
        E.UsingId = int(m->rows().integer(ARow, QStringLiteral("Id"), -1));
        E.GridRow = ARow;
        et1->setText(m->value(ARow, QStringLiteral("number")));
        Sel.SelectedRowYN = true;
        ButtonsEnabled();
    }
}

void TfmMain::G1_UserDataHeaderClick(int ACol) {
    UserDataSort = headerClickSort(wlUserData, ACol, UserDataSort);
    QueryUserdata();
}

void TfmMain::G1_CalledHeaderClick(int ACol) {
    CalledSort = headerClickSort(wlCalled, ACol, CalledSort);
    QueryCalled();
}
