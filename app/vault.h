#pragma once

#include <QString>

// Keeps the remembered login password out of the settings file in clear. The key is a
// per-user secret in a file only that user can read, outside the settings file, so a
// copied settings file alone does not give the password away.
class PasswordVault {
public:
    explicit PasswordVault(QString keyFile = defaultKeyFile());

    static QString defaultKeyFile();
    static constexpr QStringView marker() { return u"sbx1:"; }

    // Empty stays empty. Returns an empty text when the key cannot be made, so a
    // failure never writes the password in clear.
    QString protect(const QString& clear) const;

    // A value without the marker, or one that no longer opens (another user's key, a
    // damaged value), is taken as a clear password written by an earlier version.
    QString unprotect(const QString& stored) const;

private:
    bool loadKey(bool create, unsigned char* key) const;

    QString m_keyFile;
};
