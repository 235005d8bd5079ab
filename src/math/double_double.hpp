// Exact sums and products of doubles, and the bit patterns of doubles: the
// pieces the sine, cosine and arccosine build their double-double
// arithmetic from. Wherever this is compiled, contraction into fused
// multiply-add must be off: the splitting relies on every * and + being
// rounded once, as written.
//
// Internal linkage on purpose: a file that includes this compiles its own
// copy for its own instruction set (the arccosine's FMA file is built with
// -mfma), so no copy built for FMA can be merged into a plain path.
#ifndef KESTROVANE_MATH_DOUBLE_DOUBLE_HPP
#define KESTROVANE_MATH_DOUBLE_DOUBLE_HPP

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
