# numpy beside eigenval and roots: best of five runs of np.linalg.eigvals(rand n×n) and np.roots
# (degree d). Run with OPENBLAS_NUM_THREADS=1 for one core; unset OPENBLAS_CORETYPE and
# OPENBLAS_L2_SIZE in the same command.
import time, numpy as np
def best(f, reps=5):
    t = 1e9
    for _ in range(reps):
        s = time.perf_counter(); f(); t = min(t, time.perf_counter() - s)
    return t * 1e3
rng = np.random.default_rng(1)
for n in (100, 200, 400):
    a = rng.random((n, n))
    print(f"eigvals {n}: {best(lambda: np.linalg.eigvals(a)):.1f} ms")
for d in (20, 100, 200):
    p = rng.random(d + 1)
    print(f"roots {d}: {best(lambda: np.roots(p)):.2f} ms")
