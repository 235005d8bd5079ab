#!/usr/bin/python3
"""Accuracy of libkestrovane against a high-precision truth.

    scripts/accuracy.py [--quick] [--output FILE] [--seed N] [LIBRARY]

Loads the built library with ctypes (LIBRARY, else $KESTROVANE_LIBRARY, else
build/src/libkestrovane.so under the source tree) and feeds every numerical
entry seeded corpora binned by rotation angle, plus frames rounded to 6 and
to 9 decimals as they come back from text files. Every result is compared
with the exact answer for the doubles actually passed, computed with mpmath
at 60 significant digits, and the maximum and the 99.9th-percentile error
go to a Markdown report (docs/accuracy.md by default).

The error of a matrix result X against its truth Y is the angle
2 asin(|X - Y|_F / (2 sqrt 2)): for two rotations, exactly the angle of the
rotation that carries one onto the other. A rotation vector v is compared
through its exact rotation matrix exp(v), so angle and axis errors both
count and the two opposite axes of a half turn are the same answer.

--quick runs a small corpus as a smoke test: it writes the same report and
exits with status 1 when a well-conditioned range is less accurate than it
must be, or a bin rejects calls it must accept.
"""

import argparse
import ctypes
import math
import os
import random
import sys
import time

import mpmath
from mpmath import mp, mpf

mp.dps = 60

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PI = math.pi

# Rotation-angle ranges, as (name, sampler). Each sampler takes a random.Random.
BAND = 2 * math.asin(5e-4)  # |trace + 1| <= 1e-6 for a rotation: pi - t <= this


def _logu(r, lo, hi):
    return 10 ** r.uniform(math.log10(lo), math.log10(hi))


BINS = [
    ("[0, 1e-8)", lambda r: mpf(_logu(r, 1e-13, 1e-8))),
    ("[1e-8, 1e-4)", lambda r: mpf(_logu(r, 1e-8, 1e-4))),
    ("[1e-4, 1)", lambda r: mpf(_logu(r, 1e-4, 1.0))),
    ("[1, 3)", lambda r: mpf(r.uniform(1.0, 3.0))),
    ("[3, pi - 1e-3)", lambda r: mpf(r.uniform(3.0, PI - 1e-3))),
    # pi - t log-uniform over the band, down to 1e-9 rad from a half turn.
    ("band", lambda r: mp.pi - mpf(_logu(r, 1e-9, BAND))),
    ("exact half turn", lambda r: +mp.pi),
    # The band's worst case: an axis component that should be zero comes out
    # about (pi - t)/2. Rotation entries only.
    ("band, axis square to x", lambda r: mp.pi - mpf(_logu(r, 1e-9, BAND))),
    # Exact half turns as other libraries build them: R = 2 q q^T - I from a
    # unit quaternion with w = 0, in double, here with q's x component zero,
    # so R(0,0) + 1 is rounding noise. xxxextr, xxxtrcable and xxximpr(I, R).
    ("exact half turn from a quaternion, x = 0", lambda r: +mp.pi),
]
SQUARE_TO_X = "band, axis square to x"
QUAT_HALF = "exact half turn from a quaternion, x = 0"

# ----------------------------------------------------------------- library


def load_library(path):
    lib = ctypes.CDLL(path)
    d, i = ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_int32)
    sig = {
        "xxxrotm": (None, [d, d]),
        "xxxextr": (ctypes.c_int32, [d, d, i]),
        "xxximpr": (ctypes.c_int32, [d, d, d, i]),
        "xxxaxis": (ctypes.c_int32, [d, d, d, d, d, i]),
        "xxxtransfo": (ctypes.c_int32, [d, d, d]),
        "xxxtlgt": (ctypes.c_int32, [d, d, d, i]),
        "xxxtrcable": (ctypes.c_int32, [i, d, d, d, d, i]),
    }
    for name, (res, args) in sig.items():
        f = getattr(lib, name)
        f.restype, f.argtypes = res, args
    return lib


def dbl(values):
    return (ctypes.c_double * len(values))(*values)


