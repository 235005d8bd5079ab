// 256-bit fixed-point arithmetic on values in [0, 1], in integer
// operations only: the sine's and cosine's accurate path evaluates its
// series in it. Internal to src/math; every function is pure and
// allocation-free.
#ifndef KESTROVANE_MATH_FIXED_POINT_HPP
#define KESTROVANE_MATH_FIXED_POINT_HPP

#include <cstdint>

#include "double_double.hpp"

namespace kestrovane::math::detail {

// __extension__: 128-bit integers are a GNU extension, and every file that
// includes the math (the entries too) builds with -Wpedantic.
__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

// Fixed point: value = w * 2^-255, w a 256-bit integer in four words, least
// significant first.  Every value the accurate path forms lies in [0, 1], so
// one integer bit is enough and products never overflow.
struct Fix {
  std::uint64_t w[4];
};

// Every constant aggregate of the library is a named constant, copied where
// it is needed: an unnamed aggregate temporary, such as a returned
// Fix{{...}}, lands in writable data in some unoptimised builds (clang -O0),
// and the library keeps no writable data at all.
inline constexpr Fix kFixOne{{0, 0, 0, std::uint64_t{1} << 63}};
constexpr Fix fix_one() noexcept { return kFixOne; }

// a * b, truncated (error in [0, 2^-255)).  Needs a * b < 2.
inline Fix fix_mul(const Fix& a, const Fix& b) noexcept {
  std::uint64_t p[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; j < 4; ++j) {
      u128 t = static_cast<u128>(a.w[i]) * b.w[j] + p[i + j] + carry;
      p[i + j] = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
    p[i + 4] = carry;
  }
  Fix r;
  for (int i = 0; i < 4; ++i) r.w[i] = (p[i + 3] >> 63) | (p[i + 4] << 1);
  return r;
}

// a / d, truncated (error in [0, 2^-255)).
constexpr Fix fix_div(const Fix& a, std::uint64_t d) noexcept {
  Fix r{};
  u128 rem = 0;
  for (int i = 3; i >= 0; --i) {
    u128 cur = (rem << 64) | a.w[i];
    r.w[i] = static_cast<std::uint64_t>(cur / d);
    rem = cur % d;
  }
  return r;
}

// a - b, for a >= b.
inline Fix fix_sub(const Fix& a, const Fix& b) noexcept {
  Fix r;
  std::uint64_t borrow = 0;
  for (int i = 0; i < 4; ++i) {
    std::uint64_t t = a.w[i] - b.w[i];
    std::uint64_t b1 = a.w[i] < b.w[i];
    r.w[i] = t - borrow;
    borrow = b1 | (t < borrow);
  }
  return r;
}

// The nearest double to a value v >= 2^-200 (0 for v = 0).  Exact ties cannot
// occur for the values rounded here (sine and cosine of a nonzero double are
// transcendental), so a set rounding bit always rounds up.
inline double fix_to_double(const Fix& v) noexcept {
  int top = 3;
  while (top > 0 && v.w[top] == 0) --top;
  if (v.w[top] == 0) return 0.0;
  int lead = 63 - __builtin_clzll(v.w[top]);
  int p = 64 * top + lead;  // bit index of the leading one
  // The 54 bits from p down: 53 of mantissa and the rounding bit.
  int lo = p - 53;
  int wi = lo / 64, bi = lo % 64;
  u128 two = (static_cast<u128>(wi + 1 < 4 ? v.w[wi + 1] : 0) << 64) | v.w[wi];
  std::uint64_t bits54 = static_cast<std::uint64_t>(two >> bi) & ((std::uint64_t{1} << 54) - 1);
  std::uint64_t mant = (bits54 >> 1) + (bits54 & 1);  // at most 2^53: exact below
  // v = mant * 2^(p - 52 - 255); p - 307 stays in the normal range.
  const double scale = from_bits(static_cast<std::uint64_t>(1023 + p - 307) << 52);
  return static_cast<double>(mant) * scale;
}

}  // namespace kestrovane::math::detail

#endif  // KESTROVANE_MATH_FIXED_POINT_HPP
