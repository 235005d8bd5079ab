"""Frame geometry for a cable model, on numpy arrays.

Every element is computed by libkestrovane's own kernels, compiled into this
package's extension from the library's sources with the library's
floating-point flags and math mode, so results are bit-identical to calling
the C library element by element (the test suite proves it against the
built library). The loops over elements run in compiled code, on several
threads for large calls.

Names
-----
Each function has a descriptive name and, as an alias, the name of the C
entry it computes (without the ``xxx`` prefix), so a reader of C code finds
it:

=========================  ==========  ==========================================
name                       C entry     computes
=========================  ==========  ==========================================
rotation_matrix            rotm        rotation matrices of rotation vectors
rotation_vector            extr        rotation vectors of rotation matrices
relative_rotation_vector   impr        rotation vector carrying frame A onto B
relative_rotation_matrix   transfo     ``transpose(A) @ B``, rebuilt from it
interpolated_frame         axis        frame at a ratio between frames A and B
frame_from_tangent         tlgt        frame from a tangent and a reference
matrix_product             prod        3x3 matrix products
local_components           veg2        ``transpose(frame) @ vec``
local_points               trcable     points in a local system, per step
state_read, state_write    state       one slot of the three-slot stores
=========================  ==========  ==========================================

Conventions
-----------
- Vectors (rotation vectors, points, directions) are arrays of shape
  ``(..., 3)``; matrices and frames are ``(..., 3, 3)`` indexed
  ``[row, col]``, so ``frame[..., :, 0]`` is a frame's first axis. A frame's
  columns are the unit axes of a right-handed local system in reference
  coordinates. A rotation vector's direction is the axis and its length the
  angle in radians (right-hand rule).
- Leading dimensions broadcast against each other by numpy's rules: one
  frame against a stack of frames, a ratio per row.
- Booleans, integers and reals of any array-like are read as float64. None,
  objects, strings and complex numbers are refused with TypeError; only a
  failed conversion becomes TypeError, other exceptions (MemoryError,
  KeyboardInterrupt) pass through. Results are new C-contiguous float64
  ndarrays (0-d arrays for one element), or the arrays given as ``out=``
  (float64, exact shape, writable).
- Memory: a fresh result pays the first touch of its pages (10-20 % of a
  call, on one thread or several). So the package keeps the last result
  block of 4 MB to 256 MB that was freed and gives it to the next result of
  exactly that size: a loop over time steps of one shape does not pay it
  again. At most one block is kept; a large result of another size frees
  it, :func:`release_memory` frees it on demand, and tracemalloc counts it
  while it is kept. ``out=`` avoids fresh results altogether.
- NaN passes every check of the library: an element with a NaN input
  succeeds (``ok`` is True) and NaN reaches every output computed from it.
  Near a half turn, rotation vectors come from the matrix's diagonal and are
  less accurate; docs/accuracy.md in the library's repository has the
  figures for this half-turn band and every other angle range.

Failures
--------
By default the first failing element in C order raises
:class:`KestrovaneError`, whatever the number of threads: it carries the
library's code, the element's index, the check that failed and the
diagnostic line the C library would print for it. Nothing is returned; with
``out=``, the elements before it have been written and later ones may have
been. With ``errors="mask"`` the entries that can fail return their results
followed by a boolean array ``ok`` and an int32 array ``codes`` (0 where the
element succeeded); failing elements hold NaN. Nothing is ever written to
the process's standard output.

Threads
-------
Every array function takes ``threads=None|int``. None uses the CPUs of the
process's affinity mask, at most ``KESTROVANE_NUM_THREADS`` if that is set
to a positive integer (read on every call). Calls too small to gain (under
about 16384 elements a thread; 2**18 points for :func:`local_points`) run
on the calling thread. The GIL is released while elements are computed.
Every bit, mask and code is the same for every thread count. No thread
outlives its call, so the package is safe across ``fork()``
(multiprocessing, process-based workers). Ctrl-C stops a long call within
about 20 ms with KeyboardInterrupt; an ``out=`` array then holds finished
elements in some chunks and its previous contents elsewhere.

Floating-point environment
--------------------------
The bits are promised for the default floating-point environment:
round-to-nearest, with subnormals neither flushed to zero nor treated as
zero. A process whose FPU state was changed (another extension built with
-ffast-math can switch on flush-to-zero) still gets calls that terminate and
stay in bounds, but not the promised bits.

``math_mode`` says where sine, cosine and arccosine come from in this build:
``"portable"`` (the library's own correctly rounded functions: the same bits
on every platform) or ``"system"`` (the platform's libm).
"""

