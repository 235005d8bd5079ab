// The sine and cosine's fast path over the direct range (|x| below
// 402.5/128, just past pi: every rotation angle), written once for the
// library's function and for the entries, which inline it so that sine and
// cosine reach their next operations in registers. Everything here has
// internal linkage, as in double_double.hpp, and is compiled into the plain
// and the FMA build of whatever uses it (cpu_fma.hpp); both builds give the
// same bits.
#ifndef KESTROVANE_MATH_CR_SINCOS_FAST_HPP
#define KESTROVANE_MATH_CR_SINCOS_FAST_HPP

#include <cmath>
#include <cstdint>

#include "cpu_fma.hpp"
#include "cr_sincos.hpp"
#include "rem_pio2.hpp"

#if KESTROVANE_MATH_WIDE
#include <immintrin.h>
#endif

namespace kestrovane::math::detail {
namespace {

// y with its sign flipped when x is negative (sin is odd), without a branch.
inline double with_sign_of(double x, double y) noexcept {
  return from_bits(bits_of(y) ^ (bits_of(x) & 0x8000000000000000u));
}

constexpr std::uint64_t kAbsMask = 0x7fffffffffffffffu;
constexpr std::uint64_t kInfBits = 0x7ff0000000000000u;
constexpr std::uint64_t kTwoPow20Bits = 0x4130000000000000u;     // 2^20
constexpr std::uint64_t kTwoPowM26Bits = 0x3e50000000000000u;    // 2^-26
constexpr std::uint64_t kTwoPowM27Bits = 0x3e40000000000000u;    // 2^-27
constexpr std::uint64_t kDirectLimitBits = 0x4009280000000000u;  // 402.5/128

// Relative error bound of the fast path, 2^-66.4 (derived below), raised to
// leave room for the reduction's relative part (2^-102) and the rounding of
// the test itself.
constexpr double kFastRelErr = 0x1.6a09e667f3bcdp-66;  // 2^-65.5

// Error bound of the fast path: y = A + B r + A (cos r - 1) + B (sin r - r)
// computed as s + t by small_angle and combine.
// Let rho = pi/1024 (1 + 2^-20) >= |r|, so rho^2 <= 2^-16.69, and
// M = |A| + |B r|.  For i = j mod 256 >= 1 the angle a + r stays in
// [a/2, pi/2), away from the quadrant's ends, so |y| >= |A| / 2,
// |B r| <= rho <= |A| / 2 <= |y| and M <= 3.02 |y|; for i = 0, y is sin r
// (A = 0, |B r| = |r| <= 1.0001 |y|) or cos r (B = 0).  The errors:
//  - the table's double-doubles: 2^-106 M;
//  - B r: bh * rh exact, the cross terms and the dropped bl * rl: 2^-102 M;
//  - cos r - 1 = (-z/2 - rh rl) + z^2 (1/24 - z/720) from z = rh^2: the
//    rounding of z, of the subtraction and of the final sum, 3 2^-53
//    relative on |cos r - 1| <= rho^2/2 = 2^-17.69, plus the z^2 term's own
//    roundings (2^-53 z^2/24) and the rl^2 and z^4/8! terms: 4.1 2^-70.69
//    absolute; times A (ah's own error and the product's rounding add
//    2 2^-70.69): 6.1 2^-70.69 |A| = 2^-68.08 |A| <= 2^-67.08 |y|;
//  - sin r - r from rh: the Taylor tail, the roundings and the dropped
//    rl (cos r - 1) term are 1.2 2^-53 r^2 |r| <= 2^-69.4 |B r|
//    <= 2^-69.4 |y|;
//  - the sums in t: two of them add terms of up to 2^-16.4 |y| (the terms
//    are at most 2^-17.69 |A| + 2^-19.3 |B r|), 2^-68.4 |y| in all; the
//    others add terms of 2^-52 M and round by 2^-104 M.
// Total <= (2^-67.08 + 2^-68.4 + 2^-69.4 + 2^-99) |y| <= 2^-66.4 |y|.
struct SmallAngle {
  double pc, ps;
};

// cos r - 1 and sin r - r from r = rh + rl, Taylor coefficients, the first
// dropped terms being z^4/8! and rh z^4/9!.
//
// kExactR: the reduction was exact (rl = 0, err = 0, the unreduced range).
// The terms in rl and err then add zeros, which the compiler may not drop
// (x * 0 need not be 0 in IEEE arithmetic), so they are left out by hand:
// every value computed is the same.
template <bool kExactR = false>
[[gnu::always_inline]] inline SmallAngle small_angle(const Reduced& red) noexcept {
  const double rh = red.rh, rl = red.rl;
  const double z = rh * rh;
  const double z2 = z * z;
  const double half_z = kExactR ? (-0.5 * z) : ((-0.5 * z) - rh * rl);
  return {half_z + z2 * (1.0 / 24 - z * (1.0 / 720)),
          (rh * z) * (-1.0 / 6 + z * (1.0 / 120 - z * (1.0 / 5040)))};
}

// s + t ~ A + B r + A (cos r - 1) + B (sin r - r), to the bound above.
template <bool kFma, bool kExactR = false>
[[gnu::always_inline]] inline void combine(double ah, double al, double bh, double bl,
                                           const Reduced& red, const SmallAngle& p, double& s,
                                           double& t) noexcept {
  const double rh = red.rh, rl = red.rl;
  double ph, pl;
  if constexpr (kFma) {
    ph = bh * rh;
    pl = __builtin_fma(bh, rh, -ph);  // exact, like two_prod
  } else {
    const DD p = two_prod(bh, rh);
    ph = p.hi;
    pl = p.lo;
  }
  if constexpr (kExactR) {
    pl += bl * rh;
  } else {
    pl += bh * rl + bl * rh;
  }
  const DD sum = two_sum(ah, ph);
  s = sum.hi;
  t = (sum.lo + (al + pl)) + (ah * p.pc + bh * p.ps);
}

// The rounding test.  s + t is y to the bound.  |t| <= 2^-16 |s|, so
// t - err and t + err are rounded with an error under 2^-69 |s|, which the
// margin of kFastRelErr (2^-65.5 against the bound's 2^-66.4) covers.
// Rounding is monotonic: when both ends round alike, so does y, and *out
// is its correct rounding. *out is s + t, which lies between the two ends
// and so rounds to the same double whenever they agree: the result does
// not wait for the test's own operations, only the branch does.
template <bool kExactR = false>
[[gnu::always_inline]] inline bool round_test(double s, double t, const Reduced& red, double& out,
                                              double rel_err = kFastRelErr) noexcept {
  const double rel = rel_err * (s < 0 ? -s : s);
  const double err = kExactR ? rel : rel + red.err;
  const double down = s + (t - err);
  const double up = s + (t + err);
  out = s + t;
  return down == up;
}

// Below 402.5/128 (just past pi) the reduction is skipped: |x| = a_i + r
// with i the nearest integer to 128 |x| (at most 402) and A, B read from a
// table of sin a_i and cos a_i.  a_i is i/128, except a_201 and a_402, the
// doubles nearest pi/2 and pi: there cos and sin vanish, and from i/128 the
// sum A + B r would cancel; from the nearest double, A is the tiny
// cos(a_201) or sin(a_402), known to 2^-106 of itself, and B r is exact.
//  - r = |x| - a_i is exact: Sterbenz's lemma for i >= 1, as |x| lies
//    within 1/256 + 0.0005 of a_i; for i = 0, r = |x|.  rl = 0, err = 0.
//  - |r| <= rho = 2^-8 on the rows i/128, 2^-7.6 on rows 201 and 402.
//  - There is no quadrant: y = sin(a_i + r) or cos(a_i + r) with a_i + r in
//    [0, pi + 0.003], and the bound above needs a floor on |y| against
//    |A| and M = |A| + |B r|.  Away from the zeros (rows 1..400 for the
//    sine, all but 200..202 for the cosine) |A| <= 2 |y| and M <= 3.02 |y|
//    as before.  On row 401 of the sine and rows 200 and 202 of the cosine,
//    whose angle is d >= 0.00704 from the zero, |y| >= d - 1/256 and
//    M <= d + 1/256, so |A| <= 2.15 |y| and M <= 3.29 |y|.  On rows 201 and
//    402, r is 0 or a multiple of ulp(a_i) >= 2^-52, and |A| <= 0.28 ulp(a_i)
//    (A = 6.1e-17 or 1.2e-16), so M <= 1.77 |y| and |A| <= 0.39 |y|.
//    The rows at pi/2 for the sine and at pi for the cosine, where y is
//    near +-1, have the wider rho = 2^-7.6.
//  - With these, row by row over each row's range of r, the terms of the
//    bound: cos r - 1, 6.1 2^-54 rho^2 |A|; the sums in t,
//    2^-52 (rho^2/2 |A| + rho^2/6 |B r|); sin r - r, 1.2 2^-53 rho^2 |B r|;
//    the table and B r, 2^-101.9 M.  The worst row is 202 of the cosine
//    (|A| <= 2.15 |y|, |B r| <= 1.15 |y|, M <= 3.29 |y|, rho = 2^-8):
//    2^-65.62 |y|; next comes row 1 of the sine, 2^-65.73 |y|.
//    kDirectRelErr (2^-65.25) covers that and the test's own rounding:
//    here |t| <= 2^-15.8 |s|, so 2^-68.8 |s|, and 2^-65.47 in all.
constexpr double kDirectRelErr = 0x1.ae89f995ad3adp-66;  // 2^-65.25

struct Direct {
  Reduced red;
  const double* row;  // {sin hi, sin lo, cos hi, cos lo} of a_i
};

// The row index is 128 |x| rounded to an integer in the host's rounding
// mode: to nearest it is at most 402, but upward (or any directed mode) it
// may be the integer just above, 403 for |x| in (402/128, 402.5/128). The
// tables carry a row 403 (a_403 = 403/128), so every index that any
// rounding mode gives lies inside them, and r = |x| - a_i stays exact
// (Sterbenz) with |r| <= 1/128. Flush-to-zero and denormals-are-zero cannot
// reach here: |x| >= 2^-27, and 128 |x| and the sum are normal.
static_assert(sizeof kDirectAngle / sizeof kDirectAngle[0] == 404 &&
                  sizeof kDirectTable / sizeof kDirectTable[0] == 404,
              "the direct tables need the row an upward rounding of 128 |x| < 402.5 reaches");

[[gnu::always_inline]] inline Direct reduce_direct(double ax) noexcept {
  constexpr double kRound = 0x1.8p52;
  constexpr std::uint64_t kRoundBits = 0x4338000000000000u;
  const double u = ax * 128.0 + kRound;  // the product is exact
  const std::uint64_t i = bits_of(u) - kRoundBits;
  Direct d;
  d.red.n = i;
  d.red.rh = ax - kDirectAngle[i];
  d.red.rl = 0;
  d.red.err = 0;
  d.row = kDirectTable[i];
  return d;
}

inline bool direct_range(std::uint64_t abs_bits, std::uint64_t low_bits) noexcept {
  return abs_bits - low_bits < kDirectLimitBits - low_bits;
}

// Which results sincos_direct left to the caller.
constexpr unsigned kSinUndecided = 1, kCosUndecided = 2, kOutsideDirect = 4;

// sin x and cos x over the direct range, both from one table row and one
// small angle. Returns 0 when s and c are both correctly rounded; else
// which of them the fast path left undecided (kSinUndecided,
// kCosUndecided: the accurate path must then overwrite them), or
// kOutsideDirect, leaving s and c unset, when |x| lies outside the range.
// |x| is taken with a mask in the vector register the argument arrives in;
// only the range test goes through the integer unit.
template <bool kFma>
[[gnu::always_inline]] inline unsigned sincos_direct(double x, double& s, double& c) noexcept {
  const double ax = std::fabs(x);
  if (!direct_range(bits_of(ax), kTwoPowM26Bits)) return kOutsideDirect;
  const Direct d = reduce_direct(ax);
  const SmallAngle p = small_angle<true>(d.red);
  double s1, t1, s2, t2, u, v;
  combine<kFma, true>(d.row[0], d.row[1], d.row[2], d.row[3], d.red, p, s1, t1);
  combine<kFma, true>(d.row[2], d.row[3], -d.row[0], -d.row[1], d.red, p, s2, t2);
  const bool ok_u = round_test<true>(s1, t1, d.red, u, kDirectRelErr);
  const bool ok_v = round_test<true>(s2, t2, d.red, v, kDirectRelErr);
  s = with_sign_of(x, u);
  c = v;
  return (ok_u ? 0u : kSinUndecided) | (ok_v ? 0u : kCosUndecided);
}

#if KESTROVANE_MATH_WIDE
// sincos_direct<true> with the sine in lane 0 and the cosine in lane 1 of
// one register, for the entries' FMA builds: the two evaluations are the
// same operations on different operands, so each packed instruction does
// both, and the call writes some 35 fewer registers (see
// checked_relative_wide in frames/relative_rotation.hpp for why that
// counts). The cosine's operands are B = -sin a_i and r: here its lane
// carries sin a_i and -r, and -ps for ps, whose products are the same
// doubles, signed zeros included (negating a factor negates a product
// exactly). r and -r are exact in every rounding mode (Sterbenz), and
// every other lane operation is the scalar one on the scalar operands, so
// s and c are the same bits, and so are the verdicts.
//
// The result comes back as the pair itself, sine in lane 0, with whatever
// the fast path leaves decided by cr_sincos inside: this function is
// inlined only after the entry's body is, and results handed out through
// references would then stay on the stack between here and the caller's
// first products.
KESTROVANE_MATH_FMA_BUILD inline __m128d sin_cos_wide(double x) noexcept {
  const auto accurate = [](double y) {
    double s, c;
    cr_sincos(y, &s, &c);
    return _mm_set_pd(c, s);
  };
  const double ax = std::fabs(x);
  if (!direct_range(bits_of(ax), kTwoPowM26Bits)) return accurate(x);
  constexpr double kRound = 0x1.8p52;
  constexpr std::uint64_t kRoundBits = 0x4338000000000000u;
  const std::uint64_t i = bits_of(ax * 128.0 + kRound) - kRoundBits;  // as reduce_direct
  const __m128d flip = _mm_set_pd(-0.0, 0.0);                         // negates lane 1
  const __m128d r = _mm_sub_pd(_mm_xor_pd(_mm_set1_pd(ax), flip),
                               _mm_xor_pd(_mm_loaddup_pd(&kDirectAngle[i]), flip));

  // small_angle<true>, both lanes: pc twice, and ps, -ps.
  const __m128d z = _mm_mul_pd(r, r);
  const __m128d z2 = _mm_mul_pd(z, z);
  const __m128d pc = _mm_add_pd(
      _mm_mul_pd(_mm_set1_pd(-0.5), z),
      _mm_mul_pd(z2, _mm_sub_pd(_mm_set1_pd(1.0 / 24), _mm_mul_pd(z, _mm_set1_pd(1.0 / 720)))));
  const __m128d ps =
      _mm_mul_pd(_mm_mul_pd(r, z),
                 _mm_add_pd(_mm_set1_pd(-1.0 / 6),
                            _mm_mul_pd(z, _mm_sub_pd(_mm_set1_pd(1.0 / 120),
                                                     _mm_mul_pd(z, _mm_set1_pd(1.0 / 5040))))));

  // combine<true, true>: A = {sin, cos} of a_i, B = {cos, sin} of a_i.
  const double* row = kDirectTable[i];
  const __m128d sin_row = _mm_loadu_pd(row), cos_row = _mm_loadu_pd(row + 2);
  const __m128d ah = _mm_unpacklo_pd(sin_row, cos_row), al = _mm_unpackhi_pd(sin_row, cos_row);
  const __m128d bh = _mm_shuffle_pd(ah, ah, 1), bl = _mm_shuffle_pd(al, al, 1);
  const __m128d ph = _mm_mul_pd(bh, r);
  const __m128d pl = _mm_add_pd(_mm_fmsub_pd(bh, r, ph), _mm_mul_pd(bl, r));
  const __m128d sum = _mm_add_pd(ah, ph);  // two_sum(ah, ph)
  const __m128d bb = _mm_sub_pd(sum, ah);
  const __m128d sum_lo = _mm_add_pd(_mm_sub_pd(ah, _mm_sub_pd(sum, bb)), _mm_sub_pd(ph, bb));
  const __m128d t = _mm_add_pd(_mm_add_pd(sum_lo, _mm_add_pd(al, pl)),
                               _mm_add_pd(_mm_mul_pd(ah, pc), _mm_mul_pd(bh, ps)));

  // round_test<true>, both lanes.
  const __m128d err = _mm_mul_pd(_mm_set1_pd(kDirectRelErr), _mm_andnot_pd(_mm_set1_pd(-0.0), sum));
  const __m128d down = _mm_add_pd(sum, _mm_sub_pd(t, err));
  const __m128d up = _mm_add_pd(sum, _mm_add_pd(t, err));
  const __m128d out = _mm_add_pd(sum, t);
  if (_mm_movemask_pd(_mm_cmp_pd(down, up, _CMP_EQ_OQ)) != 3) return accurate(x);
  // with_sign_of on the sine's lane.
  return _mm_xor_pd(out, _mm_and_pd(_mm_set_sd(x), _mm_set_sd(-0.0)));
}
#endif

}  // namespace
}  // namespace kestrovane::math::detail

#endif  // KESTROVANE_MATH_CR_SINCOS_FAST_HPP
