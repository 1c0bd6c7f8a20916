#include "app/singleinstance.h"

#include "app/logging.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMainWindow>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Why a folder will not hold the lock and the socket, in the agent's words; empty when it
// will. Whoever else may write there could take the names first and keep the client from
// starting, or answer a second start in its place.
QString unsafeBecause(const QString& folder) {
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return QString::fromLocal8Bit(::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return u"폴더가 아니라 링크입니다"_s;
    if (!S_ISDIR(st.st_mode))
        return u"폴더가 아닙니다"_s;
    if (st.st_uid != ::geteuid())
        return u"다른 사용자의 폴더입니다"_s;
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return u"다른 사용자도 쓸 수 있는 폴더입니다"_s;
    return {};
}

// The user's runtime folder when the session has one that only this user can write: the
// names there are a digest of the base folder's path. Otherwise a folder of the client's
// own in the base folder: never a shared temporary folder, where anyone could take a
// predictable name first.
struct Place {
    QString folder;
    QString prefix;    // of the two names in it
    bool ours = false; // a folder the client makes and answers for
};

Place placeFor(const QString& baseFolder) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && unsafeBecause(runtime).isEmpty()) {
        QString canonical = QDir(baseFolder).canonicalPath();
        if (canonical.isEmpty())
            canonical = QDir::cleanPath(QDir(baseFolder).absolutePath());
        const QByteArray digest =
            QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256)
                .toHex()
                .left(16);
        return {runtime, u"orbelin-"_s + QString::fromLatin1(digest), false};
    }
    return {QDir(QDir(baseFolder).absolutePath()).filePath(u".orbelin-run"_s),
            u"instance"_s, true};
}

QString nameIn(const Place& place, const QString& suffix) {
    return QDir(place.folder).filePath(place.prefix + suffix);
}

// The window a second start should bring up: an open dialog first, then the desk, then
// whatever else shows (the login dialog before the desk exists).
QWidget* frontWindow() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    QWidget* any = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
            continue;
        if (qobject_cast<QMainWindow*>(w))
            return w;
        if (!any)
            any = w;
    }
    return any;
}

} // namespace

SingleInstance::SingleInstance(const QString& baseFolder, QObject* parent)
    : QObject(parent) {
    const Place place = placeFor(baseFolder);
    if (place.ours && ::mkdir(QFile::encodeName(place.folder).constData(), 0700) != 0 &&
        errno != EEXIST) {
        runUnlocked(place.folder, QString::fromLocal8Bit(::strerror(errno)));
        return;
    }
    // Checked before every use, made here or not: a folder someone else made first under
    // this name is not taken for ours.
    if (const QString problem = unsafeBecause(place.folder); !problem.isEmpty()) {
        runUnlocked(place.folder, problem);
        return;
    }
    m_lock = std::make_unique<QLockFile>(nameIn(place, u".lock"_s));
    // A lock is never old enough to be taken from a process that still runs.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        claim(baseFolder);
        return;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        runUnlocked(place.folder, u"잠금 파일을 만들 수 없습니다"_s);
        return;
    }
    m_otherRuns = true;
    askForward(baseFolder);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockFileFor(const QString& baseFolder) {
    return nameIn(placeFor(baseFolder), u".lock"_s);
}

QString SingleInstance::socketFor(const QString& baseFolder) {
    return nameIn(placeFor(baseFolder), u".socket"_s);
}

void SingleInstance::runUnlocked(const QString& folder, const QString& reason) {
    // The agent gets a desk all the same: a folder that cannot hold the lock must not
    // keep the client from starting. Two starts for the same base folder are then not
    // told apart, which whoever reads the line can mend.
    qCWarning(lcApp) << "no lock for the base folder in" << folder << ":" << reason;
    m_lock.reset();
    const QByteArray line = u"orbelin: 실행 잠금 폴더 %1 을(를) 쓸 수 없습니다(%2). "
                                           "잠금 없이 시작합니다. 관리자에게 알려 주십시오.\n"_s
                                .arg(QDir::toNativeSeparators(folder), reason)
                                .toLocal8Bit();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}

void SingleInstance::claim(const QString& baseFolder) {
    const QString name = socketFor(baseFolder);
    // Holding the lock, a socket file left there can only be a crashed start's.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        qCWarning(lcApp) << "a second start cannot reach this one:" << m_server->errorString();
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            s->disconnectFromServer();
        }
        bringForward();
    });
}

void SingleInstance::askForward(const QString& baseFolder) {
    QLocalSocket socket;
    socket.connectToServer(socketFor(baseFolder));
    const bool reached = socket.waitForConnected(3000);
    if (reached)
        socket.disconnectFromServer();
    const QByteArray folder = QDir::toNativeSeparators(baseFolder).toLocal8Bit();
    std::fprintf(stderr, "orbelin: %s 에서 이미 실행 중입니다%s\n", folder.constData(),
                 reached ? "; 실행 중인 창을 앞으로 가져옵니다." : ".");
    std::fflush(stderr);
}

void SingleInstance::bringForward() {
    qCInfo(lcApp) << "a second start for this base folder: coming forward";
    Q_EMIT forwardRequested();
    QWidget* w = frontWindow();
    if (!w)
        return;
    if (w->isMinimized())
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->raise();
    w->activateWindow();
}
