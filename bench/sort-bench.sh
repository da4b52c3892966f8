#!/bin/sh
# Sorting: the 500,000 x 32 table by a column of random 8-character texts and by a column of
# random numbers, beside GNU sort -s on the same keys written one per line beforehand.
# Goals: each sort at most 0.5 s and faster than GNU sort; a sort's peak memory at most 64 MiB
# over the table. Both run in the same locale, QEL_SORT_LOCALE (default en_US.UTF-8; made
# with localedef into the bench folder when the system lacks it); texts sort with GNU sort's
# collation of that locale (glibc's, beside the program's ICU), numbers with -n.
# Usage: bench/sort-bench.sh BUILD_DIR
set -eu
build=${1:-build}
dir=${QEL_BENCH_DIR:-${TMPDIR:-/tmp}/qel-bench}
mkdir -p "$dir"
export LC_ALL=${QEL_SORT_LOCALE:-en_US.UTF-8}
if ! locale -a | grep -qix "$(echo "$LC_ALL" | sed 's/UTF-8/utf8/')"; then
    mkdir -p "$dir/locales"
    [ -d "$dir/locales/$LC_ALL" ] || localedef -i "${LC_ALL%%.*}" -f UTF-8 "$dir/locales/$LC_ALL" || true
    export LOCPATH="$dir/locales"
fi
[ -f "$dir/texts.txt" ] && [ -f "$dir/numbers.txt" ] || "$build/bench/bench_sort" --write-keys "$dir"

"$build/bench/bench_sort" --benchmark_out="$dir/sort.json" --benchmark_out_format=json 2>/dev/null
hyperfine --style basic --runs 5 --export-json "$dir/gnusort.json" \
    "sort -s $dir/texts.txt -o /dev/null" "sort -s -n $dir/numbers.txt -o /dev/null"

/usr/bin/python3 - "$dir/sort.json" "$dir/gnusort.json" "$LC_ALL" <<'PY'
import json, sys
bench = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
gnu = json.load(open(sys.argv[2]))["results"]
print(f"locale: {sys.argv[3]}")
for (name, what), peer in zip([("SortByTexts", "random 8-character texts"), ("SortByNumbers", "random numbers")], gnu):
    ours = bench[name]
    wall, peer_wall = ours["real_time"], peer["mean"] * 1000
    cpu, peer_cpu = ours["sort_cpu_ms"], (peer["user"] + peer["system"]) * 1000
    print(f"500,000 x 32 by {what}: {wall:.0f} ms wall, {cpu:.0f} ms CPU (goal: at most 500 ms wall); "
          f"GNU sort -s: {peer_wall:.0f} ms wall, {peer_cpu:.0f} ms CPU; "
          f"GNU sort / ours: {peer_wall / wall:.1f}x wall, {peer_cpu / cpu:.1f}x CPU (goal: above 1)")
    print(f"  table {ours['table_MiB']:.0f} MiB, a sort's peak over it {ours['sort_peak_MiB']:.1f} MiB (goal: at most 64)")
PY
