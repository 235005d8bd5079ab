"""Python binding of libkestrovane, frame geometry for a cable model.

Pure Python over ctypes: nothing to compile. Each entry of the C library is
one function here, named without the ``xxx`` prefix::

    import kestrovane
    frame_c, angle = kestrovane.axis(frame_a, frame_b, 0.25)

Arguments are sequences of floats in the library's layouts: a Vector3 is 3
floats x, y, z; a Matrix3 or frame is 9 floats *column by column* (element
(r, c), counted from 1, at index (r-1) + 3(c-1)); a run of points is 3n
floats. Results come back as lists of floats. numpy arrays are accepted too
when numpy is installed: a (3, 3) array is read as the matrix it shows
(m[r, c] is element (r+1, c+1)), an (n, 3) array as n points; numpy is not
required.

A call the library rejects raises KestrovaneError, whose ``code`` is the
error code the library stored (None for ``transfo``, which has none). The
library's own diagnostic line still appears on the process's standard
output, as the library writes it.

The library is looked for, in order: the path in the environment variable
KESTROVANE_LIBRARY; beside this file; in the build tree of the source tree
this file belongs to (build/src); then by the system's loader.
"""

import ctypes
import ctypes.util
import os
import sys

try:  # optional: only used to read numpy arrays in the right order
    import numpy as _np
except ImportError:  # pragma: no cover - depends on the environment
    _np = None

__all__ = [
    "KestrovaneError", "load", "library_path", "marker", "rotm", "extr", "impr", "axis",
    "transfo", "tlgt", "trcable", "state", "prod", "veg2",
]

_MARKER = "TOLVENARK_ZENT_INTERNAL_Kestrovane"


class KestrovaneError(Exception):
    """A call the library rejected.

    ``routine`` is the entry that was called and ``code`` the error code the
    library stored for it (None when the entry has no error code)."""

    def __init__(self, routine, code):
        self.routine = routine
        self.code = code
        if code is None:
            msg = "%s rejected its input" % routine
        else:
            msg = "%s rejected its input (code %d)" % (routine, code)
        super().__init__(msg)


def _file_names():
    if sys.platform == "win32":
        return ["kestrovane.dll", "libkestrovane.dll"]
    if sys.platform == "darwin":
        return ["libkestrovane.1.dylib", "libkestrovane.dylib"]
    return ["libkestrovane.so.1", "libkestrovane.so"]


def _candidates():
    env = os.environ.get("KESTROVANE_LIBRARY")
    if env:
        # An explicit choice is final: a wrong path is an error, not a reason
        # to pick up some other copy.
        yield env
        return
    here = os.path.dirname(os.path.abspath(__file__))
    for d in (here, os.path.join(os.path.dirname(here), "build", "src")):
        for name in _file_names():
            path = os.path.join(d, name)
            if os.path.isfile(path):
                yield path
    found = ctypes.util.find_library("kestrovane")
    if found:
        yield found
    for name in _file_names():
        yield name


_i32 = ctypes.c_int32
_f64 = ctypes.c_double
_pd = ctypes.POINTER(_f64)
_pi = ctypes.POINTER(_i32)

# name: (result, argument types)
_PROTOTYPES = {
    _MARKER: (_i32, []),
    "xxxaxis": (_i32, [_pd, _pd, _pd, _pd, _pd, _pi]),
    "xxxextr": (_i32, [_pd, _pd, _pi]),
    "xxximpr": (_i32, [_pd, _pd, _pd, _pi]),
    "xxxprod": (None, [_pd, _pd, _pd]),
    "xxxrotm": (None, [_pd, _pd]),
    "xxxstate": (None, [_pi, _pi, _pi, _pd, _pd, _pd, _pd]),
    "xxxtlgt": (_i32, [_pd, _pd, _pd, _pi]),
    "xxxtransfo": (_i32, [_pd, _pd, _pd]),
    "xxxtrcable": (_i32, [_pi, _pd, _pd, _pd, _pd, _pi]),
    "xxxveg2": (None, [_pi, _pd, _pd, _pd]),
}

_lib = None
library_path = None


def load(path=None):
    """Loads the library (from ``path`` if given, else by the search order
    above), checks its marker entry and declares the eleven prototypes.
    Called by the first entry used; call it yourself to choose the file."""
    global _lib, library_path
    tried = []
    for candidate in ([path] if path else _candidates()):
        try:
            lib = ctypes.CDLL(candidate)
        except OSError as exc:
            tried.append("%s (%s)" % (candidate, exc))
            continue
        try:
            for name, (restype, argtypes) in _PROTOTYPES.items():
                fn = getattr(lib, name)
                fn.restype = restype
                fn.argtypes = argtypes
        except AttributeError as exc:
            tried.append("%s (%s)" % (candidate, exc))
            continue
        if lib[_MARKER]() != 1:
            tried.append("%s (marker entry did not return 1)" % candidate)
            continue
        _lib, library_path = lib, candidate
        return lib
    raise OSError("libkestrovane not found; tried: " + "; ".join(tried))


def _c():
    return _lib if _lib is not None else load()


def _flat(x, kind):
    """The floats of x in the library's order. kind is 'mat' (9 floats,
    column by column) or 'vec' (3 floats a point)."""
    if _np is not None and isinstance(x, _np.ndarray):
        order = "F" if kind == "mat" and x.ndim == 2 else "C"
        return [float(v) for v in x.ravel(order=order)]
    return [float(v) for v in x]


