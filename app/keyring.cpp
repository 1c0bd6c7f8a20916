/*
 * Keeps one login password in the desktop keyring through libsecret's blocking calls. Reading,
 * storing and clearing all find the item by the same schema and the same settings path, so
 * changing either one leaves passwords stored earlier out of reach. Failures are logged here and
 * reach the caller only as an empty optional or false.
 */
#include "app/keyring.h"

#include "app/logging.h"

#include <libsecret/secret.h>

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

const SecretSchema* schema() {
    // The attribute is the settings file's absolute path; the schema's name keeps the
    // items apart from every other program's.
    static const SecretSchema s = {
        "org.orbelin.LoginPassword",
        SECRET_SCHEMA_NONE,
        {{"settings", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &s;
}

// Logs what went wrong in the service's own words and frees it; the password is never
// part of an error.
void logError(const char* what, GError* error) {
    if (!error)
        return;
    qCInfo(lcApp).noquote() << "keyring:" << what << "-" << QString::fromUtf8(error->message);
    g_error_free(error);
}

} // namespace

// Made absolute once, here, so a later change of working directory does not lead to another item.
Keyring::Keyring(QString settingsFile)
    : m_settingsFile(QFileInfo(settingsFile).absoluteFilePath()) {}

std::optional<QString> Keyring::read() const {
    GError* error = nullptr;
    const QByteArray item = m_settingsFile.toUtf8();
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "settings",
                                               item.constData(), nullptr);
    if (error) {
        logError("no password read", error);
        return std::nullopt;
    }
    // Null without an error means the service answered but holds no such item, which differs from
    // the failure above.
    if (!found)
        return QString();
    QString password = QString::fromUtf8(found);
    // libsecret's own release function, which wipes the buffer before freeing it.
    secret_password_free(found);
    return password;
}

bool Keyring::store(const QString& password) const {
    GError* error = nullptr;
    const QByteArray item = m_settingsFile.toUtf8();
    QByteArray secret = password.toUtf8();
    const gboolean stored = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, "Orbelin login", secret.constData(), nullptr, &error,
        "settings", item.constData(), nullptr);
    // Overwrites the UTF-8 copy made here; the caller's string is untouched.
    secret.fill('\0');
    logError("password not stored", error);
    return stored;
}

bool Keyring::clear() const {
    GError* error = nullptr;
    const QByteArray item = m_settingsFile.toUtf8();
    // The returned flag is ignored because it is also false when nothing matched; only the error
    // tells a failure.
    secret_password_clear_sync(schema(), nullptr, &error, "settings", item.constData(), nullptr);
    if (error) {
        logError("password not removed", error);
        return false;
    }
    return true;
}
