"""The Python binding (python/kestrovane.py) as a Python host uses it.

Run by CTest with KESTROVANE_LIBRARY naming the built library and the
binding's folder on PYTHONPATH.
"""

import contextlib
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import kestrovane as kv

try:
    import numpy
except ImportError:
    numpy = None

I = [1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0]
QUARTER_Z = [0.0, 1.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 1.0]  # a quarter turn about z
EPS = sys.float_info.epsilon


def scaled(m, s):
    return [s * v for v in m]


def matmul(a, b):
    """Column-by-column 3x3 product, integers only here so it is exact."""
    return [sum(a[r + 3 * k] * b[k + 3 * c] for k in range(3)) for c in range(3) for r in range(3)]


@contextlib.contextmanager
def captured_stdout(sink):
    """Collects what is written to file descriptor 1 (where the library's C
    stdout goes) while the block runs; appends it to the list sink."""
    sys.stdout.flush()
    saved = os.dup(1)
    with tempfile.TemporaryFile() as tmp:
        os.dup2(tmp.fileno(), 1)
        try:
            yield
        finally:
            sys.stdout.flush()
            os.dup2(saved, 1)
            os.close(saved)
            tmp.seek(0)
            sink.append(tmp.read().decode("ascii"))


class TypicalRequest(unittest.TestCase):
    def test_quarter_of_a_quarter_turn(self):
        out = []
        with captured_stdout(out):
            frame_c, angle = kv.axis(I, QUARTER_Z, 0.25)
        self.assertEqual(out, [""], "a successful call prints nothing")
        self.assertIsInstance(frame_c, list)
        self.assertIsInstance(angle, float)
        co, si = math.cos(math.pi / 8), math.sin(math.pi / 8)
        for got, want in zip(frame_c, [co, si, 0, -si, co, 0, 0, 0, 1]):
            self.assertAlmostEqual(got, want, delta=4 * EPS)
        self.assertAlmostEqual(angle, math.pi / 2, delta=2 * EPS)

    def test_marker(self):
        self.assertEqual(kv.marker(), 1)


class RejectedCalls(unittest.TestCase):
    """Each row: the call, the code it raises and the one line the library
    prints. The line comes from the routine that found the fault."""

    IMPR1 = " ***xxximpr* ERROR:            1\n"
    EXTR = " ***xxxextr* ERROR: \n"

    CASES = [
        ("axis, B stretched", lambda: kv.axis(I, scaled(I, 1.2), 0.25), "axis", 1, IMPR1),
        # 1.03 I passes both length checks; only the trace is out of range,
        # so the line is xxxextr's, found two calls deep.
        ("axis, B slightly scaled", lambda: kv.axis(I, scaled(I, 1.03), 0.25), "axis", 1, EXTR),
        ("extr, trace out of range", lambda: kv.extr(scaled(I, 2.0)), "extr", 1, EXTR),
        ("impr, B stretched", lambda: kv.impr(I, scaled(I, 1.2)), "impr", 1, IMPR1),
        ("impr, A stretched", lambda: kv.impr(scaled(I, 1.2), I), "impr", 2,
         " ***xxximpr* ERROR:            2\n"),
        ("transfo has no code", lambda: kv.transfo(I, scaled(I, 1.2)), "transfo", None, IMPR1),
        ("tlgt, zero reference", lambda: kv.tlgt([1, 0, 0], [0, 0, 0]), "tlgt", 1,
         " ***xxxtlgt* ERROR:            1\n"),
        ("tlgt, parallel", lambda: kv.tlgt([1, 0, 0], [2, 0, 0]), "tlgt", 3,
         " ***xxxtlgt* ERROR:            3\n"),
        ("trcable, no points, frame still checked",
         lambda: kv.trcable([], [0, 0, 0], scaled(I, 1.2)), "trcable", 1, IMPR1),
    ]

    def test_table(self):
        for name, call, routine, code, line in self.CASES:
            with self.subTest(name):
                out = []
                with captured_stdout(out):
                    with self.assertRaises(kv.KestrovaneError) as cm:
                        call()
                self.assertEqual(cm.exception.code, code)
                self.assertEqual(cm.exception.routine, routine)
                self.assertEqual(out, [line])


