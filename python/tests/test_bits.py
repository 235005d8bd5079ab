"""Every entry against the library called element by element (ctypes), bit
for bit, over one seeded corpus that includes rejected elements, strided and
broadcast inputs; the same bits, masks and codes on every thread count; and
the other math mode, built and checked the same way."""

import ctypes
import os
import subprocess
import sys

import numpy as np
import pytest

import kestrovane as kv
from conftest import PYNAME, REPO, assert_bits, build_library

rng = np.random.default_rng(20261223)


def rotvecs(n):
    w = rng.normal(size=(n, 3)) * rng.uniform(0, np.pi, size=(n, 1)) / np.sqrt(3)
    w[0] = 0.0
    w[1] = [-0.0, 0.0, -0.0]
    w[2] = [np.pi, 0, 0]  # half turn
    w[3] = [0, (np.pi - 1e-4), 0]  # the near-half-turn band
    w[4] = [1e-9, -2e-9, 3e-9]
    w[5] = [40.0, -3.0, 7.0]  # angle not reduced
    return w


def rotations(n):
    return kv.rotm(rotvecs(n))


def corpus_frames(n):
    """Sound frames, slightly unsound ones that pass, and ones each check
    rejects."""
    f = rotations(n)
    f[6] = 1.03 * np.eye(3)  # lengths pass, trace out of range
    f[7] = 1.2 * np.eye(3)  # lengths rejected
    f[8] = f[8] * (1 + 1e-7)
    f[9] = f[9] + 1e-5 * rng.normal(size=(3, 3))
    f[10] = np.nan  # passes every check
    f[11] = rng.normal(size=(3, 3))  # garbage
    return f


N = 40


def reference(ref, name, ins, out_kinds, shape):
    """Expected outputs, ok and codes over the broadcast shape `shape`."""
    outs = [np.empty(shape + {"mat": (3, 3), "vec": (3,), "scal": ()}[k]) for k in out_kinds]
    ok = np.ones(shape, bool)
    codes = np.zeros(shape, np.int32)
    for idx in np.ndindex(*shape):
        res, status, code = ref.call(name, [a[idx] for a in ins], out_kinds)
        for o, r in zip(outs, res):
            o[idx] = np.nan if status else r
        ok[idx], codes[idx] = not status, code if status else 0
    return outs, ok, codes


def lead(a, core):
    return a.shape[: a.ndim - core]


CASES = [
    # name, inputs (numpy layout), input core dims, output kinds
    ("rotm", lambda: [rotvecs(N)], [1], ["mat"]),
    ("extr", lambda: [np.concatenate([corpus_frames(N), rng.normal(size=(4, 3, 3))])], [2], ["vec"]),
    ("impr", lambda: [corpus_frames(N)[rng.permutation(N)], corpus_frames(N)], [2, 2], ["vec"]),
    ("axis", lambda: [corpus_frames(N)[rng.permutation(N)], corpus_frames(N),
                      rng.uniform(-0.5, 1.5, N)], [2, 2, 0], ["mat", "scal"]),
    ("transfo", lambda: [corpus_frames(N)[rng.permutation(N)], corpus_frames(N)], [2, 2], ["mat"]),
    ("tlgt", lambda: [np.concatenate([rng.normal(size=(N, 3)), [[1, 0, 0], [0, 0, 0], [2, 0, 0],
                                                                [1e200, 0, 0], [1, 1e-170, 0]]]),
                      np.concatenate([rng.normal(size=(N, 3)), [[0, 0, 0], [0, 1, 0], [-3, 0, 0],
                                                                [0, 1, 0], [1, 0, 0]]])],
     [1, 1], ["mat"]),
    ("prod", lambda: [rng.normal(size=(N, 3, 3)), rng.normal(size=(N, 3, 3))], [2, 2], ["mat"]),
    ("veg2", lambda: [rng.normal(size=(N, 3)), rotations(N)], [1, 2], ["vec"]),
]