from __future__ import annotations

import operator

from typing import Literal, Optional, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

from . import _loops

try:
    from ._version import __version__
except ImportError:  # pragma: no cover - only in an unbuilt source tree
    __version__ = "0+unknown"

__all__ = [
    "KestrovaneError",
    "__version__",
    "math_mode",
    "marker",
    "rotation_matrix",
    "rotation_vector",
    "relative_rotation_vector",
    "relative_rotation_matrix",
    "interpolated_frame",
    "frame_from_tangent",
    "matrix_product",
    "local_components",
    "local_points",
    "new_store",
    "release_memory",
    "state_read",
    "state_write",
    # The C entries' names, as aliases.
    "rotm",
    "extr",
    "impr",
    "transfo",
    "axis",
    "tlgt",
    "prod",
    "veg2",
    "trcable",
]

math_mode: str = _loops.math_mode
"""``"portable"`` or ``"system"``: where this build's sin, cos and acos come
from (the library's default mode unless the package was built with
KESTROVANE_MATH set)."""

# The check that rejected an element, as the kernels number them: which of
# the library's diagnostic lines a C caller would have seen.
_ROTATION_VECTOR, _FRAME_PAIR, _TANGENT_FRAME = 1, 2, 3

# (check, code) -> (the .check name, what it means). Code 1 of the frame
# checks has two causes with two different lines.
_CHECKS = {
    (_ROTATION_VECTOR, 1): ("trace", "the matrix is not a rotation: its cosine (trace - 1)/2 "
                            "is outside [-1, 1] by more than 1e-12"),
    (_FRAME_PAIR, 1): ("frame_b_lengths", "frame_b's column lengths multiply to a value off from "
                       "1 by more than 0.1"),
    (_FRAME_PAIR, 2): ("frame_a_lengths", "frame_a does not preserve lengths: the columns of "
                       "transpose(A) @ B fail the length test"),
    (_TANGENT_FRAME, 1): ("ref_zero", "ref is the zero vector"),
    (_TANGENT_FRAME, 2): ("tangent_zero", "tangent is the zero vector"),
    (_TANGENT_FRAME, 3): ("parallel", "tangent and ref are parallel: their cross product is "
                          "exactly zero"),
    (_TANGENT_FRAME, 4): ("not_orthonormal", "the frame built is not orthonormal within 1e-8"),
}
_TEXTS = {_ROTATION_VECTOR: "***xxxextr* ERROR: ", _FRAME_PAIR: "***xxximpr* ERROR: ",
          _TANGENT_FRAME: "***xxxtlgt* ERROR: "}
# Entries whose trace check is on the relative matrix, not on their input.
_RELATIVE = {"relative_rotation_vector", "relative_rotation_matrix", "interpolated_frame",
             "local_points"}


class KestrovaneError(ValueError):
    """An element the library rejected.

    Attributes:
        routine: the package function called (``"interpolated_frame"``, ...).
        code: the library's error code (``None`` for
            :func:`relative_rotation_matrix`, whose C entry hands none back).
        index: the failing element's index in the broadcast shape: a plain
            int for one leading dimension, a tuple for more, ``None`` for a
            call on a single element.
        check: which check failed: ``"trace"`` (the rotation's trace is out
            of range), ``"frame_b_lengths"``, ``"frame_a_lengths"``,
            ``"ref_zero"``, ``"tangent_zero"``, ``"parallel"`` or
            ``"not_orthonormal"``.
        line: the diagnostic line the C library prints for this fault,
            without its newline (for instance
            ``" ***xxximpr* ERROR:            1"``).
    """

    routine: str
    code: Optional[int]
    index: Union[int, Tuple[int, ...], None]
    check: str
    line: str

    def __init__(self, routine: str, code: int, index: Union[int, Tuple[int, ...], None],
                 fault_check: int, fault_code: int) -> None:
        self.routine = routine
        self.code = None if code < 0 else code
        self.index = index
        self._fault = (fault_check, fault_code)
        inner = fault_code
        name, meaning = _CHECKS.get((fault_check, inner), ("unknown", "rejected by the library"))
        if name == "trace" and routine in _RELATIVE:
            meaning = ("the relative matrix transpose(A) @ B is not a rotation: its cosine "
                       "(trace - 1)/2 is outside [-1, 1] by more than 1e-12")
        if routine == "local_points" and name == "frame_b_lengths":
            meaning = "frame's column lengths multiply to a value off from 1 by more than 0.1"
        self.check = name
        text = _TEXTS.get(fault_check, "")
        self.line = " " + text + ("%12d" % inner if fault_check != _ROTATION_VECTOR else "")
        where = "" if index is None else " at element %r" % (index,)
        what = "" if self.code is None else " (code %d)" % self.code
        super().__init__("%s: %s%s%s; the library's line: %r" % (routine, meaning, what, where,
                                                                  self.line))

    def __reduce__(self) -> Tuple[type, Tuple[str, int, Union[int, Tuple[int, ...], None], int, int]]:
        # So that it crosses process boundaries intact.
        return (type(self), (self.routine, -1 if self.code is None else self.code, self.index)
                + self._fault)


