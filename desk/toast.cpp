/*
 * Shows a short notice over the main window and puts it away after a number of one-second ticks.
 * ShowTitle stores the text and duration, then show() leads through showEvent to FormShow, which
 * restarts the count and the timer. The button works in two steps: the first press stops the
 * countdown, the second closes. Closing only hides the window, so the same instance serves the
 * next notice.
 */
#include "desk/toast.h"

#include "app/accessible.h"
#include "app/formkit.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 31;
constexpr int kMenuHeight = kButtonHeight + 10;
constexpr int kTickMs = 1000;

const QString kView = u"보기"_s;
const QString kClose = u"닫기"_s;

} // namespace

TfmToast::TfmToast(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_mainWindow(mainWindow) {
    setObjectName(u"fmToast"_s);
    setFont(QFont(u"맑은 고딕"_s, 9));
    setFixedSize(kClientWidth, kClientHeight);
    // A confirmation must not take the keyboard from the text the agent is writing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // An alert to assistive technology, spoken with its text, since it takes no focus.
    setProperty(kAccessibleRole, int(QAccessible::AlertMessage));

    const int menuTop = kClientHeight - kMenuHeight;
    lbTitle = new QLabel(this);
    lbTitle->setObjectName(u"lbTitle"_s);
    lbTitle->setGeometry(0, 0, kClientWidth, menuTop);
    lbTitle->setAlignment(Qt::AlignCenter);
    lbTitle->setTextFormat(Qt::PlainText);
    lbTitle->setWordWrap(true);
    formkit::makeBold(lbTitle);
    formkit::paint(lbTitle, Qt::white, Qt::red);

    pnMenu = new QWidget(this);
    pnMenu->setObjectName(u"pnMenu"_s);
    pnMenu->setGeometry(0, menuTop, kClientWidth, kMenuHeight);
    bnOK =
        formkit::stripButton(pnMenu, kView, u"bnOK"_s, QSize(kButtonWidth, kButtonHeight), false);
    formkit::centreButton(pnMenu, bnOK);
    connect(bnOK, &QPushButton::clicked, this, &TfmToast::bnOKClick);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(kTickMs);
    connect(Timer1, &QTimer::timeout, this, &TfmToast::Timer1Timer);
}

// Takes effect at the next appearance, when FormShow centres the window.
void TfmToast::setMainWindow(QWidget* mainWindow) {
    m_mainWindow = mainWindow;
}

void TfmToast::ShowTitle(const QString& Title, int ShowTime) {
    lbTitle->setText(Title);
    setAccessibleName(Title);
    ShowingTime = ShowTime;
    // Comes after ShowingTime is set, since showing starts the countdown. If the notice is already
    // up, no new showEvent arrives, so tick count and button stay as they are.
    show();
    QAccessibleEvent announce(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);
}

void TfmToast::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window system showing it again (a desktop switch) is no new appearance.
    if (!event->spontaneous())
        FormShow();
}

void TfmToast::FormShow() {
    formkit::centreOver(this, m_mainWindow);
    m_ticks = 0;
    setOKCaption(kView);
    Timer1->start();
}

void TfmToast::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        Timer1->stop();
}

void TfmToast::closeEvent(QCloseEvent* event) {
    // Closing only puts the one instance away; it is shown again by the next notice.
    event->ignore();
    // The ignored event leaves the window visible, so it is hidden here; hideEvent then stops the
    // timer.
    hide();
}

void TfmToast::Timer1Timer() {
    ++m_ticks;
    // Zero means no time limit. With ShowingTime 3, the third tick closes the notice, about three
    // seconds after it appeared.
    if (ShowingTime != 0 && m_ticks >= ShowingTime) {
        Timer1->stop();
        close();
    }
}

void TfmToast::bnOKClick() {
    // The caption itself holds the state, so it must only change through setOKCaption with one of
    // the two constants.
    if (bnOK->text() == kView) {
        Timer1->stop();
        setOKCaption(kClose);
    } else {
        close();
    }
}

void TfmToast::setOKCaption(const QString& caption) {
    bnOK->setText(caption);
    bnOK->setAccessibleName(caption);
}
