#include "desk/resultdialogs.h"

#include "app/dialogs.h"
#include "app/formkit.h"
#include "app/helpers.h"
#include "app/ime.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMargin = 6;
constexpr int kRowHeight = 29;
constexpr int kLabelWidth = 90;
constexpr int kPickerWidth = 184;
constexpr int kPickerHeight = 23;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 32;
constexpr int kStripHeight = kButtonHeight + 12;

constexpr Qt::WindowFlags kWindowFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

void setUpWindow(QDialog* dialog, const QString& name, const QString& caption) {
    dialog->setObjectName(name);
    dialog->setWindowTitle(caption);
    dialog->setFont(QFont(u"맑은 고딕"_s, 9));
    dialog->resize(TfmAddReserved::kClientWidth, TfmAddReserved::kClientHeight);
    // Small enough to shrink, large enough that the date row and the button still fit.
    dialog->setMinimumSize(kMargin + kLabelWidth + 4 + kPickerWidth + kMargin,
                           kMargin + kRowHeight + 40 + kStripHeight);
}

QPlainTextEdit* makeMemo(QWidget* parent, const QString& name) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setAccessibleName(u"메모"_s);
    // Enter makes a new line in the note; Tab leaves it, so the keyboard reaches "확인".
    m->setTabChangesFocus(true);
    return m;
}

QWidget* makeStrip(QWidget* parent) {
    auto* strip = new QWidget(parent);
    strip->setObjectName(u"pnMenu"_s);
    return strip;
}

QPushButton* makeOK(QWidget* strip) {
    // Never the dialog's default: Enter belongs to the memo.
    return formkit::stripButton(strip, u"확인"_s, u"bnOK"_s, QSize(kButtonWidth, kButtonHeight),
                                true);
}

// The strip runs along the bottom at full width, the memo fills what lies between top and
// strip, and the button sits in the middle of the strip.
void layOut(QWidget* window, QWidget* strip, QPushButton* ok, QPlainTextEdit* memo, int memoTop) {
    const int w = window->width();
    const int h = window->height();
    strip->setGeometry(0, h - kStripHeight, w, kStripHeight);
    formkit::centreButton(strip, ok);
    memo->setGeometry(kMargin, memoTop, w - 2 * kMargin, strip->y() - memoTop);
}

constexpr int kReservedMemoTop = kMargin + kRowHeight + 4;

} // namespace

TfmAddReserved::TfmAddReserved(QWidget* mainWindow)
    : QDialog(mainWindow, kWindowFlags)
    , m_mainWindow(mainWindow) {
    setUpWindow(this, u"fmAddReserved"_s, u"상담예약"_s);

    const QString dateCaption = u"통화예약 일시"_s;
    dpDateTime = new QDateTimeEdit(this);
    dpDateTime->setObjectName(u"dpDateTime"_s);
    dpDateTime->setAccessibleName(dateCaption);
    dpDateTime->setDisplayFormat(shortDateTimeFormat());
    dpDateTime->setCalendarPopup(true);
    dpDateTime->setGeometry(kMargin + kLabelWidth + 4, kMargin + (kRowHeight - kPickerHeight) / 2,
                            kPickerWidth, kPickerHeight);
    Label2 = formkit::rowLabel(this, dateCaption, dpDateTime,
                               QRect(kMargin, kMargin, kLabelWidth, kRowHeight),
                               Qt::AlignLeft | Qt::AlignVCenter);
    Label2->setObjectName(u"Label2"_s);

    mmRNote = makeMemo(this, u"mmRNote"_s);
    pnMenu = makeStrip(this);
    bnOK = makeOK(pnMenu);
    connect(bnOK, &QPushButton::clicked, this, &TfmAddReserved::bnOKClick);

    // Emptied here only: each later opening shows the text left the time before.
    mmRNote->clear();
    setTabOrder(mmRNote, bnOK);
    setTabOrder(bnOK, dpDateTime);
    FormResize();
}

QDateTime TfmAddReserved::dateTime() const {
    return dpDateTime->dateTime();
}

QString TfmAddReserved::note() const {
    return toCrLf(mmRNote->toPlainText());
}

void TfmAddReserved::setNote(const QString& text) {
    mmRNote->setPlainText(fromCrLf(text));
}

void TfmAddReserved::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfmAddReserved::FormShow() {
    formkit::centreOver(this, m_mainWindow);
    // The usual call-back is tomorrow afternoon, whatever was chosen the time before,
    // unless the press asks again for a reservation the database did not take.
    const QDateTime proposed = std::exchange(m_proposed, QDateTime());
    dpDateTime->setDateTime(
        proposed.isValid()
            ? proposed
            : QDateTime(QDateTime::currentDateTime().addDays(1).date(), QTime(14, 0, 0)));
    mmRNote->setFocus();
    SetIMEMode(Korean);
}

void TfmAddReserved::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

void TfmAddReserved::FormResize() {
    layOut(this, pnMenu, bnOK, mmRNote, kReservedMemoTop);
}

void TfmAddReserved::bnOKClick() {
    accept();
}

TfmAddPromising::TfmAddPromising(QWidget* mainWindow)
    : QDialog(mainWindow, kWindowFlags)
    , m_mainWindow(mainWindow) {
    setUpWindow(this, u"fmAddPromising"_s, u"가망고객"_s);

    mmPNote = makeMemo(this, u"mmPNote"_s);
    pnMenu = makeStrip(this);
    bnOK = makeOK(pnMenu);
    connect(bnOK, &QPushButton::clicked, this, &TfmAddPromising::bnOKClick);

    // Emptied here only, as in the reservation dialog.
    mmPNote->clear();
    FormResize();
}

QString TfmAddPromising::note() const {
    return toCrLf(mmPNote->toPlainText());
}

void TfmAddPromising::setNote(const QString& text) {
    mmPNote->setPlainText(fromCrLf(text));
}

void TfmAddPromising::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfmAddPromising::FormShow() {
    formkit::centreOver(this, m_mainWindow);
    mmPNote->setFocus();
    SetIMEMode(Korean);
}

void TfmAddPromising::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

void TfmAddPromising::FormResize() {
    layOut(this, pnMenu, bnOK, mmPNote, kMargin);
}

void TfmAddPromising::bnOKClick() {
    accept();
}

bool DialogQuestions::confirmRegistration(const QString& number) {
    return dialogs::confirm(
        m_parent, u"전화번호[%1]를 호출자료에 등록하시겠습니까?"_s.arg(number));
}

void DialogQuestions::askReservation(ReservationAnswer& answer) {
    if (!m_reserved)
        return;
    m_reserved->setNote(answer.memo);
    m_reserved->propose(answer.when);
    m_reserved->exec(); // closed either way, the result is stored
    answer = {m_reserved->dateTime(), m_reserved->note()};
}

void DialogQuestions::askProspect(QString& memo) {
    if (!m_promising)
        return;
    m_promising->setNote(memo);
    m_promising->exec();
    memo = m_promising->note();
}
