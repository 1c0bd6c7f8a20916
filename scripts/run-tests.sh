#!/usr/bin/env bash
# The one test command: dependencies, the sanitizer build, then every test.
# The private database servers (one per company schema the tests use, and the three nodes
# of the cluster test) live only as long as this run, whatever ends it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# shellcheck disable=SC2317 # run by the trap below
stop_servers() {
    local dir
    for dir in testdb testdb-plain testdb-bare; do
        scripts/testdb.sh stop "$root/build/test/$dir" || true
    done
    scripts/testcluster.sh stop "$root/build/test/testcluster" || true
}
trap stop_servers EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

scripts/install-deps.sh
scripts/build.sh test

# Database tests share one server; their RESOURCE_LOCK keeps them one at a
# time while the rest run in parallel.
status=0
ctest --test-dir build/test --output-on-failure -j"$(nproc)" || status=$?
exit "$status"
