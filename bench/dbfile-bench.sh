#!/bin/sh
# Tables on disk: open, `qel info` and save of a 500,000 x 32 table, and the peak memory
# of an open. Usage: bench/dbfile-bench.sh BUILD_DIR
set -eu
build=${1:-build}
dir=${QEL_BENCH_DIR:-${TMPDIR:-/tmp}/qel-bench}
mkdir -p "$dir"
file="$dir/bench-500000x32.QEL"
[ -f "$file" ] || "$build/bench/make_big_table" "$file"

QEL_BENCH_DIR="$dir" "$build/bench/bench_dbfile"
/usr/bin/time -f "qel info: %e s wall, peak RSS %M KiB (goal: at most 2 s)" \
    "$build/tools/qel/qel" info "$file" > /dev/null
/usr/bin/time -f "open_once: %e s wall, peak RSS %M KiB" "$build/bench/open_once" "$file"
