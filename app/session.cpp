#include "app/session.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

Session& session() {
    static Session s;
    return s;
}

QString settingsFileFor(const QString& baseFolder, const QString& programFile) {
    const QString base = QFileInfo(programFile).completeBaseName();
    return QDir(baseFolder).filePath(base + u".ini"_s);
}
