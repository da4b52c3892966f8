#!/bin/sh
# Tables on disk: open and save of the 500,000 x 32 table next to their floor (the same
# bytes only read, unscrambled and split into lines, or read and written back), the
# table's memory, and `qel info` (the program's Open) with its peak resident size.
# Goals: open and save each at most 1.5 x the floor; at most 20 bytes a cell; a peak
# while opening of at most the table + 64 MiB.
# Then, for that table and a realistic one of the same size (bench/realistictable.h):
# open and `qel info` next to the floor that also parses each cell line's numbers
# (goal: at most 1.0 x), and `qel copy` next to the floor that parses and writes the same
# bytes back (goal: at most 1.5 x).
# Last, a Windows-1252 table whose texts hold the letters from 0x80 to 0x9F (so that a few
# read as UTF-8 until the whole file is seen): `qel info` and `qel copy` in processor time
# (user + system, every thread) next to the single-thread floors' (goal: each file read once).
# Usage: bench/dbfile-bench.sh BUILD_DIR   (QEL_BENCH_ROUNDS=N: best of N, default 5)
set -eu
build=${1:-build}
dir=${QEL_BENCH_DIR:-${TMPDIR:-/tmp}/qel-bench}
rounds=${QEL_BENCH_ROUNDS:-5}
mkdir -p "$dir"
file="$dir/bench-500000x32.QEL"
realistic="$dir/realistic-500000x32.QEL"
windows1252="$dir/windows1252-500000x32.QEL"
out="$dir/bench-save-$$.QEL"
[ -f "$file" ] || "$build/bench/make_big_table" "$file"
[ -f "$realistic" ] || "$build/bench/make_big_table" --realistic "$realistic"
[ -f "$windows1252" ] || "$build/bench/make_big_table" --windows1252 "$windows1252"
trap 'rm -f "$out" "$out.floor-tmp"' EXIT

QEL_BENCH_DIR="$dir" "$build/bench/bench_dbfile"

# Floor and program take turns, so a busy moment of the machine falls on both alike;
# the best of the rounds counts.
. "$(dirname "$0")/rounds.sh"
seconds() { { /usr/bin/time -f "%e" "$@" > /dev/null; } 2>&1 | tail -n 1; }

floor_open="" floor_save="" open="" save="" qel_info=""
for _ in $(seq "$rounds"); do
    floor_open="$floor_open $("$build/bench/qel_floor" open "$file" | head -n 1)"
    "$build/bench/open_once" "$file" "$out" > "$dir/open_once.txt"
    cmp -s "$file" "$out" || { echo "the saved table differs from the opened file" >&2; exit 1; }
    open="$open $(sed -n 's/^open s //p' "$dir/open_once.txt")"
    save="$save $(sed -n 's/^save s //p' "$dir/open_once.txt")"
    floor_save="$floor_save $("$build/bench/qel_floor" save "$file" "$out" | head -n 1)"
    qel_info="$qel_info $(seconds "$build/tools/qel/qel" info "$file")"
done
grep -v '^open s\|^save s' "$dir/open_once.txt"
floor_open=$(echo $floor_open | best)
floor_save=$(echo $floor_save | best)
open=$(echo $open | best)
save=$(echo $save | best)
qel_info=$(echo $qel_info | best)
echo "open:     $open s, floor $floor_open s, ratio $(ratio "$open" "$floor_open") (goal: at most 1.50)"
echo "qel info: $qel_info s, floor $floor_open s, ratio $(ratio "$qel_info" "$floor_open") (the whole process)"
echo "save:     $save s, floor $floor_save s, ratio $(ratio "$save" "$floor_save") (goal: at most 1.50)"
/usr/bin/time -f "qel info: peak RSS %M KiB" "$build/tools/qel/qel" info "$file" > /dev/null
/usr/bin/time -f "floor:    peak RSS %M KiB" "$build/bench/qel_floor" open "$file" > /dev/null

