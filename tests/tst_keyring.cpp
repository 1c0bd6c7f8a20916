// The remembered login password in the desktop's keyring: a real Secret Service (GNOME
// Keyring) on a private session bus of the test's own, never the bus or the keyring of
// whoever runs the tests. The bus has no service files, so nothing is started on demand:
// once the keyring daemon is stopped, no Secret Service answers.

#include "app/inifile.h"
#include "app/keyring.h"
#include "app/startup.h"
#include "app/vault.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kSecrets = u"org.freedesktop.secrets"_s;

void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

} // namespace

class TestKeyring : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;

    PasswordVault vault() const { return PasswordVault(m_dir.filePath(u"login.key"_s)); }
    QString settings(const QString& name) const { return m_dir.filePath(name); }
    // Asks the bus whether the name has an owner, without calling the service: a call would
    // be a use of the keyring of its own.
    bool secretsAnswer() const {
        QProcess ask;
        ask.start(u"dbus-send"_s,
                  {u"--bus="_s + m_address, u"--print-reply"_s, u"--dest=org.freedesktop.DBus"_s,
                   u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus.NameHasOwner"_s,
                   u"string:"_s + kSecrets});
        return ask.waitForFinished(10000) && ask.exitCode() == 0 &&
               ask.readAllStandardOutput().contains("boolean true");
    }

