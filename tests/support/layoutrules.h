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

// The controls of the window that do not show whole: each visible control must lie inside
// every widget it is in, up to the window, scroll areas' viewports included (a desk that
// scrolls as a whole hides what is below the fold). Parts of composite controls and the
// cells of item views are theirs. One line per control, naming it and where it ends.
// With panelsScroll, a control that a panel's own scroll area has scrolled away counts as
// in view: only the window's central scroll area (the whole desk scrolling) does not.
QStringList outOfView(const QWidget* window, bool panelsScroll = false);
