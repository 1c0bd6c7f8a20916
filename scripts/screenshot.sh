#!/usr/bin/env bash
# Refreshes a picture of the desk in docs/ from a headless run of the demo.
#
#   screenshot.sh [--size WxH] [--scale F] [--out NAME]
#
# --size   the virtual screen, in pixels (default 1600x900)
# --scale  the desktop's scale, as QT_SCALE_FACTOR (default 1)
# --out    the file in docs/ (default desk.png)
#
# The README shows docs/desk-1366x768.png (--size 1366x768) and docs/desk-1920x1080-150.png
# (--size 1920x1080 --scale 1.5) beside docs/desk.png.
set -euo pipefail
size=1600x900
scale=
out=desk.png
while (($#)); do
    case $1 in
    --size) size=${2:?}; shift 2 ;;
    --scale) scale=${2:?}; shift 2 ;;
    --out) out=${2:?}; shift 2 ;;
    *)
        echo "usage: $0 [--size WxH] [--scale F] [--out NAME]" >&2
        exit 2
        ;;
    esac
done
[[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "screenshot: --size is WIDTHxHEIGHT" >&2; exit 2; }
[[ $out != */* ]] || { echo "screenshot: --out names a file in docs/" >&2; exit 2; }
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
env_scale=()
[[ -z $scale ]] || env_scale=(QT_SCALE_FACTOR="$scale")
env -u DISPLAY -u WAYLAND_DISPLAY ORB_DEMO_SCREEN="$size" "${env_scale[@]}" \
    "$root/scripts/demo.sh" < /dev/null
mkdir -p "$root/docs"
cp "$root/build/demo/desk.png" "$root/docs/$out"
if [[ $out == desk.png && $size == 1600x900 && -z $scale ]]; then
    # The day at a glance alone, where the demo's desk has it: the strip under the title, as
    # wide as the lists.
    convert "$root/build/demo/desk.png" -crop 1070x198+0+60 +repage "$root/docs/day.png"
    echo "screenshot: docs/day.png"
fi
echo "screenshot: docs/$out"
