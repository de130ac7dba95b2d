#!/bin/sh
# Prints each routine beside its plain-double floor: calculator time, plain time and their
# ratio per size, from the CSV results of the benchmark program; a routine run on one worker
# (its name ending in OneWorker, or an LU row whose last part is 1) is set beside the same
# floor. Every pair checks before
# timing that both sides give the same bits; a pair that does not is reported as skipped.
# Usage: bench/ratios.sh results.csv
# (write it with rozodiru_bench --benchmark_out=results.csv --benchmark_out_format=csv;
# `make bench` does).
set -eu
awk -F, '
function milliseconds(t, unit) {
    if (unit == "ns") return t / 1e6
    if (unit == "us") return t / 1e3
    if (unit == "s") return t * 1e3
    return t
}
$1 ~ /^"BM_(Det|Inverse|Linsolver|Eigenval|Exp|Product|Roots|CharpolyComplex)(Plain|OneWorker)?\/[0-9]+(\/[01])?(\/iterations:[0-9]+)?"$/ {
    name = $1
    gsub(/"/, "", name)
    sub(/\/iterations:[0-9]+$/, "", name)
    # A third part is the worker count of the LU rows: 1 for one worker, 0 for all; the
    # floor runs on one thread whatever it says.
    parts = split(name, part, "/")
    if (parts == 3 && part[3] == "1" && part[1] !~ /Plain$/) part[1] = part[1] "OneWorker"
    if ($9 == "true") {
        print "skipped: " name " - " $10
        next
    }
    time[part[1], part[2]] = milliseconds($3, $5)
    if (!(part[1] ~ /Plain$/)) order[++count] = part[1] SUBSEP part[2]
}
END {
    printf "%-20s %5s %14s %14s %7s\n", "routine", "n", "calculator ms", "plain ms", "ratio"
    for (k = 1; k <= count; k++) {
        split(order[k], key, SUBSEP)
        base = key[1]
        sub(/OneWorker$/, "", base)
        plain = (base "Plain") SUBSEP key[2]
        if (!(plain in time)) continue
        printf "%-20s %5d %14.4f %14.4f %7.2f\n", tolower(substr(key[1], 4)), key[2],
               time[order[k]], time[plain], time[order[k]] / time[plain]
    }
}' "$1"