CAN_FAIL = {"extr", "impr", "axis", "transfo", "tlgt"}


@pytest.mark.parametrize("name,make,cores,out_kinds", CASES, ids=[c[0] for c in CASES])
def test_elementwise_bits_and_masks(ref, capfd, name, make, cores, out_kinds):
    ins = make()
    shape = lead(ins[0], cores[0])
    want, ok, codes = reference(ref, name, ins, out_kinds, shape)
    lines = capfd.readouterr().out.splitlines()  # the library's, one per failing element
    fn = getattr(kv, PYNAME[name])
    res = fn(*ins, errors="mask") if name in CAN_FAIL else fn(*ins)
    res = res if isinstance(res, tuple) else (res,)
    for k, (g, w) in enumerate(zip(res, want)):
        assert_bits(g, w, "%s output %d" % (name, k), nan_any=True)
    if name in CAN_FAIL:
        np.testing.assert_array_equal(res[len(want)], ok)
        np.testing.assert_array_equal(res[len(want) + 1], codes)
        assert not ok.all(), "the corpus should hold rejected elements"
        assert len(lines) == int((~ok).sum())
        # Raise mode: each failing element in turn raises, carrying the line
        # the library printed for it; the accepted elements give the same bits.
        for i, line in zip(np.flatnonzero(~ok), lines):
            with pytest.raises(kv.KestrovaneError) as e:
                fn(*[a[i] for a in ins])
            assert e.value.line == line and e.value.index is None and line in str(e.value)
            assert e.value.code == (None if name == "transfo" else codes[i])
        res = fn(*[np.ascontiguousarray(a[ok]) for a in ins])
        res = res if isinstance(res, tuple) else (res,)
        for k, (g, w) in enumerate(zip(res, want)):
            assert_bits(g, w[ok], "%s output %d, errors='raise'" % (name, k), nan_any=True)
    # Nothing of the package's reaches file descriptor 1.
    assert capfd.readouterr().out == ""


@pytest.mark.parametrize("name,make,cores,out_kinds", CASES, ids=[c[0] for c in CASES])
def test_broadcast_and_strided_inputs_give_the_same_bits(ref, capfd, name, make, cores, out_kinds):
    """The first input against all others crosswise, from strided views."""
    ins = [a[:6] for a in make()]
    # Fortran-ordered copies: every core and leading stride differs from C.
    ins = [np.asfortranarray(a) for a in ins]
    b_ins = [ins[0][:, None]] + [a[None, :] for a in ins[1:]]
    if len(ins) == 1:
        b_ins = [np.stack([ins[0], ins[0][::-1]])]
    shape = np.broadcast_shapes(*[lead(a, c) for a, c in zip(b_ins, cores)])
    full = [np.broadcast_to(a, shape + a.shape[a.ndim - c:]) for a, c in zip(b_ins, cores)]
    want, ok, codes = reference(ref, name, full, out_kinds, shape)
    fn = getattr(kv, PYNAME[name])
    res = fn(*b_ins, errors="mask") if name in CAN_FAIL else fn(*b_ins)
    res = res if isinstance(res, tuple) else (res,)
    for k, (g, w) in enumerate(zip(res, want)):
        assert_bits(g, w, "%s output %d" % (name, k), nan_any=True)


