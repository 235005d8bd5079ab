"""What a numpy user relies on beyond the bits: orientation, shapes, out=,
in-place use, argument errors, failures, the namespace and the version,
memory, fork and Ctrl-C."""

import os
import pickle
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
    assert c1.shape == (3, 3) and angle1.shape == () and isinstance(angle1, np.ndarray)
    assert kv.impr(frames[:, :1], frames[:1, :]).shape == (4, 5, 3)
    assert kv.rotm(np.zeros((0, 3))).shape == (0, 3, 3)
    assert kv.trcable(np.zeros((2, 4, 3)), np.zeros(3), np.eye(3)).shape == (2, 4, 3)
    assert kv.trcable(np.zeros((4, 3)), np.zeros((5, 1, 3)), np.eye(3)).shape == (5, 1, 4, 3)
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


class Refuses:
    """An array-like whose conversion raises what it is given."""

    def __init__(self, exc):
        self.exc = exc

    def __array__(self, dtype=None):
        raise self.exc


@pytest.mark.parametrize("call,exc,pattern", [
    (lambda: kv.rotm([1.0, 2.0]), ValueError, r"rotvec must have shape \(\.\.\., 3\), got \(2,\)"),
    (lambda: kv.extr(np.eye(4)), ValueError, r"mat must have shape \(\.\.\., 3, 3\)"),
    (lambda: kv.axis(np.eye(3), np.eye(3), [[0.5, 1]] * 2 + [[1, 2, 3]]),
     TypeError, "ratio"),  # ragged: cannot be read as numbers
    (lambda: kv.axis(np.eye(3), np.eye(3), None), TypeError, "ratio: None"),
    (lambda: kv.tlgt(["a", "b", "c"], [0, 1, 0]), TypeError, "tangent"),
    (lambda: kv.tlgt(np.array([1, None, 2], object), [0, 1, 0]), TypeError, "tangent"),
    (lambda: kv.veg2([1, 2, 3], np.ones((3, 3), complex)), TypeError, "mat"),
    (lambda: kv.rotm([1j, 0, 0]), TypeError, "rotvec"),
    (lambda: kv.state_write(*kv.new_store(1), 0, np.zeros((1, 3), complex), np.zeros((1, 3, 3))),
     TypeError, "pos"),
    (lambda: kv.new_store(2.7), TypeError, "integer"),
    (lambda: kv.state_read(*kv.new_store(2), 1.0), TypeError, "integer"),
    (lambda: kv.trcable(np.zeros((4, 2)), np.zeros(3), np.eye(3)), ValueError, "points"),
    (lambda: kv.trcable(np.zeros((4, 3)), np.zeros(2), np.eye(3)), ValueError, "origin"),
    (lambda: kv.trcable(np.zeros((2, 4, 3)), np.zeros((3, 3)), np.eye(3)), ValueError, "origin"),
    (lambda: kv.state_read(*kv.new_store(2), 3), ValueError, "slot must be 0, 1 or 2"),
    (lambda: kv.state_write(*kv.new_store(2), 0, np.zeros((3, 3)), np.zeros((2, 3, 3))),
     ValueError, "pos must have shape"),
    (lambda: kv.state_read([[0.0] * 3] * 3, kv.new_store(1)[1], 0), TypeError, "pos_store"),
    (lambda: kv.extr(np.eye(3), errors="maks"), ValueError, "errors"),
    (lambda: kv.rotm(np.zeros(3), threads=0), ValueError, "threads"),
    (lambda: kv.rotm(np.zeros(3), threads=2.0), TypeError, "threads"),
])
def test_argument_errors_name_the_argument(call, exc, pattern):
    with pytest.raises(exc, match=pattern):
        call()


@pytest.mark.parametrize("exc", [MemoryError("Unable to allocate"), KeyboardInterrupt(),
                                 RuntimeError("own")])
def test_other_exceptions_pass_through_conversion(exc):
    for call in (lambda x: kv.rotm(x), lambda x: kv.impr(np.eye(3), x),
                 lambda x: kv.trcable(x, np.zeros(3), np.eye(3)),
                 lambda x: kv.state_write(*kv.new_store(1), 0, x, np.zeros((1, 3, 3)))):
        with pytest.raises(type(exc)):
            call(Refuses(exc))


