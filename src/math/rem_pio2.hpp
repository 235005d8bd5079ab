// Argument reduction for the sine and cosine, exact over the whole double
// range. Internal to src/math; every function is pure and allocation-free.
#ifndef KESTROVANE_MATH_REM_PIO2_HPP
#define KESTROVANE_MATH_REM_PIO2_HPP

#include <cstdint>

#include "double_double.hpp"
#include "fixed_point.hpp"

namespace kestrovane::math::detail {

#include "cr_sincos_table.inc"

// ---------------------------------------------------------------------------
// Exact reduction by 2/pi (Payne-Hanek).  For finite nonzero |x| = m 2^e
// (m < 2^53 an integer), writes the fraction of |x| 2/pi into f and returns
// floor(|x| 2/pi) mod 4.  |f - frac(|x| 2/pi)| < 2^-253.
//
// Bits of 2/pi of weight 2^-j with j <= e - 2 contribute m 2^(e - j), a
// multiple of 4, and are skipped: the six words read start at word k0, so
// the product m * window carries the integer part mod 4 and 256 fraction
// bits with room to spare.  The window drops the bits after word k0 + 5,
// which changes the product by less than m 2^(e - 64 (k0 + 6)) <= 2^-266.
inline unsigned reduce_exact(std::uint64_t m, int e, Fix& f) noexcept {
  int k0 = e >= 2 ? (e - 2) / 64 : 0;
  int g = e - 64 * k0;  // in [2, 65] when k0 > 0, else e itself (>= -1074)
  std::uint64_t q[7];
  std::uint64_t carry = 0;
  for (int i = 0; i < 6; ++i) {
    u128 t = static_cast<u128>(m) * kTwoOverPi[k0 + 5 - i] + carry;
    q[i] = static_cast<std::uint64_t>(t);
    carry = static_cast<std::uint64_t>(t >> 64);
  }
  q[6] = carry;
  // |x| 2/pi = q * 2^(g - 384): the bit of weight 2^-256 is bit s of q.
  int s = 128 - g;
  auto word_at = [&q](int bit) -> std::uint64_t {
    if (bit >= 448) return 0;  // s >= 63, so bit is never negative
    int wi = bit / 64, bi = bit % 64;
    std::uint64_t lo = q[wi];
    std::uint64_t hi = wi + 1 < 7 ? q[wi + 1] : 0;
    return bi == 0 ? lo : (lo >> bi) | (hi << (64 - bi));
  };
  std::uint64_t r[5];
  for (int i = 0; i < 5; ++i) r[i] = word_at(s + 64 * i);
  // r = frac * 2^256 + (integer part mod 4) * 2^256; to one integer bit.
  for (int i = 0; i < 3; ++i) f.w[i] = (r[i] >> 1) | (r[i + 1] << 63);
  f.w[3] = r[3] >> 1;
  return static_cast<unsigned>(r[4] & 3);
}

// Splits a finite nonzero |x| into m 2^e with m < 2^53 an integer.
inline void decompose(std::uint64_t abs_bits, std::uint64_t& m, int& e) noexcept {
  int be = static_cast<int>(abs_bits >> 52);
  m = abs_bits & ((std::uint64_t{1} << 52) - 1);
  if (be == 0) {
    e = -1074;  // subnormal
  } else {
    m |= std::uint64_t{1} << 52;
    e = be - 1075;
  }
}

// ---------------------------------------------------------------------------
// Reduction for the fast path: |x| = n pi/512 + rh + rl + d, |d| <= err,
// |rh + rl| <= pi/1024 (1 + 2^-20), |rl| <= 2^-52 |rh|.
struct Reduced {
  std::uint64_t n;  // only n mod 1024 matters
  double rh, rl, err;
};

// Cody-Waite for |x| < 2^20 (so n < 2^28).
//  - t rounds |x| 512/pi with relative error 2^-52, so |x 512/pi - n| is
//    at most 1/2 + 2^-24.
//  - For n < 2^11 (|x| < 12.5, the angles the library sees) pi/512 is taken
//    in three pieces, two of 42 bits (so n * piece is exact) and one of 53;
//    above, in four, three of 25 bits and one of 53.
//  - |x| - n * first piece is exact: for n >= 2 by Sterbenz's lemma, as the
//    piece is pi/512 to 2^-25; for n = 1 both |x| and the difference lie in
//    [2^-9, 2^-8) and are multiples of ulp(|x|).
//  - the two_sums are exact; the error is that of lo, of the rounded last
//    product and of the pieces themselves.  Three pieces:
//      |lo error| <= 2^-53 (2^-53 |s| + n 2^-93) <= 2^-105 |r| + n 2^-146,
//      |n kShortStep3 error| <= n 2^-147,  |n d| <= n 2^-149.8,
//    at most n 2^-144 + 2^-105 |r|.  Four pieces:
//      |lo error| <= 2^-52 (2^-53 (2 |r| + n 2^-61) + n 2^-88)
//                 <= 2^-104 |r| + n 2^-139.9,
//      |n kStep4 error| <= n 2^-141,  |n d| <= n 2^-143,
//    at most n 2^-138 + 2^-104 |r|.  The relative parts are counted in the
//    evaluation's bound.
inline Reduced reduce_cody_waite(double ax) noexcept {
  // Adding 1.5 2^52 rounds t to the nearest integer n, which then sits in
  // the low bits of the sum: n without a conversion instruction.  n = 0
  // needs no case of its own (a = |x| and the pieces contribute zeros).
  constexpr double kRound = 0x1.8p52;
  constexpr std::uint64_t kRoundBits = 0x4338000000000000u;
  const double u = ax * kInvStep + kRound;
  const double nd = u - kRound;
  Reduced r;
  r.n = bits_of(u) - kRoundBits;
  double s, lo;
  if (r.n < 2048) {
    const double a = ax - nd * kShortStep1;
    const double b = nd * kShortStep2;  // |b| < 2^-39
    r.err = nd * 0x1p-144;
    if (a > 0x1p-38 || a < -0x1p-38) {
      // The common case: |a| > 2 |b|, so fast_two_sum is exact, and
      // |s| > 2^-39 leaves rl (|rl| <= ulp(s)/2 + 2^-83) below 2^-52 |s|:
      // s and rl serve without renormalising.
      const DD sum = fast_two_sum(a, -b);
      r.rh = sum.hi;
      r.rl = sum.lo - nd * kShortStep3;
      return r;
    }
    const DD sum = two_sum(a, -b);
    s = sum.hi;
    lo = sum.lo - nd * kShortStep3;
  } else {
    const double a = ax - nd * kStep1;
    const DD s1 = two_sum(a, -(nd * kStep2));
    const DD s2 = two_sum(s1.hi, -(nd * kStep3));
    s = s2.hi;
    lo = (s1.lo + s2.lo) - nd * kStep4;
    r.err = nd * 0x1p-138;
  }
  const DD sum = two_sum(s, lo);
  r.rh = sum.hi;
  r.rl = sum.lo;
  return r;
}

// Payne-Hanek for the fast path, any finite |x| >= 2^-27: the exact fraction
// of |x| 512/pi, rounded to 128 bits, times pi/512 in double-double.
//  - t, the signed distance of |x| 512/pi to n, is known to 2^-128 (the
//    fraction of |x| 2/pi to 2^-253, times 256, is far smaller);
//  - t as a double-double th + tl: relative error 2^-106;
//  - pi/512 = kStep1 + kStep2 (exact, 51 bits) + fl(kStep3 + kStep4), the
//    last with error 2^-115, relative 2^-107;
//  - the product: th * ph exact, the cross terms with relative 2^-104,
//    tl * pl dropped (2^-106): relative error under 2^-102 in all.
// So err = pi/512 2^-128 < 2^-136 absolute plus 2^-102 |r|, the latter
// counted in the evaluation's bound.
// Out of line, so that the short path keeps a small frame.
[[gnu::noinline]] inline Reduced reduce_payne_hanek(std::uint64_t abs_bits) noexcept {
  std::uint64_t m;
  int e;
  decompose(abs_bits, m, e);
  Fix f;
  unsigned quadrant = reduce_exact(m, e, f);
  // f * 2^255 = w: bits 254..247 are the step within the quadrant, the 128
  // bits below them are t.
  std::uint64_t step = (f.w[3] >> 55) & 0xff;
  u128 tw =
      (static_cast<u128>((f.w[3] << 9) | (f.w[2] >> 55)) << 64) | ((f.w[2] << 9) | (f.w[1] >> 55));
  Reduced r;
  r.n = 256 * quadrant + step;
  bool negative = (tw >> 127) != 0;  // t >= 1/2: round n up, t - 1 < 0
  u128 mag = tw;
  if (negative) {
    ++r.n;
    mag = -tw;  // 2^128 - tw
  }
  double th = static_cast<double>(mag);  // mag <= 2^127
  i128 rem = static_cast<i128>(mag) - static_cast<i128>(static_cast<u128>(th));
  double tl = static_cast<double>(rem);
  th *= 0x1p-128;
  tl *= 0x1p-128;
  if (negative) {
    th = -th;
    tl = -tl;
  }
  constexpr double kPh = kStep1 + kStep2;
  constexpr double kPl = kStep3 + kStep4;
  const DD p = two_prod(th, kPh);
  const DD sum = fast_two_sum(p.hi, p.lo + (th * kPl + tl * kPh));
  r.rh = sum.hi;
  r.rl = sum.lo;
  r.err = 0x1p-136;
  return r;
}

}  // namespace kestrovane::math::detail

#endif
