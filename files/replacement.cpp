#include "files/replacement.h"

#include "app/logging.h"
#include "files/recordings.h"
#include "files/update.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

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

int runStep(int waitFd, int waitMs, const QString& base, const QString& name,
            const QString& publicKey, const QString& runningVersion) {
    closeInherited(waitFd);
    struct stat pipeStat {};
    if (::fstat(waitFd, &pipeStat) != 0 || !S_ISFIFO(pipeStat.st_mode)) {
        qCWarning(lcFiles) << "replacement step: nothing to wait on; nothing replaced";
        return 2;
    }
    const auto giveUp = [&](const QString& why) {
        qCWarning(lcFiles).noquote()
            << "replacement step: program not replaced:" << why << "- the program file"
            << QDir(base).filePath(name) << "stays as it was, update.exe beside it";
        return 1;
    };

    qCInfo(lcFiles).noquote() << "replacement step: waiting for the program to end";
    if (!waitForEnd(waitFd, waitMs))
        return giveUp(QStringLiteral("the program did not end within %1 ms").arg(waitMs));
    ::close(waitFd);

    if (!recordings::isPlainName(name))
        return giveUp(QStringLiteral("\"%1\" is no plain file name").arg(name));
    const QDir dir(base);
    const QByteArray programPath = QFile::encodeName(dir.filePath(name));
    const QByteArray updatePath = QFile::encodeName(dir.filePath(update::updateFileName()));

    struct stat program {};
    if (::stat(programPath.constData(), &program) != 0)
        return giveUp(QStringLiteral("no program file: ") + errnoText());
    if (!S_ISREG(program.st_mode))
        return giveUp(QStringLiteral("the program file is not a regular file"));

    QFile next(QFile::decodeName(updatePath));
    if (!next.open(QIODevice::ReadOnly))
        return giveUp(QStringLiteral("update.exe cannot be read: ") + next.errorString());
    const QByteArray bytes = next.readAll();
    const update::Check check = update::verify(bytes, publicKey);
    if (check != update::Check::Good)
        return giveUp(QStringLiteral("update.exe fails its check: ") + update::checkReason(check));
    const std::optional<QVersionNumber> offered = update::blockVersion(bytes);
    if (!update::versionProblem(offered, runningVersion).isEmpty())
        return giveUp(
            QStringLiteral("update.exe (version %1) is not newer than the running "
                           "version \"%2\"")
                .arg(offered ? offered->toString() : QStringLiteral("none"), runningVersion));
    // The run bit and the rest of the old file's permissions go with the name.
    if (::fchmod(next.handle(), program.st_mode & 07777) != 0)
        return giveUp(QStringLiteral("update.exe cannot take the program's permissions: ") +
                      errnoText());
    // The file renamed must be the one just checked.
    struct stat opened {};
    struct stat named {};
    if (::fstat(next.handle(), &opened) != 0 || ::stat(updatePath.constData(), &named) != 0 ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
        return giveUp(QStringLiteral("update.exe changed while it was checked"));
    if (::rename(updatePath.constData(), programPath.constData()) != 0)
        return giveUp(QStringLiteral("rename failed: ") + errnoText());
    next.close();
    qCInfo(lcFiles).noquote() << "replacement step: program file" << QFile::decodeName(programPath)
                              << "replaced";

    if (::chdir(QFile::encodeName(base).constData()) != 0) {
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
                           QFile::encodeName(plan.baseFolder), QFile::encodeName(plan.programName),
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
        return fail(QStringLiteral("%1: %2").arg(helper, errnoText(rc)));
    }
    // The write end stays open, unused, until this process ends: its closing is what the
    // step waits for.
    qCInfo(lcFiles).noquote() << QStringLiteral("replacement step started (pid %1) for").arg(pid)
                              << QDir(plan.baseFolder).filePath(plan.programName);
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
    return runStep(fd, waitMs, QFile::decodeName(argv[4]), QFile::decodeName(argv[5]),
                   QString::fromLatin1(argv[6]), QString::fromLatin1(argv[7]));
}

} // namespace replacement
