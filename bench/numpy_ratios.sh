#!/bin/sh
# The calculator beside numpy on the same heavy work, where numpy is installed: the product
# of rand(n, n) by itself and the exponential of rand(400, 400)/400. The calculator is timed
# as the whole program reading piped input, best of three, less the same input without the
# operation (start-up, rand and printing one number); numpy is timed in process, best of
# its threads set to 1 and to every core.
# Usage: bench/numpy_ratios.sh [path to rozodiru]
set -eu
program=${1:-build/rozodiru}
python=/usr/bin/python3
if ! "$python" -c 'import numpy' 2>/dev/null; then
    echo "numpy not found: skipping the comparison"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

best() {
    # Best elapsed milliseconds of three runs of the program on file $1.
    b=0
    for run in 1 2 3; do
        start=$(date +%s%N)
        "$program" <"$1" >/dev/null
        end=$(date +%s%N)
        t=$((end - start))
        if [ $b -eq 0 ] || [ $t -lt $b ]; then b=$t; fi
    done
    echo "$b"
}

calculator() {
    # Milliseconds of the operation $2 on a = $1: the work less the set-up alone.
    printf 'a = %s\nnorm(a)\n' "$1" >"$work/base.txt"
    printf 'a = %s\nnorm(%s)\n' "$1" "$2" >"$work/work.txt"
    base=$(best "$work/base.txt")
    full=$(best "$work/work.txt")
    awk -v f=$full -v b=$base 'BEGIN { printf "%.2f", (f - b) / 1e6 }'
}

numpy() {
    # Milliseconds of numpy on case $1 (product n, or exp), best of one thread and all.
    env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE "$python" - "$@" <<'PY'
import sys, time
import numpy as np
try:
    from threadpoolctl import threadpool_limits
except ImportError:
    threadpool_limits = None
import os

def product(n):
    a = np.random.default_rng(1).integers(0, 8, size=(n, n)).astype(float)
    return lambda: a @ a

def expm(n):
    # Scaling and squaring of the Taylor series, the calculator's own method, on matmul.
    a = np.random.default_rng(1).integers(0, 8, size=(n, n)).astype(float) / n
    def run():
        norm = np.linalg.norm(a)
        s = 0 if norm < 1 else int(np.log(norm) / np.log(2))
        b = a / 2.0 ** s
        total = np.eye(n) + b
        term = b
        for k in range(2, 1000):
            term = term @ (b / k)
            if not (np.abs(term) > np.abs(total) * 1e-12).any():
                break
            total = total + term
        for _ in range(s):
            total = total @ total
        return total
    return run

kind, n = sys.argv[1], int(sys.argv[2])
f = product(n) if kind == "product" else expm(n)

def timed():
    f()
    b = float("inf")
    for _ in range(5):
        t = time.perf_counter()
        f()
        b = min(b, time.perf_counter() - t)
    return b

times = []
for threads in (1, os.cpu_count()):
    if threadpool_limits is not None:
        with threadpool_limits(limits=threads):
            times.append(timed())
    else:
        times.append(timed())
print("%.2f" % (min(times) * 1e3))
PY
}

printf "%-22s %14s %10s %7s\n" "work" "calculator ms" "numpy ms" "ratio"
row() {
    c=$(calculator "$2" "$3")
    n=$(numpy "$4" "$5")
    awk -v name="$1" -v c=$c -v n=$n 'BEGIN { printf "%-22s %14.2f %10.2f %7.1f\n", name, c, n, c / n }'
}
row "product 100" "rand(100,100)" "a*a" product 100
row "product 400" "rand(400,400)" "a*a" product 400
row "product 1000" "rand(1000,1000)" "a*a" product 1000
row "product 2000" "rand(2000,2000)" "a*a" product 2000
row "exp 400" "rand(400,400)/400" "exp(a)" exp 400
