#!/usr/bin/env bash
# Builds the client and runs it against a private database server holding a
# small demo company. Arguments are passed on to the client. Without a
# desktop ($DISPLAY unset) the client runs on a virtual X server.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
host=${ORB_DB_HOST:-127.0.0.77}
db=$root/build/demo/db
base=$root/build/demo/base

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" demo

trap '"$root/scripts/testdb.sh" stop "$db" || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

"$root/scripts/testdb.sh" start "$db"

seed=$root/scripts/sql/demo-seed.sql
if [[ -f $seed ]]; then
    # The seed names the company server by the address this run chose.
    { printf "SET @db_host = '%s';\n" "$host"; cat "$seed"; } |
        mariadb --no-defaults --socket="$db/mysqld.sock" -uroot \
            --default-character-set=utf8mb4 --batch
fi

mkdir -p "$base"
cd "$base"
export ORBELIN_CONFIG=$db/orbelin.conf

client=$root/build/demo/orbelin
status=0
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    xvfb-run -a -s '-screen 0 1600x900x24' "$client" "$@" || status=$?
else
    "$client" "$@" || status=$?
fi
exit "$status"