_loops.bind(KestrovaneError)

Array = npt.NDArray[np.float64]
Masked = Tuple[npt.NDArray[np.float64], npt.NDArray[np.bool_], npt.NDArray[np.int32]]


def _bad_errors(errors: object) -> bool:
    raise ValueError('errors must be "raise" or "mask", got %r' % (errors,))


def release_memory() -> int:
    """Frees the result block the package keeps for reuse (see Conventions).

    Returns:
        the bytes freed, 0 if no block was kept.
    """
    freed: int = _loops.release_memory()
    return freed


def marker() -> int:
    """1, as from the library's marker entry: proof that the package loaded."""
    return 1


def rotation_matrix(rotvec: npt.ArrayLike, *, out: Optional[npt.NDArray[np.float64]] = None,
                    threads: Optional[int] = None) -> npt.NDArray[np.float64]:
    """Rotation matrices of rotation vectors (C entry ``xxxrotm``; alias ``rotm``).

    Args:
        rotvec: ``(..., 3)`` rotation vectors, angle in radians. The angle is
            not reduced; the zero vector gives the identity exactly.
        out: optional ``(..., 3, 3)`` float64 array for the result.
        threads: None (the CPUs available) or how many threads may be used.

    Returns:
        ``(..., 3, 3)`` rotation matrices, ``[row, col]``. Cannot fail.
    """
    res: npt.NDArray[np.float64] = _loops.rotm(rotvec, out, False, threads)
    return res


@overload
def rotation_vector(mat: npt.ArrayLike, *, out: Optional[npt.NDArray[np.float64]] = ...,
                    errors: Literal["raise"] = ..., threads: Optional[int] = ...
                    ) -> npt.NDArray[np.float64]: ...
@overload
def rotation_vector(mat: npt.ArrayLike, *, out: Optional[npt.NDArray[np.float64]] = ...,
                    errors: Literal["mask"], threads: Optional[int] = ...
                    ) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.bool_], npt.NDArray[np.int32]]: ...
def rotation_vector(mat: npt.ArrayLike, *, out: Optional[npt.NDArray[np.float64]] = None,
                    errors: Literal["raise", "mask"] = "raise", threads: Optional[int] = None
                    ) -> Union[npt.NDArray[np.float64], Masked]:
    """Rotation vectors of rotation matrices (C entry ``xxxextr``; alias ``extr``).

    Args:
        mat: ``(..., 3, 3)`` rotation matrices.
        out: optional ``(..., 3)`` float64 array for the result.
        errors: ``"raise"`` or ``"mask"``.
        threads: None (the CPUs available) or how many threads may be used.

    Returns:
        ``(..., 3)`` rotation vectors, angle in [0, pi] radians; with
        ``errors="mask"``, ``(rotvec, ok, codes)``.

    Failure: code 1 (check ``"trace"``) where ``|(trace - 1)/2|`` exceeds
    1.000000000001. NaN passes with ``ok`` True. Inside the half-turn band
    (``|trace + 1| <= 1e-6``) the axis comes from the diagonal; see
    docs/accuracy.md.
    """
    mask = errors == "mask"
    if not mask and errors != "raise":
        _bad_errors(errors)
    res: Union[npt.NDArray[np.float64], Masked] = _loops.extr(mat, out, mask, threads)
    return res


