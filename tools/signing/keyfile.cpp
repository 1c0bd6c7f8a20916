/*
 * Creates signing key pairs and moves the secret key to and from its file. A new pair goes from
 * generateKeyPair to writeSecretKey; later runs get the secret key back through readSecretKey and
 * derive the public key from it, so no public key file is needed. Failures come back as an empty
 * result or false, with a message in *error from the file functions.
 */
#include "keyfile.h"

#include "files/update.h"

#include <QFile>

#include <sodium.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace signing {

namespace {

QString errnoText(int e = errno) {
    return QString::fromLocal8Bit(std::strerror(e));
}

} // namespace

KeyPair generateKeyPair() {
    // sodium_init gives 1 when already initialised, so only a negative result is a failure;
    // callers see it as empty keys.
    if (sodium_init() < 0)
        return {};
    KeyPair k{QByteArray(update::kPublicKeyBytes, Qt::Uninitialized),
              QByteArray(update::kSecretKeyBytes, Qt::Uninitialized)};
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(k.publicKey.data()),
                        reinterpret_cast<unsigned char*>(k.secretKey.data()));
    return k;
}

QByteArray publicKeyOf(const QByteArray& secretKey) {
    return secretKey.size() == update::kSecretKeyBytes ? secretKey.right(update::kPublicKeyBytes)
                                                       : QByteArray();
}

QString publicKeyText(const QByteArray& publicKey) {
    return QString::fromLatin1(publicKey.toBase64());
}

bool writeSecretKey(const QString& path, const QByteArray& secretKey, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes an existing path fail, and mode 0600 applies from creation, so the key is at no
    // moment readable by others.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = u"%1: %2"_s.arg(path, errnoText());
        return false;
    }
    const QByteArray line = secretKey.toBase64() + '\n';
    const bool written =
        ::write(fd, line.constData(), size_t(line.size())) == line.size() && ::fsync(fd) == 0;
    // Saved here because close and unlink can overwrite errno.
    const int e = errno;
    ::close(fd);
    // A partial file must go, or O_EXCL would block the next try.
    if (!written) {
        ::unlink(name.constData());
        *error = u"%1: %2"_s.arg(path, errnoText(e));
        return false;
    }
    return true;
}

std::optional<QByteArray> readSecretKey(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = u"%1: %2"_s.arg(path, f.errorString());
        return std::nullopt;
    }
    struct stat st {};
    // Checks the open handle, so the file tested is the file read. Mode 0640 leaves 040 under the
    // mask and is refused; 0600 and 0400 leave 0.
    if (::fstat(f.handle(), &st) != 0 || (st.st_mode & 077) != 0) {
        *error = u"%1: others may read this secret key; make it readable by its "
                                "owner alone (chmod 600) or make a new key pair"_s
                     .arg(path);
        return std::nullopt;
    }
    // Decoding aborts at any character outside Base64, so the newline that writeSecretKey adds has
    // to be trimmed first.
    const QByteArray::FromBase64Result r = QByteArray::fromBase64Encoding(
        f.readAll().trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r || r.decoded.size() != update::kSecretKeyBytes) {
        *error = u"%1: not a secret key written by orbsign keygen"_s.arg(path);
        return std::nullopt;
    }
    return r.decoded;
}

} // namespace signing
