// The remembered login password in the desktop's keyring: a real Secret Service (GNOME
// Keyring) on a private session bus of the test's own (PrivateKeyring); once the keyring
// daemon is stopped, no Secret Service answers.

#include "app/inifile.h"
#include "app/keyring.h"
#include "app/startup.h"
#include "app/vault.h"
#include "privatekeyring.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Qt Test runs these slots in the order they are declared, and they share one keyring daemon. Each
// test uses settings file names of its own, which keeps its keyring entries apart from those of
// the others. The test that stops the daemon has to stay at the end.
class TestKeyring : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    PrivateKeyring m_keyring;

    // Every call builds a new PasswordVault over the same login.key in the temporary folder, so a
    // password protected through one call can be read back through another.
    PasswordVault vault() const { return PasswordVault(m_dir.filePath(u"login.key"_s)); }
    QString settings(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        // A skip in initTestCase() skips the whole class, so without the daemon the run ends as
        // skipped, not failed.
        if (!PrivateKeyring::installed())
            QSKIP("gnome-keyring-daemon or D-Bus is not installed (scripts/install-deps.sh)");
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_keyring.start(), qPrintable(m_keyring.why()));
    }

    // read() has three outcomes: an engaged empty string when the keyring answers but holds
    // nothing for this settings file, the password when it holds one, and nullopt when no Secret
    // Service answers. The comparisons therefore use a full optional, since an empty one would
    // mean a different thing.
    void storeReadClear() {
        const Keyring one(settings(u"a/orbelin.ini"_s));
        const Keyring other(settings(u"b/orbelin.ini"_s));
        QCOMPARE(one.read(), std::optional<QString>(QString()));
        const QString password = u"비밀#1 똠"_s;
        QVERIFY2(one.store(password), "the keyring did not confirm the password");
        QCOMPARE(one.read(), std::optional<QString>(password));
        // Another base folder's settings file has a password of its own.
        QCOMPARE(other.read(), std::optional<QString>(QString()));
        QVERIFY(other.store(u"other"_s));
        // A second store for the same settings file replaces the first: one goes from the Hangul
        // password to "second", while other keeps "other".
        QVERIFY(one.store(u"second"_s));
        QCOMPARE(one.read(), std::optional<QString>(u"second"_s));
        QCOMPARE(other.read(), std::optional<QString>(u"other"_s));
        QVERIFY(one.clear());
        QCOMPARE(one.read(), std::optional<QString>(QString()));
        QCOMPARE(other.read(), std::optional<QString>(u"other"_s));
        QVERIFY(other.clear());
    }

    void loginSectionThroughTheKeyring() {
        const QString path = settings(u"section.ini"_s);
        const Keyring keyring(path);
        IniFile ini(path);
        // The password reaches the keyring during this call, but the file changes at save(). The
        // check after it opens a new IniFile, so it looks at what is on disk and not at the values
        // held by ini.
        writeLoginSection(ini, vault(), {true, u"agent01"_s, u"Secret#1"_s, u"0101"_s}, &keyring);
        QVERIFY(ini.save());
        QVERIFY2(IniFile(path).readString(u"login"_s, u"password"_s).isEmpty(),
                 "the settings file still holds the password the keyring took");
        QCOMPARE(keyring.read(), std::optional<QString>(u"Secret#1"_s));
        const LoginSection read = readLoginSection(IniFile(path), vault(), &keyring);
        QVERIFY(read.save);
        QCOMPARE(read.user, u"agent01"_s);
        QCOMPARE(read.password, u"Secret#1"_s);

        // Unchecked forgets it in the keyring as well.
        writeLoginSection(ini, vault(), {false, u"agent01"_s, u"Secret#1"_s, u"0101"_s}, &keyring);
        // The entry is gone although the section passed in still carried the password: the false
        // in its first field decides.
        QCOMPARE(keyring.read(), std::optional<QString>(QString()));
    }

    void movesOverOnce() {
        const QString path = settings(u"move.ini"_s);
        {
            IniFile ini(path);
            // Called without a keyring, writeLoginSection() puts the password into the file,
            // protected by the vault and starting with its marker. That is the state a move starts
            // from.
            writeLoginSection(ini, vault(), {true, u"agent01"_s, u"Moved#2"_s, u"0101"_s});
            QVERIFY(ini.save());
        }
        QVERIFY(IniFile(path)
                    .readString(u"login"_s, u"password"_s)
                    .startsWith(PasswordVault::marker()));
        const Keyring keyring(path);
        IniFile ini(path);
        QVERIFY2(movePasswordToKeyring(ini, vault(), keyring), "the stored password did not move");
        QVERIFY(ini.save());
        QVERIFY2(IniFile(path).readString(u"login"_s, u"password"_s).isEmpty(),
                 "the moved password is still in the settings file");
        QCOMPARE(keyring.read(), std::optional<QString>(u"Moved#2"_s));
        IniFile again(path);
        // The first move emptied the file's password, so there is nothing left to take. The call
        // returns false and must leave the keyring's Moved#2 alone, which the next line reads
        // back.
        QVERIFY2(!movePasswordToKeyring(again, vault(), keyring), "a second move happened");
        QCOMPARE(readLoginSection(again, vault(), &keyring).password, u"Moved#2"_s);
        // A clear password of an earlier version moves as well.
        again.writeString(u"login"_s, u"password"_s, u"Plain#3"_s);
        QVERIFY(movePasswordToKeyring(again, vault(), keyring));
        // The move overwrites an entry that is already there: Moved#2 becomes Plain#3.
        QCOMPARE(keyring.read(), std::optional<QString>(u"Plain#3"_s));
        QVERIFY(keyring.clear());
    }

    // Last: the keyring daemon stops, and no Secret Service answers any more.
    void fallbackWithoutSecretService() {
        const QString path = settings(u"fallback.ini"_s);
        const Keyring keyring(path);
        {
            IniFile ini(path);
            writeLoginSection(ini, vault(), {true, u"agent01"_s, u"Kept#4"_s, u"0101"_s});
            QVERIFY(ini.save());
        }
        m_keyring.stop();
        // Polled, as the service may take a moment to leave the bus after the stop; the checks
        // below mean something only once it is gone.
        QTRY_VERIFY2(!m_keyring.answers(), "the Secret Service still answers");

        // nullopt is required here, not an empty string, which would claim that the keyring
        // answered and had no password.
        QVERIFY2(!keyring.read().has_value(), "a password was read without a Secret Service");
        QVERIFY(!keyring.store(u"x"_s));
        IniFile ini(path);
        QVERIFY2(!movePasswordToKeyring(ini, vault(), keyring),
                 "a move without a keyring reported success");
        QVERIFY2(ini.readString(u"login"_s, u"password"_s).startsWith(PasswordVault::marker()),
                 "the password left the file although no keyring took it");
        QCOMPARE(readLoginSection(ini, vault(), &keyring).password, u"Kept#4"_s);

        // A new password goes to the file, protected, as without a keyring.
        writeLoginSection(ini, vault(), {true, u"agent01"_s, u"New#5"_s, u"0101"_s}, &keyring);
        // Read from the same ini without a save, so this is the value writeLoginSection() has just
        // set after the keyring failed to take it.
        const QString stored = ini.readString(u"login"_s, u"password"_s);
        QVERIFY2(stored.startsWith(PasswordVault::marker()), qPrintable(stored));
        QCOMPARE(readLoginSection(ini, vault(), &keyring).password, u"New#5"_s);
    }
};

QTEST_GUILESS_MAIN(TestKeyring)
#include "tst_keyring.moc"
