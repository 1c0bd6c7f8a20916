#include "files/update.h"

#include "app/logging.h"
#include "files/recordings.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace update {

namespace {

constexpr char kMagic[kMagicBytes + 1] = "ORBSIGv1";

static_assert(kPublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(kSecretKeyBytes == crypto_sign_SECRETKEYBYTES);
static_assert(kSignatureBytes == crypto_sign_BYTES);

bool sodiumReady() {
    // Idempotent and thread-safe; a failure leaves every check failing, never passing.
    return sodium_init() >= 0;
}

// What stood in the way of storing the file, in words the agent can pass on; the system's
// own text goes to the log.
QString storeProblem(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("폴더가 없습니다");
    case EACCES:
    case EPERM:
        return QStringLiteral("폴더에 쓸 권한이 없습니다");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("디스크 공간이 부족합니다");
    case EROFS:
        return QStringLiteral("읽기 전용 디스크입니다");
    case EISDIR:
        return QStringLiteral("update.exe 라는 이름의 폴더가 있습니다");
    default:
        return QStringLiteral("파일을 쓰는 중 오류가 났습니다");
    }
}

const unsigned char* bytes(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

} // namespace

QString updateFileName() {
    return QStringLiteral("update.exe");
}

QString checkReason(Check check) {
    switch (check) {
    case Check::Good:
        return {};
    case Check::NoKey:
        return QStringLiteral("업데이트를 확인할 공개키가 설정되어 있지 않습니다 "
                              "(orbelin.conf 의 [update] public_key).");
    case Check::BadKey:
        return QStringLiteral("설정된 업데이트 공개키가 올바르지 않습니다 "
                              "(orbelin.conf 의 [update] public_key).");
    case Check::NoBlock:
        return QStringLiteral("받은 파일에 서명이 없습니다 (서명되지 않았거나 잘린 파일입니다).");
    case Check::WrongKey:
        return QStringLiteral("받은 파일이 설정된 공개키가 아닌 다른 키로 서명되었습니다.");
    case Check::BadSignature:
        return QStringLiteral("받은 파일의 서명이 맞지 않습니다 (변조되었거나 손상된 파일입니다).");
    }
    return {};
}

std::optional<QByteArray> decodePublicKey(const QString& base64) {
    const QByteArray::FromBase64Result r = QByteArray::fromBase64Encoding(
        base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r || r.decoded.size() != kPublicKeyBytes)
        return std::nullopt;
    return r.decoded;
}

QByteArray keyId(const QByteArray& publicKey) {
    QByteArray id(kKeyIdBytes, Qt::Uninitialized);
    if (!sodiumReady() ||
        crypto_generichash(reinterpret_cast<unsigned char*>(id.data()), size_t(id.size()),
                           bytes(publicKey), size_t(publicKey.size()), nullptr, 0) != 0)
        return {};
    return id;
}

bool hasBlock(const QByteArray& file) {
    return file.size() >= kBlockBytes && file.endsWith(QByteArrayView(kMagic, kMagicBytes));
}

QByteArray payload(const QByteArray& file) {
    return hasBlock(file) ? file.left(file.size() - kBlockBytes) : file;
}

QByteArray sign(const QByteArray& program, const QByteArray& secretKey) {
    if (secretKey.size() != kSecretKeyBytes || !sodiumReady())
        return {};
    QByteArray signature(kSignatureBytes, Qt::Uninitialized);
    if (crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             bytes(program), quint64(program.size()), bytes(secretKey)) != 0)
        return {};
    // The last 32 bytes of a libsodium secret key are its public key.
    const QByteArray id = keyId(secretKey.right(kPublicKeyBytes));
    if (id.isEmpty())
        return {};
    return program + signature + id + QByteArray(kMagic, kMagicBytes);
}

