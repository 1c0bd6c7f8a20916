#!/usr/bin/env bash
# The demo: a private database holding a small company, the company-server simulator
# playing the server and the agent's phone, and the client logged-in-ready at its desk.
# While the client runs, this terminal is the simulator's console (type "help").
# Without a desktop ($DISPLAY unset) the client runs on a virtual X server and a
# screenshot of the desk is saved.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
host=${ORB_DB_HOST:-127.0.0.77}
export ORB_DB_HOST=$host
demo=$root/build/demo
db=$demo/db
base=$demo/base
phone=01012345678

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" demo

pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    "$root/scripts/testdb.sh" stop "$db" || true
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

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
umask 022

# A fresh base folder with the demo account remembered, as after an earlier login.
rm -rf "$base"
mkdir -p "$base"
printf '[login]\r\nsave=1\r\nuser=demo\r\npassword=demo1234\r\nphone=%s\r\n' "$phone" \
    > "$base/orbelin.ini"
export ORBELIN_CONFIG=$db/orbelin.conf

headless=0
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    headless=1
    # A display of our own, found free by Xvfb itself.
    rm -f "$demo/display"
    Xvfb -displayfd 5 -screen 0 1600x900x24 -nolisten tcp 5>"$demo/display" 2>/dev/null &
    pids+=($!)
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
    "$demo/tools/simulator/orbsim" --config "$demo/orbsim.conf" <&0 &
else
    "$demo/tools/simulator/orbsim" --config "$demo/orbsim.conf" < /dev/null &
fi
sim=$!
pids+=("$sim")
for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/$host/5907") 2>/dev/null && break
    kill -0 "$sim" 2>/dev/null || { echo "demo: the simulator did not start" >&2; exit 1; }
    sleep 0.2
done

(cd "$base" && exec "$demo/orbelin") &
client=$!
pids+=("$client")

if [[ $headless == 1 ]]; then
    # Log in with the remembered account and take a picture of the desk.
    login=$(xdotool search --sync --name '^Orbelin$' 2>/dev/null | head -n 1 || true)
    if [[ -n $login ]]; then
        eval "$(xdotool getwindowgeometry --shell "$login")"
        # "확인" sits in the bottom strip of the 228 x 216 login window.
        xdotool mousemove $((X + 78)) $((Y + 185)) click 1
    fi
    sleep 6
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
