#!/usr/bin/env bash
# The desk end to end: the real client against the company-server simulator and the
# private database of the CTest fixture, driven through its named controls over AT-SPI
# on a virtual X server inside a private D-Bus session.
#
#   run-e2e.sh BUILD_DIR SOURCE_DIR [desk|keys|a11y|update|installed]
#
# The scenario "desk" (the default) works calls and results; "update" runs a copy of the
# client from its base folder, has the file channel offer it a tampered update and the
# messaging channel push signed builds of an older version, of its own and of a newer one,
# drops the link under the newer one's box, and follows the swap to the new version's own
# start; "installed" installs the build with `cmake --install` into a prefix owned by root
# and runs the whole session as an unprivileged user, the program from the prefix's bin
# and its base folder in that user's ~/.local/share/orbelin, as the desktop entry starts
# it: a signed newer build pushed to it is refused in words, and the desk goes on; "keys" (keys_e2e.py) does the agent's daily path by the keyboard
# alone and reads the lights and the call status as text; "a11y" (a11y_e2e.py) listens as a
# screen reader does on a 1366x768 screen: grids without their hidden columns, and the link
# and a call's status announced; "a11y-scaled" the same on a 1920x1080 screen at 150 %.
#
# Needs ORB_TESTDB_CONF (the fixture's admin account) and ORBELIN_CONFIG (the client's
# configuration), as every test of the fixture gets them. It resets the company and
# directory tables, seeds the demo company and a few call targets, starts orbsim with a
# FIFO as its console, runs tests/e2e/session.sh in `dbus-run-session`, and leaves the
# logs in BUILD_DIR/tests/e2e-work and a picture of the desk in BUILD_DIR/tests/e2e-desk.png.
# Exit status 0 only when the driver passed; whatever was started is stopped on every way
# out.
set -euo pipefail

fail() {
    echo "e2e: $*" >&2
    exit 1
}

