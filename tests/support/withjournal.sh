#!/usr/bin/env bash
# Runs a test with a systemd journal of its own: a private mount namespace with a fresh
# /run, where systemd-journald keeps a volatile journal, and ORB_TEST_JOURNAL naming the
# folder to read it back from. Where no namespace or journald is to be had, the test runs
# as it is and skips what needs the journal.
set -euo pipefail

journald=/lib/systemd/systemd-journald
if [[ ${ORB_IN_JOURNAL_NS:-} != 1 ]]; then
    if [[ ! -x $journald ]] || ! unshare -m --propagation private true 2>/dev/null; then
        echo "withjournal: no private mount namespace or journald; the journal test is skipped" >&2
        exec "$@"
    fi
    exec env ORB_IN_JOURNAL_NS=1 unshare -m --propagation private "$0" "$@"
fi

# Only this namespace sees the new /run; the machine's journal and sockets stay as they are.
mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -p /run/systemd/journal /run/log/journal /run/systemd/journald.conf.d
# Never the machine's /var/log/journal, whatever its own configuration says.
printf '[Journal]\nStorage=volatile\nForwardToSyslog=no\nForwardToWall=no\n' \
    >/run/systemd/journald.conf.d/orbtest.conf
"$journald" &
journald_pid=$!
trap 'kill "$journald_pid" 2>/dev/null; wait "$journald_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    [[ -S /run/systemd/journal/socket ]] && break
    sleep 0.05
done
[[ -S /run/systemd/journal/socket ]] || { echo "withjournal: journald did not start" >&2; exit 1; }
ORB_TEST_JOURNAL=/run/log/journal "$@"
