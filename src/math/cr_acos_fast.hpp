// The arccosine's fast path, written once for the two ways of forming an
// exact product: Dekker's splitting in plain IEEE arithmetic, and the fused
// multiply-add where the CPU has one (cpu_fma.hpp). Both give the same exact
// products, so both paths compute the same double-double, decide the same
// way and return the same bits.
//
// Everything with code here has internal linkage, as in double_double.hpp,
// and is inlined into the plain and the FMA build of each function, and of
// each entry that compiles the arccosine in (math_mode.hpp, InlineMath).
#ifndef KESTROVANE_MATH_CR_ACOS_FAST_HPP
#define KESTROVANE_MATH_CR_ACOS_FAST_HPP

#include <cmath>
#include <cstdint>
#include <limits>

#include "cr_acos.hpp"
#include "cr_sincos.hpp"
#include "double_double.hpp"

namespace kestrovane::math {

namespace acos_data {
#include "cr_acos_table.inc"
}  // namespace acos_data

namespace {

using namespace acos_data;

// The exact products without fused multiply-add.
struct Dekker {
  // p + e = a * b exactly unless the product underflows. Where the inputs
  // are tiny the error is below 2^-1000 absolute, far below anything the
  // results near pi/2 can see.
  static DD prod(double a, double b) noexcept { return two_prod(a, b); }

  // p + e = a * a exactly: the two cross terms of the splitting are one.
  static DD square(double a) noexcept {
    const double p = a * a;
    const DD x = split(a);
    const double e = ((x.hi * x.hi - p) + (2.0 * x.hi) * x.lo) + x.lo * x.lo;
    return DD{p, e};
  }

