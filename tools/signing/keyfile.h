#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The publisher's key pair, for the signing tool and the tests. The secret key lives in a
// file of its own that only its owner can read, kept by whoever signs releases and never
// beside the sources; the public key goes into every client's orbelin.conf.
namespace signing {

struct KeyPair {
    QByteArray publicKey; // 32 bytes
    QByteArray secretKey; // 64 bytes; its last 32 are the public key
};

KeyPair generateKeyPair();
// The public key of a secret key.
QByteArray publicKeyOf(const QByteArray& secretKey);
// The text that goes after "public_key=" in orbelin.conf.
QString publicKeyText(const QByteArray& publicKey);

// Writes the secret key as one line of Base64, readable by its owner alone, and never over
// an existing file (a key pair that is lost cannot sign the next release).
bool writeSecretKey(const QString& path, const QByteArray& secretKey, QString* error);
// Refuses a file that others may read: a secret key seen by anyone else is no longer secret.
std::optional<QByteArray> readSecretKey(const QString& path, QString* error);

} // namespace signing
