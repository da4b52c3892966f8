#!/bin/sh
# Workbooks: export of a 65,000 x 32 table beside openpyxl's write-only mode writing the same
# cells (and beside the floor of libxlsxwriter writing the strings alone), and import of that workbook beside the floor of inflating its sheet alone. Times are
# wall clock with processor time beside them (on a shared machine the wall clock waits for others).
# Then the export of the realistic 500,000 x 32 table beside the same texts without formats.
# Usage: bench/workbook-bench.sh BUILD_DIR
set -eu
build=${1:-build}
dir=${QEL_BENCH_DIR:-${TMPDIR:-/tmp}/qel-bench}
mkdir -p "$dir"
book="$dir/bench-65000x32.xlsx"
peer="$dir/bench-65000x32-openpyxl.py.xlsx"
times="$dir/workbook-times.txt"

set -- $("$build/bench/workbook_bench" export "$book")
ours_wall=$1 ours_cpu=$2
set -- $("$build/bench/workbook_bench" floor "$peer")
floor_wall=$1 floor_cpu=$2
/usr/bin/time -f "%e %U %S" -o "$times" /usr/bin/python3 - "$peer" <<'PY'
import sys, openpyxl
from openpyxl.cell import WriteOnlyCell
from openpyxl.styles import Font
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet()
for k in range(32):
    ws.column_dimensions[openpyxl.utils.get_column_letter(k + 1)].width = (80 + k + 1) / 7.3
red = Font(b=True, color='FFFF0000')
red_italic = Font(b=True, i=True, color='FFFF0000')
for r in range(1, 65001):
    row = []
    for k in range(1, 33):
        text = '%s%07d' % (chr(ord('A') + (k - 1) % 26), r)
        if (r * 32 + k) % 10 == 0:
            c = WriteOnlyCell(ws, value=text)
            c.font = red_italic if r % 2 == 0 else red
            row.append(c)
        else:
            row.append(text)
    ws.append(row)
wb.save(sys.argv[1])
PY
set -- $(cat "$times")
peer_wall=$1 peer_cpu=$(echo "$2 + $3" | bc)
echo "export 65000x32: $ours_wall s wall, $ours_cpu s cpu; openpyxl write-only: $peer_wall s wall, $peer_cpu s cpu;" \
    "openpyxl takes $(echo "scale=1; $peer_cpu / $ours_cpu" | bc)x our cpu time; libxlsxwriter alone: $floor_wall s wall," \
    "$floor_cpu s cpu (goal: at most 4 s, faster than openpyxl)"

set -- $("$build/bench/workbook_bench" import "$book")
/usr/bin/time -f "%e %U %S" -o "$times" sh -c "unzip -p '$book' xl/worksheets/sheet1.xml > /dev/null"
floor_cpu=$(awk '{print $2 + $3}' "$times")
echo "import 65000x32: $1 s wall, $2 s cpu (floor, inflating the sheet alone: $floor_cpu s cpu;" \
    "$(echo "scale=1; $2 / $floor_cpu" | bc)x the floor); table $3 MiB, peak $4 MiB, $(($4 - $3)) MiB above the table" \
    "(goal: at most 3 s, at most 64 MiB above the table)"

# The realistic 500,000 x 32 table (1.6 million distinct formats asked for) beside its texts
# alone: the formats may at most double the export's processor time.
set -- $("$build/bench/workbook_bench" plain "$book" 500000)
plain_cpu=$2
set -- $("$build/bench/workbook_bench" realistic "$book" 500000)
echo "export 500000x32 realistic: $2 s cpu; the same texts without formats: $plain_cpu s cpu;" \
    "$(echo "scale=2; $2 / $plain_cpu" | bc)x (goal: at most 2x)"
rm -f "$peer" "$times" "$book"
