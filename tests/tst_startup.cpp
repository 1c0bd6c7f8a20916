/*
 * Runs the login dialog against a real test database and checks what the settings file, the
 * keyring and the session hold afterwards. login() queues a callback that fires once the modal
 * dialog is up, notes its fields and answers it, so a test can treat the blocking runLogin() as a
 * plain call that returns whether the login was confirmed. Each test starts with one known agent,
 * a blank session and a new temporary folder as working directory, so the ini file exists only if
 * the test or the login writes it. Two tests go without the dialog and call the section reader and
 * the file name rule directly.
 */
#include "app/config.h"
#include "app/inifile.h"
#include "app/keyring.h"
#include "app/login.h"
#include "app/session.h"
#include "app/startup.h"
#include "app/vault.h"
#include "privatekeyring.h"
#include "scripteddialogs.h"
#include "testdb.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

// Start-up through the login: the settings file's "login" section read into the dialog
// and written back after a confirmed login, against the real directory.
class TestStartup : public QObject {
    Q_OBJECT
    TestDb m_db;
    // Made once with the test object and not renewed by init(), unlike m_base, so the key file
    // lies outside the folder where the settings are written.
    QTemporaryDir m_keys;
    std::unique_ptr<QTemporaryDir> m_base;
    QString m_oldCwd;

    // Gives a new vault object over the same key file on each call, so a password protected in one
    // start has to be readable by a separate object in the next.
    PasswordVault vault() const { return PasswordVault(m_keys.filePath(u"login.key"_s)); }
    // Only the last part of this path shows up in the tests: it yields orbelin.ini, while the
    // folder comes from the working directory.
    QString programFile() const { return u"/opt/orbelin/bin/orbelin"_s; }
    QString iniPath() const { return m_base->filePath(u"orbelin.ini"_s); }

    struct Seen {
        bool save = false;
        QString id, password, phone;
    };

    // Runs the login; while the dialog is up, records what it shows and answers it.
    bool login(Seen* seen, const std::function<void(TfmLogin&)>& answer, bool keyring = false) {
        // Queued before runLogin() because that call blocks: the zero timer fires inside the
        // dialog's own event loop. Capturing by reference works since this frame is still on the
        // stack then.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<TfmLogin*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            // Read before the answer runs, because the answer overwrites the fields or closes the
            // dialog.
            if (seen)
                *seen = {dlg->cbSaveLogin->isChecked(), dlg->etId->text(), dlg->etPassword->text(),
                         dlg->etPhone->text()};
            answer(*dlg);
        });
        // The keyring only where a test brought its own: the session bus of whoever runs
        // the tests may reach a real one.
        return runLogin(programFile(), vault(), keyring);
    }
    static std::function<void(TfmLogin&)> typeAndOk(bool save, const QString& id, const QString& pw,
                                                    const QString& phone) {
        // Captures by value: the returned function runs after the string arguments of this call
        // may be gone.
        return [=](TfmLogin& d) {
            d.cbSaveLogin->setChecked(save);
            d.etId->setText(id);
            d.etPassword->setText(pw);
            d.etPhone->setText(phone);
            d.bnOK->click();
        };
    }

