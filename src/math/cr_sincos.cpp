// Correctly rounded sine and cosine, by Ziv's strategy.
//
// Fast path.  |x| = n pi/512 + r with |r| <= pi/1024 (reduction in
// rem_pio2.hpp).  With j = n mod 1024, q = j / 256 the quadrant and
// a = (j mod 256) pi/512,
//     sin|x| = sin(q pi/2 + a + r) = A + B r + A (cos r - 1) + B (sin r - r)
// where (A, B) is (sin a, cos a) turned by the quadrant, read from a table
// of sin(i pi/512) in double-double.  A + B r is formed in double-double,
// the two small corrections in double.  The result s + t carries a proven
// relative error bound (derived below) plus the reduction's absolute error;
// when rounding s + t - err and s + t + err gives the same double, that
// double is the correctly rounded result.
//
// Accurate path, for the rare cases the test cannot decide: exact
// reduction of |x| by 2/pi in integer arithmetic, then the Taylor series of
// sin and cos in 256-bit fixed point, with an error below 2^-250 absolute
// and 2^-185 relative.  The hardest
// doubles for sine and cosine lie much farther than that from a rounding
// boundary, so rounding that value rounds the exact one.
//
// Up to just past pi (the angles of rotations) the reduction is skipped:
// |x| = a_i + r exactly, a_i = i/128 (or the double nearest pi/2 or pi for
// the two rows holding those), with a second table, of sin a_i and cos a_i,
// and the same evaluation.
//
// Cosine is the sine a quarter turn on (j + 256), so both share one
// evaluation and cr_sincos shares one reduction.
#include "cr_sincos.hpp"

#include <cassert>
#include <cmath>
#include <cstdint>

#include "cpu_fma.hpp"
#include "cr_sincos_fast.hpp"
#include "rem_pio2.hpp"

