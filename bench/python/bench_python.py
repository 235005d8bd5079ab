#!/usr/bin/python3
"""Speed of the kestrovane package beside the library's entries in a C loop
and scipy's vectorised Rotation, all in one run.

    /usr/bin/python3 bench/python/bench_python.py [--report docs/performance.md]
    /usr/bin/python3 bench/python/bench_python.py --smoke

Every figure is the best of several rounds; within a round the contenders
run in a shuffled order, so drift on a shared machine hits them alike. The
C loop (cloop.c, compiled here and loaded with ctypes) calls the library
built from this checkout in the package's math mode (or the build named by
KESTROVANE_LIBRARY), so the same kernels the package compiled in, over the same numbers already in the
library's layout and outputs already touched; its trcable call runs on the
package's own point and output arrays. The package runs on one thread (threads=1) here; the package's default
call returns a fresh
array, whose pages are touched for the first time by the loop; the out=
figure reuses one array.

With --report the results replace the section between the markers in the
given Markdown file and the rest of the file is left alone.
"""

import argparse
import ctypes
import os
import platform
import random
import shutil
import subprocess
import sys
import tempfile
import time
import timeit
import tracemalloc

import numpy as np

import kestrovane as kv

HERE = os.path.dirname(os.path.abspath(__file__))
BEGIN = "<!-- python-bench:begin (written by bench/python/bench_python.py) -->"
END = "<!-- python-bench:end -->"


def build_cloop(tmp):
    cc = os.environ.get("CC") or shutil.which("cc") or shutil.which("gcc")
    if cc is None:
        sys.exit("bench_python: a C compiler is needed for the C loop")
    so = os.path.join(tmp, "cloop.so")
    subprocess.check_call([cc, "-O2", "-fPIC", "-shared", "-o", so,
                           os.path.join(HERE, "cloop.c"), "-ldl", "-lm"])
    lib = ctypes.CDLL(so)
    lib.kvb_setup.argtypes = [ctypes.c_char_p, ctypes.c_long] + [ctypes.c_void_p] * 4
    lib.kvb_setup.restype = ctypes.c_int
    lib.kvb_run.argtypes = [ctypes.c_int]
    lib.kvb_run.restype = ctypes.c_double
    lib.kvb_trcable_on.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    lib.kvb_trcable_on.restype = ctypes.c_double
    return lib


def build_library(tmp):
    """libkestrovane from this checkout, in the package's math mode, for the
    C loop: the same kernels the package compiled in."""
    root = os.path.dirname(os.path.dirname(HERE))
    bdir = os.path.join(tmp, "lib")
    subprocess.check_call(["cmake", "-S", root, "-B", bdir, "-DCMAKE_BUILD_TYPE=Release",
                           "-DKESTROVANE_MATH=" + kv.math_mode, "-DKESTROVANE_BUILD_TESTS=OFF",
                           "-DKESTROVANE_BUILD_EXAMPLES=OFF", "-DKESTROVANE_BUILD_BENCH=OFF",
                           "-DKESTROVANE_BUILD_FUZZ=OFF"], stdout=subprocess.DEVNULL)
    subprocess.check_call(["cmake", "--build", bdir, "--target", "kestrovane", "-j", "4"],
                          stdout=subprocess.DEVNULL)
    return os.path.join(bdir, "src", "libkestrovane.so.1")


def inputs(n):
    rng = np.random.default_rng(7)
    w = rng.normal(size=(n, 3))
    w *= np.pi * rng.uniform(size=(n, 1)) / np.linalg.norm(w, axis=1, keepdims=True)
    m = kv.rotm(w)
    m2 = m[rng.permutation(n)]
    return w, m, m2, rng.uniform(size=n), rng.uniform(-1, 1, size=(n, 3))


def timed(fn):
    t0 = time.perf_counter()
    fn()
    return time.perf_counter() - t0


