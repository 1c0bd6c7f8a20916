#!/usr/bin/env bash
# bench_agents alone, on a private server of its own started for this run and stopped
# whatever ends it: N desks at once, each agent with its own call targets and connection,
# at a realistic pace and flat out, each press's change taken in by reading the whole list
# again and by reading the changed row alone.
#
#   bench/run-agents.sh [--mode=whole|row|both] [--pace=realistic|stress|both]
#                       [BUILD_DIR [TARGETS [SECONDS [SPEEDUP [N...]]]]]
#       default both ways, both paces, build/demo, 1,000 targets an agent, 10 s a run,
#       100 times faster, N = 1 10 100 300
#
# The server listens on ORB_DB_HOST (default 127.0.0.91), as for bench/run-bench.sh.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
options=()
while [[ ${1:-} == --* ]]; do
    options+=("$1")
    shift
done
build=${1:-$root/build/demo}
shift || true
args=("$@")
export ORB_DB_HOST=${ORB_DB_HOST:-127.0.0.91}

if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORB_TESTS=OFF \
        -DORB_SANITIZE=OFF
fi
nice cmake --build "$build" --parallel 8 --target bench_agents

dbdir=$build/agentsdb
trap '"$root/scripts/testdb.sh" stop "$dbdir" || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

"$root/scripts/testdb.sh" start "$dbdir"
# A connection for every desk and some to spare, and the server as bench/run-bench.sh sets
# it up, so the two runs' figures compare.
most=300
for n in "${args[@]:4}"; do
    ((n > most)) && most=$n
done
mariadb --no-defaults --socket="$dbdir/mysqld.sock" -uroot -e \
    "SET GLOBAL max_connections = $((most + 20));
     SET GLOBAL innodb_buffer_pool_size = 1536 * 1024 * 1024;
     SET GLOBAL innodb_flush_log_at_trx_commit = 0;"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
nice "$build/bench/bench_agents" "$dbdir" "${options[@]}" "${args[@]}"
echo "load now: $(cut -d' ' -f1-3 /proc/loadavg)"
