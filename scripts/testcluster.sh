#!/usr/bin/env bash
# A private three-node MariaDB Galera cluster for the cluster test, living wholly in DIR.
#
#   testcluster.sh start DIR   three fresh nodes, the first bootstrapping the cluster, the
#                              company schema loaded through it; DIR/orbelin.conf (client),
#                              DIR/testdb.conf (admin, on node 1) and DIR/cluster.conf (nodes)
#   testcluster.sh stop DIR    stops every node DIR started
#   testcluster.sh kill DIR N  ends node N (1-3) at once, as a crash or a pulled cable does
#   testcluster.sh join DIR N  starts node N again: it joins the running nodes and takes what
#                              it missed from them
#
# Node N listens on ORB_DB_HOST with its third number raised by N + 2 (127.0.0.86: 127.0.3.86,
# 127.0.4.86, 127.0.5.86), port 3306 for clients, 4567 for the group, 4568 and 4444 for the
# state transfers; ORB_CLUSTER_HOSTS (three addresses, spaces between) names others. The test's
# fixed address in front of them goes on the number raised by 6.
#
# It never touches a server it did not start: the only processes it ever signals are
# mariadbd whose command line carries a node's own defaults file under DIR.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
base=${ORB_DB_HOST:-127.0.0.77}

usage() {
    echo "usage: $0 start DIR | stop DIR | kill DIR 1-3 | join DIR 1-3" >&2
    exit 2
}

raised() {
    local a b c d
    IFS=. read -r a b c d <<<"$base"
    if ! [[ $c =~ ^[0-9]+$ ]]; then
        echo "testcluster: ORB_DB_HOST is not an IPv4 address: $base" >&2
        return 1
    fi
    echo "$a.$b.$(((c + $1) % 256)).$d"
}

if [[ -n ${ORB_CLUSTER_HOSTS:-} ]]; then
    read -r -a hosts <<<"$ORB_CLUSTER_HOSTS"
else
    hosts=("$(raised 3)" "$(raised 4)" "$(raised 5)")
