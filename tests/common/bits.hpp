// Doubles as their 64-bit patterns: the one way the tests, the fuzz targets
// and the hardening checks compare results the library promises to the bit.
#ifndef KV_TEST_COMMON_BITS_HPP
#define KV_TEST_COMMON_BITS_HPP

#include <cstdint>
#include <cstring>

namespace kvbits {

inline uint64_t bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

inline double from_bits(uint64_t u) {
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

}  // namespace kvbits

#endif  // KV_TEST_COMMON_BITS_HPP
