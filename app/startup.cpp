#include "app/startup.h"

#include "app/inifile.h"
#include "app/keyring.h"
#include "app/logging.h"
#include "app/login.h"
#include "app/session.h"
#include "app/vault.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLineEdit>

#include <optional>

using namespace Qt::StringLiterals;

namespace {
const QString kLogin = u"login"_s;
}

LoginSection readLoginSection(const IniFile& ini, const PasswordVault& vault,
                              const Keyring* keyring) {
    LoginSection s;
    s.save = ini.readInteger(kLogin, u"save"_s, 0) != 0;
    if (s.save) {
        s.user = ini.readString(kLogin, u"user"_s);
        const QString stored = ini.readString(kLogin, u"password"_s);
        if (stored.isEmpty() && keyring)
            s.password = keyring->read().value_or(QString());
        else
            s.password = vault.unprotect(stored);
        s.phone = ini.readString(kLogin, u"phone"_s);
    }
    return s;
}

void writeLoginSection(IniFile& ini, const PasswordVault& vault, const LoginSection& s,
                       const Keyring* keyring) {
    QString inFile;
    if (keyring) {
        // Only a remembered account can have a password in the keyring: a desk that never
        // remembered one does not wake the keyring to remove nothing.
        const bool inKeyring = ini.readInteger(kLogin, u"save"_s, 0) != 0;
        const bool kept = s.save && !s.password.isEmpty() && keyring->store(s.password);
        if (!kept && inKeyring)
            keyring->clear();
        if (s.save && !kept)
            inFile = vault.protect(s.password);
    } else if (s.save) {
        inFile = vault.protect(s.password);
    }
    ini.writeString(kLogin, u"save"_s,
                    s.save ? u"1"_s : u"0"_s);
    ini.writeString(kLogin, u"user"_s, s.save ? s.user : QString());
    ini.writeString(kLogin, u"password"_s, inFile);
    ini.writeString(kLogin, u"phone"_s, s.save ? s.phone : QString());
}

bool movePasswordToKeyring(IniFile& ini, const PasswordVault& vault, const Keyring& keyring) {
    if (ini.readInteger(kLogin, u"save"_s, 0) == 0)
        return false;
    const QString clear = vault.unprotect(ini.readString(kLogin, u"password"_s));
    if (clear.isEmpty() || !keyring.store(clear))
        return false;
    ini.writeString(kLogin, u"password"_s, QString());
    qCInfo(lcApp) << "the remembered login password moved to the desktop's keyring";
    return true;
}

void fillLoginDialog(TfmLogin& dialog, const LoginSection& s) {
    dialog.cbSaveLogin->setChecked(s.save);
    if (s.save) {
        dialog.etId->setText(s.user);
        dialog.etPassword->setText(s.password);
        dialog.etPhone->setText(s.phone);
    }
}

LoginSection readLoginDialog(const TfmLogin& dialog) {
    return {dialog.cbSaveLogin->isChecked(), dialog.etId->text(), dialog.etPassword->text(),
            dialog.etPhone->text()};
}

bool runLogin(const QString& programFile, const PasswordVault& vault, bool useKeyring) {
    Session& s = session();
    s.CurDir = QDir::currentPath();
    s.FileName = settingsFileFor(s.CurDir, programFile);

    // The keyring is asked before the login shows and after it closed, never while a
    // window waits for input.
    std::optional<Keyring> keyring;
    if (useKeyring) {
        keyring.emplace(s.FileName);
        IniFile ini(s.FileName);
        if (movePasswordToKeyring(ini, vault, *keyring) && !ini.save())
            qCWarning(lcApp) << "the moved password could not be removed from the settings file";
    }
    const Keyring* kept = keyring ? &*keyring : nullptr;

    TfmLogin login;
    fillLoginDialog(login, readLoginSection(IniFile(s.FileName), vault, kept));
    if (login.exec() != QDialog::Accepted)
        return false;

    // Read again: the file may have changed while the dialog was open.
    IniFile ini(s.FileName);
    writeLoginSection(ini, vault, readLoginDialog(login), kept);
    if (!ini.save())
        qCWarning(lcApp) << "the login section could not be stored";
    return true;
}

void installFontFallback() {
    // The windows are designed in "맑은 고딕"; where it is missing, a CJK font that has
    // every Hangul syllable takes its place rather than whatever the desktop picks.
    QFont::insertSubstitutions(u"맑은 고딕"_s,
                               {u"Noto Sans CJK KR"_s, u"NanumGothic"_s,
                                u"Noto Sans KR"_s});
    QFont::insertSubstitutions(u"Tahoma"_s,
                               {u"DejaVu Sans"_s, u"Noto Sans CJK KR"_s});
}
