// orbsign: the publisher's side of program updates. Makes the key pair, signs a build so
// that clients accept it, and checks a file the way a client will.

#include "keyfile.h"

#include "app/inifile.h"
#include "files/update.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

// One stream shared by all verbs; each of them ends its output with Qt::endl, which flushes it.
QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

// Returns the exit status so that a verb can report and leave in one statement. Status 1 means the
// work failed, 2 from usage() means the command line was wrong.
int failed(const QString& what) {
    QTextStream(stderr) << "orbsign: " << what << Qt::endl;
    return 1;
}

int usage() {
    QTextStream(stderr)
        << "usage:\n"
           "  orbsign keygen SECRET_KEY_FILE\n"
           "      makes a key pair: writes the secret key (readable by its owner alone, never\n"
           "      over an existing file) and prints the line for the clients' orbelin.conf\n"
           "  orbsign pubkey SECRET_KEY_FILE\n"
           "      prints that line again\n"
           "  orbsign sign SECRET_KEY_FILE PROGRAM SIGNED_PROGRAM [--version VERSION]\n"
           "      writes PROGRAM with its signature block for its version appended, with\n"
           "      PROGRAM's permissions; the version is the one the build names (--version\n"
           "      must agree with it), or VERSION for a file that names none\n"
           "  orbsign verify FILE (--key PUBLIC_KEY | --config ORBELIN_CONF)\n"
           "      checks FILE as a client with that key would and prints its version; status\n"
           "      0 only when it passes\n"
           "Keep the secret key off the build machines' source trees and out of any repository.\n";
    return 2;
}

// The switch has no default, so a compiler can warn when an enumerator of update::Check has no
// text here. The empty string after it is reached only by a value outside the listed cases.
QString checkText(update::Check c) {
    switch (c) {
    case update::Check::Good:
        return u"good"_s;
    case update::Check::NoKey:
        return u"no public key given"_s;
    case update::Check::BadKey:
        return u"the public key is not Base64 of 32 bytes"_s;
    case update::Check::NoBlock:
        return u"the file carries no signature block (unsigned, or cut short)"_s;
    case update::Check::WrongKey:
        return u"signed with another key"_s;
    case update::Check::BadSignature:
        return u"the signature does not match (the file was changed or damaged)"_s;
    }
    return {};
}

// Holds the whole file in memory, since signing and checking both work on one QByteArray.
std::optional<QByteArray> readFile(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = u"%1: %2"_s.arg(path, f.errorString());
        return std::nullopt;
    }
    return f.readAll();
}

// The section and key names must stay the same as those verify() reads with --config, or a pasted
// line would not be found.
QString confLine(const QByteArray& publicKey) {
    return u"[update]\npublic_key="_s + signing::publicKeyText(publicKey);
}

int keygen(const QStringList& a) {
    if (a.size() != 1)
        return usage();
    const signing::KeyPair k = signing::generateKeyPair();
    // An empty secret key is how generateKeyPair reports failure; stopping here keeps an empty key
    // file from being written.
    if (k.secretKey.isEmpty())
        return failed(u"libsodium could not be started"_s);
    QString error;
    // The public key is printed only after the secret key is on disk, so no client is given a key
    // whose other half was lost.
    if (!signing::writeSecretKey(a.at(0), k.secretKey, &error))
        return failed(u"secret key not written: "_s + error);
    out() << "secret key written to " << a.at(0) << " (keep it safe; it signs every release)\n"
          << "put this into every client's orbelin.conf:\n"
          << confLine(k.publicKey) << Qt::endl;
    return 0;
}

int pubkey(const QStringList& a) {
    if (a.size() != 1)
        return usage();
    QString error;
    const std::optional<QByteArray> sk = signing::readSecretKey(a.at(0), &error);
    if (!sk)
        return failed(error);
    // The public key is cut from the tail of the secret key, so this prints the same line as
    // keygen did for that file.
    out() << confLine(signing::publicKeyOf(*sk)) << Qt::endl;
    return 0;
}

// The version to sign with: the one the build names, which a given one must agree with,
// so that a release never claims a version its program does not have (the client it
// starts would take the same release again as newer).
std::optional<QString> releaseVersion(const QByteArray& program, const QString& programPath,
                                      const std::optional<QString>& given, QString* error) {
    // Both versions are optional, which gives four cases: both must agree, either one alone is
    // enough, and neither is an error.
    const std::optional<QVersionNumber> stamped = update::stampedVersion(program);
    std::optional<QVersionNumber> asked;
    if (given) {
        asked = update::parseVersion(*given);
        if (!asked) {
            *error = u"\"%1\" is no version: numbers joined by dots, such as 1.0.10"_s.arg(*given);
            return std::nullopt;
        }
    }
    // normalized() drops trailing zeros, so a build stamped 1.2 agrees with a given 1.2.0, while
    // 1.2.1 is refused.
    if (stamped && asked && stamped->normalized() != asked->normalized()) {
        *error = u"%1 is version %2, not %3"_s.arg(programPath, stamped->toString(), *given);
        return std::nullopt;
    }
    if (!stamped && !asked) {
        *error = programPath + u" names no version of its own; give it with --version"_s;
        return std::nullopt;
    }
    // When a version was given, its own spelling is kept: 1.2.0 stays 1.2.0 even if the build says
    // 1.2.
    return asked ? *given : stamped->toString();
}

