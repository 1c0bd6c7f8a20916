#include "app/application.h"

#include "app/accessible.h"
#include "app/dialogs.h"
#include "app/errors.h"
#include "app/guard.h"
#include "app/inifile.h"
#include "app/logging.h"

#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

OrbApplication::OrbApplication(int& argc, char** argv)
    : QApplication(argc, argv) {
    // Which build runs is the first thing an administrator asks after an update.
    qCInfo(lcApp).noquote() << "Orbelin" << applicationVersion() << "started from"
                            << applicationFilePath();
    IniFile::setSaveFailureNotice([](const QString& path) {
        dialogs::warning(QApplication::activeWindow(),
                         u"설정 파일 %1 을(를) 저장할 수 없습니다. 폴더나 파일의 "
                                        "쓰기 권한과 남은 공간을 확인하십시오."_s
                             .arg(path));
    });
    // Desktops match the windows to the installed entry (orbelin.desktop) and its icon.
    setDesktopFileName(u"orbelin"_s);
    // Every window, box and dialog shows it, and so does the window list of a desktop
    // that does not look the entry up.
    setWindowIcon(programIcon());
    installQtTranslation(*this);
    installAccessibility();
}

QIcon programIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(u":/orbelin/icons/orbelin-%1.png"_s.arg(size), QSize(size, size));
    return icon;
}

bool installQtTranslation(QCoreApplication& app) {
    const QString file = u"qtbase_ko.qm"_s;
    const QStringList folders = {
        QDir(QCoreApplication::applicationDirPath())
            .filePath(u"../share/orbelin/translations"_s),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
    };
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(&app);
        if (translator->load(file, folder) && QCoreApplication::installTranslator(translator))
            return true;
        delete translator;
    }
    qCWarning(lcApp) << "no Korean translation of Qt's own texts found in" << folders;
    return false;
}

bool OrbApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportError(e);
    } catch (...) {
        reportUnknownError();
    }
    return false;
}
