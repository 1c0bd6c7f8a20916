#pragma once

#include <QString>

#include <optional>

// The desktop's keyring (a Secret Service on the session bus: GNOME Keyring, KWallet),
// holding the remembered login password of one settings file. Every call asks the
// service over D-Bus and waits for its answer; no password is ever logged.
class Keyring {
public:
    // settingsFile names the item: two base folders keep two passwords.
    explicit Keyring(QString settingsFile);

    // The stored password, empty when none is stored; nothing when no Secret Service
    // answered.
    std::optional<QString> read() const;
    // True only when the service confirmed it holds the password.
    bool store(const QString& password) const;
    // True when the service answered (whether or not there was anything to remove).
    bool clear() const;

private:
    QString m_settingsFile;
};
