#pragma once

#include <QString>

class QLabel;
class QWidget;

// A label that shows a value (the call timer, a caller's number, a call list) is named for
// assistive technology by its row label; a name hides the label's text from a screen
// reader, so the value travels as the description, kept with the text in one step.
void showValue(QLabel* label, const QString& text);

// A widget with this property (a QAccessible::Role as int) is exposed in that role: the
// toast as an alert, for example.
inline constexpr char kAccessibleRole[] = "orbAccessibleRole";

// What Qt's own accessibility does not give this program: combo boxes spoken by their row
// label (their accessible name) with the chosen item as their value, where Qt on Linux
// names them by the chosen item; and the roles of kAccessibleRole. Once per process, after
// the application object exists.
void installAccessibility();

// Words for a screen reader to speak now, wherever the keyboard is: a change of the call
// status or of the link that the agent is not looking at. Qt 6.4 has no announcement event;
// what desktop screen readers speak unasked is a notification that shows, so the words
// show as a notification of from's window, one that paints nothing. Nothing is announced
// while that window is hidden.
void announce(QWidget* from, const QString& words);