def test_failure_raises_with_code_index_check_and_line(capfd):
    frames = np.stack([np.eye(3)] * 6).reshape(2, 3, 3, 3)
    frames[1, 2] *= 1.2
    with pytest.raises(kv.KestrovaneError) as e:
        kv.axis(np.eye(3), frames, 0.5)
    assert (e.value.routine, e.value.code, e.value.index) == ("interpolated_frame", 1, (1, 2))
    assert (e.value.check, e.value.line) == ("frame_b_lengths", " ***xxximpr* ERROR:            1")
    assert "column lengths" in str(e.value)
    # Code 1 again, from the trace check: another check, line and message.
    with pytest.raises(kv.KestrovaneError) as e2:
        kv.impr(np.eye(3), 1.03 * np.eye(3))
    assert (e2.value.code, e2.value.index, e2.value.check) == (1, None, "trace")
    assert e2.value.line == " ***xxxextr* ERROR: " and str(e2.value) != str(e.value)

    bad = np.stack([np.eye(3), 1.03 * np.eye(3), np.eye(3)])
    with pytest.raises(kv.KestrovaneError) as e:
        kv.extr(bad)
    assert (e.value.code, e.value.index) == (1, 1) and "not a rotation" in str(e.value)
    with pytest.raises(kv.KestrovaneError) as e:
        kv.transfo(np.eye(3), bad)
    assert (e.value.routine, e.value.code, e.value.index, e.value.check) == \
        ("relative_rotation_matrix", None, 1, "trace")
    with pytest.raises(kv.KestrovaneError) as e:
        kv.tlgt([[1.0, 0, 0], [1.0, 0, 0]], [[0, 1.0, 0], [2.0, 0, 0]])
    assert (e.value.code, e.value.index, e.value.check) == (3, 1, "parallel")
    assert "parallel" in str(e.value) and e.value.line == " ***xxxtlgt* ERROR:            3"
    with pytest.raises(kv.KestrovaneError) as e:
        kv.trcable(np.zeros((0, 3)), np.zeros(3), 1.2 * np.eye(3))  # checked even with no points
    assert (e.value.routine, e.value.code, e.value.index) == ("local_points", 1, None)
    assert isinstance(e.value, ValueError)
    # It survives pickling (process pools send it back to the parent).
    again = pickle.loads(pickle.dumps(e.value))
    assert (again.code, again.index, again.check, again.line, str(again)) == \
        (e.value.code, e.value.index, e.value.check, e.value.line, str(e.value))
    assert capfd.readouterr().out == ""


def test_a_masked_call_prints_nothing(capfd):
    many = np.broadcast_to(1.2 * np.eye(3), (10_000, 3, 3))
    v, ok, codes = kv.impr(np.eye(3), many, errors="mask")
    assert not ok.any() and (codes == 1).all() and np.isnan(v).all()
    out = capfd.readouterr()
    assert out.out == "" and out.err == ""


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
    # NaN passes every check.
    v, ok, codes = kv.impr(np.eye(3), np.full((3, 3), np.nan), errors="mask")
    assert ok and codes == 0 and np.isnan(v).all()


ALIASES = {"rotm": "rotation_matrix", "extr": "rotation_vector", "impr": "relative_rotation_vector",
           "axis": "interpolated_frame", "transfo": "relative_rotation_matrix",
           "tlgt": "frame_from_tangent", "prod": "matrix_product", "veg2": "local_components",
           "trcable": "local_points"}


def test_namespace_names_and_version():
    for c_name, name in ALIASES.items():
        assert getattr(kv, c_name) is getattr(kv, name)
        assert "xxx" + c_name in getattr(kv, name).__doc__  # a C reader finds it
        assert {c_name, name} <= set(kv.__all__)
    assert all(hasattr(kv, n) for n in kv.__all__)
    text = open(os.path.join(REPO, "CMakeLists.txt")).read()
    assert kv.__version__ == re.search(r"project\(Kestrovane VERSION ([0-9.]+)", text).group(1)
    assert kv.marker() == 1
    assert kv.math_mode in ("system", "portable")


def test_entries_cover_exactly_the_export_list():
    with open(os.path.join(REPO, "src", "boundary", "exports.txt")) as f:
        exports = {line.strip() for line in f if line.strip()}
    covered = {"xxx" + c for c in ALIASES} | {"xxxstate", "TOLVENARK_ZENT_INTERNAL_Kestrovane"}
    assert covered == exports


def test_help_shows_no_private_names():
    import pydoc
    text = pydoc.render_doc(kv, renderer=pydoc.plaintext)
    # The extension and the version file are modules of the package, listed
    # as such; the signatures and docs must not show private names.
    text = re.sub(r"PACKAGE CONTENTS\n(    .*\n)+", "", text)
    private = [n for n in re.findall(r"(?<![\w.])_[A-Za-z]\w*", text)]
    assert not private, private[:10]


