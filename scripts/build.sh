#!/usr/bin/env bash
# Configures and builds one of the two trees:
#   demo  build/demo, optimised with debug info, no tests (quicker to build)
#   test  build/test, debug build under ASan and UBSan, with the tests
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

case "${1:-}" in
demo)
    dir=$root/build/demo
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORB_TESTS=OFF -DORB_SANITIZE=OFF)
    ;;
test)
    dir=$root/build/test
    flags=(-DCMAKE_BUILD_TYPE=Debug -DORB_TESTS=ON -DORB_SANITIZE=ON)
    ;;
*)
    echo "usage: $0 demo|test" >&2
    exit 2
    ;;
esac

cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}"
cmake --build "$dir" --parallel "$(nproc)"
