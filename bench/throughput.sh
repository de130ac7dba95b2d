#!/bin/sh
# Whole-program figures: lines per second and peak memory for 100000 lines piped into the
# calculator, once of one assignment repeated and once of a mix of everyday lines, and the
# time to start, answer one line and end.
# Usage: bench/throughput.sh [path to rozodiru]
set -eu
program=${1:-build/rozodiru}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lines=100000
# One core, where taskset is there to pin it.
pin=""
command -v taskset >/dev/null 2>&1 && pin="taskset -c 0"

awk -v n=$lines 'BEGIN { for (k = 0; k < n; k++) print "x = 3*4+5^2/7" }' >"$work/assign.txt"
# A mix of everyday lines; the numbers change from line to line, the kinds repeat.
awk -v n=$lines 'BEGIN {
    split("a = %d*%d+%d^2/7|sqrt(%d)+sin(%d)|{%d, %d, 3}*{1, %d, 2}|det([4,%d,2][1,5,%d][2,2,3])|" \
          "(%d+2i)/(3-%di)|inverse([%d,1][2,7])|p = X^2 - %d X + %d|roots(X^3 - %d X + 1)|" \
          "a*%d-a/%d|exp(%d/10)+log(%d)|[1,%d][%d,4]*[2,0][1,%d]|norm({%d, 4, %d})", kinds, "|")
    for (k = 0; k < n; k++) {
        v = k % 97 + 1
        printf kinds[k % 12 + 1] "\n", v, v + 1, v + 2, v + 3, v + 4, v + 5
    }
}' >"$work/mixed.txt"

measure() {
    # Best elapsed time of three runs reading the file from a pipe, and the peak resident
    # memory of the program.
    best=0
    for run in 1 2 3; do
        start=$(date +%s%N)
        cat "$1" | $pin "$program" >/dev/null
        end=$(date +%s%N)
        if [ $best -eq 0 ] || [ $((end - start)) -lt $best ]; then best=$((end - start)); fi
    done
    /usr/bin/time -f "%M" -o "$work/memory" "$program" <"$1" >/dev/null
    awk -v ns=$best -v k="$(tail -n 1 "$work/memory")" -v n=$lines -v name="$2" \
        'BEGIN { printf "%-34s %8.0f lines/s  peak %6.1f MB\n", name, n / (ns / 1e9), k / 1024 }'
}

measure "$work/assign.txt" "x = 3*4+5^2/7, $lines lines"
measure "$work/mixed.txt" "mixed lines, $lines lines"

# Start-up plus one line, averaged over many runs; beside bc where it is installed.
runs=500
echo "1+2" >"$work/one.txt"
startup() {
    start=$(date +%s%N)
    k=0
    while [ $k -lt $runs ]; do
        $1 <"$work/one.txt" >/dev/null
        k=$((k + 1))
    done
    end=$(date +%s%N)
    awk -v ns=$((end - start)) -v r=$runs -v name="$2" 'BEGIN { printf "%-34s %8.3f ms per run\n", name, ns / r / 1e6 }'
}
startup "$program" "start, 1+2, end"
if command -v bc >/dev/null 2>&1; then startup "bc -l" "the same with bc -l"; fi