def test_local_points_bits_per_step(ref, capfd):
    """Time steps (T, n, 3) with an origin and a frame each, and one frame for
    every step: each step is the library's call for it."""
    T, n = 6, 500
    pts = rng.normal(size=(T, n, 3)) * 10
    pts[0, 0] = [np.inf, 1, 2]
    pts[1, 1] = [-0.0, 0.0, -0.0]
    origins = rng.normal(size=(T, 3))
    frames = np.stack([rotations(8)[7], corpus_frames(N)[3], np.eye(3), 1.03 * np.eye(3),
                       1.2 * np.eye(3), corpus_frames(N)[10]])  # sound, unsound twice, NaN
    want = np.full(pts.shape, np.nan)
    want_ok, want_codes = np.ones(T, bool), np.zeros(T, np.int32)
    for t in range(T):
        ierr = ctypes.c_int32(0)
        out = np.zeros(3 * n)
        status = ref.lib.xxxtrcable(ctypes.byref(ctypes.c_int32(n)), ref._p(np.ascontiguousarray(pts[t])),
                                    ref._p(origins[t].copy()), ref._p(ref.colmajor(frames[t])),
                                    ref._p(out), ctypes.byref(ierr))
        if status == 0:
            want[t] = out.reshape(n, 3)
        want_ok[t], want_codes[t] = status == 0, ierr.value if status else 0
    capfd.readouterr()
    local, ok, codes = kv.local_points(pts, origins, frames, errors="mask")
    assert_bits(local, want, nan_any=True)  # the NaN frame's NaNs: sign and payload not promised
    np.testing.assert_array_equal(ok, want_ok)
    np.testing.assert_array_equal(codes, want_codes)
    assert not want_ok.all() and want_ok[-1]
    # One frame for every step, and the steps' points shared by every frame.
    assert_bits(kv.local_points(pts[:3], origins[0], frames[0]),
                np.stack([kv.local_points(pts[t], origins[0], frames[0]) for t in range(3)]))
    assert_bits(kv.local_points(pts[0], origins[:3], frames[:3]),
                np.stack([kv.local_points(pts[0], origins[t], frames[t]) for t in range(3)]))
    with pytest.raises(kv.KestrovaneError) as e:
        kv.local_points(pts, origins, frames)
    assert (e.value.index, e.value.check) == (3, "trace")
    assert capfd.readouterr().out == ""


def ref_i32(v):
    return ctypes.byref(ctypes.c_int32(v))


def test_state_round_trip_bits(ref):
    n = 7
    pos_store, frame_store = kv.new_store(n)
    pos_store[...] = rng.normal(size=pos_store.shape)
    frame_store[...] = rng.normal(size=frame_store.shape)
    pos_store[0, 1, 0] = -0.0
    frame_store.reshape(-1)[:1] = np.frombuffer(np.uint64(0x7FF8DEADBEEF0001).tobytes(), np.float64)
    before = pos_store.copy(), frame_store.copy()
    # The library's own read, as the reference: its layout is the stores'.
    want_p, want_f = np.zeros(3 * n), np.zeros(9 * n)
    ref.lib.xxxstate(ref_i32(0), ref_i32(1), ref_i32(n), ref._p(pos_store),
                     ref._p(np.ascontiguousarray(frame_store.swapaxes(2, 3))), ref._p(want_p),
                     ref._p(want_f))
    for stores in [(pos_store, frame_store),  # the library's layout
                   (pos_store.copy(), np.ascontiguousarray(frame_store))]:  # another one
        p, f = kv.state_read(*stores, 1)
        assert p.flags.c_contiguous and f.flags.c_contiguous
        assert_bits(p, want_p.reshape(n, 3))
        assert_bits(f, want_f.reshape(n, 3, 3).swapaxes(1, 2))
        new_p, new_f = rng.normal(size=(n, 3)), rng.normal(size=(n, 3, 3))
        kv.state_write(*stores, 2, new_p, new_f)
        assert_bits(stores[0][:, 2], new_p)
        assert_bits(stores[1][:, 2], new_f)
        assert_bits(stores[0][:, :2], before[0][:, :2])
        assert_bits(stores[1][:, :2], before[1][:, :2])


