#!/usr/bin/env bash
# The libFuzzer harnesses of tests/fuzz, built by clang 14 with ASan and UBSan in a tree of
# their own, since the test build is g++'s.
#
#   fuzz.sh [SECONDS] [NAME...]        build build/fuzz, run each harness for SECONDS
#                                      (default 60), all of them unless named
#   fuzz.sh build DIR                  configure and build the harnesses in DIR
#   fuzz.sh run DIR NAME SECONDS       run one harness from DIR for SECONDS
#
# Each run starts from the seed corpus in tests/fuzz/corpus/NAME and keeps what it finds in
# DIR/corpus/NAME; a finding is written to DIR/findings/NAME/ and ends the run with a
# failure, its input named on the last lines.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cxx=${ORB_FUZZ_CXX:-clang++-14}
cc=${ORB_FUZZ_CC:-clang-14}
all=(envelope filechannel settings codec config helpers dispatcher)

build() {
    local dir=$1
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
        -DORB_TESTS=OFF -DORB_SANITIZE=ON -DORB_FUZZ=ON >/dev/null
    cmake --build "$dir" --target fuzzers --parallel "${ORB_FUZZ_JOBS:-4}"
}

run() {
    local dir=$1 name=$2 seconds=$3
    local bin=$dir/tests/fuzz/fuzz_$name
    local work=$dir/corpus/$name findings=$dir/findings/$name
    [[ -x $bin ]] || { echo "fuzz.sh: no harness $bin (build first)" >&2; return 2; }
    mkdir -p "$work" "$findings"
    # The settings and configuration harnesses write a file per input: keep that in memory.
    local tmp=${TMPDIR:-/tmp}
    [[ -d /dev/shm && -w /dev/shm ]] && tmp=/dev/shm
    # Leak reports stay on: a harness that leaks per input would grow without end.
    TMPDIR=$tmp ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
        "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" \
        "$work" "$root/tests/fuzz/corpus/$name"
}

case "${1:-}" in
build)
    build "${2:?usage: fuzz.sh build DIR}"
    ;;
run)
    run "${2:?DIR}" "${3:?NAME}" "${4:?SECONDS}"
    ;;
*)
    seconds=${1:-60}
    [[ $# -gt 0 ]] && shift
    names=("$@")
    ((${#names[@]})) || names=("${all[@]}")
    dir=$root/build/fuzz
    build "$dir"
    status=0
    for n in "${names[@]}"; do
        echo "== fuzz_$n for ${seconds}s" >&2
        run "$dir" "$n" "$seconds" || status=1
    done
    exit "$status"
    ;;
esac
