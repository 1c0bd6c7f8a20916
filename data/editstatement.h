#pragma once

#include "data/database.h"

#include <QString>
#include <QStringList>

#include <array>

// The update behind the call-target edit dialog: only the columns the agent changed are
// written, so an untouched note keeps the history the result presses appended to it.
// changed holds the marks of infor1 to infor4 and note, in this order (1 = changed);
// infor holds the four texts (missing ones count as empty) and note the note with CR LF.
// With nothing changed the statement is empty (no text, no values): nothing is to run.
Statement editUserDataStatement(int id, const std::array<int, 5>& changed, const QStringList& infor,
                                const QString& note);
