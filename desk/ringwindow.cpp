#include "desk/ringwindow.h"

#include "app/accessible.h"
#include "app/formkit.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMargin = 4;
constexpr int kTitleHeight = 30;
constexpr int kRowHeight = 28;
constexpr int kLabelWidth = 80;
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 31;
constexpr int kMenuHeight = kButtonHeight + 10;

} // namespace

TfmRing::TfmRing(QWidget* mainWindow)
    // A dialog of its own, not a tool window of the desk: while it is active the desk's
    // keys (F2 dials, F3 hangs up) stay with the desk and F2 and F3 here are this window's.
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                              Qt::MSWindowsFixedSizeDialogHint)
    , m_mainWindow(mainWindow) {
    setObjectName(u"fmRing"_s);
    setWindowTitle(u"전화수신"_s);
    setFont(QFont(u"맑은 고딕"_s, 9));
    setFixedSize(kClientWidth, kClientHeight);

    lbTitle = new QLabel(u"전화왔습니다."_s, this);
    lbTitle->setObjectName(u"lbTitle"_s);
    lbTitle->setGeometry(0, 0, kClientWidth, kTitleHeight);
    lbTitle->setAlignment(Qt::AlignCenter);
    formkit::makeBold(lbTitle);
    formkit::paint(lbTitle, Qt::white, Qt::red);

    const int dataLeft = kMargin + kLabelWidth + kMargin;
    const int dataWidth = kClientWidth - kMargin - dataLeft;
    const int numberTop = kTitleHeight + kMargin;
    lbNumber = formkit::dataLabel(this, u"lbNumber"_s, u"전화번호"_s);
    formkit::makeBold(lbNumber);
    lbNumber->setGeometry(dataLeft, numberTop, dataWidth, kRowHeight);
    lbNumber->setAlignment(Qt::AlignCenter);
    formkit::rowLabel(this, u"전화번호"_s, lbNumber,
                      QRect(kMargin, numberTop, kLabelWidth, kRowHeight), Qt::AlignCenter);

    const int menuTop = kClientHeight - kMenuHeight;
    const int noteTop = numberTop + kRowHeight + kMargin;
    const int noteHeight = menuTop - kMargin - noteTop;
    lbCallList = formkit::dataLabel(this, u"lbCallList"_s, u"노트"_s);
    formkit::makeBold(lbCallList);
    lbCallList->setGeometry(dataLeft, noteTop, dataWidth, noteHeight);
    // From the top, so that a list longer than the area still shows its first calls.
    lbCallList->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lbCallList->setWordWrap(true);
    formkit::rowLabel(this, u"노트"_s, lbCallList, QRect(kMargin, noteTop, kLabelWidth, noteHeight),
                      Qt::AlignCenter);

    pnMenu = new QWidget(this);
    pnMenu->setObjectName(u"pnMenu"_s);
    pnMenu->setGeometry(0, menuTop, kClientWidth, kMenuHeight);
    // A key pressed while the agent types elsewhere must never answer or reject a call.
    const QSize buttonSize(kButtonWidth, kButtonHeight);
    bnAnswer = formkit::stripButton(pnMenu, u"콜응답"_s, u"bnAnswer"_s, buttonSize, false);
    bnReject = formkit::stripButton(pnMenu, u"콜거부"_s, u"bnReject"_s, buttonSize, false);
    // The strip never changes size, so the pair is centred once, here.
    formkit::centrePair(pnMenu, bnAnswer, bnReject);
    // The keys stand beside their buttons: the buttons themselves keep their captions.
    formkit::giveKey(bnAnswer, QKeySequence(Qt::Key_F2));
    formkit::giveKey(bnReject, QKeySequence(Qt::Key_F3));
    auto keyLabel = [this](const QString& name, const QString& text, const QRect& r,
                           Qt::Alignment a) {
        auto* l = new QLabel(text, pnMenu);
        l->setObjectName(name);
        l->setGeometry(r);
        l->setAlignment(a | Qt::AlignVCenter);
        QFont f = l->font();
        f.setPointSize(8);
        l->setFont(f);
        return l;
    };
    const int keyWidth = bnAnswer->x() - 2 * kMargin;
    lbAnswerKey = keyLabel(u"lbAnswerKey"_s, u"응답 F2"_s,
                           QRect(kMargin, bnAnswer->y(), keyWidth, kButtonHeight), Qt::AlignRight);
    lbRejectKey = keyLabel(
        u"lbRejectKey"_s, u"F3 거부"_s,
        QRect(bnReject->geometry().right() + 1 + kMargin, bnReject->y(), keyWidth, kButtonHeight),
        Qt::AlignLeft);
    connect(bnAnswer, &QPushButton::clicked, this, &TfmRing::bnAnswerClick);
    connect(bnReject, &QPushButton::clicked, this, &TfmRing::bnRejectClick);
}

void TfmRing::showCall(const QString& number, const QString& callList) {
    showValue(lbNumber, number);
    QString lines = callList;
    lines.replace(u"\r\n"_s, u"\n"_s);
    lines.replace(u'\r', u'\n');
    showValue(lbCallList, lines);
    // What a screen reader says when the window appears: its title and the caller.
    setAccessibleDescription(lbTitle->text() + u' ' + number);
    m_ringing = true;
    // Typing into one of the program's dialogs is not taken away by a call.
    const QWidget* active = QApplication::activeWindow();
    const bool takeKeys =
        !QApplication::activeModalWidget() && (!active || active == this || active == m_mainWindow);
    setAttribute(Qt::WA_ShowWithoutActivating, !takeKeys);
    show();
    raise();
    if (takeKeys)
        activateWindow();
    QAccessibleEvent announce(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);
    Q_EMIT ringStarted(number);
}

void TfmRing::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on each appearance, once the frame is known; a window already up stays where
    // the agent may have moved it.
    if (!event->spontaneous())
        formkit::centreOver(this, m_mainWindow);
}

void TfmRing::showCallList(const QString& number, const QString& callList) {
    if (!m_ringing || lbNumber->text() != number)
        return;
    QString lines = callList;
    lines.replace(u"\r\n"_s, u"\n"_s);
    lines.replace(u'\r', u'\n');
    showValue(lbCallList, lines);
}

QString TfmRing::number() const {
    return lbNumber->text();
}

void TfmRing::bringBack() {
    if (!m_ringing)
        return;
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    show();
    raise();
    activateWindow();
}

void TfmRing::endRinging() {
    const bool was = m_ringing;
    m_ringing = false;
    if (isVisible())
        hide();
    if (was)
        Q_EMIT ringEnded();
}

void TfmRing::putAwayRinging() {
    hide();
    if (m_ringing)
        Q_EMIT putAway(lbNumber->text());
}

void TfmRing::closeFromIdle() {
    endRinging();
}

void TfmRing::bnAnswerClick() {
    Q_EMIT answerRequested(lbNumber->text());
    endRinging();
}

void TfmRing::bnRejectClick() {
    Q_EMIT rejectRequested();
    endRinging();
}

void TfmRing::keyPressEvent(QKeyEvent* event) {
    // Enter answers nothing and Escape rejects nothing: a key typed for another window must
    // never decide a call. Only F2 and F3 do. Escape puts the window away like its close
    // box, and the phone keeps ringing.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    case Qt::Key_Escape:
        event->accept();
        putAwayRinging();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TfmRing::closeEvent(QCloseEvent* event) {
    // The close box puts the window away and nothing more: the phone keeps ringing and
    // the one instance is shown again by the next call.
    event->ignore();
    putAwayRinging();
}
