#include "app/application.h"
#include "app/commandline.h"
#include "app/crashlog.h"
#include "app/hardening.h"
#include "app/logsink.h"
#include "app/singleinstance.h"
#include "app/stopsignals.h"
#include "entry/client.h"
#include "files/replacement.h"

#include <QDir>

int main(int argc, char** argv) {
    disableCoreDumps();
    // The replacement step of a program update runs before any window exists.
    if (const std::optional<int> step = replacement::runIfAsked(argc, argv))
        return *step;
    if (const std::optional<int> status = answerCommandLine(argc, argv))
        return *status;
    // Before the first line is logged; the options and --help write to stdout alone.
    logsink::install();
    OrbApplication app(argc, argv);
    // After the window system is reached: a display Qt cannot open ends the start in
    // abort(), which is no crash of ours.
    crashlog::install(crashlog::fileIn(QDir::currentPath()));
    // Before the lock exists: a stop that finds the lock taken finds its handler too.
    const StopSignals stops;
    const SingleInstance instance(QDir::currentPath());
    if (instance.otherRuns())
        return 0;
    return runClient(QCoreApplication::applicationFilePath(), stops);
}
