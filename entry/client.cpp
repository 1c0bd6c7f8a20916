#include "entry/client.h"

#include "app/config.h"
#include "app/dialogs.h"
#include "app/errors.h"
#include "app/guard.h"
#include "app/startup.h"
#include "app/vault.h"

#include <QApplication>
#include <QFileInfo>

DeskWindows::DeskWindows() {
    fmMain.attachWindows(&fmRing, &fmToast);
    fmMain.attachDialogs(&fmAddPromising, &fmAddReserved, &fmEditUserData);
    fmViewPhone.setEntryDialog(&fmViewPhone_Add);
    QObject::connect(&fmMain, &TfmMain::phoneBookRequested, &fmViewPhone,
                     guarded([this] { fmViewPhone.exec(); }));
    QObject::connect(
        &fmViewPhone, &TfmViewPhone::entryChosen, &fmMain,
        guarded([this](const QString& number, const QString& name, const QString& group,
                       const QString& address, const QString& note) {
            fmMain.takePhoneBookEntry(number, name, group, address, note);
        }));
    QObject::connect(&fmMain, &TfmMain::addPhoneRequested, &fmViewPhone_Add,
                     guarded([this](const QString& number, const QString& note) {
                         addCallbackToPhoneBook(fmViewPhone_Add, fmMain.companyDb(), &fmMain,
                                                number, note);
                     }));
}

int runClient(const QString& programFile) {
    QApplication::setApplicationDisplayName(QStringLiteral("Orbelin"));
    installFontFallback();
    try {
        setConfig(ClientConfig::load(ClientConfig::locate(QFileInfo(programFile).absolutePath())));
    } catch (const AppError& e) {
        dialogs::message(nullptr, e.message());
        return 1;
    }

    const PasswordVault vault;
    if (!runLogin(programFile, vault))
        return 0;
    forgetDirectoryPassword();

    // Every window lives until the process ends; the desk's closing ends the event loop.
    DeskWindows windows;
    windows.fmMain.show();
    return QApplication::exec();
}
