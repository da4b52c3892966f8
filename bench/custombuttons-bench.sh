#!/bin/sh
# Custom buttons: one Plus over the 16 million numbers of a 500,000 x 32 table beside awk
# summing the same numbers from a text file, and the design window on a 1000-function button.
# Goals: the Plus at most 1 s and faster than awk; the design window at most 100 ms.
# Usage: bench/custombuttons-bench.sh BUILD_DIR
set -eu
build=${1:-build}
dir=${QEL_BENCH_DIR:-${TMPDIR:-/tmp}/qel-bench}
mkdir -p "$dir"
numbers="$dir/numbers-16M.txt"
[ -f "$numbers" ] || "$build/bench/bench_custombuttons" --write-numbers "$numbers"

"$build/bench/bench_custombuttons" --benchmark_out="$dir/custombuttons.json" --benchmark_out_format=json 2>/dev/null
hyperfine --style basic --runs 3 --export-json "$dir/awk.json" "awk '{s+=\$1} END {printf \"%.0f\\n\", s}' $numbers"
awk '{s+=$1} END {printf "awk sum: %.0f\n", s}' "$numbers"

/usr/bin/python3 - "$dir/custombuttons.json" "$dir/awk.json" <<'PY'
import json, sys
bench = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
awk = json.load(open(sys.argv[2]))["results"][0]
plus = bench["PlusOverBigTable"]
plus_wall, plus_cpu = plus["real_time"], plus["cpu_time"]
awk_wall, awk_cpu = awk["mean"] * 1000, (awk["user"] + awk["system"]) * 1000
print(f"Plus over 16,000,000 cells: {plus_wall:.0f} ms wall, {plus_cpu:.0f} ms CPU (goal: at most 1000 ms)")
print(f"awk over the same numbers:  {awk_wall:.0f} ms wall, {awk_cpu:.0f} ms CPU")
print(f"awk / Plus: {awk_wall / plus_wall:.1f}x wall, {awk_cpu / plus_cpu:.1f}x CPU (goal: above 1)")
load, floor = bench["LoadThousandFunctions"], bench["ReadThousandFunctions"]
print(f"Design window on 1000 functions: {load['real_time']:.2f} ms wall (goal: at most 100 ms); "
      f"the file alone into a bare table: {floor['real_time']:.2f} ms; ratio {load['real_time'] / floor['real_time']:.1f}x")
PY
