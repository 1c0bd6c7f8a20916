#include "files/update.h"

#include "app/config.h"
#include "app/logging.h"
#include "app/savefile.h"
#include "files/recordings.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace update {

namespace {

constexpr char kMagicV1[kMagicBytes + 1] = "ORBSIGv1";
constexpr char kMagicV2[kMagicBytes + 1] = "ORBSIGv2";
constexpr int kMaxVersionParts = 8;
constexpr int kMaxPartDigits = 9; // every part fits an int

static_assert(kPublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(kSecretKeyBytes == crypto_sign_SECRETKEYBYTES);
static_assert(kSignatureBytes == crypto_sign_BYTES);

bool sodiumReady() {
    // Idempotent and thread-safe; a failure leaves every check failing, never passing.
    return sodium_init() >= 0;
}

// What stood in the way of storing the file, in words the agent can pass on; the system's
// own text goes to the log. A folder in the file's place is named: it is the one obstacle
// the agent can see and remove.
QString storeProblem(int err) {
    if (err == EISDIR)
        return u"update.exe 라는 이름의 폴더가 있습니다"_s;
    return savefile::problemText(err);
}

const unsigned char* bytes(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

const unsigned char* bytes(const char* a) {
    return reinterpret_cast<const unsigned char*>(a);
}

// Where the parts of a block lie in the file.
struct Block {
    int format = 0;             // 1 or 2
    qsizetype programBytes = 0; // the program ends here
    qsizetype signedBytes = 0;  // the signature starts here
    std::optional<QVersionNumber> version;
};

enum class Read { None, Damaged, Good };

Read readBlock(const QByteArray& file, Block* block) {
    if (!hasBlock(file))
        return Read::None;
    const qsizetype fixedStart = file.size() - kFixedBlockBytes;
    if (file.endsWith(QByteArrayView(kMagicV1, kMagicBytes))) {
        *block = {1, fixedStart, fixedStart, std::nullopt};
        return Read::Good;
    }
    // The version and its length, before the fixed part.
    if (fixedStart < 1)
        return Read::Damaged;
    const qsizetype n = quint8(file.at(fixedStart - 1));
    if (n < 1 || n > kMaxVersionBytes || fixedStart - 1 < n)
        return Read::Damaged;
    const qsizetype versionStart = fixedStart - 1 - n;
    const std::optional<QVersionNumber> version =
        parseVersion(QString::fromLatin1(file.mid(versionStart, n)));
    if (!version)
        return Read::Damaged;
    *block = {2, versionStart, fixedStart, version};
    return Read::Good;
}

// Ed25519ph over the bytes before the signature and the format's name.
bool signV2(const QByteArray& file, qsizetype signedBytes, const QByteArray& secretKey,
            unsigned char* signature) {
    crypto_sign_state state;
    return crypto_sign_init(&state) == 0 &&
           crypto_sign_update(&state, bytes(file), quint64(signedBytes)) == 0 &&
           crypto_sign_update(&state, bytes(kMagicV2), kMagicBytes) == 0 &&
           crypto_sign_final_create(&state, signature, nullptr, bytes(secretKey)) == 0;
}

bool signatureHolds(const QByteArray& file, const Block& b, const QByteArray& publicKey) {
    QByteArray signature = file.mid(b.signedBytes, kSignatureBytes);
    if (b.format == 1)
        return crypto_sign_verify_detached(bytes(signature), bytes(file), quint64(b.signedBytes),
                                           bytes(publicKey)) == 0;
    crypto_sign_state state;
    return crypto_sign_init(&state) == 0 &&
           crypto_sign_update(&state, bytes(file), quint64(b.signedBytes)) == 0 &&
           crypto_sign_update(&state, bytes(kMagicV2), kMagicBytes) == 0 &&
           crypto_sign_final_verify(&state, reinterpret_cast<unsigned char*>(signature.data()),
                                    bytes(publicKey)) == 0;
}

bool newer(const QVersionNumber& a, const QVersionNumber& b) {
    return QVersionNumber::compare(a.normalized(), b.normalized()) > 0;
}

} // namespace

std::optional<QVersionNumber> parseVersion(QStringView text) {
    if (text.isEmpty() || text.size() > kMaxVersionBytes)
        return std::nullopt;
    QList<int> parts;
    for (const QStringView part : text.split(u'.')) {
        if (part.isEmpty() || part.size() > kMaxPartDigits || parts.size() == kMaxVersionParts)
            return std::nullopt;
        // One spelling for each number: "01" would be "1" as well.
        if (part.size() > 1 && part.front() == u'0')
            return std::nullopt;
        int value = 0;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        parts.append(value);
    }
    return QVersionNumber(std::move(parts));
}

std::optional<QVersionNumber> stampedVersion(const QByteArray& program) {
    const QByteArrayView prefix(ORB_VERSION_STAMP_PREFIX);
    std::optional<QVersionNumber> found;
    for (qsizetype at = program.indexOf(prefix); at >= 0;
         at = program.indexOf(prefix, at + prefix.size())) {
        const qsizetype start = at + prefix.size();
        const qsizetype end = program.indexOf('\0', start);
        if (end < 0 || end - start > kMaxVersionBytes)
            continue;
        // The bare prefix of the code that searches here is no stamp.
        const std::optional<QVersionNumber> v =
            parseVersion(QString::fromLatin1(program.mid(start, end - start)));
        if (!v)
            continue;
        if (found && found->normalized() != v->normalized())
            return std::nullopt;
        found = v;
    }
    return found;
}

QString updateFileName() {
    return u"update.exe"_s;
}

QString checkReason(Check check) {
    switch (check) {
    case Check::Good:
        return {};
    case Check::NoKey:
        return u"이 컴퓨터에는 업데이트를 확인할 공개키가 설정되어 있지 않습니다. 관리자에게 "
               "알려 주십시오."_s;
    case Check::BadKey:
        return u"이 컴퓨터에 설정된 업데이트 공개키가 올바르지 않습니다. 관리자에게 알려 "
               "주십시오."_s;
    case Check::NoBlock:
        return u"받은 파일에 서명이 없습니다 (서명되지 않았거나 잘린 파일입니다)."_s;
    case Check::WrongKey:
        return u"받은 파일이 설정된 공개키가 아닌 다른 키로 서명되었습니다."_s;
    case Check::BadSignature:
        return u"받은 파일의 서명이 맞지 않습니다 (변조되었거나 손상된 파일입니다)."_s;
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
    return file.size() >= kFixedBlockBytes &&
           (file.endsWith(QByteArrayView(kMagicV2, kMagicBytes)) ||
            file.endsWith(QByteArrayView(kMagicV1, kMagicBytes)));
}

QByteArray payload(const QByteArray& file) {
    Block b;
    switch (readBlock(file, &b)) {
    case Read::None:
        return file;
    case Read::Damaged:
        return file.left(file.size() - kFixedBlockBytes);
    case Read::Good:
        break;
    }
    return file.left(b.programBytes);
}

std::optional<QVersionNumber> blockVersion(const QByteArray& file) {
    Block b;
    return readBlock(file, &b) == Read::Good ? b.version : std::nullopt;
}

QByteArray sign(const QByteArray& program, const QString& version, const QByteArray& secretKey) {
    if (secretKey.size() != kSecretKeyBytes || !parseVersion(version) || !sodiumReady())
        return {};
    QByteArray file = program + version.toLatin1() + char(version.size());
    QByteArray signature(kSignatureBytes, Qt::Uninitialized);
    if (!signV2(file, file.size(), secretKey, reinterpret_cast<unsigned char*>(signature.data())))
        return {};
    // The last 32 bytes of a libsodium secret key are its public key.
    const QByteArray id = keyId(secretKey.right(kPublicKeyBytes));
    if (id.isEmpty())
        return {};
    return file + signature + id + QByteArray(kMagicV2, kMagicBytes);
}

Check verify(const QByteArray& file, const QString& publicKeyBase64) {
    if (publicKeyBase64.trimmed().isEmpty())
        return Check::NoKey;
    const std::optional<QByteArray> key = decodePublicKey(publicKeyBase64);
    if (!key)
        return Check::BadKey;
    Block b;
    const Read read = readBlock(file, &b);
    if (read == Read::None)
        return Check::NoBlock;
    if (!sodiumReady())
        return Check::BadSignature;
    const qsizetype idStart = file.size() - kKeyIdBytes - kMagicBytes;
    const QByteArray id = file.mid(idStart, kKeyIdBytes);
    if (read == Read::Good && signatureHolds(file, b, *key))
        return Check::Good;
    return id == keyId(*key) ? Check::BadSignature : Check::WrongKey;
}

QString versionProblem(const std::optional<QVersionNumber>& offered, const QString& running) {
    const std::optional<QVersionNumber> current = parseVersion(running);
    if (!offered)
        return u"받은 파일의 서명에 버전이 없어(예전 형식의 서명), 지금 쓰는 "
                              "버전보다 새 버전인지 알 수 없습니다."_s;
    if (!current)
        return u"지금 쓰는 프로그램의 버전을 알 수 없어, 받은 버전(%1)이 더 새 "
                              "버전인지 알 수 없습니다."_s
            .arg(offered->toString());
    if (newer(*offered, *current))
        return {};
    if (offered->normalized() == current->normalized())
        return u"받은 파일은 지금 쓰는 버전(%1)과 같은 버전입니다."_s
            .arg(current->toString());
    return u"받은 파일의 버전(%1)이 지금 쓰는 버전(%2)보다 낮습니다."_s
        .arg(offered->toString(), current->toString());
}

Received receive(const QString& baseFolder, const QByteArray& data, const QString& publicKeyBase64,
                 const QString& runningVersion) {
    // A key that cannot pass anything is known before a byte is written.
    const Check keyCheck = verify(QByteArray(), publicKeyBase64);
    if (keyCheck == Check::NoKey || keyCheck == Check::BadKey) {
        // Where to mend it is the administrator's to read, not the agent's.
        qCWarning(lcFiles).noquote()
            << "update refused: [update] public_key in" << config().path
            << (keyCheck == Check::NoKey ? "is not set" : "is not a Base64 Ed25519 public key");
        return {false, checkReason(keyCheck)};
    }

    const QDir base(baseFolder);
    const QString target = base.filePath(updateFileName());
    // Removed when this function leaves, unless it became "update.exe": a half-written or
    // refused file never carries that name, and nothing of it stays behind.
    QTemporaryFile part(base.filePath(updateFileName() + u".part-XXXXXX"_s));
    // errno of the call that failed, taken before anything else can change it.
    const auto writeFailed = [&](int err) {
        qCWarning(lcFiles).noquote() << "update not stored in" << baseFolder << ":"
                                     << QString::fromLocal8Bit(std::strerror(err));
        return Received{false, u"받은 파일을 %1 에 저장할 수 없습니다: %2."_s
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
            << u"update of %1 bytes refused:"_s.arg(data.size()) << checkReason(check);
        return {false, checkReason(check)};
    }
    // Only a newer release: the publisher's older builds, signed as they were, and the
    // running one sent again are swapped in by nobody.
    const std::optional<QVersionNumber> offered = blockVersion(stored);
    const QString tooOld = versionProblem(offered, runningVersion);
    if (!tooOld.isEmpty()) {
        if (!offered)
            qCWarning(lcFiles).noquote()
                << u"update of %1 bytes refused: its signature is of the earlier "
                                  "format, which names no version, so it cannot be shown newer "
                                  "than the running version %2; sign the release again with "
                                  "this orbsign"_s
                       .arg(data.size())
                       .arg(runningVersion);
        else
            qCWarning(lcFiles).noquote()
                << u"update of %1 bytes refused: version %2 is not newer than the "
                                  "running version \"%3\""_s
                       .arg(data.size())
                       .arg(offered->toString(), runningVersion);
        return {false, tooOld};
    }

    // One rename: "update.exe" is either the earlier file or the whole checked one.
    if (std::rename(QFile::encodeName(part.fileName()).constData(),
                    QFile::encodeName(target).constData()) != 0)
        return writeFailed(errno);
    part.setAutoRemove(false);
    qCInfo(lcFiles).noquote() << u"update to version %1 (%2 bytes) stored as"_s
                                     .arg(offered->toString())
                                     .arg(data.size())
                              << target;
    return {true, {}};
}

QString refusedMessage(const QString& reason) {
    return u"프로그램 업데이트를 설치하지 않았습니다.\n%1\n지금 버전으로 계속 "
                          "사용할 수 있습니다."_s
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
