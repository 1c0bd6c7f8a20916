#pragma once

#include <QString>

// Process-wide values of one agent's session. Filled once (login, the server's login
// reply) and read everywhere; nothing clears them before the process ends.
struct Session {
    QString CurDir;   // base folder: the working directory at start
    QString FileName; // the agent's settings file
    QString MyHost;   // company server, from the directory lookup
    QString MyPhone;  // mobile number exactly as typed at login
    QString MyUCode;  // from the server's login reply
    QString MyName;   // from the server's login reply
};

Session& session();

constexpr quint16 coTCPPort = 5907;
constexpr quint16 coFilePort = 5909;
constexpr quint16 coMySQLPort = 3306;

// The settings file belongs to the program file's name, not to a fixed name, so two
// copies of the program under different names keep separate settings.
QString settingsFileFor(const QString& baseFolder, const QString& programFile);
// A file the desk keeps beside its settings file, named after it ("orbelin.layout.ini" for
// kind "layout"): two base folders, or two settings files in one, keep two of them.
QString settingsSibling(const QString& settingsFile, const QString& kind);
