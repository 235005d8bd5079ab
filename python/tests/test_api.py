"""What a numpy user relies on beyond the bits: orientation, shapes, out=,
in-place use, argument errors, failures, the namespace and the version."""

import os
import re

import numpy as np
import pytest

import kestrovane as kv
from conftest import REPO, assert_bits

QUARTER_Z = np.array([[0.0, -1.0, 0.0], [1.0, 0.0, 0.0], [0.0, 0.0, 1.0]])  # [row, col]


def test_matrices_are_indexed_row_col():
    # A quarter turn about z carries x onto y: first column (0, 1, 0).
    m = kv.rotm([0.0, 0.0, np.pi / 2])
    np.testing.assert_allclose(m, QUARTER_Z, atol=1e-15)
    np.testing.assert_allclose(kv.extr(QUARTER_Z), [0, 0, np.pi / 2], rtol=1e-15)
    # The tangent frame's first axis is frame[:, 0], its normal frame[:, 2].
    f = kv.tlgt([0.0, 0.0, 2.0], [1.0, 0.0, 0.0])
    assert_bits(f[:, 0], [0.0, 0.0, 1.0])
    np.testing.assert_allclose(f[:, 2], [0, 1, 0], atol=1e-15)
    # veg2 gives components along the columns; prod is the usual product.
    np.testing.assert_allclose(kv.veg2([0.0, 1.0, 0.0], QUARTER_Z), [1, 0, 0], atol=1e-15)
    a, b = np.arange(9.0).reshape(3, 3), np.arange(9.0, 18.0).reshape(3, 3)
    assert_bits(kv.prod(a, b), a @ b)  # integers: exact in any order
    # The quarter turn about z at origin (1, 1, 0): (1, 2, 0) becomes (1, 0, 0).
    np.testing.assert_allclose(kv.trcable([[1.0, 2.0, 0.0]], [1.0, 1.0, 0.0], QUARTER_Z),
                               [[1, 0, 0]], atol=1e-15)


def test_shapes_broadcast_and_scalars():
    rng = np.random.default_rng(1)
    frames = kv.rotm(rng.normal(size=(4, 5, 3)))
    assert frames.shape == (4, 5, 3, 3) and frames.flags.c_contiguous
    c, angle = kv.axis(np.eye(3), frames, np.linspace(0, 1, 5))
    assert c.shape == (4, 5, 3, 3) and angle.shape == (4, 5)
    c1, angle1 = kv.axis(np.eye(3), frames[2, 3], 0.25)
    assert c1.shape == (3, 3) and isinstance(angle1, np.float64)
    assert kv.impr(frames[:, :1], frames[:1, :]).shape == (4, 5, 3)
    assert kv.rotm(np.zeros((0, 3))).shape == (0, 3, 3)
    assert kv.trcable(np.zeros((2, 4, 3)), np.zeros(3), np.eye(3)).shape == (2, 4, 3)
    with pytest.raises(ValueError, match="frame_b"):
        kv.impr(frames[:, :4], frames)


def test_out_and_in_place():
    rng = np.random.default_rng(2)
    w = rng.normal(size=(10, 3))
    out = np.empty((10, 3, 3))
    assert kv.rotm(w, out=out) is out
    assert_bits(out, kv.rotm(w))
    # An output written over its own input, element by element.
    v = w.copy()
    assert kv.veg2(v, out, out=v) is v
    assert_bits(v, kv.veg2(w, out))
    # An output that overlaps an input in another layout reads from a copy.
    m = kv.rotm(w)
    want = kv.prod(m[:1], m)
    assert_bits(kv.prod(m[:1], m, out=m), want)
    # trcable reads a C-contiguous float64 run in place and may write over it.
    pts = rng.normal(size=(1000, 3))
    want = kv.trcable(pts, [1.0, 2.0, 3.0], m[0])
    assert kv.trcable(pts, [1.0, 2.0, 3.0], m[0], out=pts) is pts
    assert_bits(pts, want)
    with pytest.raises(ValueError, match="out must have shape"):
        kv.rotm(w, out=np.empty((10, 3)))
    with pytest.raises(TypeError, match="float64"):
        kv.rotm(w, out=np.empty((10, 3, 3), np.float32))


@pytest.mark.parametrize("call,exc,pattern", [
    (lambda: kv.rotm([1.0, 2.0]), ValueError, r"rotvec must have shape \(\.\.\., 3\), got \(2,\)"),
    (lambda: kv.extr(np.eye(4)), ValueError, r"mat must have shape \(\.\.\., 3, 3\)"),
    (lambda: kv.axis(np.eye(3), np.eye(3), [[0.5, 1]] * 2 + [[0, 1]] * 0 + [[1, 2, 3]]),
     TypeError, "ratio"),  # ragged: cannot be read as numbers
    (lambda: kv.tlgt(["a", "b", "c"], [0, 1, 0]), TypeError, "tangent"),
    (lambda: kv.veg2([1, 2, 3], np.ones((3, 3), complex)), TypeError, "mat"),
    (lambda: kv.trcable(np.zeros((4, 2)), np.zeros(3), np.eye(3)), ValueError, "points"),
    (lambda: kv.trcable(np.zeros((4, 3)), np.zeros(2), np.eye(3)), ValueError, "origin"),
    (lambda: kv.trcable(np.zeros((4, 3)), np.zeros(3), np.eye(3)[None]), ValueError, "frame"),
    # Past the library's 32-bit count, rejected before anything is copied.
    (lambda: kv.trcable(np.broadcast_to(np.zeros(3), (2**31, 3)), np.zeros(3), np.eye(3)),
     ValueError, "32 bits"),
    (lambda: kv.state_read(*kv.new_store(2), 3), ValueError, "slot must be 0, 1 or 2"),
    (lambda: kv.state_write(*kv.new_store(2), 0, np.zeros((3, 3)), np.zeros((2, 3, 3))),
     ValueError, "pos must have shape"),
    (lambda: kv.state_read([[0.0] * 3] * 3, kv.new_store(1)[1], 0), TypeError, "pos_store"),
    (lambda: kv.extr(np.eye(3), errors="ignore"), ValueError, "errors"),
])
def test_argument_errors_name_the_argument(call, exc, pattern):
    with pytest.raises(exc, match=pattern):
        call()