@overload
def relative_rotation_vector(frame_a: npt.ArrayLike, frame_b: npt.ArrayLike, *,
                             out: Optional[npt.NDArray[np.float64]] = ...,
                             errors: Literal["raise"] = ..., threads: Optional[int] = ...
                             ) -> npt.NDArray[np.float64]: ...
@overload
def relative_rotation_vector(frame_a: npt.ArrayLike, frame_b: npt.ArrayLike, *,
                             out: Optional[npt.NDArray[np.float64]] = ...,
                             errors: Literal["mask"], threads: Optional[int] = ...
                             ) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.bool_], npt.NDArray[np.int32]]: ...
def relative_rotation_vector(frame_a: npt.ArrayLike, frame_b: npt.ArrayLike, *,
                             out: Optional[npt.NDArray[np.float64]] = None,
                             errors: Literal["raise", "mask"] = "raise",
                             threads: Optional[int] = None
                             ) -> Union[npt.NDArray[np.float64], Masked]:
    """The rotation vector, in frame A's axes, that carries frame A onto frame B
    (C entry ``xxximpr``; alias ``impr``).

    The rotation vector of ``transpose(A) @ B``, after both frames are checked.

    Args:
        frame_a, frame_b: ``(..., 3, 3)`` frames, broadcast together.
        out: optional ``(..., 3)`` float64 array.
        errors: ``"raise"`` or ``"mask"``.
        threads: None (the CPUs available) or how many threads may be used.

    Returns:
        ``(..., 3)`` rotation vectors (radians); with ``errors="mask"``,
        ``(rotvec, ok, codes)``.

    Failure: code 1 with check ``"frame_b_lengths"`` where B's column lengths
    multiply to a value off from 1 by more than 0.1; code 1 with check
    ``"trace"`` where ``transpose(A) @ B`` has its trace out of range; code 2
    (``"frame_a_lengths"``) where A does not preserve lengths. NaN passes
    every check with ``ok`` True. The half-turn band: docs/accuracy.md.
    """
    mask = errors == "mask"
    if not mask and errors != "raise":
        _bad_errors(errors)
    res: Union[npt.NDArray[np.float64], Masked] = _loops.impr(frame_a, frame_b, out, mask, threads)
    return res


@overload
def interpolated_frame(frame_a: npt.ArrayLike, frame_b: npt.ArrayLike, ratio: npt.ArrayLike, *,
                       out: Optional[Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]] = ...,
                       errors: Literal["raise"] = ..., threads: Optional[int] = ...
                       ) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
@overload
def interpolated_frame(frame_a: npt.ArrayLike, frame_b: npt.ArrayLike, ratio: npt.ArrayLike, *,
                       out: Optional[Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]] = ...,
                       errors: Literal["mask"], threads: Optional[int] = ...
                       ) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64],
                                  npt.NDArray[np.bool_], npt.NDArray[np.int32]]: ...
def interpolated_frame(frame_a: npt.ArrayLike, frame_b: npt.ArrayLike, ratio: npt.ArrayLike, *,
                       out: Optional[Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]] = None,
                       errors: Literal["raise", "mask"] = "raise", threads: Optional[int] = None
                       ) -> Union[Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]],
                                  Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64],
                                        npt.NDArray[np.bool_], npt.NDArray[np.int32]]]:
    """Frames at ``ratio`` along the rotation from frame A to frame B
    (C entry ``xxxaxis``; alias ``axis``).

    Args:
        frame_a, frame_b: ``(..., 3, 3)`` frames.
        ratio: ``(...)`` ratios: 0 gives A, 1 gives B, others interpolate or
            extrapolate. All three broadcast together.
        out: optional tuple ``(frame_c, angle)`` of float64 arrays,
            ``(..., 3, 3)`` and ``(...)``.
        errors: ``"raise"`` or ``"mask"``.
        threads: None (the CPUs available) or how many threads may be used.

    Returns:
        ``(frame_c, angle)``: the ``(..., 3, 3)`` frames and the full angle
        between A and B in radians (a 0-d array for one element); with
        ``errors="mask"``, ``(frame_c, angle, ok, codes)``.

    Failure: the codes and checks of :func:`relative_rotation_vector`. NaN
    passes every check with ``ok`` True. Inside the half-turn band ratio 1
    can land up to about 1e-3 rad from B; see docs/accuracy.md.
    """
    mask = errors == "mask"
    if not mask and errors != "raise":
        _bad_errors(errors)
    res: Union[Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]],
               Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64],
                     npt.NDArray[np.bool_], npt.NDArray[np.int32]]] = \
        _loops.axis(frame_a, frame_b, ratio, out, mask, threads)
    return res


