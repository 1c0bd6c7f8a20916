#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, test and demo Orbelin.
# Only what is missing is installed, so a run on a ready machine costs a few
# dpkg-query calls and never touches the network.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config
    # the second compiler the project builds with, and libFuzzer's runtime for tests/fuzz
    clang-14 libclang-rt-14-dev
    # Qt; qt6-base-dev brings the GL headers and the platform plugins its
    # CMake config asks for, qt6-qpa-plugins is named for the offscreen one
    qt6-base-dev qt6-websockets-dev qt6-qpa-plugins
    # the ring sound (QSoundEffect)
    qt6-multimedia-dev
    # the desk's recording player: Qt 6.4's GStreamer back-end crashes making a media player
    # without the base plugins (playbin), and reads WAV and plays through the good ones
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    # the day panel's bar chart of results; Qt Charts' CMake package asks for Qt OpenGL's,
    # which the charts package does not bring
    qt6-charts-dev libqt6opengl6-dev
    # libraries the client links
    libmariadb-dev libsodium-dev libxlsxwriter-dev libssl-dev
    # log lines to the systemd journal (sd_journal_send)
    libsystemd-dev
    # the remembered password in the desktop's keyring (Secret Service), and a real
    # keyring daemon for the tests that keep one there
    libsecret-1-dev gnome-keyring
    # private certificates made at run time by the TLS tests and the TLS demo
    openssl
    # the private database server of the tests and the demo
    mariadb-server mariadb-client
    # the three-node cluster of the cluster test: the replication library, and the state
    # transfer a joining node gets while the servers run as root (rsync needs the mysql user)
    galera-4 mariadb-backup
    # Qt's own texts (standard buttons, file dialogs) in Korean: qtbase_ko.qm
    qt6-translations-l10n
    # opening the manual and exported workbooks in the desktop's programs
    xdg-utils
    # the installed desktop entry and the package are checked by the tests
    desktop-file-utils lintian
    # whole-program tests and the demo without a desktop
    # rendering the program's icon to PNG (scripts/make-icons.sh)
    librsvg2-bin
    xvfb xauth fonts-noto-cjk python3-pyatspi at-spi2-core dbus dbus-x11 xdotool imagemagick
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    if [[ "$status" != installed ]]; then
        missing+=("$p")
    fi
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
sudo=()
if ((EUID != 0)); then
    sudo=(sudo)
fi

# Installing mariadb-server would start the system's own database server on
# 127.0.0.1:3306. The tests and the demo bring their own private server, so
# keep package scripts from starting services while we install, unless the
# administrator already has a policy of their own.
policy=/usr/sbin/policy-rc.d
if [[ ! -e $policy ]]; then
    "${sudo[@]}" sh -c "printf '#!/bin/sh\nexit 101\n' > $policy && chmod 755 $policy"
    trap '"${sudo[@]}" rm -f "$policy"' EXIT
fi

"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
