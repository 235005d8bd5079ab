// Correctly rounded arccosine in IEEE double arithmetic.
//
// Reduction. With P(u) = asin(sqrt(u)) / sqrt(u), analytic on [0, 1/4] and
// taking values in [1, pi/3]:
//   |x| <= 1/2:  acos(x) = pi/2 - asin(x) = pi/2 - x P(x^2)
//   x   >  1/2:  acos(x) = 2 s P(z)          with z = (1 - x)/2, s = sqrt(z)
//   x   < -1/2:  acos(x) = pi - 2 s P(z)     with z = (1 + x)/2
// For |x| > 1/2, 1 - |x| is exact (Sterbenz) and so is the halving (z is at
// least 2^-54), so u = z carries no error at all and the only inexact input
// is s. This is what keeps acos(1 - tiny) = sqrt(2 tiny)(1 + ...) accurate
// to the last bit: no cancellation happens anywhere near x = 1. The results
// near -1 and near 0 sit next to pi and pi/2 and lose at most one bit to the
// subtraction, since pi - 2 s P >= 2pi/3 and pi/2 - x P >= pi/3.
//
// Ziv's strategy: a fast double-double evaluation with a proven relative
// error bound, a test whether that bound decides the rounding, and for the
// rare arguments where it does not, an accurate triple-double evaluation.
//
// The file must be compiled without contraction into fused multiply-add:
// the exact products below (Dekker's splitting) rely on every * and + being
// rounded separately.
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "cpu_fma.hpp"
#include "cr_acos_fast.hpp"

namespace kestrovane::math {
namespace {

// ---- accurate path ----------------------------------------------------
//
// The Maclaurin series of P in triple-double, a_k to 2^-159 each, 77 terms
// (the omitted tail is below 2^-164 at u = 1/4). Each Horner step loses at
// most about 2^-154 relative (all terms positive, no cancellation), so P is
// good to 2^-147 and the result to about 2^-146 relative. That decides the
// rounding unless acos(x) lies within 2^-146 of a midpoint between two
// doubles. No such argument is known: a result of 53 bits is expected to
// come no closer than about 2^-120 (the hardest cases found by exhaustive
// search for other binary64 functions need 2^-113 to 2^-126), so this is a
// margin of more than 20 bits, not a proof; the MPFR comparisons check it.

inline double next_up(double v) noexcept { return from_bits(bits_of(v) + 1); }  // v > 0, finite

inline double next_down(double v) noexcept { return from_bits(bits_of(v) - 1); }  // v > 0

// Half the gap from v > 0 to its upper neighbour (the upper neighbour's gap
// when v is a power of two is the same; the lower one is half of it).
inline double half_ulp(double v) noexcept {
  return from_bits(bits_of(v) & 0x7ff0000000000000ULL) * 0x1p-53;  // 2^exponent(v) 2^-53
}

inline bool is_power_of_two(double v) noexcept { return (bits_of(v) & 0x000fffffffffffffULL) == 0; }

// Round h + m + l (a positive normal value) to nearest, deciding the cases
// where m lands near a midpoint by the sign of the exact remainder.
inline double round_td(const TD& t) noexcept {
  const TD v = renorm(t.h, t.m, t.l);  // h = RN(h + m): |m| <= half an ulp
  const double hu = half_ulp(v.h);
  if (v.m > 0.0) {
    if (v.m < 0.5 * hu) return v.h;
    const double r = (v.m - hu) + v.l;  // v.m - hu exact (Sterbenz)
    // Debug builds check that this was decided: r beyond twice the error bound.
#ifdef KESTROVANE_CHECK_DECIDED
    assert(std::fabs(r) > 0x1p-145 * v.h);
#endif
    if (r > 0.0) return next_up(v.h);
    if (r < 0.0) return v.h;
    return v.h + hu;  // exactly halfway: the sum rounds to even
  }
  if (v.m < 0.0) {
    const double down = is_power_of_two(v.h) ? 0.5 * hu : hu;
    if (-v.m < 0.5 * down) return v.h;
    const double r = (v.m + down) + v.l;
#ifdef KESTROVANE_CHECK_DECIDED
    assert(std::fabs(r) > 0x1p-145 * v.h);
#endif
    if (r < 0.0) return next_down(v.h);
    if (r > 0.0) return v.h;
    return v.h - down;  // tie: the sum rounds to even
  }
  return v.h;
}

}  // namespace

namespace detail {

double cr_acos_accurate(double x) noexcept {
  const double ax = std::fabs(x);
  if (!(ax < 1.0)) return cr_acos(x);  // exact or NaN: nothing to round
  TD p = td_from(kAcosSeries[kAcosSeriesLen - 1]);
  if (ax <= 0.5) {
    const DD u2 = Dekker::prod(x, x);
    const TD u{u2.hi, u2.lo, 0.0};
    for (int k = kAcosSeriesLen - 2; k >= 0; --k) p = td_add(td_mul(p, u), td_from(kAcosSeries[k]));
    const TD a = td_mul(p, TD{x, 0.0, 0.0});
    return round_td(td_add(td_from(kPiHalf), td_neg(a)));
  }
  const double z = (1.0 - ax) * 0.5;
  const TD u{z, 0.0, 0.0};
  for (int k = kAcosSeriesLen - 2; k >= 0; --k) p = td_add(td_mul(p, u), td_from(kAcosSeries[k]));
  TD a = td_mul(p, td_sqrt(z));
  a = TD{2.0 * a.h, 2.0 * a.m, 2.0 * a.l};
  if (x > 0.0) return round_td(a);
  return round_td(td_add(td_from(kPi), td_neg(a)));
}

double cr_acos_plain(double x) noexcept { return acos_fast<Dekker>(x); }
AngleSine cr_acos_sin_pair_plain(double x) noexcept { return acos_sin_pair_fast<Dekker>(x); }

using FmaExact = std::conditional_t<kFmaBuild, Fused, Dekker>;
KESTROVANE_MATH_FMA_BUILD double cr_acos_fma(double x) noexcept { return acos_fast<FmaExact>(x); }
KESTROVANE_MATH_FMA_BUILD AngleSine cr_acos_sin_pair_fma(double x) noexcept {
  return acos_sin_pair_fast<FmaExact>(x);
}

}  // namespace detail

#if KESTROVANE_MATH_IFUNC
KESTROVANE_MATH_CHOOSE(cr_acos, detail::cr_acos_plain, detail::cr_acos_fma);
KESTROVANE_MATH_CHOOSE(cr_acos_sin_pair, detail::cr_acos_sin_pair_plain,
                       detail::cr_acos_sin_pair_fma);
#else
// One build: with FMA where the whole build has it, plain elsewhere.
double cr_acos(double x) noexcept { return detail::cr_acos_fma(x); }
AngleSine cr_acos_sin_pair(double x) noexcept { return detail::cr_acos_sin_pair_fma(x); }
#endif

}  // namespace kestrovane::math
