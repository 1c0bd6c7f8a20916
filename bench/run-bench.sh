#!/usr/bin/env bash
# Times the work-list statements on a private server of its own, started for this run
# and stopped whatever ends it.
#
#   bench/run-bench.sh [BUILD_DIR]     default build/demo (optimised, no tests)
#
# The server listens on ORB_DB_HOST (default 127.0.0.91): pick a loopback address no
# other server of this machine uses.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/demo}
export ORB_DB_HOST=${ORB_DB_HOST:-127.0.0.91}

if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORB_TESTS=OFF \
        -DORB_SANITIZE=OFF
fi
cmake --build "$build" --target bench_worklists

dbdir=$build/benchdb
trap '"$root/scripts/testdb.sh" stop "$dbdir" || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

"$root/scripts/testdb.sh" start "$dbdir"
"$build/bench/bench_worklists" "$dbdir"

# The same list in the desk's grid, windows drawn off screen; after bench_worklists, as it
# fills the same server again.
cmake --build "$build" --target bench_desk
QT_QPA_PLATFORM=offscreen "$build/bench/bench_desk" "$dbdir"

# A flood of server frames against the desk, after the lists: the same server, its
# messaging port played by the bench itself.
cmake --build "$build" --target bench_flood
QT_QPA_PLATFORM=offscreen "$build/bench/bench_flood" "$dbdir"
