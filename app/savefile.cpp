#include "app/savefile.h"

#include <QSaveFile>

namespace savefile {

bool write(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false; // the temporary file goes with f
    }
    return true;
}

} // namespace savefile