class Layouts(unittest.TestCase):
    """Exact cases: small integers keep every product and sum exact, so any
    mix-up of rows and columns in the binding shows as a wrong value."""

    A = [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 10.0]
    B = [2.0, -1.0, 0.0, 3.0, 1.0, -2.0, 0.0, 4.0, 1.0]

    def test_prod_is_column_by_column(self):
        self.assertEqual(kv.prod(self.A, self.B), matmul(self.A, self.B))

    def test_veg2_components_along_columns(self):
        v = [1.0, -2.0, 3.0]
        want = [sum(self.A[3 * c + k] * v[k] for k in range(3)) for c in range(3)]
        self.assertEqual(kv.veg2(v, self.A), want)

    def test_rotm_of_zero_is_identity_and_extr_inverts_it(self):
        self.assertEqual(kv.rotm([0.0, 0.0, 0.0]), I)
        for w in ([0.3, -0.2, 0.1], [0.0, 0.0, 2.5], [-1.0, 1.0, 0.5]):
            with self.subTest(w=w):
                for got, want in zip(kv.extr(kv.rotm(w)), w):
                    self.assertAlmostEqual(got, want, delta=16 * EPS)

    def test_trcable_points_in_a_turned_frame(self):
        # Frame: a quarter turn about z, so local = (y - oy, -(x - ox), z - oz).
        points = [1.0, 2.0, 3.0, -4.0, 0.5, 0.0]
        local = kv.trcable(points, [1.0, 1.0, 1.0], QUARTER_Z)
        self.assertEqual(len(local), 6)
        for got, want in zip(local, [1.0, 0.0, 2.0, -0.5, 5.0, -1.0]):
            self.assertAlmostEqual(got, want, delta=8 * EPS)
        self.assertEqual(kv.trcable([], [0, 0, 0], I), [])

    def test_state_round_trip_through_one_slot(self):
        n = 2
        pos_store = [float(i) for i in range(9 * n)]
        frame_store = [float(-i) for i in range(27 * n)]
        pos = [0.5 + i for i in range(3 * n)]
        frames = [0.25 * i for i in range(9 * n)]
        ps, fs, _, _ = kv.state(1, 1, pos_store, frame_store, pos, frames)
        for i in range(n):
            self.assertEqual(ps[9 * i + 3:9 * i + 6], pos[3 * i:3 * i + 3])
            self.assertEqual(fs[27 * i + 9:27 * i + 18], frames[9 * i:9 * i + 9])
            # the other slots keep their contents
            self.assertEqual(ps[9 * i:9 * i + 3], pos_store[9 * i:9 * i + 3])
            self.assertEqual(fs[27 * i + 18:27 * i + 27], frame_store[27 * i + 18:27 * i + 27])
        _, _, p2, f2 = kv.state(0, 1, ps, fs, [0.0] * (3 * n), [0.0] * (9 * n))
        self.assertEqual((p2, f2), (pos, frames))


class GuardsOfTheBinding(unittest.TestCase):
    """The library trusts lengths and slots; the binding checks them, since a
    wrong one would make the library write outside Python's arrays."""

    def test_wrong_lengths_and_slots_raise_value_error(self):
        cases = [
            ("short matrix", lambda: kv.rotm([1.0, 2.0])),
            ("long frame", lambda: kv.axis(I + [0.0], I, 0.5)),
            ("points not in threes", lambda: kv.trcable([1.0, 2.0], [0, 0, 0], I)),
            ("slot 3", lambda: kv.state(0, 3, [0.0] * 9, [0.0] * 27, [0.0] * 3, [0.0] * 9)),
            ("store too short", lambda: kv.state(0, 0, [0.0] * 8, [0.0] * 27, [0.0] * 3,
                                                 [0.0] * 9)),
        ]
        for name, call in cases:
            with self.subTest(name):
                with self.assertRaises(ValueError):
                    call()


@unittest.skipIf(numpy is None, "numpy is not installed")
class NumpyArrays(unittest.TestCase):
    def test_matrix_arrays_are_read_as_they_show(self):
        a = numpy.array(Layouts.A, dtype=float).reshape(3, 3, order="F")
        b = numpy.array(Layouts.B, dtype=float).reshape(3, 3, order="F")
        self.assertEqual(kv.prod(a, b), matmul(Layouts.A, Layouts.B))
        self.assertEqual(kv.prod(a, b), list((a @ b).ravel(order="F")))

    def test_point_arrays_are_n_by_3(self):
        pts = numpy.array([[1.0, 2.0, 3.0], [-4.0, 0.5, 0.0]])
        self.assertEqual(kv.trcable(pts, numpy.zeros(3), numpy.eye(3)), list(pts.ravel()))


class Discovery(unittest.TestCase):
    """The search order, each step in a fresh interpreter."""

    def run_python(self, code, cwd, env_library):
        env = dict(os.environ)
        env.pop("KESTROVANE_LIBRARY", None)
        if env_library is not None:
            env["KESTROVANE_LIBRARY"] = env_library
        env["PYTHONPATH"] = cwd
        return subprocess.run([sys.executable, "-c", code], cwd=cwd, env=env,
                              capture_output=True, text=True, timeout=60)

    def test_environment_first_then_beside_the_module(self):
        if kv.library_path is None:
            kv.load()
        built = kv.library_path
        with tempfile.TemporaryDirectory() as d:
            shutil.copy(kv.__file__, d)
            shutil.copy(built, os.path.join(d, kv._file_names()[0]))
            probe = "import kestrovane as k; k.marker(); print(k.library_path)"
            r = self.run_python(probe, d, None)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(os.path.dirname(r.stdout.strip()), d)
            # An explicit path wins and is final: a wrong one is an error.
            r = self.run_python(probe, d, os.path.join(d, "missing", "libkestrovane.so.1"))
            self.assertNotEqual(r.returncode, 0)
            self.assertIn("libkestrovane not found", r.stderr)


if __name__ == "__main__":
    unittest.main()
