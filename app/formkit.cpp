/*
 * Builds labels and buttons for windows laid out by fixed coordinates rather than Qt layouts, then
 * places them. The builders return a widget that belongs to the parent passed in and is deleted
 * with it. The placing functions read the current sizes of strip, buttons and window, so they must
 * run after those sizes are set, and again if one changes.
 */
#include "app/formkit.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace formkit {

QLabel* rowLabel(QWidget* parent, const QString& caption, QWidget* buddy, const QRect& geometry,
                 Qt::Alignment alignment) {
    auto* l = new QLabel(caption, parent);
    l->setGeometry(geometry);
    l->setAlignment(alignment);
    l->setBuddy(buddy);
    return l;
}

void giveKey(QAbstractButton* button, const QKeySequence& key) {
    button->setShortcut(key);
    // Both texts go in through one arg() call, so a "%2" inside a caption is not replaced in turn.
    // Caption "확인" with Alt+O gives "확인 (Alt+O)".
    button->setToolTip(u"%1 (%2)"_s.arg(button->text().simplified(),
                                                     key.toString(QKeySequence::NativeText)));
}

QPushButton* stripButton(QWidget* parent, const QString& caption, const QString& name, QSize size,
                         bool takesFocus) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAccessibleName(caption);
    if (!takesFocus)
        b->setFocusPolicy(Qt::NoFocus);
    // A push button inside a QDialog is auto-default unless told otherwise, and Enter in a field
    // would then press it.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setFixedSize(size);
    return b;
}

int pairLeft(int stripWidth, int buttonWidth) {
    // Each button counts one pixel wider than it is: a strip of 300 with buttons of 70 gives (300
    // - 142) / 2 = 79, and centrePair() puts the second at 79 + 70 + 1 = 150.
    return (stripWidth - 2 * (buttonWidth + 1)) / 2;
}

int centredLeft(int stripWidth, int buttonWidth) {
    return (stripWidth - buttonWidth) / 2;
}

void centrePair(const QWidget* strip, QWidget* first, QWidget* second) {
    const int left = pairLeft(strip->width(), first->width());
    // Heights centre by the same halving as widths.
    const int top = centredLeft(strip->height(), first->height());
    first->move(left, top);
    second->move(left + first->width() + 1, top);
}

void centreButton(const QWidget* strip, QWidget* button) {
    button->move(centredLeft(strip->width(), button->width()),
                 centredLeft(strip->height(), button->height()));
}

void makeBold(QWidget* w) {
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

void paint(QWidget* w, const QColor& text, const QColor& background) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Window, background);
    w->setPalette(p);
}

QLabel* dataLabel(QWidget* parent, const QString& name, const QString& accessibleName) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setAccessibleName(accessibleName);
    l->setTextFormat(Qt::PlainText);
    paint(l, Qt::black, Qt::white);
    return l;
}

void centreOver(QWidget* window, const QWidget* anchor) {
    QRect target;
    if (anchor)
        target = anchor->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        target = screen->availableGeometry();
    else
        return;
    QRect frame = window->frameGeometry();
    // Works on the frame rectangle because move() positions a window by its frame's corner, title
    // bar included.
    frame.moveCenter(target.center());
    window->move(frame.topLeft());
}

} // namespace formkit
