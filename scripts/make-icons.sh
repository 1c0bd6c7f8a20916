#!/usr/bin/env bash
# Renders the program's icon (app/desktop/orbelin.svg) at the sizes desktops ask for, into
# app/desktop/icons: the windows' icon and the installed hicolor sizes. Run after changing
# the drawing; the PNGs are kept in the source so a build needs no SVG renderer.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "$root/app/desktop/orbelin.svg" \
        -o "$root/app/desktop/icons/orbelin-$size.png"
done