def threaded_corpus(n):
    """n elements for every fallible entry, with rejected ones spread over
    every chunk."""
    a = kv.rotm(rng.normal(size=(n, 3)))
    b = kv.rotm(rng.normal(size=(n, 3)))
    bad = rng.choice(n, n // 50, replace=False)
    b[bad[::2]] *= 1.2
    b[bad[1::2]] *= 1.03
    return a, b, rng.uniform(-0.5, 1.5, n), bad


def test_every_thread_count_gives_the_same_bits_masks_and_first_failure():
    n = 150_000  # enough for four threads of the smallest share
    a, b, ratio, bad = threaded_corpus(n)
    calls = [
        lambda t, m: kv.interpolated_frame(a, b, ratio, errors=m, threads=t),
        lambda t, m: kv.relative_rotation_vector(a[:, None], b[:, None], errors=m,
                                                 threads=t),
        lambda t, m: kv.rotation_vector(b, errors=m, threads=t),
        lambda t, m: kv.frame_from_tangent(b[:, 0], b[:, 1] * (np.arange(n) % 97 != 0)[:, None],
                                           errors=m, threads=t),
    ]
    for call in calls:
        want = call(1, "mask")
        want_err = None
        try:
            call(1, "raise")
        except kv.KestrovaneError as e:
            want_err = (e.index, e.code, e.check)
        assert want_err is not None
        for t in (2, 3, 4, None):
            got = call(t, "mask")
            for g, w in zip(got, want):
                assert_bits(g, w) if g.dtype == np.float64 else np.testing.assert_array_equal(g, w)
            with pytest.raises(kv.KestrovaneError) as e:
                call(t, "raise")
            assert (e.value.index, e.value.code, e.value.check) == want_err
        # The first failure in C order, whoever computed it.
        first = np.unravel_index(np.flatnonzero(~want[-2])[0], want[-2].shape)
        assert want_err[0] == (int(first[0]) if len(first) == 1 else tuple(map(int, first)))
    # The cannot-fail entries and steps of points, likewise.
    w = rng.normal(size=(n, 3))
    for t in (2, 3, 4, None):
        assert_bits(kv.rotation_matrix(w, threads=t), kv.rotation_matrix(w, threads=1))
        assert_bits(kv.matrix_product(a, b, threads=t), kv.matrix_product(a, b, threads=1))
    pts = rng.normal(size=(40, 20_000, 3))
    want = kv.local_points(pts, w[:40], a[:40], threads=1)
    for t in (2, 3, 4, None):
        assert_bits(kv.local_points(pts, w[:40], a[:40], threads=t), want)
    one = rng.normal(size=(300_000, 3))
    assert_bits(kv.local_points(one, w[0], a[0], threads=4), kv.local_points(one, w[0], a[0], threads=1))


OTHER = {"system": "portable", "portable": "system"}[kv.math_mode]


@pytest.mark.skipif(os.environ.get("KESTROVANE_EXPECT_MATH") is not None,
                    reason="already the run in the other math mode")
def test_the_other_math_mode(tmp_path):
    """The package built with KESTROVANE_MATH set to the other mode, against
    the library built in that mode: this file's tests again, in a child."""
    site = tmp_path / "site"
    env = dict(os.environ, KESTROVANE_MATH=OTHER)
    r = subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--no-deps",
                        "--no-build-isolation", "--target", str(site), os.path.join(REPO, "python")],
                       env=env, capture_output=True, text=True)
    assert r.returncode == 0, r.stdout[-3000:] + r.stderr[-3000:]
    lib = build_library(OTHER, tmp_path)
    env = dict(os.environ, PYTHONPATH=str(site), KESTROVANE_REFERENCE=lib,
               KESTROVANE_EXPECT_MATH=OTHER)
    env.pop("KESTROVANE_MATH", None)
    r = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider",
                        os.path.abspath(__file__)], env=env, cwd=str(tmp_path),
                       capture_output=True, text=True)
    assert r.returncode == 0, r.stdout[-5000:] + r.stderr[-3000:]


def test_math_mode_is_the_one_built():
    assert kv.math_mode == os.environ.get("KESTROVANE_EXPECT_MATH", kv.math_mode)
    assert kv.math_mode in ("system", "portable")
