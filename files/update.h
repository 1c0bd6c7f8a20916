#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Program updates pushed by the company server, without a window: the signature block a
// release carries, its check against the publisher's key, storing an accepted file as
// "update.exe" beside the program, and the version check that invites an update.
//
// A signed release is the program file with one block appended:
//
//   program bytes | Ed25519 signature (64) | key id (8) | "ORBSIGv1" (8)
//
// The signature covers every byte before the block, so the file that is checked is the
// file that runs (the loader never reads past the program's own segments). The key id is
// the start of the BLAKE2b hash of the public key that signed: it only tells "signed with
// another key" apart from "damaged"; the signature alone decides.
namespace update {

constexpr qsizetype kPublicKeyBytes = 32;
constexpr qsizetype kSecretKeyBytes = 64;
constexpr qsizetype kSignatureBytes = 64;
constexpr qsizetype kKeyIdBytes = 8;
constexpr qsizetype kMagicBytes = 8;
constexpr qsizetype kBlockBytes = kSignatureBytes + kKeyIdBytes + kMagicBytes;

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

// True when the file ends with a block, whoever signed it.
bool hasBlock(const QByteArray& file);
// The bytes the signature covers: the file without its block (the file itself without one).
QByteArray payload(const QByteArray& file);

// The program with its block appended; empty when the secret key is not 64 bytes.
QByteArray sign(const QByteArray& program, const QByteArray& secretKey);

// The file against the publisher key as configured (Base64, `[update] public_key`).
Check verify(const QByteArray& file, const QString& publicKeyBase64);

struct Received {
    bool accepted = false;
    QString reason; // for the agent's box when not accepted
};

// Stores a received update: the bytes go to a temporary name in the base folder, are read
// back and checked from there, and only a file that passed is renamed to "update.exe",
// replacing an earlier one. On any failure nothing that was written is left behind and an
// earlier "update.exe" is not touched.
Received receive(const QString& baseFolder, const QByteArray& data, const QString& publicKeyBase64);

// The box shown when an update was refused: what happened, why, and that work goes on.
QString refusedMessage(const QString& reason);

// The version check for the program file of that name in the base folder, looked up under
// its own name and reported in lower case; nullopt when the base folder holds no such file
// (a program started from elsewhere has no stamp to report).
std::optional<QByteArray> versionCheck(const QString& baseFolder, const QString& programName);

} // namespace update
