#!/bin/sh
# make_big_table --help prints its usage and writes no table; a name that looks like an
# option is refused with the usage, and nothing is written under it either.
set -eu
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
usage="usage: make_big_table [--realistic | --windows1252] OUT.QEL"
out=$("$tool" --help)
[ "$out" = "$usage" ] || { echo "--help printed: $out"; exit 1; }
if err=$("$tool" --bogus 2>&1); then echo "--bogus was taken"; exit 1; fi
[ "$err" = "$usage" ] || { echo "--bogus printed: $err"; exit 1; }
if "$tool" --realistic -x > /dev/null 2>&1; then echo "--realistic -x was taken"; exit 1; fi
[ -z "$(ls -A)" ] || { echo "files were written:"; ls -A; exit 1; }
echo "make_big_table usage: as expected"
