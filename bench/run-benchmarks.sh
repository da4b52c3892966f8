#!/bin/sh
# Runs every benchmark program; each prints its figures beside the targets in its header comment.
set -eu
BUILD_DIR=${1:-build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for b in "$BUILD_DIR"/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b"
done
