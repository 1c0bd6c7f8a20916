#pragma once

#include "data/database.h"

#include <QString>
#include <QStringList>

#include <array>

// The statements of the phone book, kept apart from the window so that what reaches the
// server can be checked without one.
namespace phonebook {

// Every column of every entry, ordered by keySort in the direction idSort. Only "Id" and
// the list's field names may stand in the ordering clause, and only "" or "desc" after
// them: anything else orders by "Id" ascending.
Statement listStatement(const QString& keySort, const QString& idSort);

// The columns the list may be ordered by, "Id" first.
const QStringList& sortKeys();

// The sort state after a click on the header of column (0 is "#"). The direction toggle is
// one for all columns, so a click on another column carries on from the last direction.
void headerClick(int column, QString& keySort, QString& idSort);

// Sets exactly the columns whose changed mark is 1, in the order number, name, grName,
// address, note; an empty text when nothing changed, which the caller then does not run.
// changed is indexed like TfmViewPhone_Add::Mark.
struct EntryTexts {
    QString number, name, group, address, note;
};
Statement editStatement(qint64 id, const std::array<int, 5>& changed, const EntryTexts& texts);

Statement deleteStatement(qint64 id);

// The group names in use, each once, in order, without the empty one: what the entry
// dialog offers when a callback's number is copied to the phone book.
Statement groupNamesStatement();

} // namespace phonebook
