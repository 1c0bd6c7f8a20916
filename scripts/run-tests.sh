#!/usr/bin/env bash
# The one test command: dependencies, the sanitizer build, then every test.
# The private database server lives only as long as this run, whatever ends it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

trap 'scripts/testdb.sh stop "$root/build/test/testdb" || true' EXIT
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
