/*
 * Builds the call panel and keeps its look in step with what the desk tells it. Clicks on the call
 * and result buttons leave as signals and change nothing here; their effect comes back through
 * applyEnabled(), showTwoNumber(), showSeconds() and showCallStatus(). The note templates are
 * handled inside the panel: the drop-down itself is the list, filled by LoadTextFile() and written
 * out by SaveTextFile(). The timer's look rests on three shared fields, the status, the colour and
 * the hidden half of the blink, which paintTimer() and describeTimer() turn into palette and
 * spoken text.
 */
#include "desk/callpanel.h"

#include "app/accessible.h"
#include "app/contrast.h"
#include "app/formkit.h"
#include "app/helpers.h"
#include "app/logging.h"
#include "desk/deskkit.h"
#include "desk/notes.h"
#include "link/callrules.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Ctrl and the result's number, in the order of the strip.
QKeySequence resultKey(int index) {
    // Index 0 gives Ctrl+1 and index 7 gives Ctrl+8; this works because Qt's digit keys have
    // consecutive codes.
    return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + index));
}

} // namespace

CallPanel::CallPanel(QWidget* parent)
    : QWidget(parent)
    , m_blink(new QTimer(this)) {
    setObjectName(u"CallPanel"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bnTwoNumber =
        deskkit::button(u"투넘버콜"_s, u"bnTwoNumber"_s, this, 85);
    m_bnCall = deskkit::button(u"전화걸기"_s, u"bnCall"_s, this);
    m_bnCallHangup =
        deskkit::button(u"전화끊기"_s, u"bnCallHangup"_s, this);
    m_bnInfor = deskkit::button(u"사용설명"_s, u"bnInfor"_s, this);
    deskkit::captionBar(this, column, u"pnCallTitle"_s, u"전화걸기"_s,
                        {m_bnTwoNumber, m_bnCall, m_bnCallHangup, m_bnInfor});
    formkit::giveKey(m_bnCall, QKeySequence(Qt::Key_F2));
    formkit::giveKey(m_bnCallHangup, QKeySequence(Qt::Key_F3));
    m_bnTwoNumber->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

    // It takes the height the other bands leave: it asks for no more than its controls need.
    m_pnCall = new deskkit::Band(this, u"pnCall"_s, 0);
    auto* callColumn = new QVBoxLayout(m_pnCall);
    callColumn->setContentsMargins(4, 2, 4, 0);
    callColumn->setSpacing(2);
    {
        auto* top = new QHBoxLayout;
        m_bnAddToNote =
            deskkit::button(u"+"_s, u"bnAddToNote"_s, m_pnCall, 28, 24);
        m_bnAddToNote->setAccessibleName(u"콜노트 추가"_s);
        m_bnDeleteToNote = deskkit::button(u"-"_s, u"bnDeleteToNote"_s,
                                           m_pnCall, 28, 24);
        m_bnDeleteToNote->setAccessibleName(u"콜노트 삭제"_s);
        m_cbNote = new QComboBox(m_pnCall);
        m_cbNote->setObjectName(u"cbNote"_s);
        m_cbNote->setAccessibleName(u"콜노트"_s);
        top->addWidget(m_bnAddToNote);
        top->addWidget(m_bnDeleteToNote);
        top->addWidget(m_cbNote, 1);
        callColumn->addLayout(top);
    }
    // The two counter labels and the memo are handed back through the last three arguments, so
    // whatever touches them has to come after this call.
    callColumn->addLayout(
        deskkit::memoWithCounter(m_pnCall,
                                 {u"콜노트"_s, u"lbCallUp"_s,
                                  u"lbCallDown"_s, u"통화시간"_s,
                                  u"mmNote"_s},
                                 m_lbCallUp, m_lbCallDown, m_mmNote),
        1);
    // The status in words under the time: the colour and the blinking say it only to
    // those who see them and know what they mean. Its text is its accessible name, so a
    // change is heard as the label's new name.
    m_lbCallState = deskkit::label(callStatusText(csNone), m_pnCall, u"lbCallState"_s);
    m_lbCallState->setAlignment(Qt::AlignCenter);
    m_lbCallState->setAccessibleDescription(u"통화 상태"_s);
    // The state label joins the column that already holds the timer, which is reached through the
    // timer's parent. If that parent's layout were not a QVBoxLayout, the label would be in no
    // layout.
    if (auto* side = qobject_cast<QVBoxLayout*>(m_lbCallDown->parentWidget()->layout()))
        side->addWidget(m_lbCallState);
    m_pnResult = deskkit::band(m_pnCall, u"pnResult"_s, 34);
    // The strip gets no layout: eventFilter() sees its resizes and ReSizeButtons() places the
    // buttons.
    m_pnResult->installEventFilter(this);
    for (int i = 0; i < 8; ++i) {
        // The first six show "-" until setResultCaptions() brings their texts; the last two have a
        // caption from the start.
        const QString caption = i < 6 ? u"-"_s
                                      : (i == 6 ? u"결번"_s : u"부재"_s);
        auto* b = new QPushButton(caption, m_pnResult);
        b->setObjectName(u"bn%1"_s.arg(i + 1));
        b->setAccessibleName(caption);
        b->setProperty("tag", i + 1);
        // No result is on offer until applyEnabled() says so.
        b->setEnabled(false);
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        QPalette p = b->palette();
        p.setColor(QPalette::ButtonText, Qt::white);
        // White on the grey face of a disabled button cannot be read (1.25:1): the caption
        // of a result not on offer is a grey that can (3:1 at least).
        const QColor face = p.color(QPalette::Disabled, QPalette::Button);
        p.setColor(QPalette::Disabled, QPalette::ButtonText,
                   QColor::fromRgb(readableGreyOn(face.rgb() & 0xFFFFFF)));
        b->setPalette(p);
        formkit::giveKey(b, resultKey(i));
        m_bn[size_t(i)] = b;
        // i is captured by value, so each button keeps its own number: m_bn[0], named bn1, emits
        // 1, and m_bn[7] emits 8.
        connect(b, &QPushButton::clicked, this, [this, i] { Q_EMIT resultClicked(i + 1); });
    }
    callColumn->addWidget(m_pnResult);
    column->addWidget(m_pnCall, 1);

    connect(m_bnCall, &QPushButton::clicked, this, &CallPanel::callClicked);
    connect(m_bnCallHangup, &QPushButton::clicked, this, &CallPanel::hangupClicked);
    connect(m_bnTwoNumber, &QPushButton::clicked, this, &CallPanel::twoNumberClicked);
    connect(m_bnInfor, &QPushButton::clicked, this, &CallPanel::inforClicked);

    // Each tick flips between shown and hidden, so a full blink takes two ticks, 1.4 seconds.
    m_blink->setInterval(700);
    connect(m_blink, &QTimer::timeout, this, [this] { blinkTick(); });

    // At the start there is no text to add and no entry chosen to delete.
    m_bnAddToNote->setEnabled(false);
    m_bnDeleteToNote->setEnabled(false);
    m_bnAddToNote->setToolTip(u"현재 문자를 리스트에 추가하기"_s);
    m_bnDeleteToNote->setToolTip(u"현재 문자를 리스트에서 삭제하기"_s);
    m_cbNote->setEditable(false);
    // Only the agent's pick counts as choosing; filling or emptying the list does not.
    connect(m_cbNote, &QComboBox::activated, this, &CallPanel::cbNoteSelect);
    connect(m_bnAddToNote, &QPushButton::clicked, this, &CallPanel::bnAddToNoteClick);
    connect(m_bnDeleteToNote, &QPushButton::clicked, this, &CallPanel::bnDeleteToNoteClick);
    // textChanged also fires when code sets or clears the note, so clearNote() and a chosen
    // template pass through mmNoteChange() as typing does.
    connect(m_mmNote, &QPlainTextEdit::textChanged, this, &CallPanel::mmNoteChange);
    describeTimer();
}

QString CallPanel::note() const {
    return m_mmNote->toPlainText();
}

void CallPanel::clearNote() {
    m_mmNote->clear();
}

void CallPanel::setResultCaptions(const std::array<QString, 8>& captions,
                                  const std::array<bool, 8>& multiLine) {
    // Index 0 belongs to bn1. With multiLine set, each blank becomes a line break, so "A B" stands
    // on two lines, while the accessible name keeps the caption with its blanks.
    for (size_t i = 0; i < 8; ++i) {
        QString text = captions[i];
        if (multiLine[i])
            text.replace(u' ', u'\n');
        m_bn[i]->setText(text);
        m_bn[i]->setAccessibleName(captions[i]);
        // A new caption drops the button's key: it is given again.
        formkit::giveKey(m_bn[i], resultKey(int(i)));
    }
}

void CallPanel::applyEnabled(const Enabled& e) {
    m_bnCall->setEnabled(e.call);
    m_bnCallHangup->setEnabled(e.callHangup);
    m_bnTwoNumber->setEnabled(e.twoNumber);
    for (size_t i = 0; i < 8; ++i) {
        QPushButton* b = m_bn[i];
        // bn1 to bn6 share one switch and bn7 and bn8 the other, so a strip is lit by group, not
        // by single button.
        const bool on = i < 6 ? e.results1to6 : e.results7and8;
        b->setEnabled(on);
        QPalette p = b->palette();
        // The face comes from the panel's palette, not the button's: the button's own may still be
        // red from an earlier call, and turning it off would then leave it red.
        const QColor face = palette().color(QPalette::Button);
        p.setColor(QPalette::Button, on ? QColor(Qt::red) : face);
        p.setColor(QPalette::Disabled, QPalette::ButtonText,
                   QColor::fromRgb(readableGreyOn(face.rgb() & 0xFFFFFF)));
        b->setPalette(p);
        b->setAutoFillBackground(true);
        // Off while the last press is stored: the strip says why, to the eye and the ear.
        b->setAccessibleDescription(e.storing ? u"결과 저장 중"_s : QString());
    }
    m_pnResult->setToolTip(e.storing ? u"결과를 저장하는 중입니다…"_s : QString());
    if (e.storing)
        m_pnResult->setCursor(Qt::BusyCursor);
    else
        m_pnResult->unsetCursor();
}

bool CallPanel::callEnabled() const {
    // Reads the button itself, so this is also false while a parent widget is disabled.
    return m_bnCall->isEnabled();
}

void CallPanel::showTwoNumber(bool on) {
    // The panel keeps no flag for this; the state lives here only in the icon and the description.
    m_bnTwoNumber->setIcon(
        style()->standardIcon(on ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogCancelButton));
    m_bnTwoNumber->setAccessibleDescription(on ? u"켜짐"_s : u"꺼짐"_s);
}

void CallPanel::showSeconds(int seconds) {
    // The text has to be set first, because describeTimer() reads the count back from the label.
    m_lbCallDown->setText(Sec2Time(seconds));
    describeTimer();
}

void CallPanel::describeTimer() {
    // Before the first count the label shows "-": the status alone.
    const QString shown = m_lbCallDown->text();
    m_lbCallDown->setAccessibleDescription(shown == u"-"_s
                                               ? callStatusText(m_status)
                                               : callStatusText(m_status) + u' ' + shown);
}

void CallPanel::focusNote() {
    m_mmNote->setFocus(Qt::OtherFocusReason);
}

bool CallPanel::focusResults() {
    // Goes from bn1 upwards. With the first six off and the last two on, the keyboard lands on
    // bn7. The buttons must already have been set by applyEnabled() for the new state.
    for (QPushButton* b : m_bn) {
        if (b->isEnabled()) {
            b->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}

bool CallPanel::noteHasFocus() const {
    return m_mmNote->hasFocus();
}

void CallPanel::showCallStatus(TCallStatus status) {
    // A screen reader hears the new status at once, not only when the agent goes to it.
    if (std::exchange(m_status, status) != status)
        announce(m_lbCallState, callStatusText(status));
    // m_status already holds the new value here, which describeTimer() needs for its words.
    m_lbCallState->setText(callStatusText(status));
    describeTimer();
    // This part runs for a repeated status too: start() on a running timer begins its 700 ms
    // again, so the count stays visible for a full interval.
    switch (timerLook(status)) {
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
    // A change may come during the hidden half of a blink. Without this reset a steady count would
    // stay transparent, since the stopped timer brings no further tick.
    m_blinkHidden = false;
    paintTimer();
}

void CallPanel::blinkTick() {
    m_blinkHidden = !m_blinkHidden;
    paintTimer();
}

void CallPanel::paintTimer() {
    // Blinking hides the text without moving anything: the colour turns transparent.
    QColor c = m_timerColor;
    if (m_blinkHidden)
        c.setAlpha(0);
    QPalette p = m_lbCallDown->palette();
    p.setColor(QPalette::WindowText, c);
    m_lbCallDown->setPalette(p);
}

bool CallPanel::eventFilter(QObject* watched, QEvent* e) {
    // The event is only observed: it goes on to the base class, and the strip still receives it.
    if (watched == m_pnResult && e->type() == QEvent::Resize)
        ReSizeButtons();
    return QWidget::eventFilter(watched, e);
}

void CallPanel::ReSizeButtons() {
    const int total = m_pnResult->width();
    // The last button takes the remainder of the division, so no gap is left at the right edge: a
    // width of 805 gives seven buttons of 100 and one of 105.
    const int w = total / 8;
    for (int i = 0; i < 8; ++i)
        m_bn[size_t(i)]->setGeometry(i * w, 0, i < 7 ? w : total - 7 * w, m_pnResult->height());
}

void CallPanel::balanceCounter() {
    deskkit::balanceCounter(m_lbCallUp, m_lbCallDown);
}

int CallPanel::bodyHeight() const {
    return m_pnCall->height();
}

QStringList CallPanel::noteTemplates() const {
    QStringList items;
    items.reserve(m_cbNote->count());
    for (int i = 0; i < m_cbNote->count(); ++i)
        items << m_cbNote->itemText(i);
    return items;
}

void CallPanel::LoadTextFile(const QString& base) {
    // A missing file is no error: the list stays empty and the encoding keeps its default. Entries
    // are appended to the list, so a second call would double them.
    const QString note = notes::noteFile(base);
    if (!QFileInfo::exists(note))
        return;
    QString error;
    if (const auto read = notes::readLines(note, &error)) {
        m_cbNote->addItems(read->lines);
        // A filled drop-down selects its first entry by itself; nothing is chosen yet.
        m_cbNote->setCurrentIndex(-1);
        // Kept for SaveTextFile(), which writes the templates in the same encoding; a failed read
        // leaves it as it was.
        m_noteEncoding = read->encoding;
    } else {
        deskkit::setAsideUnreadable(window(), note, error);
    }
}

std::optional<notes::SaveFailure> CallPanel::SaveTextFile(const QString& base) const {
    QString error;
    const QString note = notes::noteFile(base);
    // An empty result means success. A failure is logged and also returned with its path and error
    // text, so the caller can report it.
    if (notes::writeFile(note, notes::encodeTemplates(noteTemplates(), m_noteEncoding), &error))
        return std::nullopt;
    qCWarning(lcDesk) << "cannot write" << note << error;
    return notes::SaveFailure{note, error};
}

void CallPanel::mmNoteChange() {
    // Judged anew at each change of the text, against the entries the drop-down holds at that
    // moment.
    m_bnAddToNote->setEnabled(notes::canAddTemplate(noteTemplates(), m_mmNote->toPlainText()));
}

void CallPanel::bnAddToNoteClick() {
    const int selected = m_cbNote->currentIndex();
    m_cbNote->addItem(m_mmNote->toPlainText());
    // Adding to an empty drop-down would select the new entry; the selection stays as it was.
    m_cbNote->setCurrentIndex(selected);
    // Adding leaves the note's text as it is, so mmNoteChange() does not run and the button has to
    // be turned off here.
    m_bnAddToNote->setEnabled(false);
}

void CallPanel::cbNoteSelect() {
    const int selected = m_cbNote->currentIndex();
    // The template replaces the whole note, not just the selected part of it.
    if (selected >= 0)
        m_mmNote->setPlainText(m_cbNote->itemText(selected));
    m_bnDeleteToNote->setEnabled(selected >= 0);
    m_mmNote->setFocus();
}

void CallPanel::bnDeleteToNoteClick() {
    const int selected = m_cbNote->currentIndex();
    if (selected < 0)
        return;
    m_cbNote->removeItem(selected);
    // Removing the current entry makes the drop-down select a neighbour; clearing that keeps a
    // further deletion from hitting an entry the agent never picked. Only the list changes here,
    // the file follows with SaveTextFile().
    m_cbNote->setCurrentIndex(-1);
    m_bnDeleteToNote->setEnabled(false);
    // The button just disabled can no longer hold the keyboard, so it goes to the list for the
    // next pick.
    m_cbNote->setFocus();
}
