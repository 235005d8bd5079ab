// Exact sums and products of doubles, the triple-double arithmetic of the
// accurate paths built on them, and the bit patterns of doubles: the pieces
// the sine, cosine and arccosine build their extended precision from.
// Wherever this is compiled, contraction into fused multiply-add must be
// off: the splitting relies on every * and + being rounded once, as written.
//
// Internal linkage on purpose: each file that includes this compiles its own
// copies, inlined into the plain and the FMA build of its functions
// (cpu_fma.hpp), and none can be merged with another file's.
#ifndef KESTROVANE_MATH_DOUBLE_DOUBLE_HPP
#define KESTROVANE_MATH_DOUBLE_DOUBLE_HPP

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kestrovane::math {
namespace {

struct DD {
  double hi, lo;
};

// hi + lo = a + b exactly (Knuth), for any a, b that do not overflow.
inline DD two_sum(double a, double b) noexcept {
  const double s = a + b;
  const double bb = s - a;
  const double e = (a - (s - bb)) + (b - bb);
  return DD{s, e};
}

// hi + lo = a + b exactly when a == 0 or |a| >= |b| (Dekker).
inline DD fast_two_sum(double a, double b) noexcept {
  const double s = a + b;
  const double e = b - (s - a);
  return DD{s, e};
}

// Veltkamp's splitting into two 26-bit halves (|a| < 2^995).
inline DD split(double a) noexcept {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double h = c - (c - a);
  return DD{h, a - h};
}

// hi + lo = a * b exactly (Dekker's product), unless the splitting
// overflows or the product underflows; each user says why its products
// stay clear of both.
inline DD two_prod(double a, double b) noexcept {
  const double p = a * b;
  const DD x = split(a);
  const DD y = split(b);
  const double e = (((x.hi * y.hi - p) + x.hi * y.lo) + x.lo * y.hi) + x.lo * y.lo;
  return DD{p, e};
}

// ---- triple-double ------------------------------------------------------
//
// h + m + l with the three parts non-overlapping after renorm: about 150
// bits, for the accurate paths.
struct TD {
  double h, m, l;
};

// h + m + l as a non-overlapping sum: three exact two_sums.
inline TD renorm(double h, double m, double l) noexcept {
  DD a = two_sum(m, l);
  DD b = two_sum(h, a.hi);
  DD c = two_sum(b.lo, a.lo);
  return TD{b.hi, c.hi, c.lo};
}

inline TD td_add(const TD& a, const TD& b) noexcept {
  const DD h = two_sum(a.h, b.h);
  const DD m = two_sum(a.m, b.m);
  const DD m2 = two_sum(h.lo, m.hi);
  const double l = ((a.l + b.l) + m.lo) + m2.lo;
  return renorm(h.hi, m2.hi, l);
}

inline TD td_neg(const TD& a) noexcept { return TD{-a.h, -a.m, -a.l}; }

inline TD td_mul(const TD& a, const TD& b) noexcept {
  const DD p0 = two_prod(a.h, b.h);
  const DD p1 = two_prod(a.h, b.m);
  const DD p2 = two_prod(a.m, b.h);
  const double low = ((((a.h * b.l) + (a.m * b.m)) + (a.l * b.h)) + p1.lo) + p2.lo;
  const DD m = two_sum(p1.hi, p2.hi);
  const DD m2 = two_sum(p0.lo, m.hi);
  return renorm(p0.hi, m2.hi, (low + m.lo) + m2.lo);
}

inline TD td_from(const double* c) noexcept { return TD{c[0], c[1], c[2]}; }

// sqrt(z) to about 2^-150: two corrections, each from the exact residual.
inline TD td_sqrt(double z) noexcept {
  const double s0 = std::sqrt(z);
  const DD q = two_prod(s0, s0);
  const double r1 = (z - q.hi) - q.lo;  // exact: z - s0^2 fits a double
  const double s1 = r1 / (2.0 * s0);
  const DD w = two_prod(2.0 * s0, s1);
  const double r2 = (((r1 - w.hi) - w.lo) - (s1 * s1));
  const double s2 = r2 / (2.0 * s0);
  return renorm(s0, s1, s2);
}

inline std::uint64_t bits_of(double x) noexcept {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

inline double from_bits(std::uint64_t b) noexcept {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

}  // namespace
}  // namespace kestrovane::math

#endif  // KESTROVANE_MATH_DOUBLE_DOUBLE_HPP
