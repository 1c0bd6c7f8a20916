#pragma once

#include "desk/edituserdata.h"
#include "desk/mainwindow.h"
#include "desk/resultdialogs.h"
#include "desk/ringwindow.h"
#include "desk/toast.h"
#include "windows/phonebook.h"
#include "windows/phoneentry.h"

#include <QString>

// The program's entry: it sits above every folder, so it is the one place that knows all
// the windows and wires them to each other. It lives in app/ beside main.cpp.

// The desk and the windows beside it, each created once and living as long as the desk,
// wired to each other as the program runs them.
struct DeskWindows {
    DeskWindows();

    TfmMain fmMain;
    TfmAddPromising fmAddPromising{&fmMain};
    TfmViewPhone fmViewPhone{fmMain.database(), &fmMain};
    TfmAddReserved fmAddReserved{&fmMain};
    TfmRing fmRing{&fmMain};
    TfmToast fmToast{&fmMain};
    TfmEditUserData fmEditUserData{&fmMain};
    TfmViewPhone_Add fmViewPhone_Add{&fmMain};
};

// The whole program after the application object exists; the process's exit status.
class StopSignals;
// stops: the stop signals' handler, installed by main before the lock is taken, so that a
// stop arriving at any moment of the start is handled as a stop.
int runClient(const QString& programFile, const StopSignals& stops);
