/*
 * Encrypts a password with libsodium's secretbox under a random key kept in a file of its own, and
 * turns the stored text back into the password. Protecting creates the key file when there is
 * none; unprotecting only reads it, so opening a value never makes a new key. Both fetch the key
 * into a stack buffer through loadKey() and wipe it once the box is made or opened.
 */
#include "app/vault.h"

#include "app/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// sodium_init() returns 1 when the library is already set up, so only a negative result counts as
// failure; the static keeps the first answer.
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

PasswordVault::PasswordVault(QString keyFile)
    : m_keyFile(std::move(keyFile)) {}

QString PasswordVault::defaultKeyFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(u"orbelin/login.key"_s);
}

bool PasswordVault::loadKey(bool create, unsigned char* key) const {
    const QByteArray path = QFile::encodeName(m_keyFile);
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && create) {
        QDir().mkpath(QFileInfo(m_keyFile).absolutePath());
        ::chmod(QFile::encodeName(QFileInfo(m_keyFile).absolutePath()).constData(), 0700);
        // O_EXCL lets just one of two processes create the file; the other fails here and reads
        // the winner's key below.
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            crypto_secretbox_keygen(key);
            const bool written =
                ::write(fd, key, crypto_secretbox_KEYBYTES) == crypto_secretbox_KEYBYTES;
            ::close(fd);
            // A partly written file would fail the length check on every later load and never be
            // replaced, so it is removed.
            if (!written) {
                ::unlink(path.constData());
                return false;
            }
            return true;
        }
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC); // lost a race: read theirs
    }
    if (fd < 0)
        return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
                    ::read(fd, key, crypto_secretbox_KEYBYTES) == crypto_secretbox_KEYBYTES;
    if (ok && (st.st_mode & 077) != 0)
        ::fchmod(fd, 0600); // someone widened it: take it back to the owner alone
    ::close(fd);
    return ok;
}

QString PasswordVault::protect(const QString& clear) const {
    if (clear.isEmpty())
        return {};
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!sodiumReady() || !loadKey(true, key)) {
        qCWarning(lcApp) << "cannot use the password key file" << m_keyFile;
        return {};
    }
    const QByteArray plain = clear.toUtf8();
    // Nonce (24 bytes), MAC (16), then ciphertext as long as the UTF-8 text: 8 bytes of password
    // give 48, which is 64 Base64 characters after the marker.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(),
                   Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    // A nonce must not repeat under one key; a fresh one also makes equal passwords store
    // differently.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce, key);
    sodium_memzero(key, sizeof key);
    return marker().toString() + QString::fromLatin1(box.toBase64());
}

QString PasswordVault::unprotect(const QString& stored) const {
    if (!stored.startsWith(marker()))
        return stored;
    const QByteArray box = QByteArray::fromBase64(stored.mid(marker().size()).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    unsigned char key[crypto_secretbox_KEYBYTES];
    // Undecodable Base64 arrives here as an empty array. The size check also keeps the lengths
    // below from going negative.
    if (box.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) ||
        !sodiumReady() || !loadKey(false, key))
        return stored;
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    const qsizetype cipherLen = box.size() - crypto_secretbox_NONCEBYTES;
    QByteArray plain(cipherLen - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    const int rc = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
        static_cast<unsigned long long>(cipherLen), nonce, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0)
        return stored;
    return QString::fromUtf8(plain);
}
