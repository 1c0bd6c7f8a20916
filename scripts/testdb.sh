#!/usr/bin/env bash
# A private MariaDB server for the tests and the demo, living wholly in DIR.
#
#   testdb.sh start DIR [SCHEMA]
#                         fresh data folder, server on ${ORB_DB_HOST:-127.0.0.77}:${ORB_DB_PORT:-3306},
#                         schema loaded, three accounts with new passwords,
#                         DIR/orbelin.conf (client) and DIR/testdb.conf (admin)
#   testdb.sh stop DIR    stops the server that DIR/mysqld.pid names
#
# SCHEMA is the company database the server gets:
#   ours   scripts/sql/orbdata.sql, the project's own (the default)
#   plain  tests/sql/orbdata_plain.sql and orbdata_plain_keys.sql: the same tables as
#          another site's tools make them, with indexes of other names and shapes
#   bare   tests/sql/orbdata_plain.sql alone: primary keys only
# Each schema's server has an address of its own, so that all can run at once: ours on
# ORB_DB_HOST, plain and bare on ORB_DB_HOST_PLAIN and ORB_DB_HOST_BARE, by default
# ORB_DB_HOST with its third number raised by 1 and by 2 (127.0.0.77: 127.0.1.77, 127.0.2.77).
#
# It never touches a server it did not start: the only process it ever
# signals is a mariadbd whose command line carries DIR's own pid file.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
host=${ORB_DB_HOST:-127.0.0.77}
port=${ORB_DB_PORT:-3306}
# ORB_DB_TLS names a folder with server.pem and server.key: the server then offers TLS with
# them, and with ORB_DB_TLS_ONLY=1 takes nothing else.
tls=()
if [[ -n ${ORB_DB_TLS:-} ]]; then
    tls=(--ssl-cert="$ORB_DB_TLS/server.pem" --ssl-key="$ORB_DB_TLS/server.key")
    # With the CA beside them, accounts may require a client certificate it issued.
    if [[ -r $ORB_DB_TLS/ca.pem ]]; then
        tls+=(--ssl-ca="$ORB_DB_TLS/ca.pem")
    fi
    if [[ ${ORB_DB_TLS_ONLY:-0} == 1 ]]; then
        tls+=(--require-secure-transport=ON)
    fi
fi

usage() {
    echo "usage: $0 start DIR [ours|plain|bare] | stop DIR" >&2
    exit 2
}

[[ $# == 2 || ($# == 3 && $1 == start) ]] || usage
action=$1
schema=${3:-ours}

# ORB_DB_HOST with its third number raised by $1.
neighbour_host() {
    local a b c d
    IFS=. read -r a b c d <<<"$host"
    if ! [[ $c =~ ^[0-9]+$ ]]; then
        echo "testdb: ORB_DB_HOST is not an IPv4 address: $host" >&2
        return 1
    fi
    echo "$a.$b.$(((c + $1) % 256)).$d"
}

case $schema in
ours) schema_files=("$root/scripts/sql/orbdata.sql") ;;
plain)
    host=${ORB_DB_HOST_PLAIN:-$(neighbour_host 1)}
    schema_files=("$root/tests/sql/orbdata_plain.sql" "$root/tests/sql/orbdata_plain_keys.sql")
    ;;
bare)
    host=${ORB_DB_HOST_BARE:-$(neighbour_host 2)}
    schema_files=("$root/tests/sql/orbdata_plain.sql")
    ;;
*) usage ;;
esac
mkdir -p "$2"
dir=$(cd "$2" && pwd -P)
pidfile=$dir/mysqld.pid
sock=$dir/mysqld.sock
errlog=$dir/mysqld.err

