#include "app/hardening.h"

#include "app/logging.h"

#include <sys/prctl.h>
#include <sys/resource.h>

bool disableCoreDumps() {
    // Not dumpable: no core file, and /proc/<pid>/mem and ptrace closed to the user's
    // other processes.
    const bool notDumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    // The hard limit as well, so that nothing later in the process raises it again.
    const rlimit none{0, 0};
    const bool noCore = ::setrlimit(RLIMIT_CORE, &none) == 0;
    if (!notDumpable || !noCore)
        qCWarning(lcApp) << "core dumps could not be turned off";
    return notDumpable && noCore;
}