def test_the_kept_result_block_is_reused_seen_and_released():
    import tracemalloc
    rng = np.random.default_rng(5)
    w = rng.normal(size=(100_000, 3))  # 7.2 MB of matrices
    want = np.concatenate([kv.rotm(w[i:i + 1000]) for i in range(0, len(w), 1000)])
    kv.release_memory()
    tracemalloc.start()
    try:
        first = kv.rotm(w)
        assert_bits(first, want)
        first[...] = np.nan
        nbytes = first.nbytes
        del first  # its block is kept, and tracemalloc still counts it ...
        assert tracemalloc.get_traced_memory()[0] >= nbytes
        again = kv.rotm(w)  # ... and filled afresh here
        assert_bits(again, want)
        other = kv.rotm(w[::-1])  # a second live block of the same size
        assert not np.shares_memory(again, other)
        assert_bits(other, want[::-1])
        again.resize((50_000, 3, 3), refcheck=False)  # numpy's realloc through the same handler
        assert_bits(again, want[:50_000])
        del again
        del other  # kept
        assert kv.release_memory() == nbytes
        assert kv.release_memory() == 0
        assert tracemalloc.get_traced_memory()[0] < nbytes // 2
    finally:
        tracemalloc.stop()


def rotm_threaded(w):
    return kv.rotm(w, threads=3)


def test_safe_across_fork():
    import multiprocessing
    rng = np.random.default_rng(9)
    w = rng.normal(size=(200_000, 3))
    want = kv.rotm(w, threads=4)  # threads ran in the parent before the fork
    ctx = multiprocessing.get_context("fork")
    with ctx.Pool(2) as pool:
        got = pool.map(rotm_threaded, [w[:100_000], w[100_000:]])
    assert_bits(np.concatenate(got), want)


def test_ctrl_c_stops_a_long_call():
    """SIGINT while a long call runs: KeyboardInterrupt, and out= holds only
    finished elements or what it held before."""
    import signal
    import threading
    n = 2_000_000
    a = np.broadcast_to(np.eye(3), (n, 3, 3))
    b = np.broadcast_to(kv.rotm([0.1, 0.2, 0.3]), (n, 3, 3))
    out = (np.full((n, 3, 3), np.nan), np.full(n, np.nan))
    want = kv.axis(np.eye(3), b[0], 0.5)

    def interrupt():
        # The call is under way once its first element is written.
        while np.isnan(out[1][0]):
            pass
        signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

    helper = threading.Thread(target=interrupt)
    helper.start()
    with pytest.raises(KeyboardInterrupt):
        kv.axis(a, b, 0.5, out=out, threads=1)
    helper.join()
    done = ~np.isnan(out[1])
    assert 0 < done.sum() < n
    assert_bits(out[0][done], np.broadcast_to(want[0], out[0][done].shape))
    assert np.isnan(out[0][~done]).all()


def test_typed_usage_passes_mypy_strict_and_runs(tmp_path):
    import subprocess
    import sys
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "usage_typed.py")
    r = subprocess.run([sys.executable, script], capture_output=True, text=True, cwd=str(tmp_path))
    assert r.returncode == 0, r.stderr
    pytest.importorskip("mypy", reason="mypy (Debian's python3-mypy) is not installed")
    r = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental",
                        "--cache-dir", os.devnull, script], capture_output=True, text=True,
                       cwd=str(tmp_path))
    assert r.returncode == 0, r.stdout + r.stderr


def test_default_threads_follow_the_affinity_mask_and_the_cap(tmp_path):
    import subprocess
    import sys
    probe = "import os, kestrovane as kv; print(kv._loops.default_threads(), len(os.sched_getaffinity(0)))"
    if not hasattr(os, "sched_getaffinity"):
        pytest.skip("no affinity mask on this platform")
    for cap, want in [(None, None), ("2", 2), ("0", None), ("many", None)]:
        env = dict(os.environ)
        env.pop("KESTROVANE_NUM_THREADS", None)
        if cap is not None:
            env["KESTROVANE_NUM_THREADS"] = cap
        out = subprocess.run([sys.executable, "-c", probe], env=env, capture_output=True,
                             text=True, check=True, cwd=str(tmp_path)).stdout.split()
        got, cpus = int(out[0]), int(out[1])
        assert got == (min(want, cpus) if want else cpus), (cap, got, cpus)


def test_the_extension_exports_only_its_init():
    import ctypes
    from kestrovane import _loops
    ext = ctypes.CDLL(_loops.__file__)
    assert hasattr(ext, "PyInit__loops")
    # The kernels stay private to the extension: no other copy of the
    # library in the process can bind to them, nor they to it.
    for name in ("kvk_rotm", "kvk_axis_rows", "xxxrotm", "xxxaxis"):
        assert not hasattr(ext, name), name