class Lib:
    """The entries with Python lists in and out; None for a rejected call."""

    def __init__(self, path):
        self.c = load_library(path)
        self.ierr = ctypes.c_int32(0)

    def rotm(self, w):
        m = dbl([0.0] * 9)
        self.c.xxxrotm(dbl(w), m)
        return list(m)

    def extr(self, m):
        v = dbl([0.0] * 3)
        return list(v) if self.c.xxxextr(dbl(m), v, ctypes.byref(self.ierr)) == 0 else None

    def impr(self, a, b):
        v = dbl([0.0] * 3)
        return list(v) if self.c.xxximpr(dbl(a), dbl(b), v, ctypes.byref(self.ierr)) == 0 else None

    def axis(self, a, b, ratio):
        c, ang = dbl([0.0] * 9), ctypes.c_double(0.0)
        st = self.c.xxxaxis(dbl(a), dbl(b), dbl([ratio]), c, ctypes.byref(ang),
                            ctypes.byref(self.ierr))
        return (list(c), ang.value) if st == 0 else None

    def transfo(self, a, b):
        m = dbl([0.0] * 9)
        return list(m) if self.c.xxxtransfo(dbl(a), dbl(b), m) == 0 else None

    def tlgt(self, t, u):
        f = dbl([0.0] * 9)
        return list(f) if self.c.xxxtlgt(dbl(t), dbl(u), f, ctypes.byref(self.ierr)) == 0 else None

    def trcable_axes(self, frame):
        """M^T e_j for the unit points e_j: the rebuilt axes M, column by column."""
        n = ctypes.c_int32(3)
        pts, out = dbl([1, 0, 0, 0, 1, 0, 0, 0, 1]), dbl([0.0] * 9)
        st = self.c.xxxtrcable(ctypes.byref(n), pts, dbl([0, 0, 0]), dbl(frame), out,
                               ctypes.byref(self.ierr))
        return transpose(list(out)) if st == 0 else None


# ------------------------------------------------------- exact arithmetic
# Matrices are 9-lists in the library's column order: (r, c) at r + 3c.


def mat(rows):
    return [rows[r][c] for c in range(3) for r in range(3)]


def el(m, r, c):
    return m[r + 3 * c]


def mul(a, b):
    return [sum((el(a, r, k) * el(b, k, c) for k in range(3)), mpf(0))
            for c in range(3) for r in range(3)]


def transpose(m):
    return [el(m, c, r) for c in range(3) for r in range(3)]


def rodrigues(k, t):
    """Rotation by t about the unit vector k, exactly (to mp.dps)."""
    s, c = mp.sin(t), mp.cos(t)
    q = 1 - c
    x, y, z = k
    return mat([[c + x * x * q, x * y * q - z * s, x * z * q + y * s],
                [x * y * q + z * s, c + y * y * q, y * z * q - x * s],
                [x * z * q - y * s, y * z * q + x * s, c + z * z * q]])


def exp_vec(v):
    v = [mpf(x) for x in v]
    t = mp.sqrt(sum(x * x for x in v))
    if t == 0:
        return mat([[1, 0, 0], [0, 1, 0], [0, 0, 1]])
    return rodrigues([x / t for x in v], t)


def log_rot(m):
    """Axis and angle of an exact rotation (angle in [0, pi])."""
    w = [(el(m, 2, 1) - el(m, 1, 2)) / 2, (el(m, 0, 2) - el(m, 2, 0)) / 2,
         (el(m, 1, 0) - el(m, 0, 1)) / 2]
    s = mp.sqrt(sum(x * x for x in w))
    c = (el(m, 0, 0) + el(m, 1, 1) + el(m, 2, 2) - 1) / 2
    t = mp.atan2(s, c)
    if s == 0 and c < 0:
        # A half turn with no sense: (R + I)/2 = k k^T, read off its column
        # with the largest diagonal element.
        j = max(range(3), key=lambda i: el(m, i, i))
        d = mp.sqrt((el(m, j, j) + 1) / 2)
        return [(el(m, i, j) + (1 if i == j else 0)) / (2 * d) for i in range(3)], t
    if s == 0:
        return [mpf(0), mpf(0), mpf(1)], t
    return [x / s for x in w], t


def inverse_transpose(m):
    a = [[el(m, r, c) for c in range(3)] for r in range(3)]
    cof = [[a[(r + 1) % 3][(c + 1) % 3] * a[(r + 2) % 3][(c + 2) % 3]
            - a[(r + 1) % 3][(c + 2) % 3] * a[(r + 2) % 3][(c + 1) % 3]
            for c in range(3)] for r in range(3)]
    det = sum(a[0][c] * cof[0][c] for c in range(3))
    return mat([[cof[r][c] / det for c in range(3)] for r in range(3)])


def nearest_rotation(m):
    """Orthogonal polar factor of an exact matrix, by Newton's iteration."""
    x = [mpf(v) for v in m]
    for _ in range(60):
        y = [(p + q) / 2 for p, q in zip(x, inverse_transpose(x))]
        if max(abs(p - q) for p, q in zip(x, y)) < mpf(10) ** (-(mp.dps - 5)):
            return y
        x = y
    return x


def distance(x, y):
    """2 asin(|X - Y|_F / (2 sqrt 2)) for two exact matrices."""
    f = mp.sqrt(sum((p - q) ** 2 for p, q in zip(x, y)))
    h = f / (2 * mp.sqrt(2))
    return float(2 * mp.asin(h if h < 1 else mpf(1)))


def error(x, y):
    """Error of the double matrix x against the exact matrix y."""
    return distance([mpf(p) for p in x], y)


def error_vec(v, y):
    """Error of the rotation vector v, through its exact matrix, against y."""
    return distance(exp_vec(v), y)


def random_axis(r):
    while True:
        v = [mpf(r.gauss(0, 1)) for _ in range(3)]
        n = mp.sqrt(sum(x * x for x in v))
        if n > 1e-3:
            return [x / n for x in v]


