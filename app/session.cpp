/*
 * Keeps the process's one Session and builds settings file names purely from path text.
 */
#include "app/session.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

Session& session() {
    static Session s;
    return s;
}

QString settingsFileFor(const QString& baseFolder, const QString& programFile) {
    // Only the last suffix goes: "desk.v2.exe" gives "desk.v2.ini".
    const QString base = QFileInfo(programFile).completeBaseName();
    return QDir(baseFolder).filePath(base + u".ini"_s);
}

QString settingsSibling(const QString& settingsFile, const QString& kind) {
    QString base = settingsFile;
    // Any other ending stays: "a.conf" with kind "layout" gives "a.conf.layout.ini".
    if (base.endsWith(u".ini"_s, Qt::CaseInsensitive))
        base.chop(4);
    return base + u'.' + kind + u".ini"_s;
}
