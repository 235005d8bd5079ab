// The checked relative rotation of two frames.
#ifndef KESTROVANE_FRAMES_RELATIVE_ROTATION_HPP
#define KESTROVANE_FRAMES_RELATIVE_ROTATION_HPP

#include <cmath>

#include "algebra/linear.hpp"
#include "fault.hpp"
#include "rotation/rotation_vector.hpp"

namespace kestrovane::detail {

// The frame check on a frame's three column lengths: their product may be
// off from 1 by at most 0.1 (the cube of the deviation by at most 0.001).
inline bool lengths_unsound(double l1, double l2, double l3) noexcept {
  const double deviation = ((l1 * l2) * l3) - 1.0;
  return std::fabs((deviation * deviation) * deviation) > 0.001;
}

inline double column_squared_length(const Mat3& a, int j) noexcept {
  return squared_length(a.m[3 * j], a.m[3 * j + 1], a.m[3 * j + 2]);
}

// The rotation vector of A^T B, in A's axes, after checking both frames:
// fault 1 when B fails the check, fault 2 when A^T B does (A does not keep
// lengths), or the rotation vector's own fault. The six column lengths are
// independent of each other and of the verdicts, so they are taken in three
// pairs before either check decides. Always inlined, as rotation_vector_of
// is, so that an entry keeps both frames in registers and its FMA build
// compiles every math call in it as its own.
template <class Math = CalledMath>
[[gnu::always_inline]] inline Outcome<Vec3> relative_rotation(const Mat3& a,
                                                              const Mat3& b) noexcept {
  const Mat3 relative = transposed_product(a, b);
  double b1, b2, b3, t1, t2, t3;
  square_roots(column_squared_length(b, 0), column_squared_length(b, 1), b1, b2);
  square_roots(column_squared_length(b, 2), column_squared_length(relative, 0), b3, t1);
  square_roots(column_squared_length(relative, 1), column_squared_length(relative, 2), t2, t3);
  if (lengths_unsound(b1, b2, b3)) return {Vec3{}, Fault{Check::frame_pair, 1}};
  if (lengths_unsound(t1, t2, t3)) return {Vec3{}, Fault{Check::frame_pair, 2}};
  return rotation_vector_of<Math>(relative);
}

}  // namespace kestrovane::detail

#endif  // KESTROVANE_FRAMES_RELATIVE_ROTATION_HPP
