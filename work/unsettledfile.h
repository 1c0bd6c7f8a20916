#pragma once

#include "work/resultrecorder.h"

#include <QList>
#include <QString>

// The presses a run of the program could not settle, kept beside the settings file for
// the next run ("orbelin.unsettled.ini"). One section a press, in the settings file's own
// layout; free text (note, information, shown number) is percent-encoded UTF-8, so a line
// break or an "=" in a note cannot split or end a value. A section that does not read as a
// whole press is left out: half a check could settle the wrong row.
namespace unsettledfile {

QString fileFor(const QString& settingsFile);

QList<UnsettledPress> read(const QString& path);
// Replaces the file; an empty list removes it. False when it cannot be written.
bool write(const QString& path, const QList<UnsettledPress>& presses);

} // namespace unsettledfile
