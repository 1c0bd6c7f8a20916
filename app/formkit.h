#pragma once

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

class QAbstractButton;
class QKeySequence;
class QLabel;
class QPushButton;
class QWidget;

// The few pieces every small fixed-size window builds the same way, kept in one place so
// that a row label, a strip button or a centred pair cannot drift apart between windows.
// Sizes and positions stay with each window: only the way of building is shared here.
namespace formkit {

// The caption beside a field; the buddy gives the caption's mnemonic to the field.
QLabel* rowLabel(QWidget* parent, const QString& caption, QWidget* buddy, const QRect& geometry,
                 Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter);

// A button of the bottom strip, spoken by its caption and never the dialog's default, so
// that Enter never confirms by accident. takesFocus false keeps the keyboard where the
// agent is typing: the button then answers the mouse only.
QPushButton* stripButton(QWidget* parent, const QString& caption, const QString& name, QSize size,
                         bool takesFocus);

// A key that presses the button (only while it is enabled, like a click), named in its
// tooltip beside the caption, so the keyboard has a way in that a look can find. A later
// setText() drops the key (Qt takes the caption's mnemonic instead): give it again.
void giveKey(QAbstractButton* button, const QKeySequence& key);

// Left edge of the first of two buttons centred side by side, one pixel beside each.
int pairLeft(int stripWidth, int buttonWidth);
// Left edge of one button centred in the strip.
int centredLeft(int stripWidth, int buttonWidth);

// Places two buttons of the same size as a centred pair in strip, their parent.
void centrePair(const QWidget* strip, QWidget* first, QWidget* second);
// Places one button in the middle of strip, its parent.
void centreButton(const QWidget* strip, QWidget* button);

void makeBold(QWidget* w);
// Text in text on a filled background: a label leaves its background unpainted otherwise.
void paint(QWidget* w, const QColor& text, const QColor& background);

// A label showing data, black on white: never read as markup, since numbers and notes come
// from outside. accessibleName is the caption of its row.
QLabel* dataLabel(QWidget* parent, const QString& name, const QString& accessibleName);

// Places a pop-up so that its centre lies over the centre of anchor (the desk), or of the
// primary screen when there is no anchor.
void centreOver(QWidget* window, const QWidget* anchor);

} // namespace formkit
