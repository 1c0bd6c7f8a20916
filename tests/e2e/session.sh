#!/usr/bin/env bash
# The inside of the private D-Bus session of run-e2e.sh: a virtual X server, the
# accessibility bus, the client in an empty base folder and the driver. Takes everything
# from the E2E_* variables run-e2e.sh exports; its status is the driver's, or 1 when the
# client died or reported a sanitizer error.
# shellcheck disable=SC2317 # cleanup runs from the traps
set -euo pipefail

work=${E2E_WORK:?run by run-e2e.sh}

# Nothing of the agent's real home, runtime or cache folders is read or written: the
# login key, the accessibility bus's socket and Qt's runtime files all live in the work
# folder.
export HOME=$work/home
export XDG_RUNTIME_DIR=$work/runtime
export XDG_CONFIG_HOME=$work/home/.config
export XDG_CACHE_HOME=$work/home/.cache
export XDG_DATA_HOME=$work/home/.local/share
export LC_ALL=C.UTF-8
export PYTHONIOENCODING=utf-8
# Nothing is written into the source tree.
export PYTHONDONTWRITEBYTECODE=1
unset WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE

xvfb_pid=
atspi_pid=
client_pid=
driver_pid=
display_up=0

next_version_pid() {
    sed -n 's/.*replacement step started (pid \([0-9][0-9]*\)).*/\1/p' "$work/orbelin.log" \
        2>/dev/null | tail -n 1
}
# shellcheck source=scripts/procs.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/procs.sh"
cleanup() {
    local status=$?
    trap - EXIT INT TERM HUP
    # The picture shows how the desk looked when the driver stopped, passed or not.
    if ((display_up)); then
        timeout 15 import -display "$DISPLAY" -window root "$E2E_SHOT" 2>/dev/null ||
            echo "session: no picture of the desk could be taken" >&2
    fi
    stop_pid "$driver_pid"
    stop_pid "$client_pid"
    # A version started by the program's replacement runs in a session of its own, out of
    # reach of the timeouts' process groups; the old version logged its process id.
    stop_pid "$(next_version_pid)"
    stop_pid "$atspi_pid"
    stop_pid "$xvfb_pid"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# -displayfd lets the server pick a free display itself: no guess can collide with
# another run's server.
rm -f "$work/display"
Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-1600x900x24}" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for ((i = 0; i < 100; i++)); do
    [[ -s $work/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
[[ -s $work/display ]] || {
    cat "$work/xvfb.log" >&2
    echo "session: Xvfb did not start within 10 s" >&2
    exit 1
}
display=:$(tr -dc 0-9 <"$work/display")
export DISPLAY=$display
display_up=1
echo "session: Xvfb on $DISPLAY"

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
atspi_pid=$!
bus_up=0
for ((i = 0; i < 100; i++)); do
    # Asking whether the name has an owner, not calling it: a call would have the bus
    # start a second launcher of its own.
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null |
        grep -q 'boolean true'; then
        bus_up=1
        break
    fi
    sleep 0.1
done
((bus_up)) || {
    cat "$work/atspi.log" >&2
    echo "session: the accessibility bus did not answer within 10 s" >&2
    exit 1
}
echo "session: accessibility bus up"

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
export QT_QPA_PLATFORM=xcb
if [[ ${E2E_SCENARIO:-desk} == installed ]]; then
    # As the desktop entry starts it: from the home folder, the "~" left to the program.
    # shellcheck disable=SC2088 # the program expands it, as it must for a desktop entry
    (cd "$HOME" && exec "$E2E_CLIENT" --base-folder "~/.local/share/orbelin") \
        >"$work/orbelin.log" 2>&1 &
    client_pid=$!
    echo "session: orbelin started (pid $client_pid) as $(id -un) from $E2E_CLIENT"
else
    (cd "$work/base" && exec "$E2E_CLIENT") >"$work/orbelin.log" 2>&1 &
    client_pid=$!
    echo "session: orbelin started (pid $client_pid) in $work/base"
fi
export E2E_CLIENT_PID=$client_pid

# In the background and waited for, so that a signal to this script is handled at once
# rather than after the driver; --foreground keeps the driver in this process group, which
# the outer timeout signals as a whole.
status=0
timeout --foreground -k 5 80 /usr/bin/python3 "$E2E_DRIVER" &
driver_pid=$!
wait "$driver_pid" || status=$?
driver_pid=
((status == 124)) && echo "session: the driver ran out of its 80 s"

# In the update scenario the client ends on purpose, and its new version goes on.
if [[ ${E2E_SCENARIO:-desk} == update ]]; then
    state=$(awk '{ print $3 }' "/proc/$client_pid/stat" 2>/dev/null || true)
    if [[ -z $state || $state == Z ]]; then
        wait "$client_pid" 2>/dev/null || true
        client_pid=
    fi
fi
# The driver may end the client itself (by SIGTERM, as a logout does): then it must have
# ended cleanly, with status 0, within a few seconds of the driver's end.
if [[ -e $work/client-stopped && -n $client_pid ]]; then
    for ((i = 0; i < 100; i++)); do
        state=$(awk '{ print $3 }' "/proc/$client_pid/stat" 2>/dev/null || true)
        [[ -z $state || $state == Z ]] && break
        sleep 0.1
    done
    if [[ -n $state && $state != Z ]]; then
        echo "session: orbelin still runs after the driver stopped it"
        status=1
    else
        wait "$client_pid" && client_status=0 || client_status=$?
        client_pid=
        if ((client_status != 0)); then
            echo "session: orbelin did not end cleanly when the driver stopped it (status $client_status)"
            status=1
        fi
    fi
elif [[ ${E2E_SCENARIO:-desk} != update ]] && ! kill -0 "$client_pid" 2>/dev/null; then
    wait "$client_pid" && client_status=0 || client_status=$?
    echo "session: orbelin ended by itself during the run (status $client_status)"
    client_pid=
    status=1
fi
# A sanitizer's report is a fault even when the run otherwise went through.
if grep -E -q 'ERROR: AddressSanitizer|runtime error:' "$work/orbelin.log" "$work/orbsim.log"; then
    echo "session: a sanitizer reported an error:"
    grep -E -h -A 20 'ERROR: AddressSanitizer|runtime error:' "$work/orbelin.log" "$work/orbsim.log" | head -n 60
    status=1
fi
exit "$status"
