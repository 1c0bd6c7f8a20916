#include "app/application.h"
#include "app/client.h"
#include "app/hardening.h"
#include "files/replacement.h"

int main(int argc, char** argv) {
    disableCoreDumps();
    // The replacement step of a program update runs before any window exists.
    if (const std::optional<int> step = replacement::runIfAsked(argc, argv))
        return *step;
    OrbApplication app(argc, argv);
    return runClient(QCoreApplication::applicationFilePath());
}