fi
((${#hosts[@]} == 3)) || usage
proxy_host=${ORB_CLUSTER_PROXY:-$(raised 6)}

[[ $# -ge 2 ]] || usage
action=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd -P)
node=0
if [[ $action == kill || $action == join ]]; then
    [[ $# == 3 && $3 =~ ^[123]$ ]] || usage
    node=$3
else
    [[ $# == 2 ]] || usage
fi

node_dir() { echo "$dir/node$1"; }
node_conf() { echo "$dir/node$1/my.cnf"; }

# The pid of node N if it still runs: a mariadbd started with N's own defaults file. A joiner
# writes its pid file only after the state transfer: the pid it was launched with counts too.
node_pid() {
    local file pid args arg
    for file in "$(node_dir "$1")/mysqld.pid" "$(node_dir "$1")/launched.pid"; do
        [[ -r $file ]] || continue
        pid=$(tr -dc 0-9 <"$file")
        [[ -n $pid && -r /proc/$pid/cmdline ]] || continue
        [[ $(cat "/proc/$pid/comm" 2>/dev/null) == mariadbd ]] || continue
        mapfile -d '' args <"/proc/$pid/cmdline" 2>/dev/null || continue
        for arg in "${args[@]}"; do
            if [[ $arg == "--defaults-file=$(node_conf "$1")" ]]; then
                echo "$pid"
                return 0
            fi
        done
    done
}

wait_gone() {
    local i
    for ((i = 0; i < $2; i++)); do
        [[ -d /proc/$1 ]] || return 0
        sleep 0.1
    done
    return 1
}

stop_node() {
    local pid
    pid=$(node_pid "$1")
    if [[ -n $pid ]]; then
        kill -TERM "$pid" 2>/dev/null || true
        if ! wait_gone "$pid" 300; then
            kill -KILL "$pid" 2>/dev/null || true
            wait_gone "$pid" 50 || true
        fi
    fi
    rm -f "$(node_dir "$1")/mysqld.pid" "$(node_dir "$1")/launched.pid" "$(node_dir "$1")/mysqld.sock"
}

kill_node() {
    local pid
    pid=$(node_pid "$1")
    [[ -n $pid ]] || return 0
    kill -KILL "$pid" 2>/dev/null || true
    wait_gone "$pid" 100 || true
}

fail() {
    echo "testcluster: $*" >&2
    local n
    for n in 1 2 3; do
        local log
        log=$(node_dir $n)/mysqld.err
        if [[ -s $log ]]; then
            echo "---- last lines of $log ----" >&2
            tail -n 20 "$log" >&2
        fi
    done
    exit 1
}

write_conf() {
    local n=$1 d host
    d=$(node_dir "$n")
    host=${hosts[n - 1]}
    local user=
    if ((EUID == 0)); then
        user=root
    fi
    cat >"$(node_conf "$n")" <<CONF
[mysqld]
datadir=$d/data
tmpdir=$d/tmp
bind-address=$host
port=3306
socket=$d/mysqld.sock
pid-file=$d/mysqld.pid
log-error=$d/mysqld.err
${user:+user=$user}
lower-case-table-names=1
skip-name-resolve
character-set-server=euckr
collation-server=euckr_korean_ci
innodb_buffer_pool_size=32M
binlog_format=ROW
default_storage_engine=InnoDB
innodb_autoinc_lock_mode=2
wsrep_on=ON
wsrep_provider=/usr/lib/galera/libgalera_smm.so
wsrep_cluster_name=orbtest
wsrep_cluster_address=gcomm://${hosts[0]}:4567,${hosts[1]}:4567,${hosts[2]}:4567
wsrep_node_name=node$n
wsrep_node_address=$host
wsrep_provider_options="gmcast.listen_addr=tcp://$host:4567;ist.recv_addr=$host:4568;gcache.size=32M"
# As root rsync refuses to run as the server's user; mariabackup copies as the server does.
wsrep_sst_method=mariabackup
wsrep_sst_auth=root:
wsrep_sst_receive_address=$host:4444

[sst]
# socat's own tmp files and the donor's stream stay in the node's folder, and no log of a
# transfer is archived under /tmp.
tmpdir=$d/tmp
sst-log-archive=0
CONF
}

# Starts node N; with --wsrep-new-cluster it begins the cluster, else it joins the others.
launch() {
    local n=$1
    shift
    local d
    d=$(node_dir "$n")
    setsid -w mariadbd --defaults-file="$(node_conf "$n")" "$@" </dev/null >>"$d/mysqld.err" 2>&1 &
    echo $! >"$d/launched.pid"
}

# Waits until node N has the cluster's state and takes statements.
wait_synced() {
    local n=$1 d i state
    d=$(node_dir "$n")
    for ((i = 0; i < 600; i++)); do
        state=$(mariadb --no-defaults --socket="$d/mysqld.sock" -uroot --connect-timeout=1 \
            -N -B -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null | cut -f2 || true)
        if [[ $state == Synced ]]; then
            return 0
        fi
        if [[ -z $(node_pid "$n") ]]; then
            fail "node $n exited during start"
        fi
        sleep 0.1
    done
    fail "node $n was not synced within 60 s"
}

fresh_node() {
    local n=$1 d
    d=$(node_dir "$n")
    stop_node "$n"
    rm -rf "$d"
    mkdir -p "$d/data" "$d/tmp"
    write_conf "$n"
    # An address already taken belongs to a server of someone else's: say which knob avoids it.
    local port
    for port in 3306 4567 4568 4444; do
        # shellcheck disable=SC2016 # expanded by the inner shell
        if timeout 2 bash -c 'exec 3<>"/dev/tcp/$0/$1"' "${hosts[n - 1]}" "$port" 2>/dev/null; then
            fail "something already listens on ${hosts[n - 1]}:$port; set ORB_DB_HOST or ORB_CLUSTER_HOSTS"
        fi
    done
}

new_password() {
    local s
    s=$(LC_ALL=C tr -dc 'A-Za-z0-9' < <(head -c 4096 /dev/urandom))
    echo "${s:0:20}"
}

start() {
    local n
    for n in 1 2 3; do
        fresh_node $n
    done
    rm -f "$dir/orbelin.conf" "$dir/testdb.conf" "$dir/cluster.conf"

    local asroot=()
    if ((EUID == 0)); then
        asroot=(--user=root)
    fi
    local d1
    d1=$(node_dir 1)
    if ! mariadb-install-db --no-defaults --datadir="$d1/data" "${asroot[@]}" \
        --tmpdir="$d1/tmp" --auth-root-authentication-method=normal --skip-test-db \
        --skip-name-resolve --lower-case-table-names=1 >"$dir/install-db.log" 2>&1; then
        cat "$dir/install-db.log" >&2
        fail "mariadb-install-db failed"
    fi
    rm -f "$dir/install-db.log"

    launch 1 --wsrep-new-cluster
    wait_synced 1

    local sql=(mariadb --no-defaults --socket="$d1/mysqld.sock" -uroot --batch)
    # Root on the socket only, as on the single test server; the state transfer's donor
    # comes in through the socket too.
    "${sql[@]}" -N -e "SELECT CONCAT('DROP USER ', QUOTE(User), '@', QUOTE(Host), ';')
                       FROM mysql.user WHERE (User = 'root' AND Host <> 'localhost') OR User = ''" |
        "${sql[@]}" || fail "removing root's TCP accounts failed"
    "${sql[@]}" <"$root/scripts/sql/orb.sql" || fail "loading orb.sql failed"
    "${sql[@]}" <"$root/scripts/sql/orbdata.sql" || fail "loading orbdata.sql failed"

    local pw_dir pw_app pw_admin
    pw_dir=$(new_password)
    pw_app=$(new_password)
    pw_admin=$(new_password)
    ((${#pw_dir} == 20 && ${#pw_app} == 20 && ${#pw_admin} == 20)) ||
        fail "could not generate passwords"
    "${sql[@]}" <<SQL || fail "creating the accounts failed"
CREATE USER 'orbdir'@'%' IDENTIFIED BY '$pw_dir';
GRANT SELECT ON orb.* TO 'orbdir'@'%';
CREATE USER 'orbapp'@'%' IDENTIFIED BY '$pw_app';
GRANT SELECT, INSERT, UPDATE, DELETE ON orbdata.* TO 'orbapp'@'%';
CREATE USER 'orbadmin'@'%' IDENTIFIED BY '$pw_admin';
GRANT ALL PRIVILEGES ON orb.* TO 'orbadmin'@'%';
GRANT ALL PRIVILEGES ON orbdata.* TO 'orbadmin'@'%';
GRANT CONNECTION ADMIN, PROCESS, CREATE USER ON *.* TO 'orbadmin'@'%';
FLUSH PRIVILEGES;
SQL

    # The others begin as copies of node 1 at this very state, so they join without a
    # transfer: cloning the data folder is how a site seeds its nodes too. Stopped cleanly,
    # node 1's saved state names the cluster and the last transaction for all three.
    stop_node 1
    grep -q '^seqno: *[0-9]' "$d1/data/grastate.dat" || fail "node 1 saved no cluster state"
    for n in 2 3; do
        cp -a "$d1/data/." "$(node_dir $n)/data/"
        sed -i 's/^safe_to_bootstrap:.*/safe_to_bootstrap: 0/' "$(node_dir $n)/data/grastate.dat"
        rm -f "$(node_dir $n)/data/"*.pid
    done
    # One at a time: a donor serving two joiners at once broke one transfer off.
    launch 1 --wsrep-new-cluster
    wait_synced 1
    for n in 2 3; do
        launch $n
        wait_synced $n
    done

    (
        umask 077
        cat >"$dir/orbelin.conf" <<CONF
# Orbelin client configuration (administrator's file, not the agent's settings)
[directory]
host=$proxy_host
user=orbdir
password=$pw_dir
connect_timeout=5

[company]
user=orbapp
password=$pw_app

[help]
url=http://$proxy_host:8080/

[update]
public_key=
CONF
        cat >"$dir/testdb.conf" <<CONF
[admin]
host=${hosts[0]}
port=3306
user=orbadmin
password=$pw_admin
socket=$d1/mysqld.sock
schema=ours
CONF
        cat >"$dir/cluster.conf" <<CONF
[cluster]
script=$root/scripts/testcluster.sh
dir=$dir
proxy=$proxy_host
node1=${hosts[0]}
node2=${hosts[1]}
node3=${hosts[2]}
port=3306
CONF
    )
    chmod 600 "$dir/orbelin.conf" "$dir/testdb.conf" "$dir/cluster.conf"
}

join() {
    local n=$1 d position
    d=$(node_dir "$n")
    stop_node "$n"
    # A killed node's saved state says nothing of where it stopped: the server finds that
    # in its own log first, as the packaged service's start does, and the cluster then sends
    # only what it missed (or the whole state when its cache no longer has that).
    mariadbd --defaults-file="$(node_conf "$n")" --wsrep-recover --log-error="$d/recover.err" \
        </dev/null >/dev/null 2>&1 || true
    position=$(sed -n 's/.*WSREP: Recovered position: *//p' "$d/recover.err" | tail -n 1)
    rm -f "$d/recover.err"
    if [[ -n $position ]]; then
        launch "$n" --wsrep-start-position="$position"
    else
        launch "$n"
    fi
    wait_synced "$n"
}

case "$action" in
start) start ;;
stop)
    # The data is thrown away: the order of the nodes does not matter.
    for n in 3 2 1; do
        stop_node $n
    done
    ;;
kill) kill_node "$node" ;;
join) join "$node" ;;
*) usage ;;
esac