// Takes the list by value because the option and its value are removed from it, which leaves the
// three paths at indexes 0 to 2 wherever the option stood. With "KEY IN OUT --version 1.2" the
// option is at index 3, and removing two entries leaves three.
int sign(QStringList a) {
    std::optional<QString> given;
    const qsizetype option = a.indexOf(u"--version"_s);
    if (option >= 0) {
        // An option at the very end has no value to take.
        if (option + 1 >= a.size())
            return usage();
        given = a.at(option + 1);
        a.remove(option, 2);
    }
    if (a.size() != 3)
        return usage();
    QString error;
    const std::optional<QByteArray> sk = signing::readSecretKey(a.at(0), &error);
    if (!sk)
        return failed(error);
    const std::optional<QByteArray> program = readFile(a.at(1), &error);
    if (!program)
        return failed(error);
    // Checked before signing so that a second block is never put after a first one.
    if (update::hasBlock(*program))
        return failed(a.at(1) + u" is signed already; sign the build as it came from the "
                                u"compiler"_s);
    // Settled before anything is signed, so a version conflict ends the run with no output file.
    const std::optional<QString> version = releaseVersion(*program, a.at(1), given, &error);
    if (!version)
        return failed(error);
    const QByteArray signedFile = update::sign(*program, *version, *sk);
    // The check below uses the public key taken from this same secret key, in the text form
    // clients hold. An empty result, a failed check or a block version that differs from the
    // requested one all stop the run before the output is opened.
    const QString publicKey = signing::publicKeyText(signing::publicKeyOf(*sk));
    // What goes out is checked the way a client will check it.
    if (signedFile.isEmpty() || update::verify(signedFile, publicKey) != update::Check::Good ||
        update::blockVersion(signedFile) != update::parseVersion(*version))
        return failed(u"signing failed"_s);
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure on the
    // way leaves an earlier file at that path as it was. Permissions are set before the commit, so
    // the program appears under its final name already with PROGRAM's mode.
    QSaveFile f(a.at(2));
    if (!f.open(QIODevice::WriteOnly) || f.write(signedFile) != signedFile.size() ||
        !f.setPermissions(QFileInfo(a.at(1)).permissions()) || !f.commit())
        return failed(u"%1: %2"_s.arg(a.at(2), f.errorString()));
    out() << "signed " << a.at(2) << " as version " << *version << " (" << signedFile.size()
          << " bytes) for the clients with\n"
          << confLine(signing::publicKeyOf(*sk)) << Qt::endl;
    return 0;
}

int verify(const QStringList& a) {
    // The order is fixed: the file, then the flag, then its value.
    if (a.size() != 3 || (a.at(1) != u"--key" && a.at(1) != u"--config"))
        return usage();
    QString key = a.at(2);
    // With --key the argument is the key text itself; with --config it is a path, and the key text
    // is looked up in that file. Readability is tested first so that a bad path gets its own
    // message and is not taken for a missing key.
    if (a.at(1) == u"--config") {
        if (!QFileInfo(a.at(2)).isReadable())
            return failed(a.at(2) + u" cannot be read"_s);
        key = IniFile(a.at(2)).readString(u"update"_s, u"public_key"_s);
    }
    QString error;
    const std::optional<QByteArray> file = readFile(a.at(0), &error);
    if (!file)
        return failed(error);
    const update::Check c = update::verify(*file, key);
    if (c != update::Check::Good)
        return failed(a.at(0) + u": "_s + checkText(c));
    // A matching signature is not enough: a block without a version still ends with status 1, so
    // scripts can rely on status 0.
    const std::optional<QVersionNumber> version = update::blockVersion(*file);
    if (!version)
        return failed(a.at(0) + u": signed in the earlier format, which names no version: "
                                u"clients refuse it; sign the build again"_s);
    out() << a.at(0) << ": good, version " << version->toString() << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Drops the program name, so the first entry is the verb.
    QStringList a = QCoreApplication::arguments().mid(1);
    if (a.isEmpty())
        return usage();
    // Taking the verb off leaves only its operands, which is why each handler counts from index 0.
    const QString verb = a.takeFirst();
    if (verb == u"keygen")
        return keygen(a);
    if (verb == u"pubkey")
        return pubkey(a);
    if (verb == u"sign")
        return sign(a);
    if (verb == u"verify")
        return verify(a);
    return usage();
}
