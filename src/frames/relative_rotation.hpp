// The checked relative rotation of two frames.
#ifndef KESTROVANE_FRAMES_RELATIVE_ROTATION_HPP
#define KESTROVANE_FRAMES_RELATIVE_ROTATION_HPP

#include <cmath>

#include "algebra/linear.hpp"
#include "algebra/wide.hpp"
#include "fault.hpp"
#include "math/cpu_fma.hpp"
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

#if KESTROVANE_MATH_WIDE
// A^T B and both frame checks of relative_rotation, in 256-bit registers,
// for the entries' FMA builds. Every lane is the scalar form's operation on
// the scalar form's operands, in its order, so the matrix and the verdicts
// are the same bits; what changes is how many registers the values take.
// With the scalar form an entry writes some 145 registers before its
// arccosine starts, with these packed lanes some 100, and a call that
// occupies fewer leaves room for the next call to start while it waits on
// its own arithmetic.
//
// Row k of B, [B(k,1), B(k,2), B(k,3), 0], is the operand all of C = A^T B
// shares: row i of C sums A(k,i) times row k over k = 1, 2, 3, each A(k,i)
// broadcast straight from memory. Rows of B and of C also give the squared
// column lengths lane by lane. The fourth lanes are zeros and stay zeros.
//
// The functions with intrinsics carry the FMA build's target. The outer
// one is not always_inline, which that target would forbid inside the
// entries' generic bodies: the compiler inlines it into the FMA build of
// each entry, where the bodies end up.
namespace wide {

// Row i of A^T B: ((A(1,i) B row 1 + A(2,i) B row 2) + A(3,i) B row 3).
KESTROVANE_MATH_FMA_BUILD [[gnu::always_inline]] inline __m256d row_of_product(
    const double* a, int i, __m256d b0, __m256d b1, __m256d b2) noexcept {
  const __m256d p0 = _mm256_mul_pd(_mm256_broadcast_sd(a + 3 * i), b0);
  const __m256d p1 = _mm256_mul_pd(_mm256_broadcast_sd(a + 3 * i + 1), b1);
  const __m256d p2 = _mm256_mul_pd(_mm256_broadcast_sd(a + 3 * i + 2), b2);
  return _mm256_add_pd(_mm256_add_pd(p0, p1), p2);
}

// The three column lengths of the matrix with rows x, y, z.
KESTROVANE_MATH_FMA_BUILD [[gnu::always_inline]] inline __m256d column_lengths(__m256d x, __m256d y,
                                                                               __m256d z) noexcept {
  return _mm256_sqrt_pd(
      _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y)), _mm256_mul_pd(z, z)));
}

}  // namespace wide

KESTROVANE_MATH_FMA_BUILD inline Outcome<Mat3> checked_relative_wide(const double* a,
                                                                     const double* b) noexcept {
  const __m256d b0 = wide::row(b, 0), b1 = wide::row(b, 1), b2 = wide::row(b, 2);
  const __m256d c0 = wide::row_of_product(a, 0, b0, b1, b2);
  const __m256d c1 = wide::row_of_product(a, 1, b0, b1, b2);
  const __m256d c2 = wide::row_of_product(a, 2, b0, b1, b2);
  const __m256d lb = wide::column_lengths(b0, b1, b2);
  const __m256d lt = wide::column_lengths(c0, c1, c2);

  // lengths_unsound for both frames at once: lane 0 B's, lane 1 A^T B's.
  const __m256d firsts_thirds = _mm256_unpacklo_pd(lb, lt);
  const __m128d l1 = _mm256_castpd256_pd128(firsts_thirds);
  const __m128d l2 = _mm256_castpd256_pd128(_mm256_unpackhi_pd(lb, lt));
  const __m128d l3 = _mm256_extractf128_pd(firsts_thirds, 1);
  const __m128d deviation = _mm_sub_pd(_mm_mul_pd(_mm_mul_pd(l1, l2), l3), _mm_set1_pd(1.0));
  const __m128d cube = _mm_mul_pd(_mm_mul_pd(deviation, deviation), deviation);
  const __m128d size = _mm_andnot_pd(_mm_set1_pd(-0.0), cube);
  const int unsound = _mm_movemask_pd(_mm_cmp_pd(size, _mm_set1_pd(0.001), _CMP_GT_OQ));
  if (unsound & 1) return {Mat3{}, Fault{Check::frame_pair, 1}};
  if (unsound & 2) return {Mat3{}, Fault{Check::frame_pair, 2}};

  return {
      Mat3{{_mm256_cvtsd_f64(c0), _mm256_cvtsd_f64(c1), _mm256_cvtsd_f64(c2), wide::lane1(c0),
            wide::lane1(c1), wide::lane1(c2), wide::lane2(c0), wide::lane2(c1), wide::lane2(c2)}},
      kNoFault};
}
#endif

// relative_rotation of the frames at a and b, read from memory: packed
// (checked_relative_wide) where the math policy's build allows it.
template <class Math = CalledMath>
[[gnu::always_inline]] inline Outcome<Vec3> relative_rotation_of_frames(const double* a,
                                                                        const double* b) noexcept {
#if KESTROVANE_MATH_WIDE
  if constexpr (Math::kWide) {
    const Outcome<Mat3> r = checked_relative_wide(a, b);
    if (r.fault.raised()) return {Vec3{}, r.fault};
    return rotation_vector_of<Math>(r.value);
  }
#endif
  return relative_rotation<Math>(load_matrix(a), load_matrix(b));
}

}  // namespace kestrovane::detail

#endif  // KESTROVANE_FRAMES_RELATIVE_ROTATION_HPP
