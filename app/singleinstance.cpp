#include "app/singleinstance.h"

#include "app/logging.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMainWindow>
#include <QStandardPaths>
#include <QWidget>

#include <cstdio>

namespace {

QString runtimeName(const QString& baseFolder, const QString& suffix) {
    QString canonical = QDir(baseFolder).canonicalPath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QDir(baseFolder).absolutePath());
    const QByteArray digest =
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("orbelin-") + QString::fromLatin1(digest) + suffix);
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
    : QObject(parent)
    , m_lock(std::make_unique<QLockFile>(lockFileFor(baseFolder))) {
    // A lock is never old enough to be taken from a process that still runs.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        claim(baseFolder);
        return;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        // No runtime folder to lock in: run rather than refuse the agent a desk.
        qCWarning(lcApp) << "the base folder's lock could not be made:" << m_lock->fileName();
        return;
    }
    m_otherRuns = true;
    askForward(baseFolder);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockFileFor(const QString& baseFolder) {
    return runtimeName(baseFolder, QStringLiteral(".lock"));
}

QString SingleInstance::socketFor(const QString& baseFolder) {
    return runtimeName(baseFolder, QStringLiteral(".socket"));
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
