// 3-vectors and 3x3 matrices: the arithmetic every layer above builds on.
//
// Bit-exactness rests on three things kept throughout the library:
//   * each sum and product is written in the documented left-to-right order,
//     with the parentheses spelled out;
//   * the library is compiled with -ffp-contract=off and without fast-math,
//     so a*b + c never becomes a fused multiply-add;
//   * every kernel works on values loaded into locals, and the entries load
//     all inputs before they store an output, which is what makes the
//     documented aliasing safe.
#ifndef KESTROVANE_ALGEBRA_LINEAR_HPP
#define KESTROVANE_ALGEBRA_LINEAR_HPP

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KESTROVANE_PACKED_PAIRS 1
#else
#define KESTROVANE_PACKED_PAIRS 0
#endif

namespace kestrovane::detail {

struct Vec3 {
  double x, y, z;
};

struct Mat3 {
  double m[9];  // column by column: (r, c) at (r-1) + 3(c-1)

  // Element (r, c), counted from 1 as the header writes M(r,c).
  constexpr double operator()(int r, int c) const noexcept { return m[(r - 1) + 3 * (c - 1)]; }
};

// Fixes three values in registers here: computed before the call that
// follows, they cross it as three values, where the compiler would keep
// the six operands alive across it and subtract afterwards.
inline void computed_before_call(Vec3& v) noexcept {
#if defined(__GNUC__) && defined(__x86_64__)
  __asm__("" : "+x"(v.x), "+x"(v.y), "+x"(v.z));
#else
  (void)v;
#endif
}

inline Vec3 load_vector(const double* source) noexcept {
  return Vec3{source[0], source[1], source[2]};
}

inline void store_vector(const Vec3& v, double* target) noexcept {
  target[0] = v.x;
  target[1] = v.y;
  target[2] = v.z;
}

// Element by element, not in a loop: the compiler splits a Mat3 into nine
// registers only when every index is a constant from the start, and a loop
// left it on the stack, copied in and out with wide moves around each use.
inline Mat3 load_matrix(const double* s) noexcept {
  return Mat3{{s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8]}};
}

inline void store_matrix(const Mat3& a, double* target) noexcept {
  target[0] = a.m[0];
  target[1] = a.m[1];
  target[2] = a.m[2];
  target[3] = a.m[3];
  target[4] = a.m[4];
  target[5] = a.m[5];
  target[6] = a.m[6];
  target[7] = a.m[7];
  target[8] = a.m[8];
}

// A named constant, like every constant aggregate of the library: see kFixOne
// in math/fixed_point.hpp.
inline constexpr Mat3 kIdentity{{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}};

inline Mat3 identity() noexcept { return kIdentity; }

inline Vec3 column(const Mat3& a, int j) noexcept {
  return Vec3{a.m[3 * j], a.m[3 * j + 1], a.m[3 * j + 2]};
}

inline double squared_length(double x, double y, double z) noexcept {
  return ((x * x) + (y * y)) + (z * z);
}

// Plain length: no scaling, so components below ~1.6e-162 in magnitude
// vanish and above ~1.3e154 overflow. Callers rely on exactly that.
inline double length(const Vec3& v) noexcept { return std::sqrt(squared_length(v.x, v.y, v.z)); }

// Two independent square roots, in one packed instruction where there is
// one: each lane is the same correctly rounded IEEE square root as the
// scalar instruction, and the pair occupies the shared divider once, not
// twice in a row.
inline void square_roots(double a, double b, double& root_a, double& root_b) noexcept {
#if KESTROVANE_PACKED_PAIRS
  const __m128d r = _mm_sqrt_pd(_mm_set_pd(b, a));
  root_a = _mm_cvtsd_f64(r);
  root_b = _mm_cvtsd_f64(_mm_unpackhi_pd(r, r));
#else
  root_a = std::sqrt(a);
  root_b = std::sqrt(b);
#endif
}