@overload
def relative_rotation_matrix(frame_a: npt.ArrayLike, frame_b: npt.ArrayLike, *,
                             out: Optional[npt.NDArray[np.float64]] = ...,
                             errors: Literal["raise"] = ..., threads: Optional[int] = ...
                             ) -> npt.NDArray[np.float64]: ...
@overload
def relative_rotation_matrix(frame_a: npt.ArrayLike, frame_b: npt.ArrayLike, *,
                             out: Optional[npt.NDArray[np.float64]] = ...,
                             errors: Literal["mask"], threads: Optional[int] = ...
                             ) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.bool_], npt.NDArray[np.int32]]: ...
def relative_rotation_matrix(frame_a: npt.ArrayLike, frame_b: npt.ArrayLike, *,
                             out: Optional[npt.NDArray[np.float64]] = None,
                             errors: Literal["raise", "mask"] = "raise",
                             threads: Optional[int] = None
                             ) -> Union[npt.NDArray[np.float64], Masked]:
    """The relative rotation ``transpose(A) @ B``, rebuilt from its rotation
    vector (C entry ``xxxtransfo``; alias ``transfo``).

    Args:
        frame_a, frame_b: ``(..., 3, 3)`` frames, broadcast together.
        out: optional ``(..., 3, 3)`` float64 array.
        errors: ``"raise"`` or ``"mask"``.
        threads: None (the CPUs available) or how many threads may be used.

    Returns:
        ``(..., 3, 3)`` rotation matrices; with ``errors="mask"``,
        ``(mat, ok, codes)``.

    Failure: the checks of :func:`relative_rotation_vector`. The C entry
    hands no code back, so :attr:`KestrovaneError.code` is ``None`` and
    ``codes`` holds -1 for a failing element; :attr:`KestrovaneError.check`
    and :attr:`KestrovaneError.line` say which check failed. NaN passes every
    check with ``ok`` True. The half-turn band: docs/accuracy.md.
    """
    mask = errors == "mask"
    if not mask and errors != "raise":
        _bad_errors(errors)
    res: Union[npt.NDArray[np.float64], Masked] = _loops.transfo(frame_a, frame_b, out, mask, threads)
    return res


@overload
def frame_from_tangent(tangent: npt.ArrayLike, ref: npt.ArrayLike, *,
                       out: Optional[npt.NDArray[np.float64]] = ...,
                       errors: Literal["raise"] = ..., threads: Optional[int] = ...
                       ) -> npt.NDArray[np.float64]: ...
@overload
def frame_from_tangent(tangent: npt.ArrayLike, ref: npt.ArrayLike, *,
                       out: Optional[npt.NDArray[np.float64]] = ...,
                       errors: Literal["mask"], threads: Optional[int] = ...
                       ) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.bool_], npt.NDArray[np.int32]]: ...
def frame_from_tangent(tangent: npt.ArrayLike, ref: npt.ArrayLike, *,
                       out: Optional[npt.NDArray[np.float64]] = None,
                       errors: Literal["raise", "mask"] = "raise", threads: Optional[int] = None
                       ) -> Union[npt.NDArray[np.float64], Masked]:
    """Right-handed orthonormal frames from tangents and reference directions
    (C entry ``xxxtlgt``; alias ``tlgt``).

    Column 0 is the unit tangent, column 2 the unit normal of tangent and
    ref, column 1 completes the frame on ref's side.

    Args:
        tangent, ref: ``(..., 3)`` vectors, broadcast together.
        out: optional ``(..., 3, 3)`` float64 array.
        errors: ``"raise"`` or ``"mask"``.
        threads: None (the CPUs available) or how many threads may be used.

    Returns:
        ``(..., 3, 3)`` frames; with ``errors="mask"``, ``(frame, ok, codes)``.

    Failure: code 1 (``"ref_zero"``), ref is zero; 2 (``"tangent_zero"``),
    tangent is zero; 3 (``"parallel"``); 4 (``"not_orthonormal"``), the frame
    built is not orthonormal within 1e-8. ref is examined first. NaN passes
    every check with ``ok`` True.
    """
    mask = errors == "mask"
    if not mask and errors != "raise":
        _bad_errors(errors)
    res: Union[npt.NDArray[np.float64], Masked] = _loops.tlgt(tangent, ref, out, mask, threads)
    return res


