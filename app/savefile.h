#pragma once

#include <QByteArray>
#include <QString>

// Files the client writes are replaced whole or not at all: the bytes go to a temporary
// file beside the target, which takes the target's name only once every byte is on disk.
// A write that fails half-way (disk full, a size limit, the folder gone) leaves the earlier
// file as it was and nothing that a later read would take for complete. What the client
// writes holds customer data: the file is its owner's alone (0600), whatever it was.
namespace savefile {

// On failure error gets the reason in the agent's words; the system's own is logged.
bool write(const QString& path, const QByteArray& bytes, QString* error);

// Why a file could not be read or written, in Korean, for the errno of the call that
// failed: the system's and Qt's texts are English.
QString problemText(int err);

} // namespace savefile
