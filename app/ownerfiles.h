#pragma once

#include <QString>

// What the client keeps in its base folder is customer data: note templates, message
// texts, recordings, the agent's settings and the crash log. None of it is for the other
// accounts of the machine, whatever the umask says, and what earlier versions left open
// to them is closed again.
namespace ownerfiles {

// Makes the folder and every missing one above it, each for its owner alone (0700);
// folders that already exist keep their mode. True when path is a folder afterwards.
bool makeFolder(const QString& path);

// Takes every permission of group and others off path and, when it is a folder, off
// everything below it. Only what this user owns is changed, and symbolic links are
// neither changed nor followed: the client changes nothing outside its own files. A
// missing path is left missing.
void tighten(const QString& path);

} // namespace ownerfiles
