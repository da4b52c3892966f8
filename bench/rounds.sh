# Sourced by the benchmark scripts that run a program and its floor or peer in turns.
# The least of the times given as words on standard input.
best() { tr ' ' '\n' | grep . | sort -n | head -n 1; }
# $1 / $2 to two places.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
