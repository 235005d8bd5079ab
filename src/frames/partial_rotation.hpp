// A fraction of a rotation, about the rotation's own axis.
#ifndef KESTROVANE_FRAMES_PARTIAL_ROTATION_HPP
#define KESTROVANE_FRAMES_PARTIAL_ROTATION_HPP

#include "algebra/linear.hpp"
#include "algebra/wide.hpp"
#include "math/cpu_fma.hpp"
#include "rotation/rotation_matrix.hpp"

namespace kestrovane::detail {

struct PartialRotation {
  Mat3 matrix;        // the rotation by ratio * full_angle
  double full_angle;  // the length of the rotation vector
};

// What PartialRotation's matrix is made of (rotation_matrix.hpp).
struct PartialTurn {
  Turn turn;
  double full_angle;
};

// The rotation vector is split into unit axis and angle, and the axis scaled
// back up by ratio * angle. Normalising and rescaling is not an identity in
// floating point; the relative-rotation matrix goes through it at ratio 1 so
// it is exactly the rotation that interpolation applies at ratio 1.
template <class Math = CalledMath>
[[gnu::always_inline]] inline PartialTurn partial_turn(const Vec3& rotation_vector,
                                                       double ratio) noexcept {
  const double angle = length(rotation_vector);
  // Without a rotation any axis will do; ratio * 0 keeps it idle. A NaN
  // angle is "not positive" and also lands here.
  Vec3 axis{0.0, 0.0, 1.0};
  if (angle > 0.0) axis = divided(rotation_vector, angle);
  return {turn_of<Math>(scaled(ratio * angle, axis)), angle};
}

template <class Math = CalledMath>
[[gnu::always_inline]] inline PartialRotation partial_rotation(const Vec3& rotation_vector,
                                                               double ratio) noexcept {
  const PartialTurn p = partial_turn<Math>(rotation_vector, ratio);
  return {rodrigues_matrix(p.turn.axis, p.turn.sine, p.turn.cosine), p.full_angle};
}

#if KESTROVANE_MATH_WIDE
// A times Rodrigues' matrix of `t`, stored column by column at `out`, in
// 256-bit registers for the entries' FMA builds (see checked_relative_wide
// in relative_rotation.hpp for why fewer registers count). Each element of
// Rodrigues' matrix is formed broadcast over the lanes, by rodrigues_matrix's
// operations in its order, and column j of the product is
// ((A col 1 R(1,j) + A col 2 R(2,j)) + A col 3 R(3,j)), which is product()'s
// sum for every row at once: the same bits. A's columns are read with a zero
// fourth lane, and only three lanes are stored.
//
// The turn comes in as five doubles, not as a reference to the struct:
// this function is inlined only after the entry's body is, and a struct
// handed over by reference then stays on the stack, putting a store and a
// reload between the sine and cosine and their first products.
KESTROVANE_MATH_FMA_BUILD inline void store_turned_frame_wide(const double* a, double axis_x,
                                                              double axis_y, double axis_z,
                                                              double sine, double cosine,
                                                              double* out) noexcept {
  __m256d kx = wide::broadcast(axis_x), ky = wide::broadcast(axis_y);
  __m256d kz = wide::broadcast(axis_z), s = wide::broadcast(sine);
  __m256d c = wide::broadcast(cosine);
  // The compiler cannot see through wide::broadcast that the lanes are
  // equal, so the nine elements stay packed: it would otherwise form them in
  // scalars and broadcast each, nine broadcasts for five.
  const __m256d q = _mm256_sub_pd(_mm256_set1_pd(1.0), c);
  const __m256d xy = _mm256_mul_pd(_mm256_mul_pd(kx, ky), q);
  const __m256d xz = _mm256_mul_pd(_mm256_mul_pd(kx, kz), q);
  const __m256d yz = _mm256_mul_pd(_mm256_mul_pd(ky, kz), q);
  const __m256d xs = _mm256_mul_pd(kx, s), ys = _mm256_mul_pd(ky, s), zs = _mm256_mul_pd(kz, s);
  const __m256d r[9] = {_mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(kx, kx), q), c),
                        _mm256_add_pd(xy, zs),
                        _mm256_sub_pd(xz, ys),
                        _mm256_sub_pd(xy, zs),
                        _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(ky, ky), q), c),
                        _mm256_add_pd(yz, xs),
                        _mm256_add_pd(xz, ys),
                        _mm256_sub_pd(yz, xs),
                        _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(kz, kz), q), c)};
  const __m256d a0 = wide::column(a, 0), a1 = wide::column(a, 1), a2 = wide::column(a, 2);
  for (int j = 0; j < 3; ++j) {
    const __m256d p0 = _mm256_mul_pd(a0, r[3 * j]);
    const __m256d p1 = _mm256_mul_pd(a1, r[3 * j + 1]);
    const __m256d p2 = _mm256_mul_pd(a2, r[3 * j + 2]);
    wide::store3(_mm256_add_pd(_mm256_add_pd(p0, p1), p2), out + 3 * j);
  }
}
#endif

// A times Rodrigues' matrix of `t`, stored at `out`: packed
// (store_turned_frame_wide) where the math policy's build allows it.
template <class Math = CalledMath>
[[gnu::always_inline]] inline void store_turned_frame(const double* a, const Turn& t,
                                                      double* out) noexcept {
#if KESTROVANE_MATH_WIDE
  if constexpr (Math::kWide) {
    store_turned_frame_wide(a, t.axis.x, t.axis.y, t.axis.z, t.sine, t.cosine, out);
    return;
  }
#endif
  store_matrix(product(load_matrix(a), rodrigues_matrix(t.axis, t.sine, t.cosine)), out);
}

}  // namespace kestrovane::detail

#endif  // KESTROVANE_FRAMES_PARTIAL_ROTATION_HPP