def random_rotation(r):
    q = [mpf(r.gauss(0, 1)) for _ in range(4)]
    n = mp.sqrt(sum(x * x for x in q))
    w, x, y, z = (v / n for v in q)
    return mat([[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
                [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
                [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]])


def to_double(m, decimals=None):
    if decimals is None:
        return [float(v) for v in m]
    return [round(float(v), decimals) for v in m]


def interpolated(a, rel, ratio, either_sense=False):
    """Exact frames a * exp(ratio * log(rel)), both senses for a half turn."""
    k, t = log_rot(rel)
    out = [mul(a, rodrigues(k, ratio * t))]
    if either_sense:
        out.append(mul(a, rodrigues([-x for x in k], ratio * t)))
    return out


# ------------------------------------------------------------ measurement


class Stats:
    def __init__(self):
        self.errors = []
        self.rejected = 0
        self.calls = 0

    def add(self, e):
        self.calls += 1
        if e is None:
            self.rejected += 1
        else:
            self.errors.append(e)

    def merge(self, other):
        self.errors.extend(other.errors)
        self.rejected += other.rejected
        self.calls += other.calls

    def summary(self):
        e = sorted(self.errors)
        if not e:
            return None, None
        k = max(0, math.ceil(0.999 * len(e)) - 1)
        return e[-1], e[k]


ENTRIES = ["xxxrotm", "xxxextr", "xxximpr", "xxxaxis", "xxxtransfo", "xxxtrcable", "xxxtlgt"]
FRAME_ENTRIES = ["xxxextr", "xxximpr", "xxxaxis", "xxxtransfo", "xxxtrcable"]
RATIO = 0.5


def note_zero(notes, entry, angle, is_zero):
    """The largest relative angle an entry returned as no rotation at all."""
    if angle is not None and is_zero:
        key = f"zero {entry}"
        notes[key] = max(notes.get(key, 0.0), angle)


def measure_pair(lib, stats, notes, a, b, exact_half, decimals=None, angle=None):
    """xxximpr, xxxaxis, xxxtransfo on one pair of exact frames (rounded)."""
    ad, bd = to_double(a, decimals), to_double(b, decimals)
    rel = mul(transpose(nearest_rotation(ad)), nearest_rotation(bd))
    v = lib.impr(ad, bd)
    stats["xxximpr"].add(None if v is None else error_vec(v, rel))
    note_zero(notes, "xxximpr", angle, v is not None and v == [0.0, 0.0, 0.0])
    m = lib.transfo(ad, bd)
    stats["xxxtransfo"].add(None if m is None else error(m, rel))
    note_zero(notes, "xxxtransfo", angle, m is not None and m == [1.0, 0, 0, 0, 1.0, 0, 0, 0, 1.0])
    res = lib.axis(ad, bd, RATIO)
    if res is None:
        stats["xxxaxis"].add(None)
    else:
        c, ang = res
        note_zero(notes, "xxxaxis", angle, ang == 0.0)
        if ang > PI:
            notes["angle above pi"] = notes.get("angle above pi", 0) + 1
            ulps = round((ang - PI) / math.ulp(PI))
            notes["ulps above pi"] = max(notes.get("ulps above pi", 0), ulps)
        truths = interpolated([mpf(x) for x in ad], rel, RATIO, either_sense=exact_half)
        stats["xxxaxis"].add(min(error(c, y) for y in truths))


def measure_frame(lib, stats, b, decimals=None, notes=None, angle=None):
    """xxxextr and xxxtrcable on one exact frame (rounded)."""
    bd = to_double(b, decimals)
    truth = nearest_rotation(bd)
    v = lib.extr(bd)
    stats["xxxextr"].add(None if v is None else error_vec(v, truth))
    if notes is not None:
        note_zero(notes, "xxxextr", angle, v is not None and v == [0.0, 0.0, 0.0])
    m = lib.trcable_axes(bd)
    stats["xxxtrcable"].add(None if m is None else error(m, truth))


def tlgt_truth(t, u):
    t, u = [mpf(x) for x in t], [mpf(x) for x in u]
    nt = mp.sqrt(sum(x * x for x in t))
    th = [x / nt for x in t]
    n = [th[1] * u[2] - th[2] * u[1], th[2] * u[0] - th[0] * u[2], th[0] * u[1] - th[1] * u[0]]
    nn = mp.sqrt(sum(x * x for x in n))
    if nn == 0:
        return None
    nh = [x / nn for x in n]
    s = [nh[1] * th[2] - nh[2] * th[1], nh[2] * th[0] - nh[0] * th[2],
         nh[0] * th[1] - nh[1] * th[0]]
    return th + s + nh


def measure_tlgt(lib, stats, r, angle, antiparallel):
    scale = lambda: 10 ** r.uniform(-2, 2)
    k = random_axis(r)
    st = scale()
    t = [float(x * st) for x in k]
    if antiparallel:
        # Exactly opposite as far as doubles go: only rounding separates them.
        c = -scale()
        u = [x * c for x in t]
    else:
        # Turn the tangent's direction by the angle about a square axis.
        p = random_axis(r)
        kt = [mpf(x) for x in t]
        ktn = mp.sqrt(sum(x * x for x in kt))
        kt = [x / ktn for x in kt]
        w = [kt[1] * p[2] - kt[2] * p[1], kt[2] * p[0] - kt[0] * p[2], kt[0] * p[1] - kt[1] * p[0]]
        wn = mp.sqrt(sum(x * x for x in w))
        w = [x / wn for x in w]
        rot = rodrigues(w, angle)
        su = scale()
        u = [float(sum(el(rot, i, j) * kt[j] for j in range(3)) * su) for i in range(3)]
    f = lib.tlgt(t, u)
    truth = tlgt_truth(t, u)
    if f is None or truth is None:
        stats["xxxtlgt"].add(None)
    else:
        stats["xxxtlgt"].add(error(f, truth))


def quaternion_half_turn(r):
    """2 q q^T - I in double for q = (0, cos a, sin a), as peers build it."""
    a = r.uniform(0, 2 * PI)
    q = [0.0, math.cos(a), math.sin(a)]
    return [(1.0 - 2.0 * (q[(i + 1) % 3] ** 2 + q[(i + 2) % 3] ** 2)) if i == j
            else 2.0 * (q[i] * q[j]) for j in range(3) for i in range(3)]


def run_bin_chunk(job):
    """One bin's share of calls: (bin index, calls, seed of this share)."""
    bi, n, chunk_seed = job
    name, sample = BINS[bi]
    lib = _LIB
    r = random.Random(chunk_seed)
    stats = {e: Stats() for e in ENTRIES}
    zero = {}
    exact_half = name in ("exact half turn", QUAT_HALF)
    ident = mat([[1, 0, 0], [0, 1, 0], [0, 0, 1]])
    for _ in range(n):
        if name == QUAT_HALF:
            m = quaternion_half_turn(r)
            measure_frame(lib, stats, [mpf(x) for x in m])
            measure_pair(lib, stats, {}, ident, [mpf(x) for x in m], True)
            continue
        t = sample(r)
        k = random_axis(r)
        if name == SQUARE_TO_X:
            a = mpf(r.uniform(0, 2 * PI))
            k = [mpf(0), mp.cos(a), mp.sin(a)]
        # xxxrotm: the rounded rotation vector is the input; its exact
        # matrix is the truth.
        w = [float(x * t) for x in k]
        stats["xxxrotm"].add(error(lib.rotm(w), exp_vec(w)))
        rel = rodrigues(k, t)
        measure_frame(lib, stats, rel, notes=zero, angle=float(t))
        a = random_rotation(r)
        measure_pair(lib, stats, zero, a, mul(a, rel), exact_half, angle=float(t))
        if name != SQUARE_TO_X:
            measure_tlgt(lib, stats, r, t, exact_half)
    return bi, stats, zero


_LIB = None
SHARE = 10000


def shares(rows, n, first_seed):
    """Each row's calls in shares of at most SHARE, so a run can spread over
    processes; a row of up to SHARE calls draws exactly as one loop would."""
    work = []
    for i in range(rows):
        for c in range(0, n, SHARE):
            sd = first_seed(i) if c == 0 else first_seed(i) * 1000003 + c
            work.append((i, min(SHARE, n - c), sd))
    return work


def run_all(fn, work, jobs):
    if jobs <= 1:
        yield from map(fn, work)
        return
    import multiprocessing
    with multiprocessing.get_context("fork").Pool(jobs) as pool:
        yield from pool.imap_unordered(fn, work)


def run_bins(lib, n, seed, progress, jobs=1):
    global _LIB
    _LIB = lib
    work = shares(len(BINS), n, lambda bi: seed * 1000 + bi)
    table = {name: {e: Stats() for e in ENTRIES} for name, _ in BINS}
    notes = {}
    left = {bi: sum(1 for w in work if w[0] == bi) for bi in range(len(BINS))}
    for bi, stats, zero in run_all(run_bin_chunk, work, jobs):
        name = BINS[bi][0]
        for e in ENTRIES:
            table[name][e].merge(stats[e])
        for key, v in zero.items():
            if key.startswith("zero ") or key == "ulps above pi":
                notes[key] = max(notes.get(key, 0), v)
            else:
                notes[key] = notes.get(key, 0) + v
        left[bi] -= 1
        if left[bi] == 0:
            progress(name)
    return table, notes


TEXT_ROWS = ["6 decimals", "9 decimals", "6 decimals, rebuilt with xxxtlgt",
             "6 decimals, within 2e-3 of a half turn"]


def rebuilt(lib, frame):
    f = lib.tlgt(frame[0:3], frame[3:6])
    return f if f is not None else frame


def run_text_chunk(job):
    """One text row's share: (row index, calls, seed of this share)."""
    ri, n, chunk_seed = job
    row = TEXT_ROWS[ri]
    lib = _LIB
    decimals = 9 if row.startswith("9") else 6
    r = random.Random(chunk_seed)
    stats = {e: Stats() for e in FRAME_ENTRIES}
    same = 0
    for _ in range(n):
        a = random_rotation(r)
        if "half turn" in row:
            # Rounding moves such a pair across the band's edge, where the
            # general formula divides by a sine too small to carry the axis.
            b = mul(a, rodrigues(random_axis(r), mp.pi - mpf(_logu(r, 1e-9, 2e-3))))
        else:
            b = random_rotation(r)
        ad, bd = to_double(a, decimals), to_double(b, decimals)
        if "rebuilt" in row:
            ad, bd = rebuilt(lib, ad), rebuilt(lib, bd)
        am, bm = [mpf(x) for x in ad], [mpf(x) for x in bd]
        measure_frame(lib, stats, bm)
        measure_pair(lib, stats, {}, am, bm, False)
        if lib.impr(ad, ad) is None:
            same += 1
    return ri, stats, same


def run_text(lib, n, seed, progress, jobs=1):
    """Frames read back from text, at any relative angle, and A against itself."""
    global _LIB
    _LIB = lib
    work = shares(len(TEXT_ROWS), n, lambda ri: seed * 1000 + 100 + ri)
    table = {row: {e: Stats() for e in FRAME_ENTRIES} for row in TEXT_ROWS}
    same = {row: 0 for row in TEXT_ROWS}
    left = {ri: sum(1 for w in work if w[0] == ri) for ri in range(len(TEXT_ROWS))}
    for ri, stats, k in run_all(run_text_chunk, work, jobs):
        row = TEXT_ROWS[ri]
        for e in FRAME_ENTRIES:
            table[row][e].merge(stats[e])
        same[row] += k
        left[ri] -= 1
        if left[ri] == 0:
            progress(row)
    return table, {row: same[row] / n for row in TEXT_ROWS}


# ----------------------------------------------------------------- report


def fmt(x):
    if x is None:
        return "–"
    if x == 0:
        return "0"
    return f"{x:.1e}"


def pct(k, n):
    if k == 0:
        return "0"
    return f"{100.0 * k / n:.1f} %"


def entry_table(lines, table, entry, rows):
    lines.append(f"| range | calls | rejected | max error (rad) | 99.9th percentile (rad) |")
    lines.append("|---|---:|---:|---:|---:|")
    for row in rows:
        s = table[row][entry]
        if s.calls == 0:
            continue
        mx, p = s.summary()
        lines.append(f"| {row} | {s.calls} | {pct(s.rejected, s.calls)} | {fmt(mx)} | {fmt(p)} |")
    lines.append("")


# The figures the documentation quotes: bounds that a run of any seed and
# size must stay under, each with where it comes from. The measured maxima
# of a 10^6-call run sit under them; a quick run checks every one.
EPS = 2.0 ** -52
BOUNDS = [
    ("relative angles from 1e-4 to 3 rad", ("[1e-4, 1)", "[1, 3)"),
     [e for e in ENTRIES if e != "xxxtlgt"], 1e-13,
     "a few ulps of the trace through the arccosine, eps/sin t"),
    ("`xxxtlgt`, tangent and reference 1e-4 to 3 rad apart", ("[1e-4, 1)", "[1, 3)"),
     ["xxxtlgt"], 5e-12, "eps over the angle between them, 2.2e-12 at 1e-4"),
    ("from 3 rad to pi - 1e-3", ("[3, pi - 1e-3)",), FRAME_ENTRIES, 2.5e-9,
     "10 eps/(pi - t)^2, at pi - 1e-3"),
    ("inside the half-turn band, any axis", ("band", SQUARE_TO_X), FRAME_ENTRIES, 1.5e-3,
     "the axis tilted by up to (pi - t)/2, the rotation by about pi - t <= 1e-3"),
    ("exact half turns", ("exact half turn", QUAT_HALF), FRAME_ENTRIES, 4e-6,
     "sqrt(abs(trace + 1)), about 4e-8, except that an axis component below 1e-6 keeps "
     "the fallback's sign: up to 4 times that component"),
    ("below 1e-8 rad (returned as zero)", ("[0, 1e-8)",), FRAME_ENTRIES, 1e-8,
     "the angle itself"),
    ("from 1e-8 to 1e-4 rad", ("[1e-8, 1e-4)",), FRAME_ENTRIES, 6e-8,
     "the angle while it is returned as zero (below), then about eps/t"),
]
# The largest angle returned as exactly no rotation: the cosine rounds to 1
# once t^2/2 is below the rounding of the trace, t <= sqrt(2 abs(trace error));
# a frame pair adds the rounding of A^T B.
ZERO_BOUNDS = [("xxxextr", 3e-8), ("xxximpr", 6e-8), ("xxxaxis", 6e-8), ("xxxtransfo", 6e-8)]


def bound_rows(table, notes):
    """(what, bound, measured, why) for every stated bound."""
    out = []
    for what, rows, entries, bound, why in BOUNDS:
        got = [table[r][e].summary()[0] for r in rows for e in entries]
        got = [g for g in got if g is not None]
        out.append((what, bound, max(got) if got else None, why))
    for e, bound in ZERO_BOUNDS:
        out.append((f"largest angle `{e}` returns as zero", bound, notes.get("zero " + e),
                    "sqrt(2 abs(trace error))"))
    return out


def headline(table):
    """A few figures the README quotes."""
    def mx(row, entry):
        return table[row][entry].summary()[0]
    well = max(mx(row, e) for row in ("[1e-4, 1)", "[1, 3)") for e in ENTRIES if e != "xxxtlgt")
    well_tlgt = max(mx(row, "xxxtlgt") for row in ("[1e-4, 1)", "[1, 3)"))
    near = max(mx("[3, pi - 1e-3)", e) for e in ("xxxextr", "xxximpr", "xxxtransfo"))
    band = max(mx("band", e) for e in ("xxxextr", "xxximpr", "xxxtransfo"))
    worst = max(mx(SQUARE_TO_X, e) for e in ("xxxextr", "xxximpr", "xxxtransfo"))
    small = max(mx("[0, 1e-8)", e) for e in ("xxxextr", "xxximpr"))
    return well, well_tlgt, near, band, worst, small


def write_report(path, args, lib_path, table, notes, text, self_rejected, seconds, text_n):
    # notes: counts of angles above pi, and per entry the largest angle it
    # returned as no rotation ("zero ENTRY").
    rows = [name for name, _ in BINS]
    well, well_tlgt, near, band, worst, small = headline(table)
    mx = lambda row, entry: table[row][entry].summary()[0]
    L = []
    L.append("# Accuracy")
    L.append("")
    L.append("Measured by `scripts/accuracy.py` against a truth computed with mpmath at "
             f"{mp.dps} significant digits, for the doubles actually passed. "
             f"Corpus: {args.n} calls per entry and range ({text_n} per row of frames from "
             f"text), seed {args.seed}"
             f"{' (quick smoke run)' if args.quick else ''}; "
             f"run time {seconds:.0f} s.")
    L.append("")
    L.append("## Headline")
    L.append("")
    L.append(f"- Relative angles from 1e-4 to 3 rad: every rotation entry within {fmt(well)} "
             f"rad; `xxxtlgt`, for tangent and reference 1e-4 to 3 rad apart, within "
             f"{fmt(well_tlgt)} rad.")
    L.append(f"- From 3 rad to pi - 1e-3: within {fmt(near)} rad; the error grows like "
             "eps/(pi - t)^2 towards the half-turn band.")
    bp = max(table["band"][e].summary()[1] for e in ("xxxextr", "xxximpr", "xxxtransfo"))
    L.append(f"- Inside the band (|trace + 1| <= 1e-6): up to {fmt(band)} rad for random "
             f"axes (99.9 % within {fmt(bp)}), and up to {fmt(worst)} rad for an axis with a "
             "zero component (the axis tilted by about (pi - t)/2, the rotation off by about "
             "pi - t).")
    half = max(mx(row, e) for row in ("exact half turn", QUAT_HALF)
               for e in ("xxxextr", "xxximpr", "xxxtransfo"))
    L.append(f"- At an exact half turn, about any axis and however it was built: within "
             f"{fmt(half)} rad. The arccosine's sqrt(|trace + 1|), at a cosine that is -1 up "
             "to the rounding of the trace, gives about 4e-8; the rest comes from an axis "
             "component below 1e-6, whose sign the symmetric part is not asked to decide.")
    small2 = max(mx("[1e-8, 1e-4)", e) for e in ("xxxextr", "xxximpr"))
    zeros = ", ".join(f"`{e}` {fmt(notes.get('zero ' + e))}"
                      for e in ("xxxextr", "xxximpr", "xxxaxis", "xxxtransfo"))
    L.append(f"- Small rotations come back as exactly no rotation: below 1e-8 rad always (the "
             f"error is the angle itself, up to {fmt(small)} rad), and above it depending on "
             f"the axis and, for the frame entries, on the rounding of the frames. The largest "
             f"angle returned as zero: {zeros} rad. From 1e-8 to 1e-4 rad the error is up to "
             f"{fmt(small2)} rad (the angle, while it is returned as zero, then about eps/t).")
    r6 = self_rejected["6 decimals"]
    r9 = self_rejected["9 decimals"]
    rb = self_rejected["6 decimals, rebuilt with xxxtlgt"]
    L.append(f"- Frames printed with 6 or 9 decimals: `xxximpr(A, A)` is rejected for "
             f"{100 * r6:.0f} % of the 6-decimal frames and {100 * r9:.0f} % of the 9-decimal "
             f"ones; rebuilt with `xxxtlgt` first, for {100 * rb:.0f} %.")
    near_row = "6 decimals, within 2e-3 of a half turn"
    worst_text = max(text[row][e].summary()[0] or 0.0 for row in ("6 decimals", near_row)
                     for e in FRAME_ENTRIES)
    L.append(f"- Frames the checks accept are not always good ones: 6-decimal frames pass "
             f"the 0.1 length tolerance by design and come back with status 0 and results up "
             f"to {fmt(worst_text)} rad off (near a half turn, where rounding moves the trace "
             f"across the band's edge); rebuild such frames first.")
    L.append("")
    L.append("## Bounds")
    L.append("")
    L.append("What the documentation promises, and what this run measured under it. Every "
             "run checks these, whatever its seed and size; `--quick` fails when one is "
             "exceeded.")
    L.append("")
    L.append("| what | bound (rad) | measured max (rad) | where the bound comes from |")
    L.append("|---|---:|---:|---|")
    for what, bound, got, why in bound_rows(table, notes):
        L.append(f"| {what} | {fmt(bound)} | {fmt(got)} | {why} |")
    L.append("")
    L.append("## What to expect, and why")
    L.append("")
    L.append("""\
- **The angle is the arccosine of the trace.** `xxxextr` (and so `xxximpr`,
  `xxxaxis`, `xxxtransfo` and `xxxtrcable`) takes t = acos((trace - 1)/2).
  The arccosine magnifies a rounding error e in the cosine to about
  e/sin t, and to sqrt(2 e) at the ends of its range. Near t = 0 the cosine
  1 - t^2/2 rounds to 1 once t is below about 1e-8 (always) to 2e-8
  (depending on the axis), so such rotations come back as exactly zero and
  the error equals the angle; just above, the error is about eps/t. At an
  exact half turn the cosine sits within rounding of -1 and the angle comes
  out within about sqrt(|trace + 1|), 2e-8 to 3e-8 rad, of pi.
- **Towards a half turn the length loses digits.** Outside the band the
  axis is the antisymmetric part divided by 2 sin t, with sin t taken from
  the computed angle. That angle is off by about eps/(pi - t), which near a
  half turn is a relative error of eps/(pi - t)^2 in sin t, and so in the
  length of the rotation vector: the rotation error grows like a few times
  eps/(pi - t)^2 as pi - t shrinks, to the headline's maximum at pi - 1e-3.
- **Inside the band the axis comes from the diagonal.** Once |trace + 1| <=
  1e-6 (t >= pi - 1.00000004e-3) the axis components are read off the
  diagonal as sqrt((R(i,i) + 1)/2). For a rotation by t about k that is
  sqrt(k_i^2 (1 - cos t)/2 + (1 + cos t)/2), and (1 + cos t)/2 is about
  ((pi - t)/2)^2: a component k_i comes out off by about
  (pi - t)^2/(8 |k_i|), and a component that should be zero as about
  (pi - t)/2. So the axis is accurate to about (pi - t)/2 at worst, and a
  near half turn about a tilted axis is off by twice the tilt: up to about
  1e-3 rad at the band's edge for an axis with a zero component (the row
  "band, axis square to x"), much less for most random axes.
- **Frames must be orthonormal to about 1e-12.** The trace check accepts a
  cosine up to 1e-12 beyond [-1, 1]. Frames read from text with 6 or 9
  decimals are orthonormal only to that many digits, so near the identity
  and near a half turn about half of them are rejected. Rebuilding each
  frame with `xxxtlgt(column 1, column 2)` (or any Gram-Schmidt pass) before
  the call removes every rejection; the error left is then the rounding of
  the text itself. The check is the trace alone, so a matrix whose trace
  is in range passes whatever it is: a sheared or reflected matrix, or
  ones((3, 3)) (trace 3), which comes back as no rotation.
- **A NaN is never reported, and it can vanish.** A NaN on the diagonal
  reaches every output. Off the diagonal it reaches the outputs only
  through the general axis and the half-turn signs: where the sine is 0
  (a trace of 3, such as the identity with one NaN off the diagonal) the
  axis is discarded and the result is (0, 0, 0) with status 0; inside the
  half-turn band the NaN only decides a sign. Check inputs for NaN before
  the call where that matters.
- **`xxxtlgt` is limited by the angle between tangent and reference.** Its
  error grows like eps divided by that angle (or by its distance from pi).
  Below about 1e-8 rad the cross product is mostly rounding: most such
  frames are rejected (fault 4), and those accepted are orthonormal within
  1e-8 but have second and third axes set by the rounding, as far from the
  exact frame of the same two vectors as the table shows.""")
    L.append("")
    L.append("Errors are the angle 2 asin(|X - Y|_F / (2 sqrt 2)) between the result X "
             "and the exact result Y (for rotations, the angle of the rotation carrying one "
             "onto the other); rotation vectors are compared through their exact rotation "
             "matrices. `xxxaxis` is measured at ratio 0.5 (at an exact half turn either "
             "sense counts), `xxxtrcable` by the axes it resolves points along, `xxxtlgt` by "
             "the range of the angle between tangent and reference (\"exact half turn\": a "
             "reference that is a negative multiple of the tangent). Rejected calls are "
             "counted, not measured.")
    L.append("")
    L.append("## By rotation angle")
    L.append("")
    for e in ENTRIES:
        L.append(f"### `{e}`")
        L.append("")
        entry_table(L, table, e, rows)
    if notes.get("angle above pi"):
        ulps = notes["ulps above pi"]
        L.append(f"`xxxaxis` returned an angle above the double nearest pi in "
                 f"{notes['angle above pi']} calls, at most {ulps} {'ulp' if ulps == 1 else 'ulps'} "
                 "above: the frames are orthonormal only to rounding.")
        L.append("")
    L.append("## Frames read from text")
    L.append("")
    L.append("Random frame pairs at any relative angle, every element rounded to 6 or 9 "
             "decimals; the truth is the exact answer for the nearest rotations of the "
             "rounded frames. The last row rebuilds each rounded frame with "
             "`xxxtlgt(column 1, column 2)` before the call.")
    L.append("")
    L.append("| frames | `xxximpr(A, A)` rejected |")
    L.append("|---|---:|")
    for row in TEXT_ROWS:
        L.append(f"| {row} | {100 * self_rejected[row]:.1f} % |")
    L.append("")
    for e in FRAME_ENTRIES:
        L.append(f"### `{e}`, frames from text")
        L.append("")
        entry_table(L, text, e, TEXT_ROWS)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(L).rstrip("\n") + "\n")


def smoke_failures(table, text, self_rejected, notes):
    """Bounds a quick run must meet; loose, so only a real fault trips them."""
    bad = []
    for row, limit in (("[1e-4, 1)", 1e-11), ("[1, 3)", 1e-13)):
        for e in ENTRIES:
            s = table[row][e]
            if e != "xxxtlgt" and s.rejected:
                bad.append(f"{e} rejected {s.rejected} well-conditioned calls in {row}")
            mx = s.summary()[0]
            if mx is not None and mx > limit:
                bad.append(f"{e} error {mx:.2e} above {limit:g} in {row}")
    for what, bound, got, _ in bound_rows(table, notes):
        if got is not None and got > bound:
            bad.append(f"{what}: {fmt(got)} above the stated {fmt(bound)} rad")
    # Tighter than the stated bound: a wrong rotation is off by about 2 rad,
    # and this must catch it even at --quick's few samples.
    for e in FRAME_ENTRIES:
        mx = table[QUAT_HALF][e].summary()[0]
        if mx is None or mx > 1e-6:
            bad.append(f"{e} error {fmt(mx)} on exact half turns built from quaternions: "
                       "the wrong rotation")
    if self_rejected["6 decimals, rebuilt with xxxtlgt"] != 0:
        bad.append("rebuilt frames still rejected by xxximpr(A, A)")
    return bad


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("library", nargs="?", help="path of libkestrovane (default: "
                   "$KESTROVANE_LIBRARY, else build/src/libkestrovane.so)")
    p.add_argument("--quick", action="store_true", help="small corpus, smoke-test bounds")
    p.add_argument("--output", help="report path (default docs/accuracy.md)")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("-n", type=int, help="calls per entry and range (default 10000, quick 40)")
    p.add_argument("--text-n", type=int,
                   help="calls per row of frames from text (default: -n, at most 100000)")
    p.add_argument("--jobs", type=int, default=1,
                   help="processes for the binned corpus (the figures do not depend on it)")
    args = p.parse_args()
    if args.n is None:
        args.n = 40 if args.quick else 10000
    lib_path = (args.library or os.environ.get("KESTROVANE_LIBRARY")
                or os.path.join(ROOT, "build", "src", "libkestrovane.so"))
    out = args.output or os.path.join(ROOT, "docs", "accuracy.md")
    lib = Lib(lib_path)
    text_n = args.text_n or min(args.n, 100000)
    t0 = time.time()
    progress = lambda name: print(f"accuracy: {name} done [{time.time() - t0:.0f} s]",
                                  file=sys.stderr)
    # The diagnostic lines of rejected calls go to our stdout; keep them off
    # the report's way by sending them to the null device.
    sys.stdout.flush()
    saved = os.dup(1)
    null = os.open(os.devnull, os.O_WRONLY)
    os.dup2(null, 1)
    try:
        table, notes = run_bins(lib, args.n, args.seed, progress, args.jobs)
        text, self_rejected = run_text(lib, text_n, args.seed, progress, args.jobs)
    finally:
        os.dup2(saved, 1)
        os.close(null)
        os.close(saved)
    write_report(out, args, lib_path, table, notes, text, self_rejected, time.time() - t0,
                 text_n)
    print(f"accuracy: wrote {out}", file=sys.stderr)
    if args.quick:
        bad = smoke_failures(table, text, self_rejected, notes)
        for b in bad:
            print(f"accuracy: FAIL {b}", file=sys.stderr)
        return 1 if bad else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
