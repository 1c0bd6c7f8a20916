#pragma once

#include <QString>

class QWidget;
class WorkListTabs;

// How the agent left the desk: the window's place and size, every list's column widths
// and the order of the lists the headers sort. It is kept in a file of its own beside the
// settings file, so the settings keep exactly the keys they always had. What is missing
// or unreadable in it gives the designed layout, without a word to the agent.
namespace layoutmemory {

// "<program>.layout.ini" beside the settings file "<program>.ini".
QString fileFor(const QString& settingsFile);

// Before the window first shows, and before any list is read: the lists come in the kept
// order. A kept place that lies off every screen (a screen since removed) is brought
// within the free area of the nearest one.
void restore(const QString& path, QWidget* window, WorkListTabs* lists);

// At close. Without keepGeometry (the window is in its narrow strip, a passing state) the
// place kept earlier stays. False when the file could not be written.
bool save(const QString& path, const QWidget* window, const WorkListTabs* lists, bool keepGeometry);

// Whether a panel the agent can hide (by its object name) was left showing; shown when
// nothing is kept.
bool panelShown(const QString& path, const QString& panel);
// Kept at once when the agent hides or shows it, not only at a clean close.
bool keepPanelShown(const QString& path, const QString& panel, bool shown);

} // namespace layoutmemory