# The pid of the server this folder started, if it still runs; empty otherwise.
# A pid alone could have been reused by anything after a crash, so the process
# must be a mariadbd started with this very pid file.
our_server_pid() {
    [[ -r $pidfile ]] || return 0
    local pid
    pid=$(tr -dc 0-9 <"$pidfile")
    [[ -n $pid && -r /proc/$pid/cmdline ]] || return 0
    [[ $(cat "/proc/$pid/comm" 2>/dev/null) == mariadbd ]] || return 0
    local args arg
    mapfile -d '' args <"/proc/$pid/cmdline" 2>/dev/null || return 0
    for arg in "${args[@]}"; do
        if [[ $arg == "--pid-file=$pidfile" ]]; then
            echo "$pid"
            return 0
        fi
    done
}

stop_server() {
    local pid
    pid=$(our_server_pid)
    if [[ -n $pid ]]; then
        kill -TERM "$pid" 2>/dev/null || true
        # An InnoDB shutdown normally takes well under a second; a server
        # still up after 20 s is wedged and its data is thrown away anyway.
        local i
        for ((i = 0; i < 200; i++)); do
            [[ -d /proc/$pid ]] || break
            sleep 0.1
        done
        if [[ -d /proc/$pid ]]; then
            kill -KILL "$pid" 2>/dev/null || true
            for ((i = 0; i < 50; i++)); do
                [[ -d /proc/$pid ]] || break
                sleep 0.1
            done
        fi
    fi
    rm -f "$pidfile" "$sock"
}

# 20 letters and digits; read a fixed amount so no pipe gets cut short
# under pipefail.
new_password() {
    local s
    s=$(LC_ALL=C tr -dc 'A-Za-z0-9' < <(head -c 4096 /dev/urandom))
    echo "${s:0:20}"
}

started=0
fail() {
    echo "testdb: $*" >&2
    if [[ -s $errlog ]]; then
        echo "---- last lines of $errlog ----" >&2
        tail -n 30 "$errlog" >&2
    fi
    if ((started)); then
        stop_server
    fi
    exit 1
}

