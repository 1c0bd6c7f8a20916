#!/usr/bin/env bash
# What `cmake --install` and the .deb put where a desktop finds it.
#
#   check-install.sh BUILD_DIR
#
# Installs the build into a temporary prefix and checks what lands there (the program,
# its desktop entry and icon, Qt's Korean translation, the example configuration), then
# builds the .deb with CPack and checks its contents and that its dependencies name the
# package of every library the program links.
set -euo pipefail

fail() {
    echo "check-install: $*" >&2
    exit 1
}
(($# == 1)) || fail "usage: $0 BUILD_DIR"
build=$(cd "$1" && pwd)
for tool in cmake cpack dpkg-deb dpkg-query desktop-file-validate lintian man objdump readelf; do
    command -v "$tool" >/dev/null || fail "missing program: $tool"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" ||
    { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }

expect_file() {
    [[ -f $prefix/$1 ]] || fail "not installed: $1 (installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' '))"
    echo "check-install: installed $1"
}
expect_file bin/orbelin
[[ -x $prefix/bin/orbelin ]] || fail "bin/orbelin is not executable"
expect_file share/applications/orbelin.desktop
expect_file share/icons/hicolor/scalable/apps/orbelin.svg
for size in 16 48 256; do
    expect_file share/icons/hicolor/${size}x${size}/apps/orbelin.png
done
expect_file share/orbelin/translations/qtbase_ko.qm
expect_file share/doc/orbelin/examples/orbelin.conf
expect_file share/man/man1/orbelin.1.gz

# The manual page renders and names the options, the files and the environment.
page=$(MANWIDTH=200 man -l "$prefix/share/man/man1/orbelin.1.gz" 2>"$tmp/man.err") ||
    fail "the manual page does not render: $(cat "$tmp/man.err")"
for word in NAME SYNOPSIS OPTIONS FILES ENVIRONMENT --base-folder --help --version \
    ORBELIN_CONFIG /etc/orbelin/orbelin.conf; do
    grep -qF -- "$word" <<<"$page" || fail "the manual page lacks $word"
done

entry=$prefix/share/applications/orbelin.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
grep -qx 'Exec=orbelin --base-folder "~/.local/share/orbelin"' "$entry" ||
    fail "the desktop entry does not start the program in ~/.local/share/orbelin: $(grep '^Exec=' "$entry")"
grep -qx 'Icon=orbelin' "$entry" || fail "the desktop entry does not name the installed icon"

/usr/bin/python3 - "$prefix/share/icons/hicolor/scalable/apps/orbelin.svg" <<'PY' || fail "the icon is no SVG document"
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == "{http://www.w3.org/2000/svg}svg", root.tag
assert root.get("viewBox"), "no viewBox"
PY

# The example configuration is one the client accepts, and lists every setting the
# README documents: each section and key of the README's example is in it.
example=$prefix/share/doc/orbelin/examples/orbelin.conf
readme=$(dirname "$0")/../../README.md
documented=$(awk '/^```ini$/ { on = 1; next } /^```$/ { on = 0 } on && /^(\[[a-z]+\]|[a-z_]+=)/ { sub(/=.*/, "="); print }' "$readme" | sort -u)
[[ -n $documented ]] || fail "no settings found in $readme"
has_setting() {
    if [[ $1 == \[* ]]; then
        grep -qxF -- "$1" "$example"
    else
        grep -q -- "^$1" "$example"
    fi
}
while read -r key; do
    has_setting "$key" || fail "the example configuration lacks $key"
done <<<"$documented"
for key in '[link]' 'timeout=' 'reconnect_max=' 'pong_timeout=' 'max_binary_mb=' '[update]'; do
    has_setting "$key" || fail "the example configuration lacks $key"
done

# The installed program answers on a terminal without a display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ASAN_OPTIONS=detect_leaks=0 \
    "$prefix/bin/orbelin" --version) || fail "the installed program fails --version"
[[ $version == "Orbelin "* ]] || fail "--version says: $version"
echo "check-install: $version"

# The package.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/package" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
deb=$(find "$tmp/package" -maxdepth 1 -name 'orbelin_*.deb' | head -n 1)
[[ -n $deb ]] || { cat "$tmp/cpack.log" >&2; fail "cpack made no orbelin_*.deb"; }
echo "check-install: built $(basename "$deb")"
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/orbelin ./usr/share/applications/orbelin.desktop \
    ./usr/share/icons/hicolor/scalable/apps/orbelin.svg \
    ./usr/share/icons/hicolor/48x48/apps/orbelin.png \
    ./usr/share/orbelin/translations/qtbase_ko.qm ./usr/share/man/man1/orbelin.1.gz \
    ./usr/share/doc/orbelin/changelog.gz; do
    grep -q " $path\$" <<<"$contents" || fail "the package lacks $path; it holds:
$contents"
done

# The program ships stripped; its symbols are in the -dbgsym package beside it, found by
# the program's build id.
dpkg-deb -x "$deb" "$tmp/unpacked"
sections=$(readelf -S -W "$tmp/unpacked/usr/bin/orbelin")
! grep -qE '\.(symtab|debug_info) ' <<<"$sections" || fail "the packaged program is not stripped"
ddeb=$(find "$tmp/package" -maxdepth 1 -name 'orbelin-dbgsym_*.ddeb' | head -n 1)
[[ -n $ddeb ]] || fail "cpack made no orbelin-dbgsym_*.ddeb"
build_id=$(readelf -n "$tmp/unpacked/usr/bin/orbelin" | awk '/Build ID:/ { print $3 }')
[[ -n $build_id ]] || fail "the program has no build id"
dpkg-deb -c "$ddeb" | grep -q "usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug\$" ||
    fail "the dbgsym package has no symbols for build id $build_id"
# A description an administrator can read in apt show: a summary and a paragraph.
(($(dpkg-deb -f "$deb" Description | wc -l) > 1)) || fail "the package has no long description"

# lintian at its default level. The maintainer's address and the copyright file are the
# publisher's to give (ORB_PACKAGE_MAINTAINER; a licence): until then they are the only
# errors let through.
lintian --fail-on error \
    --suppress-tags no-copyright-file,bogus-mail-host,bogus-mail-host-in-debian-changelog \
    "$deb" >"$tmp/lintian.log" 2>&1 || { cat "$tmp/lintian.log" >&2; fail "lintian rejects the package"; }
echo "check-install: lintian: $(grep -c '^[EW]:' "$tmp/lintian.log" || true) errors and warnings"

depends=$(dpkg-deb -f "$deb" Depends)
echo "check-install: Depends: $depends"
# Every library the program needs directly comes from a package the .deb depends on.
known=$(ldconfig -p)
# The package names alone, one a line: versions and alternatives dropped.
depends_names=$(sed 's/ *([^)]*)//g; s/ *| */,/g' <<<"$depends" | tr ',' '\n' | sed 's/^ *//; s/ *$//')
while read -r library; do
    path=$(awk -v lib="$library" '$1 == lib { print $NF; exit }' <<<"$known")
    [[ -n $path ]] || fail "the linked library $library is not known to ldconfig"
    real=$(readlink -f "$path")
    owner=$(dpkg-query -S "$path" 2>/dev/null || dpkg-query -S "$real" 2>/dev/null) ||
        fail "no package owns $path"
    package=${owner%%:*}
    grep -qxF "$package" <<<"$depends_names" ||
        fail "$library ($package) is linked but not among the dependencies: $depends"
done < <(objdump -p "$prefix/bin/orbelin" | awk '$1 == "NEEDED" { print $2 }')
# Loaded by Qt Multimedia at run time, so no NEEDED line names them: without them the
# recording player ends the program.
for package in gstreamer1.0-plugins-base gstreamer1.0-plugins-good; do
    grep -qxF "$package" <<<"$depends_names" ||
        fail "$package (the recording player's back-end) is not among the dependencies: $depends"
done
echo "check-install: passed"
