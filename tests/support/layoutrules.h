#pragma once

#include <QStringList>

class QWidget;

// The layout rules every window of the client keeps, checked on the window as it is shown.
// Each violation is one line naming the rule and the widgets; none means the window keeps
// them all. The rules:
//   inside     a visible control lies wholly inside its parent (nothing is cut off), except
//              the content of a scrolled area
//   apart      visible sibling controls never overlap
//   buddy      a label left of its buddy on the same row ends before the buddy starts
//   captioned  a visible button says what it does: a caption or an accessible name
QStringList layoutViolations(const QWidget* window);
