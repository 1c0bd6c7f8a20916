#!/usr/bin/env bash
# Refreshes the README's picture of the desk from a headless run of the demo.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
env -u DISPLAY -u WAYLAND_DISPLAY "$root/scripts/demo.sh" < /dev/null
mkdir -p "$root/docs"
cp "$root/build/demo/desk.png" "$root/docs/desk.png"
echo "screenshot: docs/desk.png"
