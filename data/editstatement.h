#pragma once

#include "data/database.h"

#include <QString>
#include <QStringList>

#include <array>

// The update behind the call-target edit dialog: only the columns the agent changed are
// written, so an untouched note keeps the history the result presses appended to it.
// changed holds the marks of infor1 to infor4 and note, in this order (1 = changed);
// infor holds the four texts (missing ones count as empty) and note the note with CR LF.
// A changed note replaces the stored one whole, so it is written only where the row still
// holds noteAsRead, the note the dialog started from (a missing note counts as empty):
// a result pressed on another desk meanwhile is never overwritten.
// With nothing changed the statement is empty (no text, no values): nothing is to run.
Statement editUserDataStatement(int id, const std::array<int, 5>& changed, const QStringList& infor,
                                const QString& note, const QString& noteAsRead);

// What an edit came to.
struct EditOutcome {
    enum class Kind {
        Written,     // the row holds what the agent entered
        RowGone,     // the row was deleted since the dialog opened: nothing written
        NoteChanged, // another writer changed the note since it was read: nothing written
    };
    Kind kind = Kind::Written;
    QString storedNote; // with NoteChanged: the note the row holds now
};

// Runs the edit on db and finds out which of the outcomes it had. Throws DbError.
EditOutcome applyEdit(Database& db, int id, const std::array<int, 5>& changed,
                      const QStringList& infor, const QString& note, const QString& noteAsRead);
