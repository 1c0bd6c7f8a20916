#!/usr/bin/env bash
# Builds the Debian package: an optimised build with debug symbols (for orbelin-dbgsym)
# and without tests in build/package, then CPack.
# The .deb lands in build/package; install it with `apt install ./build/package/orbelin_*.deb`.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=$root/build/package

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORB_TESTS=OFF -DORB_SANITIZE=OFF
cmake --build "$dir" --parallel "$(nproc)"
(cd "$dir" && cpack -G DEB)
deb=$(find "$dir" -maxdepth 1 -name 'orbelin_*.deb' -newer "$dir/CPackConfig.cmake" | head -n 1)
[[ -n $deb ]] || { echo "package: cpack made no .deb" >&2; exit 1; }
echo "package: $deb"
dpkg-deb -f "$deb" Package Version Depends
