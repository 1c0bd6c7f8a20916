#include "app/savefile.h"

#include "app/logging.h"

#include <QSaveFile>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace savefile {

QString problemText(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return u"파일이나 폴더가 없습니다"_s;
    case EACCES:
    case EPERM:
        return u"파일이나 폴더에 접근할 권한이 없습니다"_s;
    case ENOSPC:
    case EDQUOT:
        return u"디스크 공간이 부족합니다"_s;
    case EFBIG:
        return u"파일이 허용된 크기보다 큽니다"_s;
    case EROFS:
        return u"읽기 전용 디스크입니다"_s;
    case EISDIR:
        return u"같은 이름의 폴더가 있습니다"_s;
    case EMFILE:
    case ENFILE:
        return u"열린 파일이 너무 많습니다"_s;
    default:
        return u"파일을 읽거나 쓰는 중 오류가 났습니다"_s;
    }
}

bool write(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile f(path);
    errno = 0;
    // A new file would take the umask's mode, an existing one keeps its own: both give way
    // to the owner alone, whatever the file was before.
    if (!f.open(QIODevice::WriteOnly) ||
        !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(bytes) != bytes.size() || !f.commit()) {
        // Taken first: the failing call's errno is the only precise reason there is.
        const int err = errno;
        qCWarning(lcApp).noquote() << "cannot write" << path << ":" << f.errorString();
        if (error)
            *error = problemText(err);
        return false; // the temporary file goes with f
    }
    return true;
}

} // namespace savefile
