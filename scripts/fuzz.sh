#!/bin/sh
# Builds the libFuzzer targets with clang in their own build folder and runs each for the
# given number of seconds: scripts/fuzz.sh [BUILD_DIR] [SECONDS] [TARGET...]
# The seeds under fuzz/corpus/ stay as they are; what a run learns goes to BUILD_DIR/corpus/,
# and an input that fails is kept as BUILD_DIR/artifacts/TARGET-crash-... to become a test.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-fuzz}
seconds=${2:-60}
[ $# -ge 2 ] && shift 2 || shift $#
case $build in /*) ;; *) build=$root/$build ;; esac

launcher=""
command -v ccache >/dev/null && launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ $launcher \
        -DQEL_FUZZ=ON -DQEL_SANITIZE=address,undefined -DQEL_BUILD_TESTS=OFF -DQEL_BUILD_BENCH=OFF
fi
cmake --build "$build" -j"${JOBS:-2}" --target fuzz_targets

targets=${*:-$(ls "$root/fuzz/corpus")}
failed=""
for t in $targets; do
    mkdir -p "$build/corpus/$t" "$build/artifacts"
    dict=""
    [ -f "$root/fuzz/$t.dict" ] && dict="-dict=$root/fuzz/$t.dict"
    options=""
    [ -f "$root/fuzz/$t.options" ] && options=$(cat "$root/fuzz/$t.options")
    echo "== $t for $seconds s"
    # shellcheck disable=SC2086
    if ! "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" $dict $options \
        "$build/corpus/$t" "$root/fuzz/corpus/$t"; then
        failed="$failed $t"
    fi
done
if [ -n "$failed" ]; then
    echo "fuzzing found failures in:$failed (inputs under $build/artifacts/)" >&2
    exit 1
fi
