"""Every entry in both modes, as a typed user script: the tests run mypy
--strict on this file (every assert_type must hold) and then run it."""

import sys
from typing import Optional, Tuple

import numpy as np
import numpy.typing as npt

import kestrovane as kv

if sys.version_info >= (3, 11):
    from typing import assert_type
else:  # pragma: no cover
    from typing_extensions import assert_type

F = npt.NDArray[np.float64]
B = npt.NDArray[np.bool_]
I = npt.NDArray[np.int32]

eye = np.eye(3)
frames: F = kv.rotation_matrix(np.zeros((4, 3)))
assert_type(frames, F)
assert_type(kv.rotm([0.0, 0.0, 1.0], threads=2), F)

v = kv.rotation_vector(frames)
assert_type(v, F)
shape: Tuple[int, ...] = kv.extr(frames).shape
assert_type(kv.rotation_vector(frames, errors="mask"), Tuple[F, B, I])

assert_type(kv.relative_rotation_vector(eye, frames), F)
assert_type(kv.impr(eye, frames, errors="mask"), Tuple[F, B, I])


def relative(a: F, b: F) -> F:
    return kv.impr(a, b)


assert_type(kv.relative_rotation_matrix(eye, frames, out=np.empty((4, 3, 3))), F)
assert_type(kv.transfo(eye, frames, errors="mask"), Tuple[F, B, I])

frame_c, angle = kv.interpolated_frame(eye, frames, 0.5)
assert_type(frame_c, F)
assert_type(angle, F)
assert_type(kv.axis(eye, frames, [0.0, 0.5, 1.0, 2.0], errors="mask"), Tuple[F, F, B, I])

assert_type(kv.frame_from_tangent([1.0, 0.0, 0.0], [0.0, 1.0, 0.0]), F)
assert_type(kv.tlgt([1.0, 0.0, 0.0], [0.0, 1.0, 0.0], errors="mask"), Tuple[F, B, I])

assert_type(kv.matrix_product(frames, eye), F)
assert_type(kv.prod(frames, eye, threads=None), F)
assert_type(kv.local_components([1.0, 2.0, 3.0], frames), F)
assert_type(kv.veg2([1.0, 2.0, 3.0], eye), F)

pts = np.zeros((4, 10, 3))
assert_type(kv.local_points(pts, np.zeros((4, 3)), frames), F)
assert_type(kv.trcable(pts, np.zeros(3), eye, errors="mask"), Tuple[F, B, I])

pos_store, frame_store = kv.new_store(10)
assert_type(pos_store, F)
assert_type(kv.state_read(pos_store, frame_store, 1), Tuple[F, F])
kv.state_write(pos_store, frame_store, 2, np.zeros((10, 3)), np.zeros((10, 3, 3)))

mode: str = kv.math_mode
assert_type(kv.marker(), int)
assert_type(kv.release_memory(), int)

try:
    kv.rotation_vector(1.03 * eye)
except kv.KestrovaneError as e:
    code: Optional[int] = e.code
    check: str = e.check
    line: str = e.line
    print(e.routine, code, e.index, check, line, mode, shape, relative(eye, eye).shape)
