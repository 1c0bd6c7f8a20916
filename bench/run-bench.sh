#!/usr/bin/env bash
# The benchmarks, on a private server of their own, started for this run and stopped
# whatever ends it:
#   bench_lists at 10,000, 100,000 and 1,000,000 call targets: lists 0 (three owners' shares),
#     2, 4, 5 and 6 (whole and short) and the call list through our wrapper, a minimal C
#     reader and the mariadb client, under the server's defaults and with lateral derived
#     tables off, with the plans; memory against the rows' text; the phone-book export
#     against libxlsxwriter alone;
#   bench_desk at the same sizes: the desk's own call-target list (reading, grid, scrolling,
#     and the re-read as the agent meets it: press to rows, the longest the window froze);
#   bench_flood: a flood of server frames against the desk;
#   bench_recording: storing a downloaded recording whole;
#   bench_stall: the window's thread while a row is locked and while the server is stopped
#     (also alone: bench/run-stall.sh).
#   bench_results: result presses of many desks on shared rows, presses a second and notes
#     kept, the note joined by the server against the client's read and write back;
#   bench_agents: 1 to 300 desks at once, each agent on its own call targets, at a realistic
#     pace and flat out: a result's write, the list's re-read, the server's CPU a press
#     (also alone: bench/run-agents.sh).
#   bench_daystats: the day-at-a-glance reading for an agent with a million calls.
#
#   bench/run-bench.sh [BUILD_DIR] [SIZES...]   default build/demo, 10000 100000 1000000
#
# The server listens on ORB_DB_HOST (default 127.0.0.91): pick a loopback address no other
# server of this machine uses. Everything runs under nice, so builds and tests of others on
# the machine keep their share; the ratios compare contestants of the same run.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/demo}
shift || true
sizes=("$@")
((${#sizes[@]})) || sizes=(10000 100000 1000000)
export ORB_DB_HOST=${ORB_DB_HOST:-127.0.0.91}

if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORB_TESTS=OFF \
        -DORB_SANITIZE=OFF
fi
nice cmake --build "$build" --parallel 8 --target bench_lists bench_rawreader bench_desk

dbdir=$build/benchdb
trap '"$root/scripts/testdb.sh" stop "$dbdir" || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

"$root/scripts/testdb.sh" start "$dbdir"
# The tables in memory, as on a company server sized for its lists, and no flush per insert
# while the bench fills them: a million targets then take about a minute to make.
mariadb --no-defaults --socket="$dbdir/mysqld.sock" -uroot -e \
    "SET GLOBAL innodb_buffer_pool_size = 1536 * 1024 * 1024;
     SET GLOBAL innodb_flush_log_at_trx_commit = 0;"

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for n in "${sizes[@]}"; do
    nice "$build/bench/bench_lists" "$dbdir" "$n"
    # The desk's own list on the rows bench_lists just made.
    QT_QPA_PLATFORM=offscreen nice "$build/bench/bench_desk" "$dbdir" "$n" filled
    echo "load now: $(cut -d' ' -f1-3 /proc/loadavg)"
done

# A flood of server frames against the desk, after the lists: the same server, its
# messaging port played by the bench itself.
nice cmake --build "$build" --parallel 8 --target bench_flood
QT_QPA_PLATFORM=offscreen nice "$build/bench/bench_flood" "$dbdir"

# Storing a downloaded recording of up to 50 MB, the work the window no longer waits for.
nice cmake --build "$build" --parallel 8 --target bench_recording
nice "$build/bench/bench_recording" "$build"

# The window's thread while the database misbehaves: a locked row, then the server stopped.
nice cmake --build "$build" --parallel 8 --target bench_stall
QT_QPA_PLATFORM=offscreen nice "$build/bench/bench_stall" "$dbdir"
# Result presses of 50 desks on 5 shared call targets, the note joined by the server against
# the note read, joined by the client and written back; near the end, since it empties the
# targets.
nice cmake --build "$build" --parallel 8 --target bench_results
nice "$build/bench/bench_results" "$dbdir"
# Many desks at once, each agent on its own call targets and connection, up to 300: a
# connection for each and some to spare.
nice cmake --build "$build" --parallel 8 --target bench_agents
mariadb --no-defaults --socket="$dbdir/mysqld.sock" -uroot -e "SET GLOBAL max_connections = 320;"
nice "$build/bench/bench_agents" "$dbdir"
# The day at a glance for an agent with a million calls, spread over three years and all in
# this week; it empties the company tables.
nice cmake --build "$build" --parallel 8 --target bench_daystats
nice "$build/bench/bench_daystats" "$dbdir"
