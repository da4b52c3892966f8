#!/bin/sh
# Runs every benchmark; each program's header comment names the targets its figures are held to.
# Usage: bench/run-benchmarks.sh BUILD_DIR
set -eu
BUILD_DIR=${1:-build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
here=$(dirname "$0")

for b in bench_store bench_grid bench_commands bench_filesearch bench_recovery bench_snapshot; do
    [ -x "$BUILD_DIR/bench/$b" ] || continue
    echo "== $b"
    "$BUILD_DIR/bench/$b"
done
echo "== tables on disk"
"$here/dbfile-bench.sh" "$BUILD_DIR"
echo "== encrypted tables on disk"
"$BUILD_DIR/bench/bench_sealed"
echo "== workbooks"
"$here/workbook-bench.sh" "$BUILD_DIR"
echo "== CSV and SQLite"
"$here/exchange-bench.sh" "$BUILD_DIR"
echo "== custom buttons"
"$here/custombuttons-bench.sh" "$BUILD_DIR"
echo "== sorting"
"$here/sort-bench.sh" "$BUILD_DIR"
