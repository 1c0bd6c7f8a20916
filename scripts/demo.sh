#!/usr/bin/env bash
# The demo: a private database holding a small company, the company-server simulator
# playing the server and the agent's phone, and the client logged-in-ready at its desk.
# While the client runs, this terminal is the simulator's console (type "help").
# Without a desktop ($DISPLAY unset) the client runs on a virtual X server (ORB_DEMO_SCREEN,
# 1600x900 unless set) and a screenshot of the desk is saved.
#
#   demo.sh [--tls]   --tls: the database takes TLS alone and the simulator serves wss://,
#                     with a private CA and certificates made now in build/demo/tls; the
#                     client verifies all four links against that CA
set -euo pipefail

tls=0
for arg in "$@"; do
    case $arg in
    --tls) tls=1 ;;
    *)
        echo "usage: $0 [--tls]" >&2
        exit 2
        ;;
    esac
done

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
host=${ORB_DB_HOST:-127.0.0.77}
export ORB_DB_HOST=$host
demo=$root/build/demo
db=$demo/db
base=$demo/base
phone=01012345678

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" demo

xvfb=
sim=
client=
# shellcheck source=scripts/procs.sh
source "$root/scripts/procs.sh"
cleanup() {
    # The client first, while its display and its server are still there; the X server last.
    stop_pid "$client"
    stop_pid "$sim"
    stop_pid "$xvfb"
    "$root/scripts/testdb.sh" stop "$db" || true
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

sim_tls=()
if ((tls)); then
    # Made for this run only: nothing of it is kept in the source tree.
    certs=$demo/tls
    rm -rf "$certs"
    mkdir -p "$certs"
    (
        umask 077
        openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Orbelin demo CA" \
            -keyout "$certs/ca.key" -out "$certs/ca.pem" 2>/dev/null
        openssl req -newkey rsa:2048 -nodes -subj "/CN=$host" \
            -keyout "$certs/server.key" -out "$certs/server.csr" 2>/dev/null
        printf 'basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:%s\n' \
            "$host" >"$certs/server.ext"
        openssl x509 -req -in "$certs/server.csr" -CA "$certs/ca.pem" -CAkey "$certs/ca.key" \
            -CAcreateserial -days 2 -extfile "$certs/server.ext" -out "$certs/server.pem" \
            2>/dev/null
    )
    chmod 644 "$certs/ca.pem" "$certs/server.pem"
    export ORB_DB_TLS=$certs ORB_DB_TLS_ONLY=1
    sim_tls=(--tls-cert "$certs/server.pem" --tls-key "$certs/server.key")
fi

"$root/scripts/testdb.sh" start "$db"
# The seed names the company server by the address this run chose.
{ printf "SET @db_host = '%s';\n" "$host"; cat "$root/scripts/sql/demo-seed.sql"; } |
    mariadb --no-defaults --socket="$db/mysqld.sock" -uroot \
        --default-character-set=utf8mb4 --batch

# The simulator reaches the company database as its administrator, as a server would.
admin_user=$(sed -n 's/^user=//p' "$db/testdb.conf")
admin_password=$(sed -n 's/^password=//p' "$db/testdb.conf")
mkdir -p "$demo/recordings"
umask 077
cat > "$demo/orbsim.conf" <<CONF
[listen]
host=$host
[database]
host=$host
user=$admin_user
password=$admin_password
[agents]
$phone=U001
[phone]
ring_ms=3000
talk_ms=0
[recordings]
folder=$demo/recordings
CONF
if ((tls)); then
    sed -i "/^\[database\]/a tls=required\ntls_ca=$certs/ca.pem" "$demo/orbsim.conf"
    # The client's configuration as testdb.sh wrote it, with all four links in TLS.
    sed -i -e "/^\[directory\]/a tls=required\ntls_ca=$certs/ca.pem" \
        -e "/^\[company\]/a tls=required\ntls_ca=$certs/ca.pem" "$db/orbelin.conf"
    printf '[link]\ntls=required\ntls_ca=%s\n' "$certs/ca.pem" >>"$db/orbelin.conf"
fi
umask 022

# A fresh base folder with the demo account remembered, as after an earlier login.
rm -rf "$base"
mkdir -p "$base"
printf '[login]\r\nsave=1\r\nuser=demo\r\npassword=demo1234\r\nphone=%s\r\n' "$phone" \
    > "$base/orbelin.ini"
export ORBELIN_CONFIG=$db/orbelin.conf
# The demo client's log file: $demo/state/orbelin/orbelin.log.
export XDG_STATE_HOME=$demo/state

headless=0
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    headless=1
    # Nobody is there to answer a keyring's prompt for a password of its own: the
    # remembered account stays in the settings file, as where no keyring runs.
    grep -qx 'keyring=off' "$db/orbelin.conf" || printf '[login]\nkeyring=off\n' >>"$db/orbelin.conf"
    # A display of our own, found free by Xvfb itself.
    rm -f "$demo/display"
    Xvfb -displayfd 5 -screen 0 "${ORB_DEMO_SCREEN:-1600x900}x24" -nolisten tcp 5>"$demo/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do
        [[ -s $demo/display ]] && break
        sleep 0.1
    done
    display=$(head -n 1 "$demo/display")
    [[ -n $display ]] || { echo "demo: Xvfb did not start" >&2; exit 1; }
    export DISPLAY=:$display
fi

# The server first: the client opens its channels once, when its desk appears.
if [[ -t 0 ]]; then
    # This terminal becomes the simulator's console.
    "$demo/tools/simulator/orbsim" --config "$demo/orbsim.conf" "${sim_tls[@]}" <&0 &
else
    "$demo/tools/simulator/orbsim" --config "$demo/orbsim.conf" "${sim_tls[@]}" < /dev/null &
fi
sim=$!
for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/$host/5907") 2>/dev/null && break
    kill -0 "$sim" 2>/dev/null || { echo "demo: the simulator did not start" >&2; exit 1; }
    sleep 0.2
done

(cd "$base" && exec "$demo/orbelin") &
client=$!

# The visible windows whose title is exactly this; nothing while there is none.
windows_named() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true
}
# Waits up to N tenths of a second for a visible window of that title.
wait_window() {
    local title=$1 tenths=$2 i
    for ((i = 0; i < tenths; i++)); do
        [[ -n $(windows_named "$title") ]] && return 0
        kill -0 "$client" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
demo_fail() {
    echo "demo: $*" >&2
    import -window root "$demo/failed.png" 2>/dev/null &&
        echo "demo: what the screen showed is in $demo/failed.png" >&2
    exit 1
}

if [[ $headless == 1 ]]; then
    # Log in with the remembered account by the dialog's own key for "확인" (Alt+O), which
    # holds at any scale and position, then take a picture of the desk.
    wait_window Orbelin 300 || demo_fail "the login dialog did not appear"
    login=$(windows_named Orbelin | head -n 1)
    xdotool windowfocus --sync "$login" 2>/dev/null || true
    xdotool key --clearmodifiers alt+o
    wait_window Orbelin- 300 || demo_fail "the desk did not appear after the login"
    [[ -z $(windows_named Orbelin) ]] || demo_fail "the login dialog is still showing"
    # The lists are read when the server's login reply comes, a moment after the desk.
    sleep 3
    import -window root "$demo/desk.png"
    echo "demo: the desk is in $demo/desk.png"
    if [[ ! -t 0 ]]; then
        exit 0
    fi
fi

echo "demo: the client is running; this terminal is the simulator's console ('help' lists the commands)."
# The demo lasts as long as the desk: when the agent closes it, everything stops.
while kill -0 "$client" 2>/dev/null && kill -0 "$sim" 2>/dev/null; do
    sleep 0.5
done
