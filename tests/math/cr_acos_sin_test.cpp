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
#include "cosines.hpp"
#include "cr_acos.hpp"
#include "cr_sincos.hpp"

namespace {

using kestrovane::math::cr_acos;
using kestrovane::math::cr_acos_sin_pair;
using kestrovane::math::cr_sin;
namespace detail = kestrovane::math::detail;

using kvbits::bits;

using kvmath::cosines;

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