  // p + e = a * b exactly, with a's Veltkamp halves ah + al taken from a table.
  static DD prod_split(double a, double ah, double al, double b) noexcept {
    const double p = a * b;
    const DD y = split(b);
    const double e = (((ah * y.hi - p) + ah * y.lo) + al * y.hi) + al * y.lo;
    return DD{p, e};
  }
};

// The exact products with one fused multiply-add each (the product cannot
// underflow where it matters: see Dekker). Always inlined, so that
// __builtin_fma is compiled in the FMA build of the function using it
// (cpu_fma.hpp), where it is one instruction.
struct Fused {
  [[gnu::always_inline]] static DD prod(double a, double b) noexcept {
    const double p = a * b;
    return DD{p, __builtin_fma(a, b, -p)};
  }
  [[gnu::always_inline]] static DD square(double a) noexcept { return prod(a, a); }
  [[gnu::always_inline]] static DD prod_split(double a, double, double, double b) noexcept {
    return prod(a, b);
  }
};

// ---- fast path --------------------------------------------------------
//
// The fast path is one straight line of code with no branch on the
// argument: the cosines of angles fall on either side of |x| = 1/2 and of
// either sign at random, and a mispredicted branch costs more than the few
// operations one half would skip. Where the halves differ they differ in
// data: the row of kAcosFast, and the constants that turn its value into
// acos(x) (kAcosJoin).
//
// k = |x| * 128 rounded picks the row, and d = |x| - k/128 is exact with
// |d| <= 2^-8. Each row is a Taylor polynomial of degree 9 in d, with the
// truncation error bounded by the table generator (which also writes the
// largest |d^2 T| quoted below); its coefficients 0 and 1 are double-doubles
// and the rest doubles.
//
// k <= 64, |x| <= 1/2 + 2^-8: asin(|x|) about k/128, and acos(x) =
// pi/2 -+ asin|x|. k >= 65: P(z) about c = (128 - k)/256, |z - c| <= 2^-9,
// and acos(x) = 2 s P(z) or pi - 2 s P(z). The error bounds, relative to
// acos(x):
//
//   term                                     k <= 64     k >= 65
//   truncation of the row's polynomial       2^-76.7     2^-92.9
//   tail d^2 T in doubles (a)                2^-67.37    2^-71.0
//   b1 d, the sums, the constants (b)        2^-69       2^-69.9
//   s = sqrt(z) (c), the products s P, 2 s P    -        2^-103.5, 2^-104
//   in all                                   2^-66.95    2^-69.3
//   allowed by the rounding test             2^-66       2^-68
//
// (a) |d^2 T| < 2^-17.37 and 2^-21.0 (written by the generator), evaluated
//     by Estrin's scheme; each term is at most 2^-6 of the one before, so
//     the coefficients, d^2 and the sums err by less than 8 * 2^-53 of it.
// (b) b1 d: the leading product exact, b1l d < 2^-60 rounded (2^-113); the
//     sums into the low part, all below 2^-17 (2^-69); the double-double
//     coefficients, pi/2 and the last two sums (2^-104).
// (c) Refined from its exact residual: the correction, below 2^-53 s,
//     carries four roundings (sh's own, those of 0.5/z and of sh times it,
//     and the last product), and the residual's square, 2^-107 s, is
//     dropped.
// Why absolute errors are relative ones here: for k <= 64 the factor is -+1,
// so the product with it is exact, and the result is at least
// acos(1/2 + 2^-8) > 1. For k >= 65, P >= 1; the row is written in
// d = -2 (z - c), coefficient j times (-1/2)^j, so every value the
// evaluation forms is a power-of-two multiple of the one it would form in
// z - c, rounded the same; and pi - 2 s P >= 2pi/3 at most halves the
// relative error of 2 s P.
//
// Each allowance is a little more than its half's bound: the wider it is,
// the more arguments take the accurate path.
constexpr double kFastErrLow = 0x1.02p-66;
constexpr double kFastErrHigh = 0x1p-68;

// How the value p of a row becomes acos(x) = C + (m s + n) p, with s the
// square root of z, by the half and the sign of x: {C hi, C lo, m, n, e}.
// The factor m s + n is exact (m is a power of two or zero, and one of m s
// and n is zero), and |C| >= |(m s + n) p| in every row, which the first
// fast_two_sum below needs. e is the relative error the rounding test
// allows, a little more than the half's bound above.
alignas(64) inline constexpr double kAcosJoin[4][5] = {
    {kPiHalf[0], kPiHalf[1], 0.0, -1.0, kFastErrLow},  // |x| <= 1/2 + 2^-8, x >= 0: pi/2 - asin|x|
    {kPiHalf[0], kPiHalf[1], 0.0, 1.0, kFastErrLow},   // |x| <= 1/2 + 2^-8, x < 0:  pi/2 + asin|x|
    {0.0, 0.0, 2.0, 0.0, kFastErrHigh},                // x > 1/2 + 2^-8:            2 s P(z)
    {kPi[0], kPi[1], -2.0, 0.0, kFastErrHigh},         // x < -1/2 - 2^-8:           pi - 2 s P(z)
};

// acos(x) = hi + lo within rel * hi, |lo| below about one ulp of hi, for
// |x| < 1: the whole fast path up to its rounding test, shared by the
// arccosine and by the arccosine with its sine. The test rounds
// hi + (lo -+ rel hi): lo is below 2^-51 hi, so those two roundings err by
// 2^-104 hi at most, which the allowance's margin over the bound covers.
struct AcosSum {
  double hi, lo, rel;
};

template <class Exact>
[[gnu::always_inline]] inline AcosSum acos_sum(double x, double ax) noexcept {
  // k = |x| * 128 rounded to nearest, in the low bits of t: adding 2^45,
  // whose ulp is 2^-7, rounds |x| to a multiple of 1/128, and taking 2^45
  // off again is exact. So is d = |x| - k/128 (Sterbenz for k >= 1), with
  // |d| <= 2^-8: the offset every row is written in. In any other rounding
  // mode the sum still lies in [2^45, 2^45 + 1] (|x| < 1, and rounding is
  // monotonic), so k stays within the 129 rows, and d within 2^-7.
  const double t = ax + 0x1p45;
  const double d = ax - (t - 0x1p45);
  const int k = static_cast<int>(bits_of(t) & 0xff);  // 0 to 128
  const double* b = kAcosFast[k];
  const int wide = k > 64;  // the half: P(z) for |x| > 1/2 + 2^-8
  const int neg = x < 0.0;

  // Row layout: b0 (hi, lo), b1 (hi, lo), Veltkamp halves of b1 hi, b2...
  // Estrin's scheme for the tail: the terms of Horner's in a third of the
  // latency.
  const double d2 = d * d;
  const double d4 = d2 * d2;
  const double r0 = (b[6] + (b[7] * d)) + ((b[8] + (b[9] * d)) * d2);
  const double r1 = (b[10] + (b[11] * d)) + ((b[12] + (b[13] * d)) * d2);
  const double tail = d2 * (r0 + (r1 * d4));
  DD lin = Exact::prod_split(b[2], b[4], b[5], d);
  lin.lo = lin.lo + (b[3] * d);
  const DD s0 = fast_two_sum(b[0], lin.hi);
  const DD pp = fast_two_sum(s0.hi, s0.lo + ((b[1] + lin.lo) + tail));

  // s = sqrt(z) in double-double, computed for either half (z is exact
  // where it is used, |x| > 1/2, and harmless where it is not) so that the
  // square root starts at once instead of waiting for the row. Its
  // correction is the exact residual z - sh^2 over 2 sh, and 0.5 / sh is
  // taken as sh * (0.5 / z): that division runs beside the square root
  // instead of after it. z > 0 here.
  const double z = (1.0 - ax) * 0.5;
  const double sh = std::sqrt(z);
  const double half_inv = sh * (0.5 / z);
  const DD q = Exact::square(sh);
  const double sl = ((z - q.hi) - q.lo) * half_inv;  // z - sh^2 is exact

  const double* j = kAcosJoin[2 * wide + neg];
  const double fh = (j[2] * sh) + j[3];  // exact, see kAcosJoin
  const double fl = j[2] * sl;
  DD a = Exact::prod(fh, pp.hi);
  a.lo = a.lo + ((fh * pp.lo) + (fl * pp.hi));
  // Left as h.hi plus a low part of at most about an ulp of it, not
  // renormalised: the rounding test adds the low part to h.hi anyway, and
  // one more exact sum would only lengthen the chain.
  const DD h = fast_two_sum(j[0], a.hi);
  return AcosSum{h.hi, h.lo + (j[1] + a.lo), j[4]};
}

template <class Exact>
[[gnu::always_inline]] inline double acos_fast(double x) noexcept {
  const double ax = std::fabs(x);
  if (!(ax < 1.0)) {
    if (x == 1.0) return 0.0;
    if (x == -1.0) return kPi[0];  // pi rounds down to its leading part
    if (x != x) return x + x;
    return std::numeric_limits<double>::quiet_NaN();
  }
  const AcosSum a = acos_sum<Exact>(x, ax);
  const double e = a.rel * a.hi;
  const double lo = a.hi + (a.lo - e);
  const double hi = a.hi + (a.lo + e);
  // a.hi + a.lo lies between the two and so is the same double when they
  // agree, one operation sooner (see round_test in cr_sincos_fast.hpp).
  if (lo == hi) return a.hi + a.lo;
  return detail::cr_acos_accurate(x);
}

// ---- the arccosine and the sine of the rounded angle -------------------
//
// A rotation's angle is t = RN(acos x) and its sine sin t, the second
// waiting on the first. But sin t = sin(acos x + delta) with
// delta = t - acos x below half an ulp of t:
//     sin t = S cos(delta) + x sin(delta),   S = sqrt(1 - x^2),
// and S does not depend on the arccosine at all: it is computed beside it,
// and once t is known only x * delta remains. delta comes from the fast
// path's double-double, delta = (t - hi) - lo.
//
// S to 2^-102.5 relative: x^2 = ph + pl exactly; 1 - ph is exact as a
// two-term sum (ph <= 1), and its low term is 0 whenever ph >= 1/2
// (Sterbenz), so D = 1 - x^2 is exact as dh + dl there and within 2^-105.4
// (2^-104.4 relative, D > 1/2) elsewhere. dh + dl is renormalised before
// the square root, so that sh = RN(sqrt(dh)) leaves a residual
// rho = (dh - sh^2) + dl of at most 1.5 2^-52 dh; sl = rho / (2 sh) then
// drops rho^2 / (8 sh^3) < 2^-105.8 sh and, with 1 / (2 sh) formed as in
// acos_sum, carries five roundings, within 2^-103.4 sh.
//
// Error of y = sh + (sl + x delta') against sin t, delta' the computed
// delta. |delta| <= 2^-52 + err(acos) < 2^-51.9 (t < 4), S >= 2^-26 for
// |x| < 1:
//  - S: 2^-102.5 S; the dropped S delta^2/2 and x delta^3/6: 2^-104 S;
//  - the roundings of delta', x delta' and the sum: each 2^-53 of a value
//    below 2^-51.9 + 2^-52.9 S, so below 2^-77 S in all;
//  - x times the arccosine's absolute error, the one that matters. Where
//    |x| <= 1/2 + 2^-8 that error is below 2^-66.95 (see above), and
//    S >= sin(acos(-0.50390625)) = 0.8636, so |x| 2^-66.95 <= 2^-67.73 S.
//    Above, 2 s P carries 2^-69.34 of itself and the sums with pi or pi/2
//    and their constants 2^-103.2 absolute; 2 s P is acos|x| <= 1.042 (or
//    pi - t), whose sine is at least 0.8296 of it, so the error is within
//    2^-69.07 S + 2^-103.2 <= 2^-69.0 S.
// In all 2^-67.7 S and 2^-68.9 S: the arccosine's own allowances, 2^-66 and
// 2^-68, cover them and the test's rounding (|sl + x delta'| <= 2^-25.9 S,
// so 2^-78.9 S). Where either test fails, the separate functions decide.
template <class Exact>
[[gnu::always_inline]] inline DD sine_of_cosine(double x) noexcept {
  const DD xx = Exact::square(x);
  const DD one_minus = fast_two_sum(1.0, -xx.hi);  // exact: xx.hi <= 1
  const DD dd = fast_two_sum(one_minus.hi, one_minus.lo - xx.lo);
  const double sh = std::sqrt(dd.hi);
  const double half_inv = sh * (0.5 / dd.hi);  // as in acos_sum
  const DD q = Exact::square(sh);
  const double sl = (((dd.hi - q.hi) - q.lo) + dd.lo) * half_inv;  // dd.hi - sh^2 is exact
  return DD{sh, sl};
}

template <class Exact>
[[gnu::always_inline]] inline void acos_sin_fast(double x, double* angle, double* sine) noexcept {
  const double ax = std::fabs(x);
  if (!(ax < 1.0)) {  // 0, pi or NaN: nothing to share
    const double t = acos_fast<Exact>(x);
    *angle = t;
    *sine = cr_sin(t);
    return;
  }
  const DD s = sine_of_cosine<Exact>(x);
  const AcosSum a = acos_sum<Exact>(x, ax);
  // Both results are formed from the sums themselves, each between its
  // test's two ends and so the same double when they agree (round_test in
  // cr_sincos_fast.hpp): the sine, which the entries divide by next, does
  // not wait for the tests' operations.
  const double e = a.rel * a.hi;
  const double t = a.hi + a.lo;
  if (a.hi + (a.lo - e) != a.hi + (a.lo + e)) {
    const double u = detail::cr_acos_accurate(x);
    *angle = u;
    *sine = cr_sin(u);
    return;
  }
  *angle = t;
  const double delta = (t - a.hi) - a.lo;  // t - a.hi is exact: a few ulps
  const double low = s.lo + x * delta;
  const double es = a.rel * s.hi;
  const double y = s.hi + low;
  *sine = (s.hi + (low - es) == s.hi + (low + es)) ? y : cr_sin(t);
}

template <typename Exact>
[[gnu::always_inline]] inline AngleSine acos_sin_pair_fast(double x) noexcept {
  double angle, sine;
  acos_sin_fast<Exact>(x, &angle, &sine);
  return AngleSine{angle, sine};
}

}  // namespace
}  // namespace kestrovane::math

#endif  // KESTROVANE_MATH_CR_ACOS_FAST_HPP