(($# == 2 || $# == 3)) || {
    echo "usage: $0 BUILD_DIR SOURCE_DIR [desk|keys|a11y|update|installed]" >&2
    exit 2
}
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
here=$src/tests/e2e
scenario=${3:-desk}
[[ $scenario == desk || $scenario == keys || $scenario == a11y || $scenario == a11y-scaled ||
    $scenario == update || $scenario == installed ]] ||
    fail "unknown scenario: $scenario"

[[ -n ${ORB_TESTDB_CONF:-} && -r $ORB_TESTDB_CONF ]] ||
    fail "ORB_TESTDB_CONF must name the readable testdb.conf of a running private server (CTest fixture orbdb)"
[[ -n ${ORBELIN_CONFIG:-} && -r $ORBELIN_CONFIG ]] ||
    fail "ORBELIN_CONFIG must name the readable client configuration written by scripts/testdb.sh"

client=$build/orbelin
sim=$build/tools/simulator/orbsim
[[ -x $client ]] || fail "the client is not built: $client"
[[ -x $sim ]] || fail "the simulator is not built: $sim"
for tool in Xvfb xdotool import dbus-run-session dbus-send mariadb timeout; do
    command -v "$tool" >/dev/null || fail "missing program: $tool"
done
[[ -x /usr/libexec/at-spi-bus-launcher ]] || fail "missing /usr/libexec/at-spi-bus-launcher (package at-spi2-core)"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "/usr/bin/python3 cannot import pyatspi (package python3-pyatspi)"

# "key=value" of one section, the value as written after the "=".
ini_value() {
    local file=$1 section=$2 key=$3
    awk -v want="[$section]" -v key="$key" '
        /^[ \t]*\[/ { gsub(/[ \t]/, ""); insec = ($0 == want); next }
        insec {
            eq = index($0, "=")
            if (eq > 0) {
                k = substr($0, 1, eq - 1); gsub(/^[ \t]+|[ \t]+$/, "", k)
                if (k == key) { v = substr($0, eq + 1); gsub(/^[ \t]+|[ \t]+$/, "", v); print v; exit }
            }
        }' "$file"
}

db_host=$(ini_value "$ORB_TESTDB_CONF" admin host)
db_port=$(ini_value "$ORB_TESTDB_CONF" admin port)
db_user=$(ini_value "$ORB_TESTDB_CONF" admin user)
db_password=$(ini_value "$ORB_TESTDB_CONF" admin password)
app_user=$(ini_value "$ORBELIN_CONFIG" company user)
app_password=$(ini_value "$ORBELIN_CONFIG" company password)
[[ -n $db_host && -n $db_port && -n $db_user && -n $db_password ]] ||
    fail "$ORB_TESTDB_CONF lacks [admin] host, port, user or password"
[[ -n $app_user && -n $app_password ]] || fail "$ORBELIN_CONFIG lacks [company] user or password"

if [[ $scenario == desk ]]; then
    work=$build/tests/e2e-work
    shot=$build/tests/e2e-desk.png
else
    work=$build/tests/e2e-$scenario-work
    shot=$build/tests/e2e-$scenario.png
fi
rm -rf "$work"
rm -f "$shot"
# The client's log file stays with the run instead of the account's state folder.
export XDG_STATE_HOME=$work/state
mkdir -p "$work/base" "$work/home" "$work/runtime"
chmod 700 "$work/runtime" "$work/home"

sim_pid=
session_pid=
console_fd=
# Waits up to N tenths of a second for a child to end; false while it still runs.
wait_exit() {
    local pid=$1 tenths=$2 i
    for ((i = 0; i < tenths; i++)); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" 2>/dev/null || true
            return 0
        fi
        sleep 0.1
    done
    return 1
}
# Ends a child: TERM, and KILL when it is still there after N tenths of a second.
end_child() {
    local pid=$1 tenths=$2
    kill -TERM "$pid" 2>/dev/null || return 0
    if ! wait_exit "$pid" "$tenths"; then
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
}
cleanup() {
    local status=$?
    trap - EXIT INT TERM HUP
    # timeout signals the whole process group of what it runs, so this reaches the X
    # server, the accessibility bus, the client and the driver as well.
    if [[ -n $session_pid ]]; then
        end_child "$session_pid" 100
    fi
    # Closing the console's last writer is the simulator's own way to quit.
    if [[ -n $console_fd ]]; then
        exec {console_fd}>&-
    fi
    if [[ -n $sim_pid ]] && ! wait_exit "$sim_pid" 50; then
        end_child "$sim_pid" 50
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The admin account in an option file, so that its password is on no command line.
(
    umask 077
    printf '[client]\nhost=%s\nport=%s\nuser=%s\npassword=%s\nconnect-timeout=5\n' \
        "$db_host" "$db_port" "$db_user" "$db_password" >"$work/admin.cnf"
)
sql() {
    timeout 30 mariadb --defaults-file="$work/admin.cnf" --default-character-set=utf8mb4 \
        --batch "$@"
}

echo "e2e: resetting the directory and company tables on $db_host:$db_port"
# Other tests of the fixture leave their rows behind; the demo company starts from empty
# tables, whatever those tests did.
truncates=$(sql -N -e "SELECT CONCAT('TRUNCATE TABLE \`', table_schema, '\`.\`', table_name, '\`;')
                       FROM information_schema.tables
                       WHERE table_schema IN ('orb', 'orbdata') AND table_type = 'BASE TABLE'") ||
    fail "cannot list the tables as the admin"
[[ -n $truncates ]] || fail "the private server has no orb or orbdata tables"
printf 'SET FOREIGN_KEY_CHECKS = 0;\n%s\n' "$truncates" | sql || fail "resetting the tables failed"

# The seed names the company server by this run's address: the client opens the
# messaging channel there, where the simulator listens.
{
    printf "SET @db_host = '%s';\n" "$db_host"
    cat "$src/scripts/sql/demo-seed.sql"
} | sql || fail "loading scripts/sql/demo-seed.sql failed"

# Call targets of the agent that nothing else in the seed or the call log knows, so what
# the test finds on them afterwards can only come from this run. None ends in 0: the
# simulated phone answers those.
sql <<'SQL' || fail "adding the call targets failed"
SET NAMES utf8mb4;
INSERT INTO orbdata.userData (date, recId, ucode, number, infor1, infor2, infor3, infor4,
                              callcnt, note, done)
VALUES (CURDATE(), 0, 'U001', '01055517771', '시험고객하나', '서울 종로구', '첫 대상', '개인', 0, '', 0),
       (CURDATE(), 0, 'U001', '01055517772', '시험고객둘', '부산 중구', '둘째 대상', '개인', 0, '', 0),
       (CURDATE(), 0, 'U001', '01055517773', '시험고객셋', '대구 북구', '셋째 대상', '법인', 0, '', 0);
SQL

# An unanswered call rings 2 x ring_ms before it ends by itself: the keyboard driver hangs
# it up first, so it gets time for that even under the sanitizers.
ring_ms=500
[[ $scenario == keys ]] && ring_ms=2500
# The simulator: the company account the client uses, the mobile number the driver types.
mobile=010-1234-5678
(
    umask 077
    cat >"$work/orbsim.conf" <<CONF
[listen]
host=$db_host

[database]
host=$db_host
port=$db_port
user=$app_user
password=$app_password

[agents]
$mobile=U001

[phone]
ring_ms=$ring_ms
talk_ms=1500

[recordings]
folder=recordings
CONF
)

driver=$here/desk_e2e.py
[[ $scenario == keys ]] && driver=$here/keys_e2e.py
if [[ $scenario == a11y ]]; then
    driver=$here/a11y_e2e.py
    # The smallest screen the desk is made for.
    export E2E_SCREEN=1366x768x24
fi
if [[ $scenario == a11y-scaled ]]; then
    driver=$here/a11y_e2e.py
    # A full-HD screen at the desktop's 150 %, where the desk's controls are largest.
    export E2E_SCREEN=1920x1080x24 QT_SCALE_FACTOR=1.5
fi
if [[ $scenario == update ]]; then
    signer=$build/tools/signing/orbsign
    next=$build/tests/orbelin-e2e-next
    older=$build/tests/orbelin-e2e-old
    [[ -x $signer ]] || fail "the signing tool is not built: $signer"
    [[ -x $next ]] || fail "the newer version is not built: $next"
    [[ -x $older ]] || fail "the older version is not built: $older"
    # A key pair of this run alone; the client's configuration names its public key.
    "$signer" keygen "$work/publisher.key" >"$work/keygen.out" || fail "orbsign keygen failed"
    public_key=$(sed -n 's/^public_key=//p' "$work/keygen.out")
    [[ -n $public_key ]] || fail "orbsign keygen printed no public key"
    (
        umask 077
        sed '/^\[update\]/,$d' "$ORBELIN_CONFIG" >"$work/orbelin.conf"
        printf '[update]\npublic_key=%s\n' "$public_key" >>"$work/orbelin.conf"
    )
    export ORBELIN_CONFIG=$work/orbelin.conf
    # The release: the newer version signed; and a copy with one byte changed. Beside it,
    # what a server may hold from before: the older version and the running one, signed
    # under their own versions.
    "$signer" sign "$work/publisher.key" "$next" "$work/release.bin" >/dev/null ||
        fail "orbsign sign failed"
    "$signer" sign "$work/publisher.key" "$older" "$work/older.bin" >/dev/null ||
        fail "orbsign sign failed for the older version"
    "$signer" sign "$work/publisher.key" "$client" "$work/replay.bin" >/dev/null ||
        fail "orbsign sign failed for the running version"
    cp "$work/release.bin" "$work/tampered.bin"
    printf 'X' | dd of="$work/tampered.bin" bs=1 seek=4096 conv=notrunc status=none
    cmp -s "$work/release.bin" "$work/tampered.bin" && fail "the tampered copy did not change"
    # The running version: the client's own file, in the base folder it runs from, stamped
    # well before the version the server offers an update to.
    cp "$client" "$work/base/orbelin"
    touch -d '2020-01-02 03:04:05' "$work/base/orbelin"
    client=$work/base/orbelin
    printf '\n[update]\nfile=%s\nversion=2025-01-01 00:00:00\n' "$work/tampered.bin" \
        >>"$work/orbsim.conf"
    driver=$here/update_e2e.py
    export E2E_RELEASE=$work/release.bin
    export E2E_OLDER=$work/older.bin
    export E2E_REPLAY=$work/replay.bin
    export E2E_BASE=$work/base
    export E2E_CLIENT_LOG=$work/orbelin.log
    for v in E2E_NEXT_VERSION E2E_OLD_VERSION E2E_RUNNING_VERSION; do
        [[ -n ${!v:-} ]] || fail "$v must name a version (the newer, older and running builds)"
    done
fi
# The installed layout, run by a user who may not change what the administrator installed.
agent_uid=65534
agent_gid=65534
if [[ $scenario == installed ]]; then
    signer=$build/tools/signing/orbsign
    next=$build/tests/orbelin-e2e-next
    [[ -x $signer ]] || fail "the signing tool is not built: $signer"
    [[ -x $next ]] || fail "the newer version is not built: $next"
    command -v setpriv >/dev/null || fail "missing program: setpriv (package util-linux)"
    ((EUID == 0)) || fail "the installed scenario runs its session as another user: run it as root"
    prefix=$work/prefix
    cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
        { cat "$work/install.log" >&2; fail "cmake --install failed"; }
    client=$prefix/bin/orbelin
    [[ -x $client ]] || fail "cmake --install put no program at $client"
    "$signer" keygen "$work/publisher.key" >"$work/keygen.out" || fail "orbsign keygen failed"
    public_key=$(sed -n 's/^public_key=//p' "$work/keygen.out")
    [[ -n $public_key ]] || fail "orbsign keygen printed no public key"
    "$signer" sign "$work/publisher.key" "$next" "$work/release.bin" >/dev/null ||
        fail "orbsign sign failed"
    # The administrator's configuration: root's, readable by the agents' group.
    (
        umask 077
        sed '/^\[update\]/,$d' "$ORBELIN_CONFIG" >"$work/orbelin.conf"
        printf '[update]\npublic_key=%s\n' "$public_key" >>"$work/orbelin.conf"
    )
    chgrp "$agent_gid" "$work/orbelin.conf"
    chmod 640 "$work/orbelin.conf"
    export ORBELIN_CONFIG=$work/orbelin.conf
    driver=$here/update_e2e.py
    export E2E_RELEASE=$work/release.bin
    export E2E_BASE=$work/home/.local/share/orbelin
    export E2E_INSTALLED_PROGRAM=$client
    export E2E_CLIENT_LOG=$work/orbelin.log
    # What the session writes is the agent's; the publisher's key stays root's. The driver,
    # which runs as the agent, reads the private server's tables to check what the desk
    # shows: the admin account of this run's server goes to the agent's group.
    chown "$agent_uid:$agent_gid" "$work" "$work/home" "$work/runtime" "$work/base"
    chgrp "$agent_gid" "$work/admin.cnf"
    chmod 640 "$work/admin.cnf"
    : >"$shot"
    chown "$agent_uid:$agent_gid" "$shot"
    # The X server's socket folder, made as the system makes it, not by the agent.
    [[ -d /tmp/.X11-unix ]] || install -d -m 1777 /tmp/.X11-unix
fi

# Programs started here run under the sanitizers of the test build. Leak reports are off
# for them: what a whole GUI program and its system libraries still hold when it is
# stopped is not what this test is about; ASan's error reports and UBSan stay on.
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The console is a FIFO that this script keeps open for writing (read-write, so opening
# never blocks), so the driver can write commands whenever it likes and the simulator
# never sees its input end until this script lets go.
mkfifo "$work/console"
[[ $scenario == installed ]] && chown "$agent_uid:$agent_gid" "$work/console"
exec {console_fd}<>"$work/console"
timeout -k 5 110 "$sim" --config "$work/orbsim.conf" \
    <"$work/console" >"$work/orbsim.out" 2>"$work/orbsim.log" {console_fd}>&- &
sim_pid=$!

listening=0
for ((i = 0; i < 200; i++)); do
    if grep -q '^\* listening on ' "$work/orbsim.log" 2>/dev/null; then
        listening=1
        break
    fi
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
done
if ((!listening)); then
    cat "$work/orbsim.log" >&2 || true
    fail "orbsim did not listen within 20 s"
fi
echo "e2e: orbsim listens on $db_host (messaging 5907, file 5909)"

export E2E_WORK=$work
export E2E_SHOT=$shot
export E2E_CLIENT=$client
export E2E_DRIVER=$driver
export E2E_SCENARIO=$scenario
export E2E_DB_CNF=$work/admin.cnf
export E2E_CONSOLE=$work/console
export E2E_SIM_OUT=$work/orbsim.out
export E2E_SIM_LOG=$work/orbsim.log
export E2E_RECORDINGS=$work/recordings
export E2E_LOGIN_ID=demo
export E2E_LOGIN_PASSWORD=demo1234
export E2E_MOBILE=$mobile
export E2E_TARGET_NUMBER=01055517772
export E2E_TARGET_NAME=시험고객둘
export E2E_RING_NUMBER=01077778888

status=0
# timeout puts what it runs into a process group of its own and signals all of it.
# The console stays this script's alone: a writer left in the session would keep the
# simulator's input from ever ending.
as_agent=()
[[ $scenario == installed ]] &&
    as_agent=(setpriv "--reuid=$agent_uid" "--regid=$agent_gid" --clear-groups --)
timeout -k 5 95 "${as_agent[@]}" dbus-run-session -- "$here/session.sh" \
    >"$work/session.log" 2>&1 {console_fd}>&- &
session_pid=$!
wait "$session_pid" || status=$?
session_pid=

cat "$work/session.log"
if ((status != 0)); then
    echo "---- orbsim (last 60 lines of $work/orbsim.log) ----"
    tail -n 60 "$work/orbsim.log" || true
    echo "---- orbelin (last 60 lines of $work/orbelin.log) ----"
    tail -n 60 "$work/orbelin.log" 2>/dev/null || true
    ((status == 124)) && echo "e2e: the session ran out of its 95 s"
    echo "e2e: FAILED (status $status); logs in $work"
    exit 1
fi
echo "e2e: passed; picture of the desk: $shot"
