# roots beside numpy's roots, on the same polynomials: whether every printed root agrees with
# a true root to the printed digits, and the time of the line.
#
# The cases are roots(X^n - 1), whose roots are the n-th roots of unity, and roots of
# rand(1, d+1), whose coefficients the script reads back from the calculator's own print of
# the polynomial and hands to numpy.roots, whose roots are then the reference. Each printed
# root must be matched to its own reference root (one to one), each part within a unit of its
# 6th significant digit (with a floor of 1e-12 of the root's modulus for a part printed as
# nothing or near 0).
#
# The calculator's time is that of the line in a session that repeats it (a session of K + 1
# lines less a session of one, best of several runs, over K), so start-up, rand and printing
# one number are not counted. numpy is timed in process on the same coefficients, best of
# its BLAS threads limited to 1 and to every core (threadpoolctl).
#
# Usage: /usr/bin/python3 bench/roots_peers.py [path to rozodiru] [--quick] [--only=TEXT]
import re
import subprocess
import sys
import time

import numpy as np
from threadpoolctl import threadpool_info, threadpool_limits

PROGRAM = next((a for a in sys.argv[1:] if not a.startswith("--")), "build/rozodiru")
QUICK = "--quick" in sys.argv
RUNS = 2 if QUICK else 3
ONLY = next((a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--only=")), "")

CASES = [(f"X^{n} - 1", f"X^{n} - 1", n) for n in (86, 200, 500, 1000, 2000)] + [
    (f"rand degree {d}", f"rand(1,{d + 1})", None) for d in (100, 250, 500, 1000)
]


def session(text):
    start = time.perf_counter()
    out = subprocess.run([PROGRAM], input=text.encode(), stdout=subprocess.PIPE,
                         check=True).stdout.decode()
    return time.perf_counter() - start, out


def best(text):
    return min(session(text)[0] for _ in range(RUNS))


def answers(out):
    # The lines a session printed for its input lines: the blocks between the banner's last
    # line and the farewell, one per line typed.
    body = out.split("Type quit or exit to end session\n", 1)[1]
    body = body.rsplit("Thank you for using Rozodiru!", 1)[0]
    return [b.strip() for b in body.split("\n\n") if b.strip()]


def polynomial_coefficients(text):
    # "6 X^11 + X^10 + 4 X" as coefficients, lowest power first.
    terms = re.findall(r"([+-]?)\s*(\d+(?:\.\d+)?)?\s*(X(?:\^(\d+))?)?", text.replace(" ", ""))
    cells = {}
    for sign, number, x, power in terms:
        if not number and not x:
            continue
        c = float(number) if number else 1.0
        k = (int(power) if power else 1) if x else 0
        cells[k] = -c if sign == "-" else c
    degree = max(cells)
    return np.array([cells.get(k, 0.0) for k in range(degree + 1)])


NUMBER = r"\d+(?:\.\d*)?(?:e[+-]\d+)?"


def parse_complex(text):
    # "a", "bi", "a+bi", with "i" alone for a unit imaginary part.
    both = re.fullmatch(rf"([+-]?{NUMBER})([+-])({NUMBER})?i", text)
    if both:
        im = float(both.group(3) or 1.0)
        return complex(float(both.group(1)), -im if both.group(2) == "-" else im)
    imaginary = re.fullmatch(rf"([+-]?)({NUMBER})?i", text)
    if imaginary:
        im = float(imaginary.group(2) or 1.0)
        return complex(0.0, -im if imaginary.group(1) == "-" else im)
    return complex(float(text), 0.0)


def printed_roots(answer):
    inner = answer.strip()
    if inner.startswith("{"):
        inner = inner[1:-1]
    return np.array([parse_complex(t.strip()) for t in inner.split(",")])


def part_tolerance(x, size):
    return 1e-5 * np.abs(x) + 1e-12 * size


def agreement(got, want):
    # Greedy one-to-one matching, nearest first: the number of printed roots without a true
    # root of their own within the printed digits.
    if len(got) != len(want):
        return f"{len(got)} roots for degree {len(want)}"
    free = np.ones(len(want), dtype=bool)
    misses = 0
    for z in got:
        distance = np.where(free, np.abs(want - z), np.inf)
        j = int(np.argmin(distance))
        w = want[j]
        size = abs(w)
        ok = (abs(z.real - w.real) <= part_tolerance(w.real, size) + part_tolerance(z.real, size)
              and abs(z.imag - w.imag) <= part_tolerance(w.imag, size)
              + part_tolerance(z.imag, size))
        if ok:
            free[j] = False
        else:
            misses += 1
    distinct = len(set(np.round(got.real, 12) + 1j * np.round(got.imag, 12)))
    return f"{misses} of {len(want)} wrong, {distinct} distinct"


def numpy_ms(coefficients):
    p = coefficients[::-1].copy()
    best_ms = float("inf")
    for threads in (1, None):
        with threadpool_limits(limits=threads):
            np.roots(p)
            for _ in range(RUNS):
                s = time.perf_counter()
                np.roots(p)
                best_ms = min(best_ms, (time.perf_counter() - s) * 1e3)
    return best_ms


def main():
    blas = [f"{i['internal_api']} {i['version']}" for i in threadpool_info()
            if i["user_api"] == "blas"]
    print(f"numpy {np.__version__} on {', '.join(blas)}")
    print(f"{'case':18}  {'calculator':>30}  {'numpy':>30}{'ms':>10}{'numpy ms':>10}{'ratio':>7}")
    for name, poly, n in CASES:
        if ONLY not in name:
            continue
        _, out = session(f"p = {poly}\nroots(p)\n")
        shown, answer = answers(out)
        coefficients = polynomial_coefficients(shown)
        got = printed_roots(answer) if not answer.startswith("error") else None
        if n is not None:
            want = np.exp(2j * np.pi * np.arange(n) / n)
        else:
            want = np.roots(coefficients[::-1])
        mine = agreement(got, want) if got is not None else answer
        theirs = agreement(np.roots(coefficients[::-1]), want) if n is not None else "reference"
        setup = f"p = {poly}\n"
        k = 2 if len(coefficients) > 400 else 10
        many = best(setup + "norm(roots(p))\n" * k)
        base = best(setup + "norm(p)\n" * k)
        ms = max(many - base, 0.0) / k * 1e3
        peer = numpy_ms(coefficients)
        print(f"{name:18}  {mine:>30}  {theirs:>30}{ms:10.1f}{peer:10.1f}{ms / peer:7.2f}")


if __name__ == "__main__":
    main()
