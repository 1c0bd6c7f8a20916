/*
 * Brings up a private D-Bus session bus with a keyring daemon on it, and ends both again. The
 * order in start() matters: the folders and the bus configuration come before the bus, and the
 * keyring daemon needs the address which the running bus prints. A step that fails leaves its
 * reason in m_why and returns false; what was already started then runs on until the destructor.
 * answers() is also how start() learns that the keyring is ready.
 */
#include "privatekeyring.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// Asks the process to quit and kills it only after five seconds. One that is not running is left
// alone, so the destructor may follow stop().
void end(QProcess& p) {
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

} // namespace

// The keyring daemon goes first, while the bus it is connected to still runs.
PrivateKeyring::~PrivateKeyring() {
    end(m_daemon);
    end(m_bus);
}

bool PrivateKeyring::installed() {
    for (const QString& program : {u"gnome-keyring-daemon"_s, u"dbus-daemon"_s, u"dbus-send"_s})
        if (QStandardPaths::findExecutable(program).isEmpty())
            return false;
    return true;
}

bool PrivateKeyring::start() {
    if (!installed()) {
        m_why = u"gnome-keyring-daemon or D-Bus is not installed (scripts/install-deps.sh)"_s;
        return false;
    }
    if (!m_dir.isValid()) {
        m_why = u"no temporary folder"_s;
        return false;
    }
    // The daemon's files and sockets stay in the temporary folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the children get these folders: env is a copy, and this process keeps its own HOME.
    // Owner-only access is what the XDG specification demands of the runtime folder.
    for (const auto& [variable, folder] :
         {std::pair{"HOME", "home"}, std::pair{"XDG_DATA_HOME", "data"},
          std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_RUNTIME_DIR", "runtime"}}) {
        const QString path = m_dir.filePath(QString::fromLatin1(folder));
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
        env.insert(QString::fromLatin1(variable), path);
    }

    QFile config(m_dir.filePath(u"bus.conf"_s));
    if (!config.open(QIODevice::WriteOnly)) {
        m_why = u"cannot write the bus configuration"_s;
        return false;
    }
    // EXTERNAL alone, and the eavesdrop rules of the system's own session bus: without them
    // dbus-daemon 1.14 answers no call.
    config.write(QStringLiteral(
                     "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                     "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                     "<auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                     .arg(m_dir.filePath(u"runtime"_s))
                     .toUtf8());
    config.close();
    m_bus.setProcessEnvironment(env);
    // Without forking, the daemon stays the child that m_bus watches and can end. The address goes
    // to standard output (descriptor 1), where it is read below.
    m_bus.start(QStandardPaths::findExecutable(u"dbus-daemon"_s),
                {u"--config-file"_s, config.fileName(), u"--nofork"_s, u"--print-address=1"_s});
    if (!m_bus.waitForStarted() || !m_bus.waitForReadyRead(10000)) {
        m_why = u"dbus-daemon did not start: "_s + QString::fromUtf8(m_bus.readAllStandardError());
        return false;
    }
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_why = u"dbus-daemon printed no address"_s;
        return false;
    }
    // Set for this process too, since env reaches only the children. Qt connects its shared
    // session bus at first use, so start() has to run before anything here uses it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_address);

    // Unlocked with a known password on its standard input, as a desktop login does; the
    // first unlock makes the login keyring, the default one.
    m_daemon.setProcessEnvironment(env);
    m_daemon.start(QStandardPaths::findExecutable(u"gnome-keyring-daemon"_s),
                   {u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s});
    if (!m_daemon.waitForStarted()) {
        m_why = u"gnome-keyring-daemon did not start"_s;
        return false;
    }
    m_daemon.write("keyring-test-password");
    // No event loop runs here: the password is written before the channel closes.
    m_daemon.waitForBytesWritten(5000);
    m_daemon.closeWriteChannel();
    const QDeadlineTimer deadline(20000);
    // A started process does not yet hold the service name, so the bus is asked every 50 ms until
    // it does. The loop gives up when the daemon exits or 20 seconds have passed.
    while (!answers()) {
        if (m_daemon.state() == QProcess::NotRunning || deadline.hasExpired()) {
            m_why = u"gnome-keyring-daemon never took org.freedesktop.secrets: "_s +
                    QString::fromUtf8(m_daemon.readAllStandardError());
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

void PrivateKeyring::stop() {
    end(m_daemon);
}

bool PrivateKeyring::answers() const {
    QProcess ask;
    ask.start(u"dbus-send"_s,
              {u"--bus="_s + m_address, u"--print-reply"_s, u"--dest=org.freedesktop.DBus"_s,
               u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus.NameHasOwner"_s,
               u"string:org.freedesktop.secrets"_s});
    // The exit code only says that the bus replied; whether the name has an owner is in the
    // printed reply.
    return ask.waitForFinished(10000) && ask.exitCode() == 0 &&
           ask.readAllStandardOutput().contains("boolean true");
}
