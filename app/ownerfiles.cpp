#include "app/ownerfiles.h"

#include "app/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ownerfiles {

bool makeFolder(const QString& path) {
    const QString target = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QStringList missing;
    for (QString p = target; !QFileInfo::exists(p);) {
        missing.prepend(p);
        const QString parent = QFileInfo(p).path();
        if (parent == p)
            break;
        p = parent;
    }
    for (const QString& folder : std::as_const(missing)) {
        // The umask can only take bits away from 0700, never give any to others.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
            qCWarning(lcApp) << "cannot make folder" << folder << ::strerror(errno);
            return false;
        }
    }
    return QFileInfo(target).isDir();
}

namespace {

int tightenOne(const char* path, const struct stat* st, int kind, FTW*) {
    // Links are reported as such (FTW_PHYS) and never followed; a folder that cannot be
    // read is still tightened itself when it is ours.
    if (kind == FTW_SL || kind == FTW_SLN || kind == FTW_NS)
        return 0;
    if (st->st_uid != ::geteuid() || (st->st_mode & 077) == 0)
        return 0;
    if (::chmod(path, st->st_mode & 0700) != 0)
        qCWarning(lcApp) << "cannot close to others:" << path << ::strerror(errno);
    return 0;
}

} // namespace

void tighten(const QString& path) {
    // Folders are changed before their contents are read, and they stay readable by their
    // owner: the walk goes on below them. A missing path ends the walk at once.
    ::nftw(QFile::encodeName(path).constData(), tightenOne, 16, FTW_PHYS);
}

} // namespace ownerfiles
