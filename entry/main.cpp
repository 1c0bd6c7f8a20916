#include "app/application.h"
#include "entry/client.h"
#include "app/commandline.h"
#include "app/crashlog.h"
#include "app/hardening.h"
#include "app/singleinstance.h"
#include "files/replacement.h"

#include <QDir>

int main(int argc, char** argv) {
    disableCoreDumps();
    // The replacement step of a program update runs before any window exists.
    if (const std::optional<int> step = replacement::runIfAsked(argc, argv))
        return *step;
    if (const std::optional<int> status = answerCommandLine(argc, argv))
        return *status;
    crashlog::install(crashlog::fileIn(QDir::currentPath()));
    OrbApplication app(argc, argv);
    const SingleInstance instance(QDir::currentPath());
    if (instance.otherRuns())
        return 0;
    return runClient(QCoreApplication::applicationFilePath());
}