def test_failure_raises_with_code_index_and_words(capfd):
    frames = np.stack([np.eye(3)] * 6).reshape(2, 3, 3, 3)
    frames[1, 2] *= 1.2
    with pytest.raises(kv.KestrovaneError) as e:
        kv.axis(np.eye(3), frames, 0.5)
    assert (e.value.routine, e.value.code, e.value.index) == ("axis", 1, (1, 2))
    assert "column lengths" in str(e.value)
    assert capfd.readouterr().out == " ***xxximpr* ERROR:            1\n"

    bad = np.stack([np.eye(3), 1.03 * np.eye(3), np.eye(3)])
    with pytest.raises(kv.KestrovaneError) as e:
        kv.extr(bad)
    assert (e.value.code, e.value.index) == (1, 1) and "not a rotation" in str(e.value)
    with pytest.raises(kv.KestrovaneError) as e:
        kv.transfo(np.eye(3), bad)
    assert (e.value.routine, e.value.code, e.value.index) == ("transfo", None, 1)
    with pytest.raises(kv.KestrovaneError) as e:
        kv.tlgt([[1.0, 0, 0], [1.0, 0, 0]], [[0, 1.0, 0], [2.0, 0, 0]])
    assert (e.value.code, e.value.index) == (3, 1) and "parallel" in str(e.value)
    with pytest.raises(kv.KestrovaneError) as e:
        kv.trcable(np.zeros((0, 3)), np.zeros(3), 1.2 * np.eye(3))  # checked even with no points
    assert (e.value.routine, e.value.code, e.value.index) == ("trcable", 1, None)
    assert isinstance(e.value, ValueError)


def test_mask_marks_failures_with_nan():
    a = np.stack([np.eye(3), 1.2 * np.eye(3), QUARTER_Z])
    c, angle, ok, codes = kv.axis(np.eye(3), a, 0.5, errors="mask")
    np.testing.assert_array_equal(ok, [True, False, True])
    np.testing.assert_array_equal(codes, [0, 1, 0])
    assert np.isnan(c[1]).all() and np.isnan(angle[1]) and not np.isnan(c[[0, 2]]).any()
    v, ok, codes = kv.impr(a, np.eye(3), errors="mask")
    np.testing.assert_array_equal(codes, [0, 2, 0])  # A does not preserve lengths
    m, ok, codes = kv.transfo(a, np.eye(3), errors="mask")
    np.testing.assert_array_equal(codes, [0, -1, 0])  # transfo has no code of its own
    assert np.isnan(m[1]).all() and np.isnan(v[1]).all()


def test_namespace_version_and_library():
    public = {n for n in dir(kv) if not n.startswith("_")}
    assert public == set(kv.__all__) - {"__version__"}
    text = open(os.path.join(REPO, "CMakeLists.txt")).read()
    assert kv.__version__ == re.search(r"project\(Kestrovane VERSION ([0-9.]+)", text).group(1)
    assert kv.marker() == 1
    # The library beside the package, unless KESTROVANE_LIBRARY chose one.
    chosen = os.environ.get("KESTROVANE_LIBRARY")
    if chosen:
        assert kv.library_path == chosen
    else:
        assert os.path.dirname(kv.library_path) == os.path.dirname(kv.__file__)


def test_entries_cover_exactly_the_export_list():
    with open(os.path.join(REPO, "src", "boundary", "exports.txt")) as f:
        exports = {line.strip() for line in f if line.strip()}
    covered = set(kv._ENTRIES.values())
    assert covered == exports, (
        "the package's entries and src/boundary/exports.txt differ: not covered by the package "
        "%s; covered but not exported %s" % (sorted(exports - covered), sorted(covered - exports)))
    assert set(kv._ENTRIES) <= set(kv.__all__)


def test_a_wrong_library_path_is_an_error_not_a_fallback(tmp_path):
    import subprocess
    import sys
    env = dict(os.environ, KESTROVANE_LIBRARY=str(tmp_path / "missing.so"))
    r = subprocess.run([sys.executable, "-c", "import kestrovane"], env=env, cwd=str(tmp_path),
                       capture_output=True, text=True)
    assert r.returncode != 0 and "missing.so" in r.stderr and "ImportError" in r.stderr


def test_large_results_reuse_a_freed_block_correctly():
    # Results of 4 MB and more come from the package's allocator, which keeps
    # the last such block freed for the next result of that size.
    rng = np.random.default_rng(5)
    w = rng.normal(size=(100_000, 3))  # 7.2 MB of matrices
    want = np.concatenate([kv.rotm(w[i:i + 1000]) for i in range(0, len(w), 1000)])
    first = kv.rotm(w)
    assert np.core.multiarray.get_handler_name(first) == "kestrovane_results"
    assert_bits(first, want)
    first[...] = np.nan
    del first  # its block is kept ...
    again = kv.rotm(w)  # ... and filled afresh here
    assert_bits(again, want)
    other = kv.rotm(w[::-1])  # a second live block of the same size
    assert not np.shares_memory(again, other)
    assert_bits(other, want[::-1])
    again.resize((50_000, 3, 3), refcheck=False)  # numpy's realloc through the same allocator
    assert_bits(again, want[:50_000])