Check verify(const QByteArray& file, const QString& publicKeyBase64) {
    if (publicKeyBase64.trimmed().isEmpty())
        return Check::NoKey;
    const std::optional<QByteArray> key = decodePublicKey(publicKeyBase64);
    if (!key)
        return Check::BadKey;
    if (!hasBlock(file))
        return Check::NoBlock;
    const qsizetype signedBytes = file.size() - kBlockBytes;
    const QByteArray signature = file.mid(signedBytes, kSignatureBytes);
    const QByteArray id = file.mid(signedBytes + kSignatureBytes, kKeyIdBytes);
    if (!sodiumReady())
        return Check::BadSignature;
    if (crypto_sign_verify_detached(bytes(signature), bytes(file), quint64(signedBytes),
                                    bytes(*key)) == 0)
        return Check::Good;
    return id == keyId(*key) ? Check::BadSignature : Check::WrongKey;
}

Received receive(const QString& baseFolder, const QByteArray& data,
                 const QString& publicKeyBase64) {
    // A key that cannot pass anything is known before a byte is written.
    const Check keyCheck = verify(QByteArray(), publicKeyBase64);
    if (keyCheck == Check::NoKey || keyCheck == Check::BadKey)
        return {false, checkReason(keyCheck)};

    const QDir base(baseFolder);
    const QString target = base.filePath(updateFileName());
    // Removed when this function leaves, unless it became "update.exe": a half-written or
    // refused file never carries that name, and nothing of it stays behind.
    QTemporaryFile part(base.filePath(updateFileName() + QStringLiteral(".part-XXXXXX")));
    // errno of the call that failed, taken before anything else can change it.
    const auto writeFailed = [&](int err) {
        qCWarning(lcFiles).noquote() << "update not stored in" << baseFolder << ":"
                                     << QString::fromLocal8Bit(std::strerror(err));
        return Received{false, QStringLiteral("받은 파일을 %1 에 저장할 수 없습니다: %2.")
                                   .arg(QDir::toNativeSeparators(baseFolder), storeProblem(err))};
    };
    errno = 0;
    if (!part.open())
        return writeFailed(errno);
    if (part.write(data) != data.size() || !part.flush())
        return writeFailed(errno);
    // Written through to the disk before it is checked: a full disk shows here, not later
    // as a truncated program file.
    if (::fsync(part.handle()) != 0)
        return writeFailed(errno);

    // Checked as it lies on the disk, which is what will run.
    if (!part.seek(0))
        return writeFailed(errno);
    const QByteArray stored = part.readAll();
    if (stored.size() != data.size())
        return writeFailed(errno);
    const Check check = verify(stored, publicKeyBase64);
    if (check != Check::Good) {
        qCWarning(lcFiles).noquote()
            << QStringLiteral("update of %1 bytes refused:").arg(data.size()) << checkReason(check);
        return {false, checkReason(check)};
    }

    // One rename: "update.exe" is either the earlier file or the whole checked one.
    if (std::rename(QFile::encodeName(part.fileName()).constData(),
                    QFile::encodeName(target).constData()) != 0)
        return writeFailed(errno);
    part.setAutoRemove(false);
    qCInfo(lcFiles).noquote() << QStringLiteral("update of %1 bytes stored as").arg(data.size())
                              << target;
    return {true, {}};
}

QString refusedMessage(const QString& reason) {
    return QStringLiteral("프로그램 업데이트를 설치하지 않았습니다.\n%1\n지금 버전으로 계속 "
                          "사용할 수 있습니다.")
        .arg(reason);
}

std::optional<QByteArray> versionCheck(const QString& baseFolder, const QString& programName) {
    // Under its own name: on a file system that tells letter case apart, the lower-case
    // name would miss a program named with capitals.
    const QFileInfo program(QDir(baseFolder).filePath(programName));
    if (programName.isEmpty() || !program.isFile())
        return std::nullopt;
    return recordings::versionCheckMessage(programName, program.lastModified());
}

} // namespace update
