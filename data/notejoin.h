#pragma once

#include <QString>

// What a TEXT column holds, in the bytes of the connection's code page.
constexpr qsizetype kNoteColumnBytes = 65535;

// The call target's note after another result: the stored note, "/", the new note. When
// that would not fit the column (measured in code page 949, as the connection sends it),
// the oldest part is dropped, one whole character at a time, so that the newest notes
// and the result are always stored instead of the update failing for good. A NULL stored
// note counts as empty.
QString joinNote(const QString& stored, const QString& added,
                 qsizetype limitBytes = kNoteColumnBytes);
