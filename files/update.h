#pragma once

#include <QByteArray>
#include <QString>
#include <QVersionNumber>

#include <optional>

// Program updates pushed by the company server, without a window: the signature block a
// release carries, its check against the publisher's key, storing an accepted file as
// "update.exe" beside the program, and the version check that invites an update.
//
// A signed release is the program file with one block appended:
//
//   program bytes | version (n) | n (1) | signature (64) | key id (8) | "ORBSIGv2" (8)
//
// The version is the release's own in dotted numbers ("1.0.10", at most 32 characters);
// only a release newer than the running program is taken, so an older signed build, or the
// running one sent again, is never swapped in. The signature covers every byte before it
// and the format's name after it. It is Ed25519 over the SHA-512 of those bytes (the
// "prehashed" variant, which reads a large file in one pass), so no signature of the
// earlier format, plain Ed25519, can pass for one of this.
//
// The earlier format (program | Ed25519 signature (64) | key id (8) | "ORBSIGv1", the
// signature over the program alone) is still read, so that the agent learns why it is
// refused: it names no version, and a file that cannot show it is newer is never taken.
//
// The signature covers the file that runs (the loader never reads past the program's own
// segments). The key id is the start of the BLAKE2b hash of the public key that signed: it
// only tells "signed with another key" apart from "damaged"; the signature alone decides.
namespace update {

constexpr qsizetype kPublicKeyBytes = 32;
constexpr qsizetype kSecretKeyBytes = 64;
constexpr qsizetype kSignatureBytes = 64;
constexpr qsizetype kKeyIdBytes = 8;
constexpr qsizetype kMagicBytes = 8;
// A block of either format without the version it may carry.
constexpr qsizetype kFixedBlockBytes = kSignatureBytes + kKeyIdBytes + kMagicBytes;
constexpr qsizetype kMaxVersionBytes = 32;

// What a program file carries to name its version, for orbsign to find in a build: this
// text, the version, and a zero byte. A macro, so that a program's stamp is one literal
// with its version in it.
#define ORB_VERSION_STAMP_PREFIX "orbelin program version="

// A version as releases are numbered: numbers joined by dots, without leading zeros, at
// most eight of them and 32 characters, compared number by number ("1.0.10" is newer than
// "1.0.9"; "1.0" and "1.0.0" are the same version). nullopt for anything else.
std::optional<QVersionNumber> parseVersion(QStringView text);

// The one version a build names in its stamps; nullopt when it names none, or several.
std::optional<QVersionNumber> stampedVersion(const QByteArray& program);

// The name an accepted update waits under in the base folder until the program is replaced.
QString updateFileName();

enum class Check {
    Good,
    NoKey,        // no publisher key configured
    BadKey,       // the configured key is no Base64 of 32 bytes
    NoBlock,      // unsigned, or cut short so that its block is gone
    WrongKey,     // signed, but by another publisher key
    BadSignature, // a changed byte, in the program or in the block
};

// What the agent reads about a failed check (Korean); empty for Good.
QString checkReason(Check check);

// nullopt when the text is not Base64 of exactly 32 bytes.
std::optional<QByteArray> decodePublicKey(const QString& base64);
QByteArray keyId(const QByteArray& publicKey);

// True when the file ends with the name of either format, whoever signed it.
bool hasBlock(const QByteArray& file);
// The program the block is appended to: the file without its block (the file itself
// without one).
QByteArray payload(const QByteArray& file);
// The version the block names; nullopt for a block of the earlier format, a damaged one,
// or none. Whether the signature holds is verify's to say.
std::optional<QVersionNumber> blockVersion(const QByteArray& file);

// The program with its block for that version appended; empty when the version does not
// read as one (parseVersion) or the secret key is not 64 bytes.
QByteArray sign(const QByteArray& program, const QString& version, const QByteArray& secretKey);

// The file against the publisher key as configured (Base64, `[update] public_key`).
Check verify(const QByteArray& file, const QString& publicKeyBase64);

// Why a release that names `offered` (nullopt: it names none) is not taken by a program of
// the running version, in the agent's words; empty when it is newer.
QString versionProblem(const std::optional<QVersionNumber>& offered, const QString& running);

struct Received {
    bool accepted = false;
    QString reason; // for the agent's box when not accepted
};

// Stores a received update: the bytes go to a temporary name in the base folder, are read
// back and checked from there (the signature, then a version newer than runningVersion),
// and only a file that passed is renamed to "update.exe", replacing an earlier one. On any
// failure nothing that was written is left behind and an earlier "update.exe" is not
// touched.
Received receive(const QString& baseFolder, const QByteArray& data, const QString& publicKeyBase64,
                 const QString& runningVersion);

// The box shown when an update was refused: what happened, why, and that work goes on.
QString refusedMessage(const QString& reason);

// The version check for the program file of that name in the base folder, looked up under
// its own name and reported in lower case; nullopt when the base folder holds no such file
// (a program started from elsewhere has no stamp to report).
std::optional<QByteArray> versionCheck(const QString& baseFolder, const QString& programName);

} // namespace update