start() {
    # A server left by an aborted run would hold the port and the socket.
    stop_server
    rm -rf "$dir/data" "$dir/tmp"
    # The server's temporary tables (a big sort, a derived table) live in DIR too: files
    # under /tmp are anyone's to clean up, and a statement whose file vanished fails.
    mkdir -p "$dir/tmp"
    rm -f "$errlog" "$dir/orbelin.conf" "$dir/testdb.conf"

    # Another folder's server (the demo's, another checkout's tests) may hold
    # the address; it is not ours to stop, so say which knob avoids it.
    # shellcheck disable=SC2016 # expanded by the inner shell
    if timeout 2 bash -c 'exec 3<>"/dev/tcp/$0/$1"' "$host" "$port" 2>/dev/null; then
        fail "something already listens on $host:$port; set ORB_DB_HOST to another 127.x.y.z address"
    fi

    # The kernel refuses socket paths longer than 107 bytes.
    if ((${#sock} > 100)); then
        fail "socket path too long for a Unix socket: $sock"
    fi

    local asroot=()
    if ((EUID == 0)); then
        asroot=(--user=root)
    fi

    # Table names are folded from the first start on: the client writes
    # userData, other tools userdata.
    # Its temporary tables in DIR too: installs of several servers at once (the test run's
    # schemas, a TLS server of its own) would otherwise meet in /tmp.
    mkdir -p "$dir/tmp"
    if ! mariadb-install-db --no-defaults --datadir="$dir/data" "${asroot[@]}" \
        --tmpdir="$dir/tmp" \
        --auth-root-authentication-method=normal --skip-test-db \
        --skip-name-resolve --lower-case-table-names=1 \
        >"$dir/install-db.log" 2>&1; then
        cat "$dir/install-db.log" >&2
        fail "mariadb-install-db failed"
    fi
    rm -f "$dir/install-db.log"

    # Its own session, and no descriptor of ours, so neither CTest nor a
    # terminal waits on it or hands it their signals.
    setsid -w mariadbd --no-defaults --datadir="$dir/data" \
        --bind-address="$host" --port="$port" --socket="$sock" \
        --pid-file="$pidfile" --log-error="$errlog" --tmpdir="$dir/tmp" \
        --lower-case-table-names=1 --skip-name-resolve \
        --character-set-server=euckr --collation-server=euckr_korean_ci \
        "${tls[@]}" "${asroot[@]}" </dev/null >>"$errlog" 2>&1 &
    local launched=$!
    started=1

    local i up=0
    for ((i = 0; i < 300; i++)); do
        if mariadb-admin --no-defaults --socket="$sock" -uroot --connect-timeout=1 \
            ping >/dev/null 2>&1; then
            up=1
            break
        fi
        if ! kill -0 "$launched" 2>/dev/null && [[ -z $(our_server_pid) ]]; then
            fail "mariadbd exited during start"
        fi
        sleep 0.1
    done
    ((up)) || fail "mariadbd did not answer on $sock within 30 s"

    local sql=(mariadb --no-defaults --socket="$sock" -uroot --batch)

    # install-db also makes password-less root accounts for TCP (127.0.0.1,
    # ::1, the host name). A connection to $host arrives from 127.0.0.1, so
    # those would let anyone on the machine in as root: keep root on the
    # socket only.
    "${sql[@]}" -N -e "SELECT CONCAT('DROP USER ', QUOTE(User), '@', QUOTE(Host), ';')
                       FROM mysql.user WHERE (User = 'root' AND Host <> 'localhost') OR User = ''" |
        "${sql[@]}" || fail "removing root's TCP accounts failed"

    "${sql[@]}" <"$root/scripts/sql/orb.sql" || fail "loading orb.sql failed"
    local file
    for file in "${schema_files[@]}"; do
        "${sql[@]}" <"$file" || fail "loading $(basename "$file") failed"
    done

    local pw_dir pw_app pw_admin
    pw_dir=$(new_password)
    pw_app=$(new_password)
    pw_admin=$(new_password)
    ((${#pw_dir} == 20 && ${#pw_app} == 20 && ${#pw_admin} == 20)) ||
        fail "could not generate passwords"

    # The administrator's RELOAD is for FLUSH STATUS: a test of how many connections the
    # clients hold starts the server's high-water mark from the connections open now.
    "${sql[@]}" <<SQL || fail "creating the accounts failed"
CREATE USER 'orbdir'@'%' IDENTIFIED BY '$pw_dir';
GRANT SELECT ON orb.* TO 'orbdir'@'%';
CREATE USER 'orbapp'@'%' IDENTIFIED BY '$pw_app';
GRANT SELECT, INSERT, UPDATE, DELETE ON orbdata.* TO 'orbapp'@'%';
CREATE USER 'orbadmin'@'%' IDENTIFIED BY '$pw_admin';
GRANT ALL PRIVILEGES ON orb.* TO 'orbadmin'@'%';
GRANT ALL PRIVILEGES ON orbdata.* TO 'orbadmin'@'%';
GRANT CONNECTION ADMIN, PROCESS, CREATE USER, RELOAD ON *.* TO 'orbadmin'@'%';
FLUSH PRIVILEGES;
SQL

    (
        umask 077
        cat >"$dir/orbelin.conf" <<CONF
# Orbelin client configuration (administrator's file, not the agent's settings)
[directory]
host=$host
user=orbdir
password=$pw_dir
connect_timeout=5

[company]
user=orbapp
password=$pw_app

[help]
url=http://$host:8080/

[update]
public_key=
CONF
        cat >"$dir/testdb.conf" <<CONF
[admin]
host=$host
port=$port
user=orbadmin
password=$pw_admin
socket=$sock
schema=$schema
CONF
    )
    chmod 600 "$dir/orbelin.conf" "$dir/testdb.conf"
}

case "$action" in
start) start ;;
stop) stop_server ;;
*) usage ;;
esac
