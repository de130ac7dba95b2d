# The eigenvalues of complex matrices beside numpy's eigvals, run by hand: for each order, the
# calculator makes rand(n,n) + i*rand(n,n) and prints it and its eigenvalues; numpy takes the
# printed matrix (whole numbers 0 to 7 in both parts, so it is exact), and its eigenvalues,
# sorted as the calculator sorts (real parts first, imaginary parts on a tie) and written as
# the calculator writes a scalar, must be the same text, six significant digits per part.
#
# Then the time of eigenval on each order beside numpy's on the same matrix, measured as
# bench/peers.py measures: the calculator's best of several runs of the piped line less the
# best of the same line without eigenval; numpy in process, best of several calls, with
# OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE removed from its environment.
#
# Usage: /usr/bin/python3 bench/complex_eigen_peers.py [path to rozodiru] [orders ...]
import math
import os
import re
import subprocess
import sys
import time

PROGRAM = next((a for a in sys.argv[1:] if not a[0].isdigit()), "build/rozodiru")
ORDERS = [int(a) for a in sys.argv[1:] if a[0].isdigit()] or [30, 100, 200, 400]
RUNS = 5


def shown(text):
    """The matrix and the vector the calculator prints for the piped lines: the rows that
    start with '[' and the line that starts with '{'."""
    out = subprocess.run([PROGRAM], input=text.encode(), stdout=subprocess.PIPE,
                         check=True).stdout.decode().splitlines()
    rows = "\n".join(line for line in out if line.startswith("["))
    vector = next(line for line in out if line.startswith("{"))
    return rows, vector


def parse_scalar(s):
    s = s.strip()
    if s == "nan":
        return complex(math.nan, math.nan)
    if not s.endswith("i"):
        return complex(float(s), 0.0)
    body = s[:-1]
    split = max((k for k, ch in enumerate(body) if ch in "+-" and k > 0 and body[k - 1] != "e"),
                default=-1)
    real, imag = (body[:split], body[split:]) if split > 0 else ("0", body)
    imag = {"": "1", "+": "1", "-": "-1"}.get(imag, imag)
    return complex(float(real), float(imag))


def parse_matrix(text):
    return [[parse_scalar(c) for c in row.strip("[]").split(",")] for row in text.splitlines()]


def number(x):
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    if x == 0.0:
        return "0"
    s = "%.6g" % x
    m = re.match(r"(.*e[+-])(\d+)$", s)
    return m.group(1) + m.group(2).rjust(3, "0") if m else s


def scalar(z):
    """A scalar as the calculator writes it."""
    re_, im = z.real, z.imag
    if math.isnan(re_) or math.isnan(im):
        return "nan"
    if abs(re_) * 1e-12 >= abs(im):
        return number(re_)
    out = ""
    if abs(im) * 1e-12 < abs(re_):
        out = number(re_) + ("+" if im > 0 else "")
    if abs(abs(im) - 1.0) > 1e-12:
        out += number(im)
    return out + ("i" if abs(im + 1.0) > 1e-12 else "-i")


def best_calculator(line):
    best = math.inf
    for _ in range(RUNS):
        start = time.perf_counter()
        subprocess.run([PROGRAM], input=(line + "\n").encode(), stdout=subprocess.DEVNULL,
                       check=True)
        best = min(best, time.perf_counter() - start)
    return best


def numpy_figures(n, matrix):
    """numpy's eigenvalues as text and its best milliseconds, in a process of its own."""
    script = r"""
import sys, time, json
import numpy as np
n = int(sys.argv[1])
a = np.array(json.loads(sys.stdin.read()), dtype=float)
a = (a[:, :, 0] + 1j * a[:, :, 1]).reshape(n, n)
e = np.linalg.eigvals(a)
best = float("inf")
for _ in range(int(sys.argv[2])):
    s = time.perf_counter(); np.linalg.eigvals(a); best = min(best, time.perf_counter() - s)
print(best * 1e3)
for z in e:
    print(repr(float(z.real)), repr(float(z.imag)))
"""
    import json
    cells = [[[z.real, z.imag] for z in row] for row in matrix]
    env = {k: v for k, v in os.environ.items()
           if k not in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")}
    out = subprocess.run(["/usr/bin/python3", "-c", script, str(n), str(RUNS)],
                         input=json.dumps(cells).encode(), env=env, stdout=subprocess.PIPE,
                         check=True).stdout.decode().splitlines()
    values = [complex(float(a), float(b)) for a, b in (line.split() for line in out[1:])]
    return float(out[0]), values


def main():
    print(f"{'order':>6}{'rozodiru ms':>13}{'numpy ms':>10}{'ratio':>7}  same printed eigenvalues")
    for n in ORDERS:
        rows, vector = shown(f"a = rand({n},{n}) + i*rand({n},{n})\neigenval(a)\n")
        matrix = parse_matrix(rows)
        ours = [s.strip() for s in vector.strip("{}").split(",")]
        numpy_ms, values = numpy_figures(n, matrix)
        theirs = [scalar(z) for z in sorted(values, key=lambda z: (z.real, z.imag))]
        differing = [(a, b) for a, b in zip(ours, theirs) if a != b]
        line = f"norm(eigenval(rand({n},{n})+i*rand({n},{n})))"
        base = f"norm(rand({n},{n})+i*rand({n},{n}))"
        ms = max(best_calculator(line) - best_calculator(base), 0.0) * 1e3
        same = "yes" if not differing and len(ours) == len(theirs) == n else \
            f"NO: {len(differing)} of {n} differ, e.g. {differing[:3]}"
        print(f"{n:6}{ms:13.2f}{numpy_ms:10.2f}{ms / numpy_ms:7.1f}  {same}")


if __name__ == "__main__":
    main()
