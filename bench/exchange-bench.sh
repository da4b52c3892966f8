#!/bin/sh
# CSV and SQLite on the 500,000 x 32 table, each beside its peer in the same run; the two take
# turns, so a busy moment of the machine falls on both alike, and the best of the rounds counts.
# SQLite is measured in processor seconds (user + system, every thread):
#   SQLite export (Data > Export Data > To SQLite Database, formats and widths included) beside
#     the sqlite3 shell's .import of the same cells from CSV;
#   SQLite import (Open) beside the sqlite3 shell's SELECT * of that table to /dev/null, and the
#     peak memory the import adds beside the table's own heap;
#   `qel import` of that database beside `qel import` of the same cells as CSV (wall clock);
#   CSV export beside the save floor of the same table (bench/qel_floor save, wall clock).
# Goals: each ratio at most 1.50.
# Usage: bench/exchange-bench.sh BUILD_DIR   (QEL_BENCH_ROUNDS=N: best of N, default 3)
set -eu
build=${1:-build}
dir=${QEL_BENCH_DIR:-${TMPDIR:-/tmp}/qel-bench}
rounds=${QEL_BENCH_ROUNDS:-3}
mkdir -p "$dir"
file="$dir/bench-500000x32.QEL"
[ -f "$file" ] || "$build/bench/make_big_table" "$file"
work=$(mktemp -d "$dir/exchange.XXXXXX")
trap 'rm -rf "$work"' EXIT
csv="$work/cells.csv"
"$build/tools/qel/qel" export "$file" "$csv"

# Wall-clock seconds of a whole command.
seconds() {
    /usr/bin/time -f "%e" -o "$work/time" "$@" > /dev/null
    cat "$work/time"
}
# Processor seconds (user + system) of a whole command.
cpu() {
    /usr/bin/time -f "%U %S" -o "$work/time" "$@" > /dev/null
    awk '{ printf "%.3f", $1 + $2 }' "$work/time"
}
. "$(dirname "$0")/rounds.sh"

sqlite_export="" shell_import="" open_cpu="" shell_select="" open_peak="" open_own=""
sqlite_import="" csv_import="" csv_export="" floor_save=""
for _ in $(seq "$rounds"); do
    sqlite_export="$sqlite_export $("$build/bench/exchange_bench" export-sqlite "$file" "$work/t.sqlite" | cut -d' ' -f2)"
    rm -f "$work/peer.db"
    shell_import="$shell_import $(cpu sqlite3 "$work/peer.db" -cmd ".mode csv" ".import '$csv' t")"
    opened=$("$build/bench/exchange_bench" import-sqlite "$work/t.sqlite")
    open_cpu="$open_cpu $(echo "$opened" | cut -d' ' -f2)"
    open_own=$(echo "$opened" | cut -d' ' -f4)
    open_peak="$open_peak $(echo "$opened" | cut -d' ' -f5)"
    shell_select="$shell_select $(cpu sqlite3 "$work/t.sqlite" 'SELECT * FROM "t"')"
    sqlite_import="$sqlite_import $(seconds "$build/tools/qel/qel" import "$work/t.sqlite" "$work/a.QEL")"
    csv_import="$csv_import $(seconds "$build/tools/qel/qel" import "$csv" "$work/b.QEL")"
    csv_export="$csv_export $("$build/bench/exchange_bench" export-csv "$file" "$work/t.csv")"
    floor_save="$floor_save $("$build/bench/qel_floor" save "$file" "$work/floor.QEL" | head -n 1)"
done
cmp -s "$csv" "$work/t.csv" || { echo "the CSV export differs from qel export's" >&2; exit 1; }
sqlite_export=$(echo $sqlite_export | best)
shell_import=$(echo $shell_import | best)
open_cpu=$(echo $open_cpu | best)
shell_select=$(echo $shell_select | best)
open_peak=$(echo $open_peak | best)
sqlite_import=$(echo $sqlite_import | best)
csv_import=$(echo $csv_import | best)
csv_export=$(echo $csv_export | best)
floor_save=$(echo $floor_save | best)
echo "SQLite export:   $sqlite_export s processor, sqlite3 .import of the CSV $shell_import s," \
    "ratio $(ratio "$sqlite_export" "$shell_import") (goal: at most 1.50)"
echo "SQLite import:   $open_cpu s processor, sqlite3 SELECT * to /dev/null $shell_select s," \
    "ratio $(ratio "$open_cpu" "$shell_select") (goal: at most 1.50)"
echo "SQLite import memory: peak $((open_peak / 1024)) MiB, the table's own $((open_own / 1024)) MiB," \
    "ratio $(ratio "$open_peak" "$open_own") (goal: at most 1.50)"
echo "qel import (db): $sqlite_import s, qel import of the CSV $csv_import s," \
    "ratio $(ratio "$sqlite_import" "$csv_import") (goal: at most 1.50)"
echo "CSV export:      $csv_export s, save floor $floor_save s," \
    "ratio $(ratio "$csv_export" "$floor_save") (goal: at most 1.50)"
echo "load average while measuring: $(cut -d' ' -f1-3 /proc/loadavg)"