namespace kestrovane::math {
namespace detail {
namespace {

// sin(j pi/512 + r) ~ s + t, r = rh + rl.
template <bool kFma>
[[gnu::always_inline]] inline void eval_sum(std::uint64_t j, const Reduced& red, double& s,
                                            double& t) noexcept {
  // Masked, so every index below is in bounds whatever j is (and so
  // whatever rounding mode produced it): ia and 256 - ia lie in 0 .. 256.
  const unsigned q = static_cast<unsigned>(j >> 8) & 3;
  const unsigned i = static_cast<unsigned>(j) & 255;
  // The quadrant turns (sin a, cos a) into (A, B): (s, c), (c, -s), (-s, -c),
  // (-c, s) for q = 0 .. 3.  Chosen by index and sign table rather than by
  // branches, which random angles would mispredict; negation is exact.
  static constexpr double kSign[2] = {1.0, -1.0};
  const unsigned odd_mask = 0u - (q & 1);  // all ones in odd quadrants
  const unsigned ia = i ^ ((i ^ (256 - i)) & odd_mask);
  const double* pa = kSinTable[ia];
  const double* pb = kSinTable[256 - ia];
  const double sign_a = kSign[q >> 1];
  const double sign_b = kSign[((q + 1) >> 1) & 1];
  combine<kFma>(sign_a * pa[0], sign_a * pa[1], sign_b * pb[0], sign_b * pb[1], red,
                small_angle(red), s, t);
}

// sin(j pi/512 + r) rounded to nearest in out, and true, when the error
// bound lets the rounding be decided.
template <bool kFma>
[[gnu::always_inline]] inline bool eval_fast(std::uint64_t j, const Reduced& red,
                                             double& out) noexcept {
  double s, t;
  eval_sum<kFma>(j, red, s, t);
  return round_test(s, t, red, out);
}

// True for |x| in [low, 2^20), the arguments of the short reduction that
// need no case of their own: one unsigned comparison keeps tiny, large and
// non-finite arguments out.
inline bool short_range(std::uint64_t abs_bits, std::uint64_t low_bits) noexcept {
  return abs_bits - low_bits < kTwoPow20Bits - low_bits;
}

// sin(q pi/2 + theta) or its cosine, with |x| reduced exactly, in 256-bit
// fixed point.  `quarter` is 0 for the sine, 1 for the cosine.
//
// |x| 2/pi = 4k + q + f; with f >= 1/2 the angle is taken as the next
// quadrant minus (1 - f), so theta = (pi/2) g, |g| <= 1/2, |theta| <= pi/4.
// Errors: g to 2^-253; pi/2 to 2^-255; theta to 2^-251.5; z = theta^2 to
// 2^-250; each Horner step truncates three times (twice in products, once
// in the inverse of k(k+1): 2^-253.4) and scales what came before by
// z/(k(k+1)) <= 0.11, so sin and cos come out within 2^-250.
// theta is at least 2^-63 when q != 0 (no double lies closer than that to
// a multiple of pi/2) and 2^-27 otherwise, so the relative error is below
// 2^-185.  The series stop after z^28/57!, below 2^-270.
#ifdef KESTROVANE_CHECK_DECIDED
// Debug builds check that the accurate path decided its rounding: the value
// moved by its error bound (2^-250, rounded up to 2^-249) either way rounds
// the same. a - (-e) is a + e in the 256-bit words.
inline bool rounding_decided(const Fix& v) noexcept {
  static constexpr Fix kErr{{64, 0, 0, 0}};
  static constexpr Fix kMinusErr{
      {~std::uint64_t{63}, ~std::uint64_t{0}, ~std::uint64_t{0}, ~std::uint64_t{0}}};
  return fix_to_double(fix_sub(v, kErr)) == fix_to_double(fix_sub(v, kMinusErr));
}
#endif

// 1 / (m (m + 1)) for m = 1 .. 56, truncated, computed by the compiler: the
// divisors of the Horner steps of the sine and cosine series, so that each
// step multiplies instead of dividing.
struct PairInverses {
  Fix v[57];
};
constexpr PairInverses make_pair_inverses() noexcept {
  PairInverses p{};
  for (std::uint64_t m = 1; m <= 56; ++m) p.v[m] = fix_div(fix_one(), m * (m + 1));
  return p;
}
inline constexpr PairInverses kPairInverse = make_pair_inverses();

[[gnu::noinline]] double accurate(double x, unsigned quarter) noexcept {
  const std::uint64_t abs_bits = bits_of(x) & kAbsMask;
  std::uint64_t m;
  int e;
  decompose(abs_bits, m, e);
  Fix g;
  unsigned q = reduce_exact(m, e, g) + quarter;
  bool theta_negative = false;
  if (g.w[3] >> 62) {  // g >= 1/2
    g = fix_sub(fix_one(), g);
    ++q;
    theta_negative = true;
  }
  // Named, like every constant aggregate (see kFixOne).
  static constexpr Fix kHalfPi{
      {kHalfPiFixed[0], kHalfPiFixed[1], kHalfPiFixed[2], kHalfPiFixed[3]}};
  const Fix theta = fix_mul(g, kHalfPi);
  const Fix z = fix_mul(theta, theta);
  const Fix one = fix_one();
  Fix u = one;
  double result;
  bool negative;
  if (q & 1) {
    // cos theta = 1 - z/(1*2) (1 - z/(3*4) (1 - ...))
    for (std::uint64_t k = 28; k >= 1; --k) {
      u = fix_sub(one, fix_mul(fix_mul(z, u), kPairInverse.v[2 * k - 1]));
    }
#ifdef KESTROVANE_CHECK_DECIDED
    assert(rounding_decided(u));
#endif
    result = fix_to_double(u);
    negative = (q & 2) != 0;
  } else {
    // sin theta = theta (1 - z/(2*3) (1 - z/(4*5) (1 - ...)))
    for (std::uint64_t k = 28; k >= 1; --k) {
      u = fix_sub(one, fix_mul(fix_mul(z, u), kPairInverse.v[2 * k]));
    }
    const Fix sine = fix_mul(theta, u);
#ifdef KESTROVANE_CHECK_DECIDED
    assert(rounding_decided(sine));
#endif
    result = fix_to_double(sine);
    negative = ((q & 2) != 0) != theta_negative;
  }
  // sin is odd, cos even.
  if (quarter == 0 && (bits_of(x) >> 63)) negative = !negative;
  return negative ? -result : result;
}

}  // namespace

double cr_sin_accurate(double x) noexcept { return accurate(x, 0); }
double cr_cos_accurate(double x) noexcept { return accurate(x, 1); }

namespace {

// The entries, with the exact product of eval_fast done by a fused
// multiply-add (kFma) or by Dekker's splitting.  Both are exact, so both
// variants return the same bits; the first is only faster.  The direct
// range below 402.5/128 is in cr_sincos_fast.hpp.

// The arguments outside the short range (tiny, large, infinite, NaN) and
// the accurate path are reached by tail calls, so that the common path
// needs no stack frame.  The large arguments take the fast path without
// fused multiply-add: they are rare, and the bits are the same.
[[gnu::noinline]] double sin_outside(double x) noexcept {
  const std::uint64_t abs_bits = bits_of(x) & kAbsMask;
  // |sin x - x| <= |x|^3/6 < |x| 2^-54.58, under half the gap below |x|
  // (at least |x| 2^-54) for |x| < 2^-26: x itself, -0 and subnormals
  // included.
  if (abs_bits < kTwoPowM26Bits) return x;
  if (abs_bits >= kInfBits) return x - x;  // NaN for +-inf, quiet NaN for NaN
  const Reduced red = reduce_payne_hanek(abs_bits);
  double y;
  if (eval_fast<false>(red.n & 1023, red, y)) return with_sign_of(x, y);
  return accurate(x, 0);
}

[[gnu::noinline]] double cos_outside(double x) noexcept {
  const std::uint64_t abs_bits = bits_of(x) & kAbsMask;
  // 1 - cos x <= x^2/2 < 2^-55, under half the gap below 1 (2^-54).
  if (abs_bits < kTwoPowM27Bits) return 1.0;
  if (abs_bits >= kInfBits) return x - x;
  const Reduced red = reduce_payne_hanek(abs_bits);
  double y;
  if (eval_fast<false>((red.n + 256) & 1023, red, y)) return y;
  return accurate(x, 1);
}

// The sine (kQuarter = 0) or the cosine (kQuarter = 1): the cosine reads
// the table pair the other way round and a quarter turn on, and is even.
template <bool kFma, unsigned kQuarter>
[[gnu::always_inline]] inline double sin_or_cos(double x) noexcept {
  constexpr std::uint64_t kLow = kQuarter ? kTwoPowM27Bits : kTwoPowM26Bits;
  const std::uint64_t abs_bits = bits_of(x) & kAbsMask;
  double y;
  bool decided;
  if (direct_range(abs_bits, kLow)) {
    const Direct d = reduce_direct(from_bits(abs_bits));
    const double* w = d.row;
    double s, t;
    if constexpr (kQuarter == 0) {
      combine<kFma, true>(w[0], w[1], w[2], w[3], d.red, small_angle<true>(d.red), s, t);
    } else {
      combine<kFma, true>(w[2], w[3], -w[0], -w[1], d.red, small_angle<true>(d.red), s, t);
    }
    decided = round_test<true>(s, t, d.red, y, kDirectRelErr);
  } else {
    if (!short_range(abs_bits, kLow)) return kQuarter ? cos_outside(x) : sin_outside(x);
    const Reduced red = reduce_cody_waite(from_bits(abs_bits));
    decided = eval_fast<kFma>((red.n + 256 * kQuarter) & 1023, red, y);
  }
  if (decided) return kQuarter ? y : with_sign_of(x, y);
  return accurate(x, kQuarter);
}

// sin(a + r) and cos(a + r) from one table pair and one small angle, then
// the quadrant q picks and signs them: sin|x| is (sin, cos, -sin, -cos)
// and cos|x| is (cos, -sin, -cos, sin) of a + r, chosen without branches.
// Returns which roundings are undecided (kSinUndecided, kCosUndecided),
// whose outputs the accurate path must then overwrite.
template <bool kFma>
[[gnu::always_inline]] inline unsigned sincos_fast(double x, const Reduced& red, double* s,
                                                   double* c) noexcept {
  const unsigned i = static_cast<unsigned>(red.n) & 255;  // masked: in bounds in any mode
  const std::uint64_t q = (red.n >> 8) & 3;
  const double* sa = kSinTable[i];
  const double* ca = kSinTable[256 - i];
  const SmallAngle p = small_angle(red);
  double s1, t1, s2, t2, u, v;
  combine<kFma>(sa[0], sa[1], ca[0], ca[1], red, p, s1, t1);
  combine<kFma>(ca[0], ca[1], -sa[0], -sa[1], red, p, s2, t2);
  const bool ok_u = round_test(s1, t1, red, u);
  const bool ok_v = round_test(s2, t2, red, v);
  const std::uint64_t odd = 0 - (q & 1);
  const std::uint64_t bu = bits_of(u), bv = bits_of(v);
  const std::uint64_t sin_neg = ((q >> 1) << 63) ^ (bits_of(x) & 0x8000000000000000u);
  const std::uint64_t cos_neg = ((q ^ (q >> 1)) & 1) << 63;  // q = 1 or 2
  *s = from_bits(((bu & ~odd) | (bv & odd)) ^ sin_neg);
  *c = from_bits(((bv & ~odd) | (bu & odd)) ^ cos_neg);
  const bool sin_ok = (q & 1) ? ok_v : ok_u;
  const bool cos_ok = (q & 1) ? ok_u : ok_v;
  return (sin_ok ? 0u : kSinUndecided) | (cos_ok ? 0u : kCosUndecided);
}

// The accurate path for the outputs whose rounding the fast path left
// undecided; the other one is already correctly rounded and stays.
[[gnu::noinline]] void sincos_accurate(double x, double* s, double* c,
                                       unsigned undecided) noexcept {
  if (undecided & kSinUndecided) *s = accurate(x, 0);
  if (undecided & kCosUndecided) *c = accurate(x, 1);
}

[[gnu::noinline]] void sincos_outside(double x, double* s, double* c) noexcept {
  const std::uint64_t abs_bits = bits_of(x) & kAbsMask;
  if (abs_bits < kTwoPowM26Bits) {
    *s = x;
    *c = cos_outside(x);
    return;
  }
  if (abs_bits >= kInfBits) {
    *s = *c = x - x;
    return;
  }
  const Reduced red = reduce_payne_hanek(abs_bits);
  const unsigned undecided = sincos_fast<false>(x, red, s, c);
  if (undecided) sincos_accurate(x, s, c, undecided);
}

// Beyond the direct table: the Cody-Waite range and everything outside it.
template <bool kFma>
[[gnu::always_inline]] inline void sincos_beyond(double x, double* s, double* c) noexcept {
  const std::uint64_t abs_bits = bits_of(x) & kAbsMask;
  if (!short_range(abs_bits, kTwoPowM26Bits)) return sincos_outside(x, s, c);
  const Reduced red = reduce_cody_waite(from_bits(abs_bits));
  const unsigned undecided = sincos_fast<kFma>(x, red, s, c);
  if (undecided) sincos_accurate(x, s, c, undecided);
}

// The direct table's range, which holds every rotation angle, inline; the
// rest is a tail call (sincos_beyond_fma / _plain), so the common path saves
// no register.
template <bool kFma, void (*kBeyond)(double, double*, double*) noexcept>
[[gnu::always_inline]] inline void sincos_impl(double x, double* s, double* c) noexcept {
  const unsigned left = sincos_direct<kFma>(x, *s, *c);
  if (left == 0) return;
  if (left == kOutsideDirect) return kBeyond(x, s, c);
  return sincos_accurate(x, s, c, left);
}

// The plain build and, where the CPU may or may not have FMA, the FMA build
// beside it (cpu_fma.hpp): the loader picks one per function, with no test
// per call and no state.
#if KESTROVANE_MATH_IFUNC
KESTROVANE_MATH_FMA_BUILD [[gnu::noinline]] void sincos_beyond_fma(double x, double* s,
                                                                   double* c) noexcept {
  sincos_beyond<true>(x, s, c);
}
KESTROVANE_MATH_FMA_BUILD double sin_fma(double x) noexcept { return sin_or_cos<true, 0>(x); }
KESTROVANE_MATH_FMA_BUILD double cos_fma(double x) noexcept { return sin_or_cos<true, 1>(x); }
KESTROVANE_MATH_FMA_BUILD void sincos_fma(double x, double* s, double* c) noexcept {
  sincos_impl<true, sincos_beyond_fma>(x, s, c);
}
#endif
[[gnu::noinline]] void sincos_beyond_plain(double x, double* s, double* c) noexcept {
  sincos_beyond<kAlwaysFma>(x, s, c);
}
[[gnu::noinline]] void sincos_beyond_without_fma(double x, double* s, double* c) noexcept {
  sincos_beyond<false>(x, s, c);
}
double sin_plain(double x) noexcept { return sin_or_cos<kAlwaysFma, 0>(x); }
double cos_plain(double x) noexcept { return sin_or_cos<kAlwaysFma, 1>(x); }
void sincos_plain(double x, double* s, double* c) noexcept {
  sincos_impl<kAlwaysFma, sincos_beyond_plain>(x, s, c);
}

}  // namespace

void cr_sincos_without_fma(double x, double* s, double* c) noexcept {
  sincos_impl<false, sincos_beyond_without_fma>(x, s, c);
}

}  // namespace detail

using namespace detail;

#if KESTROVANE_MATH_IFUNC

KESTROVANE_MATH_CHOOSE(cr_sin, sin_plain, sin_fma);
KESTROVANE_MATH_CHOOSE(cr_cos, cos_plain, cos_fma);
KESTROVANE_MATH_CHOOSE(cr_sincos, sincos_plain, sincos_fma);

#else

double cr_sin(double x) noexcept { return sin_plain(x); }
double cr_cos(double x) noexcept { return cos_plain(x); }
void cr_sincos(double x, double* s, double* c) noexcept { sincos_plain(x, s, c); }

#endif

}  // namespace kestrovane::math
