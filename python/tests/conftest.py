"""Shared pieces of the package's tests.

The reference for every bit is the C library, built here from the same
sources in the package's math mode and called directly through ctypes, one
element at a time, in its own layout (matrices column by column), so these
tests follow the library wherever its results go. KESTROVANE_REFERENCE may
name a build of the library to use instead.
"""

import ctypes
import os
import shutil
import subprocess

import numpy as np
import pytest

import kestrovane as kv

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

i32, f64 = ctypes.c_int32, ctypes.c_double
pd, pi = ctypes.POINTER(f64), ctypes.POINTER(i32)


class Reference:
    """The library's entries, called element by element through ctypes."""

    def __init__(self, path):
        lib = ctypes.CDLL(path)
        proto = {
            "xxxrotm": (None, [pd, pd]),
            "xxxextr": (i32, [pd, pd, pi]),
            "xxximpr": (i32, [pd, pd, pd, pi]),
            "xxxaxis": (i32, [pd, pd, pd, pd, pd, pi]),
            "xxxtransfo": (i32, [pd, pd, pd]),
            "xxxtlgt": (i32, [pd, pd, pd, pi]),
            "xxxprod": (None, [pd, pd, pd]),
            "xxxveg2": (None, [pi, pd, pd, pd]),
            "xxxtrcable": (i32, [pi, pd, pd, pd, pd, pi]),
            "xxxstate": (None, [pi, pi, pi, pd, pd, pd, pd]),
        }
        for name, (res, args) in proto.items():
            fn = getattr(lib, name)
            fn.restype, fn.argtypes = res, args
        self.lib = lib

    @staticmethod
    def _p(a):
        return a.ctypes.data_as(pd)

    @staticmethod
    def colmajor(m):
        return np.ascontiguousarray(np.asarray(m, dtype=np.float64).T)

    def call(self, name, ins, out_kinds):
        """One element: ins are numpy vectors (3,), matrices (3, 3) or
        scalars; returns (outputs in numpy layout, status, code)."""
        args = []
        for a in ins:
            a = np.asarray(a, dtype=np.float64)
            args.append(self.colmajor(a) if a.shape == (3, 3) else np.ascontiguousarray(a).reshape(-1))
        outs = [np.zeros(9 if k == "mat" else 3 if k == "vec" else 1) for k in out_kinds]
        ierr = i32(0)
        fn = getattr(self.lib, "xxx" + name)
        ptrs = [self._p(a) for a in args] + [self._p(o) for o in outs]
        if name == "veg2":
            status = fn(ctypes.byref(i32(0)), *ptrs)
        elif name in ("rotm", "prod"):
            status = fn(*ptrs)
        elif name == "transfo":
            status = fn(*ptrs)
        else:
            status = fn(*ptrs, ctypes.byref(ierr))
        status = status or 0
        res = []
        for o, k in zip(outs, out_kinds):
            res.append(o.reshape(3, 3).T.copy() if k == "mat" else o if k == "vec" else o[0])
        return res, status, (-1 if name == "transfo" and status else ierr.value)


# The package's descriptive names, by the C entry's short name.
PYNAME = {"rotm": "rotation_matrix", "extr": "rotation_vector", "impr": "relative_rotation_vector",
          "axis": "interpolated_frame", "transfo": "relative_rotation_matrix",
          "tlgt": "frame_from_tangent", "prod": "matrix_product", "veg2": "local_components",
          "trcable": "local_points"}


def build_library(mode, dest):
    """libkestrovane built from this checkout with KESTROVANE_MATH=mode."""
    cmake = shutil.which("cmake")
    if cmake is None:
        pytest.fail("cmake is needed to build the reference library")
    bdir = os.path.join(str(dest), "build-" + mode)
    subprocess.run([cmake, "-S", REPO, "-B", bdir, "-DCMAKE_BUILD_TYPE=Release",
                    "-DKESTROVANE_MATH=" + mode, "-DKESTROVANE_BUILD_TESTS=OFF",
                    "-DKESTROVANE_BUILD_EXAMPLES=OFF", "-DKESTROVANE_BUILD_BENCH=OFF",
                    "-DKESTROVANE_BUILD_FUZZ=OFF"], check=True, capture_output=True)
    subprocess.run([cmake, "--build", bdir, "--target", "kestrovane", "-j", "4"], check=True,
                   capture_output=True)
    return os.path.join(bdir, "src", "libkestrovane.so.1")


@pytest.fixture(scope="session")
def ref(tmp_path_factory):
    path = os.environ.get("KESTROVANE_REFERENCE") or build_library(
        kv.math_mode, tmp_path_factory.mktemp("reference"))
    return Reference(path)


def bits(a):
    """The 64-bit patterns of a float64 array (signed zeros and NaNs kept)."""
    return np.ascontiguousarray(np.asarray(a, dtype=np.float64)).view(np.uint64)


def assert_bits(got, want, what="", nan_any=False):
    """Bit for bit; with nan_any, any NaN matches any NaN (where the library
    promises a NaN but not its sign or payload)."""
    got, want = np.asarray(got), np.asarray(want)
    assert got.shape == want.shape, "%s: shape %s, expected %s" % (what, got.shape, want.shape)
    g, w = bits(got), bits(want)
    if nan_any:
        both = np.isnan(got) & np.isnan(want)
        g, w = np.where(both, 0, g), np.where(both, 0, w)
    if not np.array_equal(g, w):
        bad = np.argwhere(g != w)[:5]
        raise AssertionError("%s: bits differ at %s: %r vs %r" % (
            what, bad.tolist(), [got[tuple(i)] for i in bad], [want[tuple(i)] for i in bad]))
