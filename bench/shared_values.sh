#!/bin/sh
# What reading a large variable costs a line, and what storing a second name for it costs in
# memory: a = rand(4096,4096) (2^24 cells, 128 MB), then many lines of a@[0,0] and of
# trace(a), each against as many lines of 1 after the same start; and the peak resident
# memory of the start alone, of the start and b = a, and of the start, b = a and a line that
# changes neither.
# Usage: bench/shared_values.sh [path to rozodiru ...] (each measured in turn, side by side)
set -eu
[ $# -gt 0 ] || set -- build/rozodiru
lines=${LINES_PER_RUN:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

script() {
    # The start, then $lines copies of the line $2, into $1.
    { echo "a = rand(4096,4096)"; awk -v n=$lines -v line="$2" 'BEGIN { for (k = 0; k < n; k++) print line }'; } >"$1"
}
script "$work/ones.txt" "1"
script "$work/cell.txt" "a@[0,0]"
script "$work/trace.txt" "trace(a)"
echo "a = rand(4096,4096)" >"$work/start.txt"
printf 'a = rand(4096,4096)\nb = a\n' >"$work/second.txt"
printf 'a = rand(4096,4096)\nb = a\ntrace(b)+a@[1,1]\n' >"$work/read.txt"

# Best of three elapsed times of a script, in nanoseconds.
elapsed() {
    best=0
    for run in 1 2 3; do
        start=$(date +%s%N)
        "$1" <"$2" >/dev/null
        end=$(date +%s%N)
        if [ $best -eq 0 ] || [ $((end - start)) -lt $best ]; then best=$((end - start)); fi
    done
    echo $best
}
peak() {
    /usr/bin/time -f "%M" -o "$work/memory" "$1" <"$2" >/dev/null
    tail -n 1 "$work/memory"
}

for program in "$@"; do
    echo "$program"
    ones=$(elapsed "$program" "$work/ones.txt")
    for kind in cell trace; do
        t=$(elapsed "$program" "$work/$kind.txt")
        awk -v t=$t -v o=$ones -v n=$lines -v name=$kind \
            'BEGIN { printf "  %-6s %10.4f ms a line (%d lines, less as many lines of 1)\n", name, (t - o) / n / 1e6, n }'
    done
    s=$(peak "$program" "$work/start.txt")
    b=$(peak "$program" "$work/second.txt")
    r=$(peak "$program" "$work/read.txt")
    awk -v s=$s -v b=$b -v r=$r 'BEGIN {
        printf "  peak: a alone %.1f MB, with b = a %.1f MB (+%.2f MB), and a line reading both %.1f MB (+%.2f MB)\n",
            s / 1024, b / 1024, (b - s) / 1024, r / 1024, (r - s) / 1024 }'
done
