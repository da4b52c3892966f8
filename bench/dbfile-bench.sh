#!/bin/sh
# Tables on disk: open and save of the 500,000 x 32 table next to their floor (the same
# bytes only read, unscrambled and split into lines, or read and written back), the
# table's memory, and `qel info` (the program's Open) with its peak resident size.
# Goals: open and save each at most 1.5 x the floor; at most 20 bytes a cell; a peak
# while opening of at most the table + 64 MiB.
# Usage: bench/dbfile-bench.sh BUILD_DIR   (QEL_BENCH_ROUNDS=N: best of N, default 5)
set -eu
build=${1:-build}
dir=${QEL_BENCH_DIR:-${TMPDIR:-/tmp}/qel-bench}
rounds=${QEL_BENCH_ROUNDS:-5}
mkdir -p "$dir"
file="$dir/bench-500000x32.QEL"
out="$dir/bench-save-$$.QEL"
[ -f "$file" ] || "$build/bench/make_big_table" "$file"
trap 'rm -f "$out" "$out.floor-tmp"' EXIT

QEL_BENCH_DIR="$dir" "$build/bench/bench_dbfile"

# Floor and program take turns, so a busy moment of the machine falls on both alike;
# the best of the rounds counts.
best() { sort -n | head -n 1; }
floor_open="" floor_save="" open="" save="" qel_info=""
for _ in $(seq "$rounds"); do
    floor_open="$floor_open $("$build/bench/qel_floor" open "$file" | head -n 1)"
    "$build/bench/open_once" "$file" "$out" > "$dir/open_once.txt"
    cmp -s "$file" "$out" || { echo "the saved table differs from the opened file" >&2; exit 1; }
    open="$open $(sed -n 's/^open s //p' "$dir/open_once.txt")"
    save="$save $(sed -n 's/^save s //p' "$dir/open_once.txt")"
    floor_save="$floor_save $("$build/bench/qel_floor" save "$file" "$out" | head -n 1)"
    qel_info="$qel_info $( { /usr/bin/time -f "%e %M" "$build/tools/qel/qel" info "$file" > /dev/null; } 2>&1 | tail -n 1 | cut -d' ' -f1)"
done
grep -v '^open s\|^save s' "$dir/open_once.txt"
floor_open=$(echo $floor_open | tr ' ' '\n' | best)
floor_save=$(echo $floor_save | tr ' ' '\n' | best)
open=$(echo $open | tr ' ' '\n' | best)
save=$(echo $save | tr ' ' '\n' | best)
qel_info=$(echo $qel_info | tr ' ' '\n' | best)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "open:     $open s, floor $floor_open s, ratio $(ratio "$open" "$floor_open") (goal: at most 1.50)"
echo "qel info: $qel_info s, floor $floor_open s, ratio $(ratio "$qel_info" "$floor_open") (the whole process)"
echo "save:     $save s, floor $floor_save s, ratio $(ratio "$save" "$floor_save") (goal: at most 1.50)"
/usr/bin/time -f "qel info: peak RSS %M KiB" "$build/tools/qel/qel" info "$file" > /dev/null
/usr/bin/time -f "floor:    peak RSS %M KiB" "$build/bench/qel_floor" open "$file" > /dev/null

# The peer: sqlite3 holding the same texts in an in-memory table, one row per record.
if command -v sqlite3 > /dev/null; then
    csv="$dir/bench-500000x32.csv"
    [ -f "$csv" ] || "$build/tools/qel/qel" export "$file" "$csv"
    /usr/bin/time -f "sqlite3:  peak RSS %M KiB holding the same texts in memory (peer)" \
        sqlite3 :memory: -cmd ".mode csv" -cmd ".import '$csv' t" "select count(*) from t" > /dev/null
fi