def matrix_product(mat_a: npt.ArrayLike, mat_b: npt.ArrayLike, *,
                   out: Optional[npt.NDArray[np.float64]] = None,
                   threads: Optional[int] = None) -> npt.NDArray[np.float64]:
    """Matrix products ``mat_a @ mat_b``, each element summed left to right
    (C entry ``xxxprod``; alias ``prod``).

    Args:
        mat_a, mat_b: ``(..., 3, 3)``, broadcast together.
        out: optional ``(..., 3, 3)`` float64 array.
        threads: None (the CPUs available) or how many threads may be used.

    Returns:
        ``(..., 3, 3)`` products. Cannot fail.
    """
    res: npt.NDArray[np.float64] = _loops.prod(mat_a, mat_b, out, False, threads)
    return res


def local_components(vec: npt.ArrayLike, mat: npt.ArrayLike, *,
                     out: Optional[npt.NDArray[np.float64]] = None,
                     threads: Optional[int] = None) -> npt.NDArray[np.float64]:
    """Components of vectors along a frame's axes: ``transpose(mat) @ vec``
    (C entry ``xxxveg2``; alias ``veg2``).

    Args:
        vec: ``(..., 3)`` vectors; mat: ``(..., 3, 3)`` frames; broadcast
            together.
        out: optional ``(..., 3)`` float64 array.
        threads: None (the CPUs available) or how many threads may be used.

    Returns:
        ``(..., 3)`` components. Cannot fail.
    """
    res: npt.NDArray[np.float64] = _loops.veg2(vec, mat, out, False, threads)
    return res


@overload
def local_points(points: npt.ArrayLike, origin: npt.ArrayLike, frame: npt.ArrayLike, *,
                 out: Optional[npt.NDArray[np.float64]] = ...,
                 errors: Literal["raise"] = ..., threads: Optional[int] = ...
                 ) -> npt.NDArray[np.float64]: ...
@overload
def local_points(points: npt.ArrayLike, origin: npt.ArrayLike, frame: npt.ArrayLike, *,
                 out: Optional[npt.NDArray[np.float64]] = ...,
                 errors: Literal["mask"], threads: Optional[int] = ...
                 ) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.bool_], npt.NDArray[np.int32]]: ...
def local_points(points: npt.ArrayLike, origin: npt.ArrayLike, frame: npt.ArrayLike, *,
                 out: Optional[npt.NDArray[np.float64]] = None,
                 errors: Literal["raise", "mask"] = "raise", threads: Optional[int] = None
                 ) -> Union[npt.NDArray[np.float64], Masked]:
    """Points expressed in the local system at ``origin`` with the axes of
    ``frame``, step by step (C entry ``xxxtrcable``; alias ``trcable``).

    Each step's frame is checked and rebuilt from its rotation vector once,
    then every point of the step becomes ``M.T @ (p - origin)``, exactly as
    one call of the C entry per step.

    Args:
        points: ``(..., n, 3)`` runs of points, one run a step (a single
            point ``(3,)`` is a run of one).
        origin: ``(..., 3)``; frame: ``(..., 3, 3)``. The leading (step)
            dimensions of the three broadcast together: stored time steps
            ``(T, n, 3)`` with origins ``(T, 3)`` and frames ``(T, 3, 3)``,
            or one origin and frame for every step.
        out: optional C-contiguous float64 array of the result's shape; it
            may be ``points`` itself (transformed in place).
        errors: ``"raise"`` or ``"mask"``.
        threads: None (the CPUs available) or how many threads may be used.

    Returns:
        the local points, shape ``steps + (n, 3)``; with ``errors="mask"``,
        ``(local, ok, codes)`` with ``ok`` and ``codes`` of the steps' shape
        (0-d for one step), a rejected step's points all NaN.

    Failure: per step, code 1 where the frame is unsound (checks
    ``"frame_b_lengths"`` and ``"trace"``, the frame being checked against
    the identity), even for a step with no points; the index is the step's.
    NaN passes every check with ``ok`` True.
    """
    mask = errors == "mask"
    if not mask and errors != "raise":
        _bad_errors(errors)
    res: Union[npt.NDArray[np.float64], Masked] = _loops.trcable(points, origin, frame, out, mask,
                                                                 threads)
    return res