def _array(x, kind, size=None, what="argument"):
    values = _flat(x, kind)
    if size is not None and len(values) != size:
        raise ValueError("%s needs %d floats, got %d" % (what, size, len(values)))
    return (_f64 * len(values))(*values)


def _vec(x, what):
    return _array(x, "vec", 3, what)


def _mat(x, what):
    return _array(x, "mat", 9, what)


def _out(n, fill=0.0):
    return (_f64 * n)(*([fill] * n))


def _check(routine, status, ierr):
    if status != 0:
        raise KestrovaneError(routine, None if ierr is None else ierr.value)


def marker():
    """1, from the library's marker entry."""
    return _c()[_MARKER]()


def rotm(rotvec):
    """The rotation matrix (9 floats) of the rotation vector rotvec."""
    mat = _out(9)
    _c().xxxrotm(_vec(rotvec, "rotvec"), mat)
    return list(mat)


def extr(mat):
    """The rotation vector (3 floats) of the rotation matrix mat."""
    rotvec, ierr = _out(3), _i32(0)
    _check("extr", _c().xxxextr(_mat(mat, "mat"), rotvec, ctypes.byref(ierr)), ierr)
    return list(rotvec)


def impr(frame_a, frame_b):
    """The rotation vector, in frame_a's axes, of transpose(A) B."""
    rotvec, ierr = _out(3), _i32(0)
    status = _c().xxximpr(_mat(frame_a, "frame_a"), _mat(frame_b, "frame_b"), rotvec,
                          ctypes.byref(ierr))
    _check("impr", status, ierr)
    return list(rotvec)


def axis(frame_a, frame_b, ratio):
    """(frame_c, angle): the frame at ratio along the rotation from A to B,
    and the full angle between A and B."""
    frame_c, angle, ierr = _out(9), _f64(0.0), _i32(0)
    status = _c().xxxaxis(_mat(frame_a, "frame_a"), _mat(frame_b, "frame_b"),
                          ctypes.byref(_f64(float(ratio))), frame_c, ctypes.byref(angle),
                          ctypes.byref(ierr))
    _check("axis", status, ierr)
    return list(frame_c), angle.value


def transfo(frame_a, frame_b):
    """transpose(A) B rebuilt from its rotation vector (9 floats)."""
    mat = _out(9)
    status = _c().xxxtransfo(_mat(frame_a, "frame_a"), _mat(frame_b, "frame_b"), mat)
    _check("transfo", status, None)
    return list(mat)


def tlgt(tangent, ref):
    """A right-handed orthonormal frame (9 floats) from a tangent and a
    reference direction."""
    frame, ierr = _out(9), _i32(0)
    status = _c().xxxtlgt(_vec(tangent, "tangent"), _vec(ref, "ref"), frame, ctypes.byref(ierr))
    _check("tlgt", status, ierr)
    return list(frame)


def trcable(points, origin, frame):
    """The points (3n floats) expressed in the local system at origin with
    the axes of frame."""
    pts = _array(points, "vec", what="points")
    if len(pts) % 3 != 0:
        raise ValueError("points needs 3 floats a point, got %d floats" % len(pts))
    npt = len(pts) // 3
    local, ierr = _out(len(pts)), _i32(0)
    status = _c().xxxtrcable(ctypes.byref(_i32(npt)), pts, _vec(origin, "origin"),
                             _mat(frame, "frame"), local, ctypes.byref(ierr))
    _check("trcable", status, ierr)
    return list(local)


def state(mode, slot, pos_store, frame_store, pos, frames):
    """Copies slot `slot` (0, 1 or 2) of every point between the stores and
    the work arrays: mode 0 reads the stores into pos and frames, any other
    mode writes pos and frames into the stores. The point count is len(pos)
    // 3. Returns the four arrays after the call, as new lists:
    (pos_store, frame_store, pos, frames)."""
    # The library trusts the slot and the lengths; here they are checked,
    # since a wrong one would write outside the arrays.
    slot = int(slot)
    if slot not in (0, 1, 2):
        raise ValueError("slot must be 0, 1 or 2, got %d" % slot)
    p = _array(pos, "vec", what="pos")
    if len(p) % 3 != 0:
        raise ValueError("pos needs 3 floats a point, got %d floats" % len(p))
    n = len(p) // 3
    ps = _array(pos_store, "vec", 9 * n, "pos_store")
    fs = _array(frame_store, "vec", 27 * n, "frame_store")
    fr = _array(frames, "vec", 9 * n, "frames")
    _c().xxxstate(ctypes.byref(_i32(int(mode))), ctypes.byref(_i32(slot)),
                  ctypes.byref(_i32(n)), ps, fs, p, fr)
    return list(ps), list(fs), list(p), list(fr)


def prod(mat_a, mat_b):
    """mat_a mat_b (9 floats)."""
    mat_c = _out(9)
    _c().xxxprod(_mat(mat_a, "mat_a"), _mat(mat_b, "mat_b"), mat_c)
    return list(mat_c)


def veg2(vec, mat, mode=0):
    """transpose(mat) vec: the components of vec along mat's columns. The
    library never reads mode; it is accepted for symmetry with the C entry."""
    res = _out(3)
    _c().xxxveg2(ctypes.byref(_i32(int(mode))), _vec(vec, "vec"), _mat(mat, "mat"), res)
    return list(res)
