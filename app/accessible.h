#pragma once

#include <QString>

class QLabel;

// A label that shows a value (the call timer, a caller's number, a call list) is named for
// assistive technology by its row label; a name hides the label's text from a screen
// reader, so the value travels as the description, kept with the text in one step.
void showValue(QLabel* label, const QString& text);
