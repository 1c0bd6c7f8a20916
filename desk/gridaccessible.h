#pragma once

class QModelIndex;
class QTableView;

// A work list keeps columns the agent never sees (the row's Id, which the desk finds rows
// by). Qt's own accessible table hands every column of the model to assistive technology,
// so a screen reader reads those internal values cell by cell. Grids get a table of their
// own that holds the columns shown, in the order shown, and nothing else; the model keeps
// all its columns for the code. Once per process; more calls do nothing.
void installGridAccessibility();

// The position among the grid's accessible children of the cell at index; -1 for a
// column that is not shown. Focus and selection events name cells by it.
int accessibleChildOf(const QTableView* view, const QModelIndex& index);
