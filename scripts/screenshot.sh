#!/bin/sh
# Makes the README's picture of the main window: the program under a private Xvfb with
# openbox, a small sample table given on its command line, the window captured with its frame.
# Usage: scripts/screenshot.sh [BUILD_DIR] [OUT.png]   (needs Xvfb, openbox, xdotool, ImageMagick)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
out=${2:-doc/screenshot.png}
case $out in /*) ;; *) out=$root/$out ;; esac
work=$(mktemp -d)
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and tells us which.
Xvfb -displayfd 3 -screen 0 1100x760x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids="$pids $!"
while [ ! -s "$work/display" ]; do sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
openbox >/dev/null 2>&1 &
pids="$pids $!"
sleep 1

export XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=xcb
"$build/tools/qel/qel" import "$root/doc/screenshot-table.csv" "$work/Customers.QEL"
"$build/src/app/qel-desktop" "$work/Customers.QEL" >/dev/null 2>&1 &
pids="$pids $!"
window=$(xdotool search --sync --name 'Database \[ Customers.QEL \]' | head -n 1)
xdotool windowmove "$window" 20 20 windowsize "$window" 900 560
xdotool mousemove --window "$window" 200 180 click 1
sleep 1
import -window "$window" -frame "$out.tmp.png"
mv "$out.tmp.png" "$out"
echo "wrote $out"
