// The arccosine with the sine of its result: the angle and the sine must be
// exactly what cr_acos and then cr_sin give, on both exact-product paths,
// for the ends of the domain, the seams between the halves of the
// arccosine, and random cosines (a few in ten thousand of which take the
// separate functions because a rounding test fails).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "../common/bits.hpp"
#include "cr_acos.hpp"
#include "cr_sincos.hpp"

namespace {

using kestrovane::math::cr_acos;
using kestrovane::math::cr_acos_sin_pair;
using kestrovane::math::cr_sin;
namespace detail = kestrovane::math::detail;

using kvbits::bits;

std::vector<double> cosines() {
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

TEST(CrAcosSin, IsExactlyAcosThenSin) {
  using Fn = kestrovane::math::AngleSine (*)(double);
  const Fn paths[] = {cr_acos_sin_pair, detail::cr_acos_sin_pair_plain,
                      detail::cr_acos_sin_pair_fma};
  for (double x : cosines()) {
    const double angle = cr_acos(x);
    const double sine = cr_sin(angle);
    for (Fn f : paths) {
      const kestrovane::math::AngleSine r = f(x);
      const double t = r.angle, s = r.sine;
      if (std::isnan(angle)) {
        ASSERT_TRUE(std::isnan(t) && std::isnan(s)) << std::hexfloat << x;
        continue;
      }
      ASSERT_EQ(bits(t), bits(angle)) << std::hexfloat << x;
      ASSERT_EQ(bits(s), bits(sine)) << std::hexfloat << x;
    }
  }
}

}  // namespace
