#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real Secret Service for a test: a private D-Bus session bus of the test's own and a
// gnome-keyring-daemon on it, unlocked with a known password, its files in a temporary
// folder. The bus has no service files, so nothing is started on demand: once stop() ends
// the daemon, no Secret Service answers. Never the bus or the keyring of whoever runs the
// tests: start() points this process's session bus at the private one.
class PrivateKeyring {
public:
    PrivateKeyring() = default;
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // False with why() when the programs are missing (installed() tells) or did not come up.
    static bool installed();
    bool start();
    QString why() const { return m_why; }
    // Ends the daemon; the bus stays, answering that nobody holds the service.
    void stop();
    // Whether the Secret Service's name has an owner on the private bus, asked of the bus
    // without calling the service.
    bool answers() const;

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_daemon;
    QString m_address;
    QString m_why;
};
