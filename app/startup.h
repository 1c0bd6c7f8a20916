#pragma once

#include <QString>

class IniFile;
class PasswordVault;
class TfmLogin;

// The "login" section of the agent's settings file.
struct LoginSection {
    bool save = false;
    QString user;
    QString password; // in clear here; protected only in the file
    QString phone;
};

LoginSection readLoginSection(const IniFile& ini, const PasswordVault& vault);
// Unchecked erases a remembered account: the three keys are written empty.
void writeLoginSection(IniFile& ini, const PasswordVault& vault, const LoginSection& s);

void fillLoginDialog(TfmLogin& dialog, const LoginSection& s);
LoginSection readLoginDialog(const TfmLogin& dialog);

// Fixes the base folder and the settings file, shows the login filled from the file and
// stores the section again after a confirmed login. False when the login was not
// confirmed: then nothing has been written.
bool runLogin(const QString& programFile, const PasswordVault& vault);

// Stands in a Korean font where the designed ones are not installed.
void installFontFallback();
