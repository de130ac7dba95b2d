# The characteristic polynomial of large matrices beside exact integers and numpy's poly, run
# by hand. For each order the calculator makes a = rand(n,n) (whole numbers 0 to 7) and prints
# a and the cells of charpoly(a) and of charpoly(a/8). The reference is exact: the
# polynomial of the printed matrix in Python's integers by Berkowitz's division-free method,
# as det(A − X·I); that of a/8 is the same with coefficient k divided by 8^(n − k), exactly,
# since a/8 is exact in binary. A coefficient agrees when it prints, six significant digits,
# as the exact number rounded to a double prints. numpy's poly (the product of (λ − X) over
# numpy's eigenvalues, times (−1)^n) is checked the same way on both matrices.
#
# Then the time of charpoly beside numpy's poly on the same matrix: the calculator's best of
# several runs of the piped line less the best of the same line without charpoly; numpy in
# process, best of several calls, its BLAS on every core, with OPENBLAS_CORETYPE and
# OPENBLAS_L2_SIZE removed from its environment. Both of the calculator's are exact; a/8
# takes the scaling of its cells by 2^3 to whole numbers.
#
# Usage: /usr/bin/python3 bench/charpoly_peers.py [path to rozodiru] [orders ...]
#        (orders for the check, default 21 30 45 60 100; the timing adds 400)
import math
import os
import re
import subprocess
import sys
import time
from operator import mul

PROGRAM = next((a for a in sys.argv[1:] if not a[0].isdigit()), "build/rozodiru")
ORDERS = [int(a) for a in sys.argv[1:] if a[0].isdigit()] or [21, 30, 45, 60, 100]
TIMED = sorted(set(ORDERS + [400]))
RUNS = 5


def number(x):
    """A real number as the calculator writes it."""
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    if x == 0.0:
        return "0"
    s = "%.6g" % x
    m = re.match(r"(.*e[+-])(\d+)$", s)
    return m.group(1) + m.group(2).rjust(3, "0") if m else s


def exact_text(numerator, denominator=1):
    """The exact rational rounded once to a double (Python's int/int division rounds
    correctly), as the calculator writes it."""
    try:
        return number(numerator / denominator)
    except OverflowError:
        return "inf" if numerator > 0 else "-inf"


def berkowitz(a):
    """det(X·I − a), highest coefficient first, in exact integers."""
    n = len(a)
    vect = [1, -a[0][0]]
    for r in range(1, n):
        rows = [row[:r] for row in a[:r]]
        left = a[r][:r]
        v = [a[i][r] for i in range(r)]
        q = [1, -a[r][r]]
        for k in range(r):
            q.append(-sum(map(mul, left, v)))
            if k < r - 1:
                v = [sum(map(mul, row, v)) for row in rows]
        vect = [sum(q[i - j] * vect[j] for j in range(max(0, i - len(q) + 1), min(i, r) + 1))
                for i in range(r + 2)]
    return vect


def session(text):
    return subprocess.run([PROGRAM], input=text.encode(), stdout=subprocess.PIPE,
                          check=True).stdout.decode().splitlines()


def shown(n):
    out = session(f"a = rand({n},{n})\ntrans(charpoly(a))\ntrans(charpoly(a/8))\n")
    rows = [line for line in out if line.startswith("[")]
    vectors = [line for line in out if line.startswith("{")]
    matrix = [[int(float(c)) for c in row.strip("[]").split(",")] for row in rows]
    cells = [[c.strip() for c in v.strip("{}").split(",")] for v in vectors]
    return matrix, cells[0], cells[1]


def best_calculator(line):
    best = math.inf
    for _ in range(RUNS):
        start = time.perf_counter()
        subprocess.run([PROGRAM], input=(line + "\n").encode(), stdout=subprocess.DEVNULL,
                       check=True)
        best = min(best, time.perf_counter() - start)
    return best


NUMPY = r"""
import sys, time, json
import numpy as np
a = np.array(json.loads(sys.stdin.read()), dtype=float)
runs = int(sys.argv[1])
out = {}
for name, m in (("whole", a), ("eighths", a / 8)):
    p = np.poly(m)[::-1] * (-1) ** len(m)
    best = float("inf")
    for _ in range(runs):
        s = time.perf_counter(); np.poly(m); best = min(best, time.perf_counter() - s)
    out[name] = [best * 1e3, [float(x) for x in p]]
print(json.dumps(out))
"""


def numpy_figures(matrix):
    import json
    env = {k: v for k, v in os.environ.items()
           if k not in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")}
    out = subprocess.run(["/usr/bin/python3", "-c", NUMPY, str(RUNS)],
                         input=json.dumps(matrix).encode(), env=env, stdout=subprocess.PIPE,
                         check=True).stdout.decode()
    return json.loads(out)


def agreeing(texts, exact):
    return sum(1 for a, b in zip(texts, exact) if a == b)


def main():
    print("Printed coefficients (6 digits) equal to the exact polynomial's, of n + 1:")
    print(f"{'order':>6}{'rozodiru a':>12}{'numpy a':>10}{'rozodiru a/8':>14}{'numpy a/8':>11}"
          f"{'':>9}numpy's worst relative error on a")
    for n in ORDERS:
        matrix, whole, eighths = shown(n)
        c = berkowitz(matrix)
        sign = -1 if n % 2 else 1
        exact = [sign * c[n - k] for k in range(n + 1)]
        exact_whole = [exact_text(x) for x in exact]
        exact_eighths = [exact_text(x, 8 ** (n - k)) for k, x in enumerate(exact)]
        peer = numpy_figures(matrix)
        numpy_whole = [number(x) for x in peer["whole"][1]]
        numpy_eighths = [number(x) for x in peer["eighths"][1]]
        worst = max(abs(y - x) / abs(x) for x, y in zip(exact, peer["whole"][1]) if x != 0)
        print(f"{n:6}{agreeing(whole, exact_whole):>12}{agreeing(numpy_whole, exact_whole):>10}"
              f"{agreeing(eighths, exact_eighths):>14}{agreeing(numpy_eighths, exact_eighths):>11}"
              f"   of {n + 1}   {worst:.1e}")
    print()
    print(f"{'order':>6}{'a ms':>10}{'a/8 ms':>10}{'numpy ms':>10}")
    for n in TIMED:
        matrix, _, _ = shown(n) if n <= 100 else (None, None, None)
        base = best_calculator(f"norm(rand({n},{n}))")
        whole = best_calculator(f"y_int(charpoly(rand({n},{n})))") - base
        eighths = best_calculator(f"y_int(charpoly(rand({n},{n})/8))") - base
        if matrix is None:
            out = session(f"a = rand({n},{n})\n")
            matrix = [[int(float(c)) for c in row.strip("[]").split(",")]
                      for row in out if row.startswith("[")]
        peer = numpy_figures(matrix)
        print(f"{n:6}{max(whole, 0) * 1e3:10.2f}{max(eighths, 0) * 1e3:10.2f}"
              f"{peer['whole'][0]:10.2f}")


if __name__ == "__main__":
    main()