#if KESTROVANE_PACKED_PAIRS
// Places the operation on b after the one that made a in program order,
// without a dependency the CPU would wait on: of two divisions ready at
// once, the shared divider takes the older first.
inline void ordered_after(__m128d& a, double& b) noexcept {
#if defined(__GNUC__) && defined(__x86_64__)
  __asm__("" : "+x"(b) : "x"(a));
#else
  (void)a;
  (void)b;
#endif
}
#endif

// Each component divided by the same scalar (a normalisation when it is the
// length): a division, not a multiplication by the reciprocal. x and y go
// through one packed division, each lane the same IEEE division.
inline Vec3 divided(const Vec3& v, double divisor) noexcept {
#if KESTROVANE_PACKED_PAIRS
  __m128d q = _mm_div_pd(_mm_set_pd(v.y, v.x), _mm_set1_pd(divisor));
  double z = v.z;
  ordered_after(q, z);
  return Vec3{_mm_cvtsd_f64(q), _mm_cvtsd_f64(_mm_unpackhi_pd(q, q)), z / divisor};
#else
  return Vec3{v.x / divisor, v.y / divisor, v.z / divisor};
#endif
}

// The scalar is the left operand of every product.
inline Vec3 scaled(double factor, const Vec3& v) noexcept {
  return Vec3{factor * v.x, factor * v.y, factor * v.z};
}

inline Vec3 negated(const Vec3& v) noexcept { return Vec3{-v.x, -v.y, -v.z}; }

inline Vec3 difference(const Vec3& a, const Vec3& b) noexcept {
  return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

// ((a.x b.x + a.y b.y) + a.z b.z), summed in that order.
inline double dot(const Vec3& a, const Vec3& b) noexcept {
  return ((a.x * b.x) + (a.y * b.y)) + (a.z * b.z);
}

inline Vec3 cross(const Vec3& a, const Vec3& b) noexcept {
  return Vec3{(a.y * b.z) - (a.z * b.y), (a.z * b.x) - (a.x * b.z), (a.x * b.y) - (a.y * b.x)};
}

// m^T v: the components of v along the columns of m.
inline Vec3 components_along_columns(const Vec3& v, const Mat3& a) noexcept {
  const double* m = a.m;
  return Vec3{((m[0] * v.x) + (m[1] * v.y)) + (m[2] * v.z),
              ((m[3] * v.x) + (m[4] * v.y)) + (m[5] * v.z),
              ((m[6] * v.x) + (m[7] * v.y)) + (m[8] * v.z)};
}

// Row i of a against column j of b, summed over k = 1, 2, 3 in that order.
inline double row_times_column(const Mat3& a, int i, const Mat3& b, int j) noexcept {
  return ((a.m[i] * b.m[3 * j]) + (a.m[3 + i] * b.m[3 * j + 1])) + (a.m[6 + i] * b.m[3 * j + 2]);
}

// a * b, element (i, j) summed over k = 1, 2, 3 in that order. Written out
// with constant indices, like load_matrix, so that both stay in registers.
inline Mat3 product(const Mat3& a, const Mat3& b) noexcept {
  return Mat3{
      {row_times_column(a, 0, b, 0), row_times_column(a, 1, b, 0), row_times_column(a, 2, b, 0),
       row_times_column(a, 0, b, 1), row_times_column(a, 1, b, 1), row_times_column(a, 2, b, 1),
       row_times_column(a, 0, b, 2), row_times_column(a, 1, b, 2), row_times_column(a, 2, b, 2)}};
}

// a^T * b, column j being the components of b's column j along a's columns.
inline Mat3 transposed_product(const Mat3& a, const Mat3& b) noexcept {
  const Vec3 c0 = components_along_columns(column(b, 0), a);
  const Vec3 c1 = components_along_columns(column(b, 1), a);
  const Vec3 c2 = components_along_columns(column(b, 2), a);
  return Mat3{{c0.x, c0.y, c0.z, c1.x, c1.y, c1.z, c2.x, c2.y, c2.z}};
}

}  // namespace kestrovane::detail

#endif  // KESTROVANE_ALGEBRA_LINEAR_HPP
