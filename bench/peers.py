# The heavy work of the calculator as whole programs, beside numpy (and scipy's expm) when
# they are installed, in one run on the same machine.
#
# Each calculator figure is the time a line takes in a session that repeats it (a session of
# K + 1 lines less a session of one, best of several runs each, over K), less the same for
# the line without the operation, so start-up, rand and printing one number are not
# counted. Each is measured on every CPU the process may use and under `taskset -c 0` (where
# taskset exists), and the two outputs must be the same bytes. numpy is timed in
# process, best of its BLAS threads limited to 1 and to every core (threadpoolctl), with
# OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE removed from its environment, on matrices of the
# same kind (whole numbers 0 to 7, as rand makes them).
#
# With --cpus=LIST (say --cpus=0,1) the calculator's "all cores" runs, and numpy, are held to
# those CPUs (taskset -c LIST), numpy's best then being of one thread and of one per CPU.
#
# With --only=TEXT only the cases whose names contain TEXT are run (--only="det 400").
#
# Usage: /usr/bin/python3 bench/peers.py [path to rozodiru] [--quick] [--cpus=LIST] [--only=TEXT]
import hashlib
import os
import shutil
import subprocess
import sys
import time

PROGRAM = next((a for a in sys.argv[1:] if not a.startswith("--")), "build/rozodiru")
QUICK = "--quick" in sys.argv
RUNS = 3 if QUICK else 5
CPUS = next((a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--cpus=")), None)
ONLY = next((a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--only=")), "")

# name, the operation, the same line without it (its rand and one norm), the numpy case. Each
# timed line prints one number, so neither printing nor storing a large value is counted.
def square(n):
    return f"rand({n},{n})"


CASES = [
    ("product 1000", f"norm({square(1000)}*{square(1000)})",
     f"norm({square(1000)})+norm({square(1000)})", ("product", 1000)),
    ("product 2000", f"norm({square(2000)}*{square(2000)})",
     f"norm({square(2000)})+norm({square(2000)})", ("product", 2000)),
    # Cells of both signs, -7 to 7, whose sums may cancel; and rand - 3.5, in which only cell
    # (0, 0) takes the scalar, so that one block of rows and one of columns have both signs.
    ("product 1000 mixed", f"norm(({square(1000)}-{square(1000)})*({square(1000)}-{square(1000)}))",
     f"norm({square(1000)}-{square(1000)})+norm({square(1000)}-{square(1000)})",
     ("mixed product", 1000)),
    ("product 1000 rand-3.5", f"norm(({square(1000)}-3.5)*({square(1000)}-3.5))",
     f"norm({square(1000)}-3.5)+norm({square(1000)}-3.5)", ("product", 1000)),
    ("product 400", f"norm({square(400)}*{square(400)})",
     f"norm({square(400)})+norm({square(400)})", ("product", 400)),
    ("product 128", f"norm({square(128)}*{square(128)})",
     f"norm({square(128)})+norm({square(128)})", ("product", 128)),
    ("exp 400", f"norm(exp({square(400)}/400))", f"norm({square(400)}/400)", ("expm", 400)),
    ("det 400", f"det({square(400)})", f"norm({square(400)})", ("det", 400)),
    ("linsolver 400", f"norm(linsolver({square(400)}, rand(400,1)))",
     f"norm({square(400)})+norm(rand(400,1))", ("solve", 400)),
    ("inverse 400", f"norm(inverse({square(400)}))", f"norm({square(400)})", ("inv", 400)),
    ("det 200", f"det({square(200)})", f"norm({square(200)})", ("det", 200)),
    ("eigenval 100", f"norm(eigenval({square(100)}))", f"norm({square(100)})", ("eigvals", 100)),
    ("eigenval 200", f"norm(eigenval({square(200)}))", f"norm({square(200)})", ("eigvals", 200)),
    ("eigenval 400", f"norm(eigenval({square(400)}))", f"norm({square(400)})", ("eigvals", 400)),
    ("charpoly 12", f"norm(charpoly({square(12)}))", f"norm({square(12)})", None),
    ("charpoly 16", f"norm(charpoly({square(16)}))", f"norm({square(16)})", None),
    ("charpoly 18", f"norm(charpoly({square(18)}))", f"norm({square(18)})", None),
    ("charpoly 18 complex", f"norm(charpoly({square(18)}+i*{square(18)}))",
     f"norm({square(18)}+i*{square(18)})", None),
    ("charpoly 20", f"norm(charpoly({square(20)}))", f"norm({square(20)})", None),
    ("roots 20", "norm(roots(rand(1,21)))", "norm(rand(1,21))", ("roots", 20)),
    ("roots 100", "norm(roots(rand(1,101)))", "norm(rand(1,101))", ("roots", 100)),
    ("roots 200", "norm(roots(rand(1,201)))", "norm(rand(1,201))", ("roots", 200)),
]


def run(text, pin):
    held = ["taskset", "-c", CPUS] if CPUS else []
    command = (["taskset", "-c", "0"] if pin else held) + [PROGRAM]
    start = time.perf_counter()
    out = subprocess.run(command, input=text.encode(), stdout=subprocess.PIPE, check=True).stdout
    return time.perf_counter() - start, out


def best(text, pin):
    times = []
    out = b""
    for _ in range(RUNS):
        t, out = run(text, pin)
        times.append(t)
    return min(times), out


def per_line(line, pin):
    # A session of K + 1 lines less a session of one, over K: the line as a session repeats
    # it, the start of the process and of its workers counted once, not K times. K is sized
    # so that the K lines take some 0.3 s (at most 400 lines), which keeps the noise of a
    # process's start to a small part of the difference.
    one, _ = best(line + "\n", pin)
    two, _ = run((line + "\n") * 2, pin)
    k = max(2, min(400, round(0.3 / max(two - one, 1e-4))))
    many, _ = best((line + "\n") * (k + 1), pin)
    return max(many - one, 0.0) / k


def calculator(line, baseline, pin):
    # Timed: the line and its baseline, each repeated within a session. Then once untimed
    # with the whole value printed (the operation inside the outer norm), for the comparison
    # of outputs.
    base = per_line(baseline, pin)
    full = per_line(line, pin)
    whole = line[len("norm("):-1] if line.startswith("norm(") else line
    _, out = run(whole + "\n", pin)
    return max(full - base, 0.0) * 1e3, hashlib.md5(out).hexdigest()


def numpy_cases(cases):
    """numpy's version and BLAS, and its best milliseconds per case; None when numpy is
    missing."""
    script = r"""
import os, sys, time
import numpy as np
from threadpoolctl import threadpool_info, threadpool_limits
try:
    from scipy.linalg import expm
except ImportError:
    expm = None
rng = np.random.default_rng(1)
def rand(r, c):
    return rng.integers(0, 8, size=(r, c)).astype(float)
def case(kind, n):
    if kind == "product":
        a, b = rand(n, n), rand(n, n)
        return lambda: a @ b
    if kind == "mixed product":
        a, b = rand(n, n) - rand(n, n), rand(n, n) - rand(n, n)
        return lambda: a @ b
    if kind == "expm":
        if expm is None:
            return None
        a = rand(n, n) / n
        return lambda: expm(a)
    if kind == "det":
        a = rand(n, n)
        return lambda: np.linalg.det(a)
    if kind == "solve":
        a, b = rand(n, n), rand(n, 1)
        return lambda: np.linalg.solve(a, b)
    if kind == "inv":
        a = rand(n, n)
        return lambda: np.linalg.inv(a)
    if kind == "eigvals":
        a = rand(n, n)
        return lambda: np.linalg.eigvals(a)
    if kind == "roots":
        p = rand(1, n + 1)[0]
        p[0] = p[0] or 1.0
        return lambda: np.roots(p)
def timed(f, runs):
    f()
    b = float("inf")
    for _ in range(runs):
        s = time.perf_counter(); f(); b = min(b, time.perf_counter() - s)
    return b * 1e3
# Which BLAS numpy runs on decides its figures (a reference BLAS is a hundred times slower
# on a product than OpenBLAS), so it heads the output.
blas = [f"{i['internal_api']} {i['version']}" for i in threadpool_info() if i["user_api"] == "blas"]
print(f"numpy {np.__version__} on {', '.join(blas) or 'no BLAS that threadpoolctl knows'}")
runs = int(sys.argv[1])
for arg in sys.argv[2:]:
    kind, n = arg.rsplit(":", 1)
    f = case(kind, int(n))
    if f is None:
        print("-")
        continue
    figures = []
    for threads in (1, len(os.sched_getaffinity(0))):
        with threadpool_limits(limits=threads):
            figures.append(timed(f, runs))
    print(min(figures))
"""
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    env = {k: v for k, v in os.environ.items() if k not in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")}
    args = [f"{c[0]}:{c[1]}" for c in cases]
    try:
        held = ["taskset", "-c", CPUS] if CPUS else []
        out = subprocess.run(held + [python, "-c", script, str(RUNS)] + args, env=env, check=True,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode()
    except (subprocess.CalledProcessError, OSError):
        return None
    header, *figures = out.splitlines()
    return header, [None if line == "-" else float(line) for line in figures]


def main():
    global CASES
    CASES = [c for c in CASES if ONLY in c[0]]
    pinned = shutil.which("taskset") is not None
    numpy = numpy_cases([c[3] for c in CASES if c[3]])
    figures = iter(numpy[1] if numpy else [])
    print(f"{os.cpu_count()} CPUs, {len(os.sched_getaffinity(0))} in this process's mask"
          + (f", the calculator's all cores and numpy held to {CPUS}" if CPUS else ""))
    print(numpy[0] if numpy else "numpy (with threadpoolctl) not found: the calculator alone")
    print(f"{'work':22}{'all cores ms':>14}{'one core ms':>13}{'speed-up':>10}"
          f"{'numpy ms':>10}{'ratio':>8}  same output")
    for name, line, baseline, peer in CASES:
        every, digest = calculator(line, baseline, False)
        if pinned:
            one, digest_one = calculator(line, baseline, True)
        else:
            one, digest_one = float("nan"), digest
        peer_ms = next(figures) if (peer and numpy) else None
        ratio = f"{min(every, one) / peer_ms:8.1f}" if peer_ms else f"{'':>8}"
        peer_text = f"{peer_ms:10.2f}" if peer_ms else f"{'':>10}"
        speedup = f"{one / every:10.1f}" if every > 0 and pinned else f"{'':>10}"
        print(f"{name:22}{every:14.2f}{one:13.2f}{speedup}{peer_text}{ratio}  "
              f"{'yes' if digest == digest_one else 'NO'}")


if __name__ == "__main__":
    main()