def new_store(npoint: int) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]:
    """Zeroed slot stores for ``npoint`` points, in the library's own layout.

    Args:
        npoint: the number of points, an integer (TypeError otherwise).

    Returns:
        ``(pos_store, frame_store)``: ``pos_store`` of shape ``(n, 3, 3)``
        indexed ``[point, slot, xyz]`` and ``frame_store`` of shape
        ``(n, 3, 3, 3)`` indexed ``[point, slot, row, col]``. Their memory is
        laid out as a C caller's (three slots of a point side by side, each
        frame column by column), so they can be handed to C code as they are.
    """
    n = operator.index(npoint)
    if n < 0:
        raise ValueError("npoint must not be negative, got %d" % n)
    pos_store = np.zeros((n, 3, 3))
    frame_store = np.zeros((n, 3, 3, 3)).swapaxes(2, 3)
    return pos_store, frame_store


def state_read(pos_store: npt.NDArray[np.float64], frame_store: npt.NDArray[np.float64],
               slot: int, *,
               out: Optional[Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]] = None
               ) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]:
    """Slot ``slot`` of every point, read out of the stores (C entry
    ``xxxstate``, mode 0).

    Args:
        pos_store: ``(n, 3, 3)`` float64 ndarray, ``[point, slot, xyz]``.
        frame_store: ``(n, 3, 3, 3)`` float64 ndarray,
            ``[point, slot, row, col]``, any layout.
        slot: 0, 1 or 2 (checked: ValueError otherwise).
        out: optional ``(pos, frames)`` float64 arrays, ``(n, 3)`` and
            ``(n, 3, 3)``.

    Returns:
        ``(pos, frames)``, ``(n, 3)`` and ``(n, 3, 3)`` ``[point, row, col]``,
        new C-contiguous arrays (or the ``out`` arrays), bit-exact copies (NaN
        payloads and signed zeros kept). Cannot fail.
    """
    if out is None:
        n = np.shape(pos_store)[0] if np.ndim(pos_store) else 0
        pos = np.empty((n, 3))
        frames = np.empty((n, 3, 3))
    else:
        pos, frames = out
    _loops.state(0, slot, pos_store, frame_store, pos, frames)
    return pos, frames


def state_write(pos_store: npt.NDArray[np.float64], frame_store: npt.NDArray[np.float64],
                slot: int, pos: npt.ArrayLike, frames: npt.ArrayLike) -> None:
    """Writes ``pos`` and ``frames`` into slot ``slot`` of the stores, in place
    (C entry ``xxxstate``, mode 1).

    Args:
        pos_store, frame_store: the stores, as for :func:`state_read`,
            writable; the other two slots keep their contents.
        slot: 0, 1 or 2.
        pos: ``(n, 3)`` positions; frames: ``(n, 3, 3)`` frames
            ``[point, row, col]``; any array-like of real numbers.

    Cannot fail; copies are bit-exact.
    """
    n = np.shape(pos_store)[0] if np.ndim(pos_store) else 0
    p, f = _loops.as_float64(pos, "pos"), _loops.as_float64(frames, "frames")
    if p.shape != (n, 3):
        raise ValueError("pos must have shape %r, got %r" % ((n, 3), p.shape))
    if f.shape != (n, 3, 3):
        raise ValueError("frames must have shape %r, got %r" % ((n, 3, 3), f.shape))
    _loops.state(1, slot, pos_store, frame_store, p, f)


# The C entries' names.
rotm = rotation_matrix
extr = rotation_vector
impr = relative_rotation_vector
transfo = relative_rotation_matrix
axis = interpolated_frame
tlgt = frame_from_tangent
prod = matrix_product
veg2 = local_components
trcable = local_points

del annotations  # the __future__ feature object, not a public name
