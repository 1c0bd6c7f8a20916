#include "files/replacement.h"

#include "app/logging.h"
#include "files/update.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

extern char** environ;

namespace replacement {

namespace {

// Where the step finds the read end of its pipe; dup2 in the child clears close-on-exec.
constexpr int kWaitFd = 3;

QString errnoText(int e = errno) {
    return QString::fromLocal8Bit(std::strerror(e));
}

// Nothing of the old process but the pipe and the standard streams reaches the new
// program: a socket it inherited would keep the old connection open on the server.
void closeInherited(int keep) {
    const long most = ::sysconf(_SC_OPEN_MAX);
    const long limit = most > 0 ? most : 1024;
    const auto closeFrom = [limit](long first, long last) {
        if (first > last)
            return;
        if (::close_range(unsigned(first), unsigned(last), 0) == 0)
            return;
        for (long fd = first; fd <= last && fd < limit; ++fd)
            ::close(int(fd));
    };
    closeFrom(3, long(keep) - 1);
    closeFrom(long(keep) + 1, long(~0U >> 1));
}

// True at the end of file of the pipe, when the last holder of its write end (the old
// process) is gone; false when waitMs pass first.
bool waitForEnd(int fd, int waitMs) {
    const QDeadlineTimer deadline(waitMs);
    char sink[64];
    for (;;) {
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(qMin<qint64>(left, 60000)));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return false;
        if (r == 0)
            continue; // the deadline decides
        const ssize_t n = ::read(fd, sink, sizeof sink);
        if (n == 0)
            return true;
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return false;
    }
}

// An absolute path with nothing to resolve: no "..", no doubled or trailing slash.
bool plainPath(const QString& path) {
    return path.startsWith(u'/') && QDir::cleanPath(path) == path && path.size() > 1;
}

int runStep(int waitFd, const Plan& plan) {
    closeInherited(waitFd);
    struct stat pipeStat {};
    if (::fstat(waitFd, &pipeStat) != 0 || !S_ISFIFO(pipeStat.st_mode)) {
        qCWarning(lcFiles) << "replacement step: nothing to wait on; nothing replaced";
        return 2;
    }
    const auto giveUp = [&](const QString& why) {
        qCWarning(lcFiles).noquote()
            << "replacement step: program not replaced:" << why << "- the program file"
            << plan.programFile << "stays as it was, update.exe beside it";
        return 1;
    };

    qCInfo(lcFiles).noquote() << "replacement step: waiting for the program to end";
    if (!waitForEnd(waitFd, plan.waitMs))
        return giveUp(u"the program did not end within %1 ms"_s.arg(plan.waitMs));
    ::close(waitFd);

    if (const std::optional<QString> why = swapProblem(plan))
        return giveUp(*why);
    const QByteArray programPath = QFile::encodeName(plan.programFile);
    const QByteArray updatePath =
        QFile::encodeName(QDir(plan.baseFolder).filePath(update::updateFileName()));
    struct stat program {};
    if (::stat(programPath.constData(), &program) != 0)
        return giveUp(u"no program file: "_s + errnoText());

    QFile next(QFile::decodeName(updatePath));
    if (!next.open(QIODevice::ReadOnly))
        return giveUp(u"update.exe cannot be read: "_s + next.errorString());
    const QByteArray bytes = next.readAll();
    const update::Check check = update::verify(bytes, plan.publicKey);
    if (check != update::Check::Good)
        return giveUp(u"update.exe fails its check: "_s + update::checkReason(check));
    const std::optional<QVersionNumber> offered = update::blockVersion(bytes);
    if (!update::versionProblem(offered, plan.runningVersion).isEmpty())
        return giveUp(
            u"update.exe (version %1) is not newer than the running "
                           "version \"%2\""_s
                .arg(offered ? offered->toString() : u"none"_s, plan.runningVersion));
    // The run bit and the rest of the old file's permissions go with the name.
    if (::fchmod(next.handle(), program.st_mode & 07777) != 0)
        return giveUp(u"update.exe cannot take the program's permissions: "_s +
                      errnoText());
    // The file renamed must be the one just checked.
    struct stat opened {};
    struct stat named {};
    if (::fstat(next.handle(), &opened) != 0 || ::stat(updatePath.constData(), &named) != 0 ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
        return giveUp(u"update.exe changed while it was checked"_s);
    if (::rename(updatePath.constData(), programPath.constData()) != 0)
        return giveUp(u"rename failed: "_s + errnoText());
    next.close();
    qCInfo(lcFiles).noquote() << "replacement step: program file" << QFile::decodeName(programPath)
                              << "replaced";

    if (::chdir(QFile::encodeName(plan.baseFolder).constData()) != 0) {
        qCWarning(lcFiles).noquote() << "replacement step: the new program is in place but not "
                                        "started: the base folder cannot be entered:"
                                     << errnoText();
        return 1;
    }
    char* const argv[] = {const_cast<char*>(programPath.constData()), nullptr};
    ::execv(programPath.constData(), argv);
    qCWarning(lcFiles).noquote()
        << "replacement step: the new program is in place but did not start:" << errnoText();
    return 1;
}

} // namespace

std::optional<QString> swapProblem(const Plan& plan) {
    const QString& file = plan.programFile;
    if (!plainPath(file))
        return u"the program file \"%1\" is no absolute, plain path"_s.arg(file);
    const QByteArray path = QFile::encodeName(file);
    struct stat program {};
    if (::stat(path.constData(), &program) != 0)
        return u"the program file %1 cannot be found: %2"_s.arg(file, errnoText());
    if (!S_ISREG(program.st_mode))
        return u"the program file %1 is not a regular file"_s.arg(file);
    // As this process's own user; an administrator's file is not the agent's to replace.
    if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0)
        return u"the program file %1 is not writable by this user: %2"_s
            .arg(file, errnoText());
    const QString folder = QFileInfo(file).path();
    const QByteArray folderPath = QFile::encodeName(folder);
    struct stat dir {};
    if (::stat(folderPath.constData(), &dir) != 0 ||
        ::faccessat(AT_FDCWD, folderPath.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return u"the program's folder %1 is not writable by this user: %2"_s
            .arg(folder, errnoText());
    // In a sticky folder only the owner of the file or of the folder renames over the file
    // (the administrator too, who is not asked about here).
    const uid_t me = ::geteuid();
    if ((dir.st_mode & S_ISVTX) && me != 0 && program.st_uid != me && dir.st_uid != me)
        return u"the program's folder %1 is sticky and the program file belongs "
                              "to another user"_s
            .arg(folder);
    struct stat base {};
    if (::stat(QFile::encodeName(plan.baseFolder).constData(), &base) != 0)
        return u"the base folder %1 cannot be found: %2"_s
            .arg(plan.baseFolder, errnoText());
    if (base.st_dev != dir.st_dev)
        return u"the base folder %1 is on another file system than the program's "
                              "folder %2: update.exe cannot be renamed over the program"_s
            .arg(plan.baseFolder, folder);
    return std::nullopt;
}

QString cannotSwapReason() {
    return u"이 설치에서는 프로그램을 스스로 바꿀 수 없습니다. 관리자에게 알려 "
                          "주십시오."_s;
}

const char* stepArgument() {
    return "--orbelin-replace-program";
}

bool start(const QString& helper, const Plan& plan, QString* error) {
    const auto fail = [&](const QString& what) {
        qCWarning(lcFiles).noquote() << "replacement step not started:" << what;
        if (error)
            *error = what;
        return false;
    };
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return fail(errnoText());
    int readEnd = fds[0];
    const int writeEnd = fds[1];
    if (readEnd == kWaitFd) {
        // dup2 onto itself would keep close-on-exec, and the step would find nothing.
        const int moved = ::fcntl(readEnd, F_DUPFD_CLOEXEC, kWaitFd + 1);
        const int e = errno;
        ::close(readEnd);
        if (moved < 0) {
            ::close(writeEnd);
            return fail(errnoText(e));
        }
        readEnd = moved;
    }

    QList<QByteArray> args{QFile::encodeName(helper),          stepArgument(),
                           QByteArray::number(kWaitFd),        QByteArray::number(plan.waitMs),
                           QFile::encodeName(plan.baseFolder), QFile::encodeName(plan.programFile),
                           plan.publicKey.toLatin1(),          plan.runningVersion.toLatin1()};
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, readEnd, kWaitFd);
    // A session of its own, so the end of the old program's session or process group does
    // not take the step with it; signals as a fresh program has them.
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigdefault(&attr, &all);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv.front(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(readEnd);
    if (rc != 0) {
        ::close(writeEnd);
        return fail(u"%1: %2"_s.arg(helper, errnoText(rc)));
    }
    // The write end stays open, unused, until this process ends: its closing is what the
    // step waits for.
    qCInfo(lcFiles).noquote() << u"replacement step started (pid %1) for"_s.arg(pid)
                              << plan.programFile;
    return true;
}

std::optional<int> runIfAsked(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], stepArgument()) != 0)
        return std::nullopt;
    bool fdOk = false;
    bool waitOk = false;
    const int fd = argc == 8 ? QByteArray(argv[2]).toInt(&fdOk) : -1;
    const int waitMs = argc == 8 ? QByteArray(argv[3]).toInt(&waitOk) : 0;
    if (!fdOk || !waitOk || fd < 3 || waitMs <= 0) {
        qCWarning(lcFiles) << "replacement step: started without its arguments; nothing done";
        return 2;
    }
    Plan plan;
    plan.waitMs = waitMs;
    plan.baseFolder = QFile::decodeName(argv[4]);
    plan.programFile = QFile::decodeName(argv[5]);
    plan.publicKey = QString::fromLatin1(argv[6]);
    plan.runningVersion = QString::fromLatin1(argv[7]);
    return runStep(fd, plan);
}

} // namespace replacement
