// Cosines for the arccosine's tests: the ends of the domain and just
// outside it, the seam between the arccosine's halves, random values, and
// values within 2^-k of +-1 for every k (the sines down to 2^-26).
#ifndef KV_TEST_MATH_COSINES_HPP
#define KV_TEST_MATH_COSINES_HPP

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kvmath {

inline std::vector<double> cosines() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> v = {1.0,
                           -1.0,
                           0.0,
                           -0.0,
                           nan,
                           -nan,
                           INFINITY,
                           -INFINITY,
                           1.5,
                           -1.5,
                           std::nextafter(1.0, 0.0),
                           std::nextafter(-1.0, 0.0),
                           std::nextafter(1.0, 2.0),
                           0x1p-1074,
                           -0x1p-1074,
                           0x1p-27,
                           0.5,
                           -0.5};
  // The seam between the halves of the arccosine, 1/2 + 2^-8, and its
  // neighbours.
  for (double seam : {0.50390625, -0.50390625}) {
    double up = seam, down = seam;
    for (int k = 0; k < 4; ++k, up = std::nextafter(up, 2.0), down = std::nextafter(down, -2.0)) {
      v.push_back(up);
      v.push_back(down);
    }
  }
  std::mt19937_64 rng(7);
  for (int i = 0; i < 100000; ++i) v.push_back(std::uniform_real_distribution<double>(-1, 1)(rng));
  // Within 2^-k of +-1 for every k: the sines down to 2^-26.
  for (int i = 0; i < 100000; ++i) {
    const double u = std::ldexp(std::uniform_real_distribution<double>(0.5, 1)(rng),
                                -static_cast<int>(rng() % 54));
    v.push_back((i & 1) ? 1.0 - u : u - 1.0);
  }
  return v;
}

}  // namespace kvmath

#endif  // KV_TEST_MATH_COSINES_HPP
