#include "app/startup.h"

#include "app/inifile.h"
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

using namespace Qt::StringLiterals;

namespace {
const QString kLogin = u"login"_s;
}

LoginSection readLoginSection(const IniFile& ini, const PasswordVault& vault) {
    LoginSection s;
    s.save = ini.readInteger(kLogin, u"save"_s, 0) != 0;
    if (s.save) {
        s.user = ini.readString(kLogin, u"user"_s);
        s.password = vault.unprotect(ini.readString(kLogin, u"password"_s));
        s.phone = ini.readString(kLogin, u"phone"_s);
    }
    return s;
}

void writeLoginSection(IniFile& ini, const PasswordVault& vault, const LoginSection& s) {
    ini.writeString(kLogin, u"save"_s,
                    s.save ? u"1"_s : u"0"_s);
    ini.writeString(kLogin, u"user"_s, s.save ? s.user : QString());
    ini.writeString(kLogin, u"password"_s,
                    s.save ? vault.protect(s.password) : QString());
    ini.writeString(kLogin, u"phone"_s, s.save ? s.phone : QString());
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

bool runLogin(const QString& programFile, const PasswordVault& vault) {
    Session& s = session();
    s.CurDir = QDir::currentPath();
    s.FileName = settingsFileFor(s.CurDir, programFile);

    TfmLogin login;
    fillLoginDialog(login, readLoginSection(IniFile(s.FileName), vault));
    if (login.exec() != QDialog::Accepted)
        return false;

    // Read again: the file may have changed while the dialog was open.
    IniFile ini(s.FileName);
    writeLoginSection(ini, vault, readLoginDialog(login));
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
