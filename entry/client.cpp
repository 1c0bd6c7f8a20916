#include "entry/client.h"

#include "app/config.h"
#include "app/crashlog.h"
#include "app/dialogs.h"
#include "app/errors.h"
#include "app/guard.h"
#include "app/logging.h"
#include "app/startup.h"
#include "app/stopsignals.h"
#include "app/vault.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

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
                         addCallbackToPhoneBook(fmViewPhone_Add, fmMain.database(), &fmMain, number,
                                                note);
                     }));
}

int runClient(const QString& programFile, const StopSignals& stops) {
    installFontFallback();
    // A logout's SIGTERM or a closed terminal's SIGHUP first ends every event loop that
    // runs (a box's, a dialog's, the desk's): whatever was open is left as by its own
    // cancel, and no handler is on the stack when the desk then closes as by its own
    // close. A second signal while a box of that close is open ends the box as well. The
    // lock is released when main returns.
    bool stopping = false;
    QObject::connect(&stops, &StopSignals::arrived, qApp, [&stopping] {
        stopping = true;
        QCoreApplication::exit(0);
    });
    try {
        setConfig(ClientConfig::load(ClientConfig::locate(QFileInfo(programFile).absolutePath())));
    } catch (const AppError& e) {
        // The box tells the agent whom to ask; the log tells that person what to change.
        qCCritical(lcApp).noquote() << e.detail();
        dialogs::message(nullptr, e.message());
        return 1;
    }

    // Said once, over the login, which is the first window of every start; the log
    // stays for whoever looks into the cause.
    const QString crashes = crashlog::fileIn(QDir::currentPath());
    if (crashlog::untold(crashes)) {
        qCWarning(lcApp).noquote() << crashlog::notice(crashes);
        dialogs::informationLater(nullptr, crashlog::notice(crashes));
        crashlog::markTold(crashes);
    }

    const PasswordVault vault;
    // A stop during the login ends its dialog unconfirmed.
    if (!runLogin(programFile, vault, config().loginKeyring) || stopping)
        return 0;
    forgetDirectoryPassword();

    // Every window lives until the process ends; the desk's closing ends the event loop.
    DeskWindows windows;
    windows.fmMain.show();
    // A stop may come in a box of the desk's start, before the loop would begin.
    const int status = stopping ? 0 : QApplication::exec();
    if (stopping && windows.fmMain.isVisible())
        windows.fmMain.close();
    return status;
}