# Both tables against the floors that parse: each round runs every program once, in turn.
compare() {
    name=$1 table=$2
    parse="" copy_floor="" open="" save="" qel_info="" qel_copy=""
    for _ in $(seq "$rounds"); do
        parse="$parse $("$build/bench/qel_floor" parse "$table" | head -n 1)"
        "$build/bench/open_once" "$table" "$out" > "$dir/open_once.txt"
        cmp -s "$table" "$out" || { echo "the saved $name table differs from the opened file" >&2; exit 1; }
        open="$open $(sed -n 's/^open s //p' "$dir/open_once.txt")"
        save="$save $(sed -n 's/^save s //p' "$dir/open_once.txt")"
        qel_info="$qel_info $(seconds "$build/tools/qel/qel" info "$table")"
        copy_floor="$copy_floor $("$build/bench/qel_floor" copy "$table" "$out" | head -n 1)"
        qel_copy="$qel_copy $(seconds "$build/tools/qel/qel" copy "$table" "$out")"
    done
    parse=$(echo $parse | best)
    copy_floor=$(echo $copy_floor | best)
    open=$(echo $open | best)
    save=$(echo $save | best)
    qel_info=$(echo $qel_info | best)
    qel_copy=$(echo $qel_copy | best)
    echo "$name table ($(du -m "$table" | cut -f1) MB):"
    echo "  open:     $open s, parsing floor $parse s, ratio $(ratio "$open" "$parse") (goal: at most 1.00)"
    echo "  qel info: $qel_info s, parsing floor $parse s, ratio $(ratio "$qel_info" "$parse") (goal: at most 1.00)"
    echo "  save:     $save s (open_once, in the process)"
    echo "  qel copy: $qel_copy s, copying floor $copy_floor s, ratio $(ratio "$qel_copy" "$copy_floor") (goal: at most 1.50)"
}
compare benchmark "$file"
compare realistic "$realistic"

# Processor seconds (user + system) of a command.
cpu() { { /usr/bin/time -f "%U %S" "$@" > /dev/null; } 2>&1 | tail -n 1 | awk '{ printf "%.2f", $1 + $2 }'; }
parse="" copy_floor="" qel_info="" qel_copy=""
for _ in $(seq "$rounds"); do
    parse="$parse $(cpu "$build/bench/qel_floor" parse "$windows1252")"
    qel_info="$qel_info $(cpu "$build/tools/qel/qel" info "$windows1252")"
    copy_floor="$copy_floor $(cpu "$build/bench/qel_floor" copy "$windows1252" "$out")"
    qel_copy="$qel_copy $(cpu "$build/tools/qel/qel" copy "$windows1252" "$out")"
done
cmp -s "$windows1252" "$out" || { echo "the copied Windows-1252 table differs from the file" >&2; exit 1; }
parse=$(echo $parse | best)
copy_floor=$(echo $copy_floor | best)
qel_info=$(echo $qel_info | best)
qel_copy=$(echo $qel_copy | best)
echo "Windows-1252 table ($(du -m "$windows1252" | cut -f1) MB), processor time:"
echo "  qel info: $qel_info s, parsing floor $parse s, ratio $(ratio "$qel_info" "$parse")"
echo "  qel copy: $qel_copy s, copying floor $copy_floor s, ratio $(ratio "$qel_copy" "$copy_floor")"
echo "load while measuring: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

# The peer: sqlite3 holding the same texts in an in-memory table, one row per record.
if command -v sqlite3 > /dev/null; then
    csv="$dir/bench-500000x32.csv"
    [ -f "$csv" ] || "$build/tools/qel/qel" export "$file" "$csv"
    /usr/bin/time -f "sqlite3:  peak RSS %M KiB holding the same texts in memory (peer)" \
        sqlite3 :memory: -cmd ".mode csv" -cmd ".import '$csv' t" "select count(*) from t" > /dev/null
fi
