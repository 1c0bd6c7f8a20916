#include "app/savefile.h"

#include <QSaveFile>

namespace savefile {

bool write(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile f(path);
    // A new file would take the umask's mode, an existing one keeps its own: both give way
    // to the owner alone, whatever the file was before.
    if (!f.open(QIODevice::WriteOnly) ||
        !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false; // the temporary file goes with f
    }
    return true;
}

} // namespace savefile
