#pragma once

#include <QString>

class IniFile;
class Keyring;
class PasswordVault;
class TfmLogin;

// The "login" section of the agent's settings file.
struct LoginSection {
    bool save = false;
    QString user;
    QString password; // in clear here; protected only in the file
    QString phone;
};

// With a keyring, the password is the keyring's while the file holds none; a password in
// the file (written while no keyring answered) comes first.
LoginSection readLoginSection(const IniFile& ini, const PasswordVault& vault,
                              const Keyring* keyring = nullptr);
// Unchecked erases a remembered account: the three keys are written empty, and the
// keyring's item removed. With a keyring that confirms the password, the file's key stays
// empty; where none answers, the file holds it protected, as without one.
void writeLoginSection(IniFile& ini, const PasswordVault& vault, const LoginSection& s,
                       const Keyring* keyring = nullptr);
// Once: a password the file still holds goes to the keyring, and is removed from the file
// only after the keyring confirmed it holds it. True when it moved; the caller saves ini.
bool movePasswordToKeyring(IniFile& ini, const PasswordVault& vault, const Keyring& keyring);

void fillLoginDialog(TfmLogin& dialog, const LoginSection& s);
LoginSection readLoginDialog(const TfmLogin& dialog);

// Fixes the base folder and the settings file, shows the login filled from the file and
// stores the section again after a confirmed login. False when the login was not
// confirmed: then nothing has been written. With useKeyring the password is kept in the
// desktop's keyring where one answers, and one still in the file moves there first.
bool runLogin(const QString& programFile, const PasswordVault& vault, bool useKeyring);

// Stands in a Korean font where the designed ones are not installed.
void installFontFallback();
