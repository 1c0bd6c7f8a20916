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
    // The file's name and the system's reason are in the log already.
    IniFile::setSaveFailureNotice([](const QString&) {
        dialogs::warning(QApplication::activeWindow(),
                         u"설정을 저장하지 못했습니다. 바꾼 설정은 다음에 시작할 때 남아 있지 "
                         "않을 수 있습니다. 기본 폴더의 쓰기 권한과 남은 디스크 공간을 "
                         "확인하고, 계속되면 관리자에게 알려 주십시오."_s);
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
