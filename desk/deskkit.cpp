/*
 * Builds the small widgets the panels are put together from and sets aside files that could not be
 * read. The free functions create each widget under the parent they are given, so Qt's parent
 * ownership frees it, and they hand back plain pointers for the caller to fill and connect. The
 * two classes instead negotiate height with the surrounding layout: one reports a wished height,
 * the other fixes its own height again at every resize. No state is shared between calls.
 */
#include "desk/deskkit.h"

#include "app/dialogs.h"
#include "app/logging.h"
#include "desk/notes.h"

#include <QDateEdit>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace deskkit {

Band::Band(QWidget* parent, const QString& name, int wanted)
    : QWidget(parent)
    , m_wanted(wanted) {
    setObjectName(name);
}

// Only the height is replaced. The minimum hint stays QWidget's own, which is what lets a layout
// squeeze the band below the wished height.
QSize Band::sizeHint() const {
    return {QWidget::sizeHint().width(), m_wanted};
}

void Band::setWanted(int height) {
    if (height == m_wanted)
        return;
    m_wanted = height;
    // The parent layout caches hints; without this call the band would keep its old height until
    // something else caused a new layout.
    updateGeometry();
}

SidewaysStrip::SidewaysStrip(QWidget* row, QWidget* parent)
    : QScrollArea(parent) {
    setObjectName(row->objectName() + u"Scroll"_s);
    setFrameShape(QFrame::NoFrame);
    // The row stretches with the viewport but is not squeezed below its minimum size; past that
    // point the horizontal bar appears.
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // No stop of its own for the keyboard: its controls take the focus, and it scrolls
    // each into sight as it does.
    setFocusPolicy(Qt::NoFocus);
    // The scroll area takes ownership of the row here. This must come before fitHeight, which
    // reads the row through widget().
    setWidget(row);
    fitHeight();
}

QSize SidewaysStrip::sizeHint() const {
    return {widget()->sizeHint().width(), height()};
}

// The width is deliberately not the row's, so that the column may become narrower than the
// controls and scrolling can take over.
QSize SidewaysStrip::minimumSizeHint() const {
    return {horizontalScrollBar()->sizeHint().width() * 2, height()};
}

void SidewaysStrip::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitHeight();
}

// The height comes from the row's set minimum height, not from its hint, so the row needs one
// before it is passed in. A row fixed at 32 with a bar 14 high gives 46 while it scrolls and 32
// otherwise.
void SidewaysStrip::fitHeight() {
    const bool scrolls = widget()->minimumSizeHint().width() > width();
    const int h =
        widget()->minimumHeight() + (scrolls ? horizontalScrollBar()->sizeHint().height() : 0);
    // Setting the height can cause another resize event and so another call; that one finds the
    // height in place and stops.
    if (h != height() || minimumHeight() != h)
        setFixedHeight(h);
}

QPushButton* button(const QString& caption, const QString& name, QWidget* parent, int width,
                    int height) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAccessibleName(caption);
    b->setFixedSize(width, height);
    return b;
}

QLabel* label(const QString& caption, QWidget* parent, const QString& name) {
    auto* l = new QLabel(caption, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

// A height of 0 or less leaves the height to the layout.
QWidget* band(QWidget* parent, const QString& name, int height) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    if (height > 0)
        w->setFixedHeight(height);
    return w;
}

// Margins of 2 above and below leave 28 of the 32, the default height of button(). The buttons
// become children of the bar and stand in list order.
QWidget* captionBar(QWidget* parent, QBoxLayout* column, const QString& name,
                    const QString& caption, const QList<QPushButton*>& buttons) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(name);
    bar->setFixedHeight(32);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 2, 2, 2);
    row->setSpacing(1);
    auto* l = label(caption, bar);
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
    return bar;
}

// Overwrites the three pointer arguments with the new widgets. The returned row has no parent yet,
// so the caller has to add it to a layout.
QHBoxLayout* memoWithCounter(QWidget* parent, const MemoNames& n, QLabel*& up, QLabel*& down,
                             QPlainTextEdit*& memo) {
    auto* row = new QHBoxLayout;
    auto* side = new QVBoxLayout;
    side->setSpacing(0);
    up = label(n.caption, parent, n.upName);
    up->setAlignment(Qt::AlignCenter);
    down = label(u"-"_s, parent, n.downName);
    down->setAccessibleName(n.downAccessible);
    down->setAlignment(Qt::AlignCenter);
    // The caption and the counter share the column's height (balanceCounter caps the
    // caption at half of it); neither holds the column taller than the memo beside it.
    side->addWidget(up, 1);
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    side->addWidget(line);
    side->addWidget(down, 1);
    auto* sideBox = new QWidget(parent);
    sideBox->setFixedWidth(70);
    sideBox->setLayout(side);
    memo = new QPlainTextEdit(parent);
    // Tab leaves the memo: a tab character is never wanted in a note or a message.
    memo->setTabChangesFocus(true);
    memo->setObjectName(n.memoName);
    memo->setAccessibleName(n.caption);
    up->setBuddy(memo);
    row->addWidget(sideBox);
    row->addWidget(memo, 1);
    return row;
}

// Works from the present heights, so it belongs after the layout has sized both labels. Heights of
// 40 and 20 cap the caption at 30, unless its minimum hint is larger, which then wins and keeps
// the text from being cut.
void balanceCounter(QLabel* up, QLabel* down) {
    const int half = (up->height() + down->height()) / 2;
    up->setMaximumHeight(qMax(up->minimumSizeHint().height(), half));
}

QDateEdit* datePicker(const QString& name, const QString& accessible, QWidget* parent) {
    auto* d = new QDateEdit(parent);
    d->setObjectName(name);
    d->setAccessibleName(accessible);
    d->setCalendarPopup(true);
    d->setFixedWidth(110);
    d->setDisplayFormat(u"yyyy-MM-dd"_s);
    return d;
}

void paintBox(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

// The move comes first because both the log line and the message name the new place.
void setAsideUnreadable(QWidget* parent, const QString& path, const QString& reason) {
    const QString aside = notes::moveAside(path, QDateTime::currentDateTime());
    qCWarning(lcDesk) << "unreadable" << path << reason << "moved to" << aside;
    dialogs::warning(parent, notes::unreadableText(path, aside, reason));
}

} // namespace deskkit
