#!/bin/sh
# Times each routine beside its plain-double floor and prints calculator time, plain time
# and their ratio per size. Usage: bench/ratios.sh [path/to/rozodiru_bench] [min seconds]
# (build it first with `make bench` or the cmake lines there). Every pair checks before
# timing that both sides give the same bits; a pair that does not is reported as skipped.
set -e
BENCH=${1:-build-bench/bench/rozodiru_bench}
MIN_TIME=${2:-0.2}
"$BENCH" --benchmark_filter='^BM_(Det|Inverse|Linsolver|Eigenval|Exp)(Plain)?/' \
    --benchmark_min_time="$MIN_TIME" --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
runs = json.load(sys.stdin)["benchmarks"]
times = {}
for r in runs:
    if r.get("error_occurred"):
        print("skipped:", r["name"], "-", r.get("error_message", ""))
        continue
    name, size = r["name"].split("/")[:2]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[r["time_unit"]]
    times[(name, int(size))] = r["real_time"] * scale
print("%-10s %5s %14s %14s %7s" % ("routine", "n", "calculator ms", "plain ms", "ratio"))
for (name, size), t in sorted(times.items()):
    if name.endswith("Plain"):
        continue
    plain = times.get((name + "Plain", size))
    if plain is None:
        continue
    print("%-10s %5d %14.4f %14.4f %7.2f" % (name[3:].lower(), size, t, plain, t / plain))
'