def run(n, rounds, with_scipy):
    tmp = tempfile.mkdtemp(prefix="kv-bench-")
    try:
        c = build_cloop(tmp)
        library = os.environ.get("KESTROVANE_LIBRARY") or build_library(tmp)
        w, m, m2, ratio, pts = inputs(n)
        # The C loop gets the very same numbers, in the library's layout.
        lib_layout = [np.ascontiguousarray(a) for a in (w, m.swapaxes(1, 2), m2.swapaxes(1, 2), ratio)]
        if c.kvb_setup(library.encode(), n, *[a.ctypes.data for a in lib_layout]) != 0:
            sys.exit("bench_python: the C loop could not load %s" % library)
        del lib_layout
        origin, frame = np.array([0.5, -1.0, 2.0]), m[1]
        om, ov, oa = np.empty_like(m), np.empty_like(w), np.empty(n)
        om.fill(0.0), ov.fill(0.0), oa.fill(0.0)
        tasks = {
            ("rotm", "c"): lambda: c.kvb_run(0),
            ("extr", "c"): lambda: c.kvb_run(1),
            ("axis", "c"): lambda: c.kvb_run(2),
            ("trcable", "c"): lambda: c.kvb_trcable_on(pts.ctypes.data, ov.ctypes.data),
            ("rotm", "pkg"): lambda: timed(lambda: kv.rotm(w, threads=1)),
            ("rotm", "out"): lambda: timed(lambda: kv.rotm(w, out=om, threads=1)),
            ("extr", "pkg"): lambda: timed(lambda: kv.extr(m, threads=1)),
            ("extr", "out"): lambda: timed(lambda: kv.extr(m, out=ov, threads=1)),
            ("axis", "pkg"): lambda: timed(lambda: kv.axis(m, m2, ratio, threads=1)),
            ("axis", "out"): lambda: timed(lambda: kv.axis(m, m2, ratio, out=(om, oa), threads=1)),
            ("trcable", "pkg"): lambda: timed(lambda: kv.trcable(pts, origin, frame, threads=1)),
            ("trcable", "out"): lambda: timed(lambda: kv.trcable(pts, origin, frame, out=ov, threads=1)),
        }
        if with_scipy:
            from scipy.spatial.transform import Rotation as R

            r0, r1 = R.from_matrix(m), R.from_matrix(m2)
            t = ratio[:, None]
            tasks[("rotm", "scipy")] = lambda: timed(lambda: R.from_rotvec(w).as_matrix())
            tasks[("extr", "scipy")] = lambda: timed(lambda: R.from_matrix(m).as_rotvec())
            tasks[("axis", "scipy")] = lambda: timed(
                lambda: (r0 * R.from_rotvec(t * (r0.inv() * r1).as_rotvec())).as_matrix())
        best = {k: float("inf") for k in tasks}
        order = list(tasks)
        rnd = random.Random(1)
        for _ in range(rounds):
            rnd.shuffle(order)
            for k in order:
                # Twice in a row, as a caller's loop over steps of one
                # shape makes them.
                best[k] = min(best[k], tasks[k](), tasks[k]())
        ns = {k: 1e9 * v / n for k, v in best.items()}

        # One scalar call, as a loop over single rotation vectors makes it.
        x, xa = [0.1, -0.2, 0.3], np.array([0.1, -0.2, 0.3])
        reps = 20000 if n < 10**6 else 200000
        scalar = {
            "list": min(timeit.repeat(lambda: kv.rotm(x), number=reps, repeat=5)) / reps * 1e6,
            "array": min(timeit.repeat(lambda: kv.rotm(xa), number=reps, repeat=5)) / reps * 1e6,
        }
        if with_scipy:
            scalar["scipy"] = min(timeit.repeat(lambda: R.from_rotvec(xa).as_matrix(),
                                                number=reps // 10, repeat=5)) / (reps // 10) * 1e6

        # Memory: what a fresh trcable allocates beyond its result, against
        # what numpy needs for a bare array of that shape (data and header).
        def peak_of(fn):
            tracemalloc.start()
            base = tracemalloc.get_traced_memory()[0]
            kept = fn()
            peak = tracemalloc.get_traced_memory()[1] - base
            tracemalloc.stop()
            del kept
            return peak

        shape = pts.shape
        bare = peak_of(lambda: np.empty(shape))
        extra = peak_of(lambda: kv.trcable(pts, origin, frame)) - bare
        return ns, scalar, (extra, bare)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def verdict(value, target):
    return "met (≤ %s)" % target[1] if value <= target[0] else "**missed** (≤ %s)" % target[1]


def markdown(n, rounds, ns, scalar, extra, with_scipy):
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    lines = [
        BEGIN,
        "## Python package",
        "",
        "Generated by `bench/python/bench_python.py --report docs/performance.md` on %s "
        "(%s, %d CPUs, Python %s, numpy %s%s); do not edit by hand. %d elements, best of %d "
        "rounds, contenders shuffled within each round. \"C loop\" calls the library "
        "built in the package's math mode element by element over inputs in its own layout and an output already "
        "touched (`trcable`: the one C call on the package's own arrays); \"package\" is the call on one thread (threads=1), returning a fresh array; "
        "\"out=\" reuses one. Ratios are taken from the package's fresh-array call. The "
        "package computes every element with the library's kernels, so no figure of it can "
        "fall far below the C loop's: where the last column is above 0.5×, the kernel itself "
        "is slower than half of scipy and the 0.5× target is out of reach without changing it."
        "\n\nEvery contender runs twice in a row in each round. The package keeps the last "
        "large result block freed (up to 256 MB) and gives it to the next result of that "
        "size, so a loop over steps of one shape does not pay the first-touch page faults of "
        "a fresh 24-72 MB result again on every call; the very first call does. "
        "On a machine shared with other work the figures move by about 10%% from run to run, "
        "so a ratio close to its target can land on either side of it."
        % (time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), cpu, os.cpu_count(),
           platform.python_version(), np.__version__,
           (", scipy " + __import__("scipy").__version__) if with_scipy else "", n, rounds),
        "",
        "| Entry | C loop ns | package ns | out= ns | scipy ns | package / C loop | target | "
        "package / scipy | target | C loop / scipy |",
        "|---|---:|---:|---:|---:|---:|---|---:|---|---:|",
    ]
    for name in ("rotm", "extr", "axis"):
        c, p, o = ns[(name, "c")], ns[(name, "pkg")], ns[(name, "out")]
        s = ns.get((name, "scipy"))
        lines.append("| `%s` | %.1f | %.1f | %.1f | %s | %.2f× | %s | %s | %s | %s |" % (
            name, c, p, o, "%.1f" % s if s else "–", p / c, verdict(p / c, (1.5, "1.5×")),
            "%.2f×" % (p / s) if s else "–", verdict(p / s, (0.5, "0.5×")) if s else "–",
            "%.2f×" % (c / s) if s else "–"))
    c, p, o = ns[("trcable", "c")], ns[("trcable", "pkg")], ns[("trcable", "out")]
    lines += [
        "",
        "| `trcable`, %d points | ns per point | ratio to the C call | target |" % n,
        "|---|---:|---:|---|",
        "| C call on the same arrays | %.2f | 1.00× | |" % c,
        "| package, fresh result | %.2f | %.2f× | %s |" % (p, p / c, verdict(p / c, (1.2, "1.2×"))),
        "| package, out= | %.2f | %.2f× | %s |" % (o, o / c, verdict(o / c, (1.2, "1.2×"))),
        "",
        "| One scalar `rotm` call | µs | target |",
        "|---|---:|---|",
        "| `kestrovane.rotm([x, y, z])` | %.3f | %s |" % (scalar["list"], verdict(scalar["list"], (1.0, "1 µs"))),
        "| `kestrovane.rotm(np.array([x, y, z]))` | %.3f | %s |" % (
            scalar["array"], verdict(scalar["array"], (1.0, "1 µs"))),
    ]
    if "scipy" in scalar:
        lines.append("| scipy `Rotation.from_rotvec(v).as_matrix()` | %.3f | |" % scalar["scipy"])
    lines += [
        "",
        "Memory: a fresh %d-point `trcable` allocates %d bytes beyond its result at its "
        "peak, measured with tracemalloc (which numpy and the package report their data "
        "buffers to) against a bare `np.empty` of the same shape (%d bytes, data and array "
        "object). Target: no data buffer beyond the output array (no copy of the points, no "
        "temporary), %s; what is left is Python bookkeeping of the call."
        % (n, extra[0], extra[1], "met" if extra[0] < 4096 else "**missed**"),
        END,
    ]
    return "\n".join(lines) + "\n"


def write_report(path, section):
    text = open(path).read() if os.path.exists(path) else "# Performance\n"
    if BEGIN in text and END in text:
        head, rest = text.split(BEGIN, 1)
        tail = rest.split(END, 1)[1].lstrip("\n")
        text = head + section + ("\n" + tail if tail else "")
    else:
        text = text.rstrip("\n") + "\n\n" + section
    with open(path, "w") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--n", type=int, default=10**6)
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--report", help="Markdown file whose Python section is rewritten")
    ap.add_argument("--smoke", action="store_true", help="a short run that checks everything runs")
    ap.add_argument("--no-scipy", action="store_true")
    a = ap.parse_args()
    if a.smoke:
        a.n, a.rounds = 20000, 1
    with_scipy = not a.no_scipy
    if with_scipy:
        try:
            import scipy  # noqa: F401
        except ImportError:
            with_scipy = False
    ns, scalar, extra = run(a.n, a.rounds, with_scipy)
    section = markdown(a.n, a.rounds, ns, scalar, extra, with_scipy)
    print(section)
    if a.report:
        write_report(a.report, section)


if __name__ == "__main__":
    main()