private Q_SLOTS:
    void initTestCase() {
        const QString daemon = QStandardPaths::findExecutable(u"gnome-keyring-daemon"_s);
        const QString dbus = QStandardPaths::findExecutable(u"dbus-daemon"_s);
        if (daemon.isEmpty() || dbus.isEmpty() ||
            QStandardPaths::findExecutable(u"dbus-send"_s).isEmpty())
            QSKIP("gnome-keyring-daemon or D-Bus is not installed (scripts/install-deps.sh)");
        QVERIFY(m_dir.isValid());
        // The keyring's files and sockets stay in the test's folder.
        for (const char* folder : {"home", "data", "config", "runtime"}) {
            QVERIFY(QDir(m_dir.path()).mkpath(QString::fromLatin1(folder)));
            QFile::setPermissions(m_dir.filePath(QString::fromLatin1(folder)),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner);
        }
        qputenv("HOME", QFile::encodeName(m_dir.filePath(u"home"_s)));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(u"data"_s)));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(u"config"_s)));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.filePath(u"runtime"_s)));

        QFile config(m_dir.filePath(u"bus.conf"_s));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(
            QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                "Configuration 1.0//EN\" "
                "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                "<auth>EXTERNAL</auth>"
                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                .arg(m_dir.filePath(u"runtime"_s))
                .toUtf8());
        config.close();
        m_bus.start(dbus,
                    {u"--config-file"_s, config.fileName(), u"--nofork"_s, u"--print-address=1"_s});
        QVERIFY2(m_bus.waitForStarted(), "dbus-daemon did not start");
        QTRY_VERIFY2(m_bus.canReadLine() || m_bus.state() == QProcess::NotRunning,
                     "dbus-daemon printed no address");
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY2(!m_address.isEmpty(), "dbus-daemon printed no address");
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());

        // Unlocked with a known password on its standard input, as a desktop login does;
        // the first unlock makes the login keyring, the default one.
        m_keyring.start(daemon, {u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s});
        QVERIFY2(m_keyring.waitForStarted(), "gnome-keyring-daemon did not start");
        m_keyring.write("keyring-test-password");
        m_keyring.closeWriteChannel();
        QTRY_VERIFY2_WITH_TIMEOUT(secretsAnswer() || m_keyring.state() == QProcess::NotRunning,
                                  "gnome-keyring-daemon never took org.freedesktop.secrets", 20000);
        QVERIFY2(secretsAnswer(), m_keyring.readAllStandardError().constData());
    }
    void cleanupTestCase() {
        stop(m_keyring);
        stop(m_bus);
    }

    void storeReadClear() {
        const Keyring one(settings(u"a/orbelin.ini"_s));
        const Keyring other(settings(u"b/orbelin.ini"_s));
        QCOMPARE(one.read(), std::optional<QString>(QString()));
        const QString password = u"비밀#1 똠"_s;
        QVERIFY2(one.store(password), "the keyring did not confirm the password");
        QCOMPARE(one.read(), std::optional<QString>(password));
        // Another base folder's settings file has a password of its own.
        QCOMPARE(other.read(), std::optional<QString>(QString()));
        QVERIFY(other.store(u"other"_s));
        QVERIFY(one.store(u"second"_s));
        QCOMPARE(one.read(), std::optional<QString>(u"second"_s));
        QCOMPARE(other.read(), std::optional<QString>(u"other"_s));
        QVERIFY(one.clear());
        QCOMPARE(one.read(), std::optional<QString>(QString()));
        QCOMPARE(other.read(), std::optional<QString>(u"other"_s));
        QVERIFY(other.clear());
    }

    void loginSectionThroughTheKeyring() {
        const QString path = settings(u"section.ini"_s);
        const Keyring keyring(path);
        IniFile ini(path);
        writeLoginSection(ini, vault(), {true, u"agent01"_s, u"Secret#1"_s, u"0101"_s}, &keyring);
        QVERIFY(ini.save());
        QVERIFY2(IniFile(path).readString(u"login"_s, u"password"_s).isEmpty(),
                 "the settings file still holds the password the keyring took");
        QCOMPARE(keyring.read(), std::optional<QString>(u"Secret#1"_s));
        const LoginSection read = readLoginSection(IniFile(path), vault(), &keyring);
        QVERIFY(read.save);
        QCOMPARE(read.user, u"agent01"_s);
        QCOMPARE(read.password, u"Secret#1"_s);

        // Unchecked forgets it in the keyring as well.
        writeLoginSection(ini, vault(), {false, u"agent01"_s, u"Secret#1"_s, u"0101"_s}, &keyring);
        QCOMPARE(keyring.read(), std::optional<QString>(QString()));
    }

    void movesOverOnce() {
        const QString path = settings(u"move.ini"_s);
        {
            IniFile ini(path);
            writeLoginSection(ini, vault(), {true, u"agent01"_s, u"Moved#2"_s, u"0101"_s});
            QVERIFY(ini.save());
        }
        QVERIFY(IniFile(path)
                    .readString(u"login"_s, u"password"_s)
                    .startsWith(PasswordVault::marker()));
        const Keyring keyring(path);
        IniFile ini(path);
        QVERIFY2(movePasswordToKeyring(ini, vault(), keyring), "the stored password did not move");
        QVERIFY(ini.save());
        QVERIFY2(IniFile(path).readString(u"login"_s, u"password"_s).isEmpty(),
                 "the moved password is still in the settings file");
        QCOMPARE(keyring.read(), std::optional<QString>(u"Moved#2"_s));
        IniFile again(path);
        QVERIFY2(!movePasswordToKeyring(again, vault(), keyring), "a second move happened");
        QCOMPARE(readLoginSection(again, vault(), &keyring).password, u"Moved#2"_s);
        // A clear password of an earlier version moves as well.
        again.writeString(u"login"_s, u"password"_s, u"Plain#3"_s);
        QVERIFY(movePasswordToKeyring(again, vault(), keyring));
        QCOMPARE(keyring.read(), std::optional<QString>(u"Plain#3"_s));
        QVERIFY(keyring.clear());
    }

    // Last: the keyring daemon stops, and no Secret Service answers any more.
    void fallbackWithoutSecretService() {
        const QString path = settings(u"fallback.ini"_s);
        const Keyring keyring(path);
        {
            IniFile ini(path);
            writeLoginSection(ini, vault(), {true, u"agent01"_s, u"Kept#4"_s, u"0101"_s});
            QVERIFY(ini.save());
        }
        stop(m_keyring);
        QTRY_VERIFY2(!secretsAnswer(), "the Secret Service still answers");

        QVERIFY2(!keyring.read().has_value(), "a password was read without a Secret Service");
        QVERIFY(!keyring.store(u"x"_s));
        IniFile ini(path);
        QVERIFY2(!movePasswordToKeyring(ini, vault(), keyring),
                 "a move without a keyring reported success");
        QVERIFY2(ini.readString(u"login"_s, u"password"_s).startsWith(PasswordVault::marker()),
                 "the password left the file although no keyring took it");
        QCOMPARE(readLoginSection(ini, vault(), &keyring).password, u"Kept#4"_s);

        // A new password goes to the file, protected, as without a keyring.
        writeLoginSection(ini, vault(), {true, u"agent01"_s, u"New#5"_s, u"0101"_s}, &keyring);
        const QString stored = ini.readString(u"login"_s, u"password"_s);
        QVERIFY2(stored.startsWith(PasswordVault::marker()), qPrintable(stored));
        QCOMPARE(readLoginSection(ini, vault(), &keyring).password, u"New#5"_s);
    }
};

QTEST_GUILESS_MAIN(TestKeyring)
#include "tst_keyring.moc"
