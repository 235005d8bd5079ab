#!/usr/bin/env python3
"""The package on several cores, and its failure path, in one run.

    taskset -c 0-3 ~/venv-kv/bin/python bench/python/bench_threads.py

- interpolated_frame (xxxaxis) over 2*10^6 pairs, threads=1 against
  threads=4 (and the default), as medians of interleaved rounds;
- every output bit for threads=1, 2, 3, 4 and the default;
- a masked relative_rotation_vector (xxximpr) call in which every element
  fails against the same call with every element succeeding, and the bytes
  either writes to file descriptor 1;
- one call on one element.
No figure is checked: this prints them.
"""

import argparse
import os
import statistics
import tempfile
import time
import timeit

import numpy as np

import kestrovane as kv


def median_times(calls, rounds):
    """Medians over interleaved rounds, each call once a round."""
    times = {k: [] for k in calls}
    for _ in range(rounds):
        for k, fn in calls.items():
            t0 = time.perf_counter()
            fn()
            times[k].append(time.perf_counter() - t0)
    return {k: statistics.median(v) for k, v in times.items()}


def fd1_bytes(fn):
    """Runs fn with file descriptor 1 pointed at a file; the bytes written."""
    with tempfile.TemporaryFile() as f:
        saved = os.dup(1)
        os.dup2(f.fileno(), 1)
        try:
            fn()
        finally:
            os.dup2(saved, 1)
            os.close(saved)
        return os.fstat(f.fileno()).st_size


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--n", type=int, default=2 * 10**6)
    ap.add_argument("--rounds", type=int, default=7)
    a = ap.parse_args()
    n = a.n
    rng = np.random.default_rng(11)
    fa = kv.rotation_matrix(rng.normal(size=(n, 3)))
    fb = kv.rotation_matrix(rng.normal(size=(n, 3)))
    ratio = rng.uniform(size=n)
    print("math mode %s, CPUs in the affinity mask %d, default threads %d" % (
        kv.math_mode, len(os.sched_getaffinity(0)), kv._loops.default_threads()))

    out = (np.empty((n, 3, 3)), np.empty(n))
    t = median_times({k: (lambda k=k: kv.interpolated_frame(fa, fb, ratio, out=out, threads=k))
                      for k in (1, 4, None)}, a.rounds)
    print("interpolated_frame, %d pairs, out=: threads=1 %.1f ms, threads=4 %.1f ms (%.2fx), "
          "default %.1f ms (%.2fx)" % (n, 1e3 * t[1], 1e3 * t[4], t[1] / t[4], 1e3 * t[None],
                                       t[1] / t[None]))
    t = median_times({k: (lambda k=k: kv.interpolated_frame(fa, fb, ratio, threads=k))
                      for k in (1, 4)}, a.rounds)
    print("interpolated_frame, %d pairs, fresh result: threads=1 %.1f ms, threads=4 %.1f ms "
          "(%.2fx)" % (n, 1e3 * t[1], 1e3 * t[4], t[1] / t[4]))

    base = kv.interpolated_frame(fa, fb, ratio, threads=1)
    same = all(all(np.array_equal(x.view(np.uint64), y.view(np.uint64)) for x, y in
                   zip(kv.interpolated_frame(fa, fb, ratio, threads=k), base))
               for k in (2, 3, 4, None))
    print("every output bit the same for threads=1, 2, 3, 4 and the default: %s" % same)

    m = n // 2
    good = np.broadcast_to(np.eye(3), (m, 3, 3))
    bad = np.broadcast_to(1.2 * np.eye(3), (m, 3, 3))
    outv = np.empty((m, 3))
    for threads in (1, None):
        t = median_times({
            "fail": lambda: kv.relative_rotation_vector(good, bad, out=outv, errors="mask",
                                                        threads=threads),
            "ok": lambda: kv.relative_rotation_vector(good, good, out=outv, errors="mask",
                                                      threads=threads)}, a.rounds)
        written = fd1_bytes(lambda: kv.relative_rotation_vector(good, bad, errors="mask",
                                                                threads=threads))
        print("masked relative_rotation_vector, %d elements, threads=%s: all failing %.1f ms, "
              "all succeeding %.1f ms (%.2fx); bytes on fd 1 when all fail: %d" % (
                  m, threads, 1e3 * t["fail"], 1e3 * t["ok"], t["fail"] / t["ok"], written))

    reps = 200000
    x, xa, e = [0.1, -0.2, 0.3], np.array([0.1, -0.2, 0.3]), np.eye(3)
    b1 = kv.rotation_matrix(xa)
    for label, fn in [("rotation_matrix([x, y, z])", lambda: kv.rotation_matrix(x)),
                      ("rotation_matrix(np.array)", lambda: kv.rotation_matrix(xa)),
                      ("rotation_vector(3x3)", lambda: kv.rotation_vector(b1)),
                      ("relative_rotation_vector(3x3, 3x3)",
                       lambda: kv.relative_rotation_vector(e, b1)),
                      ("interpolated_frame(3x3, 3x3, 0.5)",
                       lambda: kv.interpolated_frame(e, b1, 0.5))]:
        us = min(timeit.repeat(fn, number=reps, repeat=5)) / reps * 1e6
        print("one element, %s: %.3f us" % (label, us))


if __name__ == "__main__":
    main()
