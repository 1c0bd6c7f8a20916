#!/usr/bin/env bash
# bench_stall alone, on a private server of its own started for this run and stopped
# whatever ends it: the window's thread while another session locks the working record's
# row and while the server is stopped (SIGSTOP, then SIGCONT), against the probe alone.
#
#   bench/run-stall.sh [BUILD_DIR] [N]   default build/demo and 1,000 call targets
#
# The server listens on ORB_DB_HOST (default 127.0.0.91), as for bench/run-bench.sh.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/demo}
n=${2:-1000}
export ORB_DB_HOST=${ORB_DB_HOST:-127.0.0.91}

if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORB_TESTS=OFF \
        -DORB_SANITIZE=OFF
fi
nice cmake --build "$build" --parallel 8 --target bench_stall

dbdir=$build/stalldb
trap '"$root/scripts/testdb.sh" stop "$dbdir" || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

"$root/scripts/testdb.sh" start "$dbdir"
QT_QPA_PLATFORM=offscreen nice "$build/bench/bench_stall" "$dbdir" "$n"