private Q_SLOTS:
    void initTestCase() {
        setConfig(ClientConfig::load(TestDb::configPath()));
        m_oldCwd = QDir::currentPath();
    }
    void init() {
        m_db.reset();
        m_db.addAgent(u"agent01"_s, u"Secret#1"_s, u"S1"_s, m_db.host());
        // The session is shared by the whole process, so values from the previous test would
        // otherwise be taken for results of this one.
        session() = Session{};
        m_base = std::make_unique<QTemporaryDir>();
        // The base folder is the working directory, not the program's folder.
        QVERIFY(QDir::setCurrent(m_base->path()));
    }
    // Leaves the temporary folder before the next init() replaces m_base, which deletes that
    // folder.
    void cleanup() { QDir::setCurrent(m_oldCwd); }

    void firstStartThenRemembered() {
        ScriptedDialogs boxes;
        Seen seen;
        QVERIFY(login(&seen, typeAndOk(true, u"agent01"_s, u"Secret#1"_s, u"010-1234-5678"_s)));
        QVERIFY(!seen.save);
        QVERIFY(seen.id.isEmpty() && seen.password.isEmpty() && seen.phone.isEmpty());
        QCOMPARE(session().CurDir, m_base->path());
        QCOMPARE(session().FileName, iniPath());
        QCOMPARE(session().MyHost, m_db.host());
        QCOMPARE(session().MyPhone, u"010-1234-5678"_s);

        const IniFile ini(iniPath());
        QCOMPARE(ini.readString(u"login"_s, u"save"_s), u"1"_s);
        QCOMPARE(ini.readString(u"login"_s, u"user"_s), u"agent01"_s);
        QCOMPARE(ini.readString(u"login"_s, u"phone"_s), u"010-1234-5678"_s);
        const QString stored = ini.readString(u"login"_s, u"password"_s);
        QVERIFY(stored.startsWith(PasswordVault::marker()));
        QFile raw(iniPath());
        QVERIFY(raw.open(QIODevice::ReadOnly));
        // Searches the raw bytes of the whole file, so the clear password would be found under any
        // key, not just under "password".
        QVERIFY(!raw.readAll().contains("Secret#1"));

        // The next start shows the remembered account, the password in clear in its field.
        session() = Session{};
        // Nothing is typed here, so this login can succeed only with the account and password
        // filled in from the file.
        QVERIFY(login(&seen, [](TfmLogin& d) { d.bnOK->click(); }));
        QVERIFY(seen.save);
        QCOMPARE(seen.id, u"agent01"_s);
        QCOMPARE(seen.password, u"Secret#1"_s);
        QCOMPARE(seen.phone, u"010-1234-5678"_s);
        QVERIFY(boxes.shown.isEmpty());
    }

    // The start with the keyring on: a password the settings file holds from before moves
    // to the keyring, the login shows it, and the file keeps none; the next start reads it
    // from the keyring and keeps it there.
    void rememberedPasswordMovesToTheKeyring() {
        if (!PrivateKeyring::installed())
            QSKIP("gnome-keyring-daemon or D-Bus is not installed (scripts/install-deps.sh)");
        PrivateKeyring keyring;
        QVERIFY2(keyring.start(), qPrintable(keyring.why()));
        {
            // Prepares the file as a start without the keyring leaves it, saved and closed before
            // the login reads it.
            IniFile ini(iniPath());
            writeLoginSection(ini, vault(), {true, u"agent01"_s, u"Secret#1"_s, u"01099998888"_s});
            QVERIFY(ini.save());
        }
        ScriptedDialogs boxes;
        Seen seen;
        const auto cancel = [](TfmLogin& d) {
            d.reject();
        };
        const auto ok = [](TfmLogin& d) {
            d.bnOK->click();
        };
        // The move comes with the start, before the login: cancelled, it has still happened.
        QVERIFY(!login(&seen, cancel, true));
        QCOMPARE(seen.password, u"Secret#1"_s);
        QVERIFY2(IniFile(iniPath()).readString(u"login"_s, u"password"_s).isEmpty(),
                 "the settings file still holds the password after the move");
        // The entry is looked up by the settings file's path. Comparing with an optional makes a
        // missing entry fail instead of passing for an empty password.
        QCOMPARE(Keyring(iniPath()).read(), std::optional<QString>(u"Secret#1"_s));

        session() = Session{};
        QVERIFY(login(&seen, ok, true));
        QVERIFY(seen.save);
        // The file's password is already empty at this point, so the text in the field has to come
        // from the keyring.
        QCOMPARE(seen.password, u"Secret#1"_s);
        QVERIFY(IniFile(iniPath()).readString(u"login"_s, u"password"_s).isEmpty());
        QVERIFY(boxes.shown.isEmpty());
        QVERIFY(Keyring(iniPath()).clear());
    }

    void uncheckedErasesTheRememberedAccount() {
        {
            IniFile ini(iniPath());
            writeLoginSection(ini, vault(), {true, u"agent01"_s, u"Secret#1"_s, u"01099998888"_s});
            // A value with Korean letters and a comma: rewriting the login section must neither
            // split nor re-encode it.
            ini.writeString(u"mms"_s, u"title"_s, u"제목,쉼표"_s);
            QVERIFY(ini.save());
        }
        QVERIFY(login(nullptr, typeAndOk(false, u"agent01"_s, u"Secret#1"_s, u"01012345678"_s)));
        const IniFile ini(iniPath());
        QCOMPARE(ini.readString(u"login"_s, u"save"_s), u"0"_s);
        for (const QString& key : {u"user"_s, u"password"_s, u"phone"_s}) {
            // The keys stay in the file with empty values. hasKey() is checked on its own because
            // an empty string alone would not tell an emptied key from a removed one.
            QVERIFY(ini.hasKey(u"login"_s, key));
            QCOMPARE(ini.readString(u"login"_s, key), QString());
        }
        // Other sections are left as they were.
        QCOMPARE(ini.readString(u"mms"_s, u"title"_s), u"제목,쉼표"_s);
    }

    void notConfirmedWritesNothing_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancel") << true;
        QTest::newRow("wrong password") << false;
    }
    void notConfirmedWritesNothing() {
        QFETCH(bool, cancel);
        ScriptedDialogs boxes;
        // The lambda is wrapped in std::function because both branches of the conditional need one
        // common type.
        const bool ok =
            login(nullptr,
                  cancel ? std::function<void(TfmLogin&)>([](TfmLogin& d) { d.bnCancel->click(); })
                         : typeAndOk(true, u"agent01"_s, u"wrong!"_s, u"01012345678"_s));
        QVERIFY(!ok);
        QVERIFY(!QFile::exists(iniPath()));
        // A wrong password brings up one message box, a cancel none.
        QCOMPARE(boxes.shown.size(), cancel ? 0 : 1);
    }

    void clearPasswordOfAnEarlierVersion() {
        QFile f(iniPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The password stands here without the vault's marker, and the reader has to take such a
        // value as it is.
        f.write("[login]\r\nsave=1\r\nuser=agent01\r\npassword=Secret#1\r\nphone=01012345678\r\n");
        f.close();
        Seen seen;
        QVERIFY(login(&seen, [](TfmLogin& d) { d.bnOK->click(); }));
        QCOMPARE(seen.password, u"Secret#1"_s);
        // Stored protected from now on.
        const QString stored = IniFile(iniPath()).readString(u"login"_s, u"password"_s);
        QVERIFY(stored.startsWith(PasswordVault::marker()));
        QCOMPARE(vault().unprotect(stored), u"Secret#1"_s);
    }

    void savedFlagWithoutKeys() {
        QFile f(iniPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[login]\nsave=1\n");
        f.close();
        Seen seen;
        // Cancelled, since the point is what the dialog shows when the flag is set but the account
        // keys are absent.
        QVERIFY(!login(&seen, [](TfmLogin& d) { d.bnCancel->click(); }));
        QVERIFY(seen.save);
        QVERIFY(seen.id.isEmpty() && seen.password.isEmpty() && seen.phone.isEmpty());
    }

    void saveFlagReading_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("checked");
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("any non-zero") << QByteArray("7") << true;
        // Text that is no number counts as 0, so "yes" leaves the box unchecked.
        QTest::newRow("not a number") << QByteArray("yes") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void saveFlagReading() {
        QFETCH(QByteArray, value);
        QFETCH(bool, checked);
        QFile f(iniPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[login]\r\nsave=" + value + "\r\nuser=agent01\r\n");
        f.close();
        const LoginSection s = readLoginSection(IniFile(iniPath()), vault());
        QCOMPARE(s.save, checked);
        // With the flag off the user is not handed out, although the file still names agent01.
        QCOMPARE(s.user, checked ? u"agent01"_s : QString());
    }

    void settingsFileFollowsTheProgramName() {
        QCOMPARE(settingsFileFor(u"/base"_s, u"/opt/x/orbelin"_s), u"/base/orbelin.ini"_s);
        QCOMPARE(settingsFileFor(u"/base"_s, u"/opt/x/orbelin-test"_s),
                 u"/base/orbelin-test.ini"_s);
        // The program's extension is replaced, not extended: orbelin.bin gives orbelin.ini, not
        // orbelin.bin.ini.
        QCOMPARE(settingsFileFor(u"/base"_s, u"/opt/x/orbelin.bin"_s), u"/base/orbelin.ini"_s);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
