// Quick checks of the correctly rounded sine and cosine: bit patterns for
// special and golden arguments (expected values from MPFR), and sincos giving
// exactly sin and cos.  The exhaustive comparison is mpfr_check.cpp.
#include "cr_sincos.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "../common/bits.hpp"

namespace {

using kestrovane::math::cr_cos;
using kestrovane::math::cr_sin;
using kestrovane::math::cr_sincos;

using kvbits::bits;

struct Golden {
  const char* why;
  double x, sin_x, cos_x;
};

// Correctly rounded results computed by MPFR.
const Golden kGolden[] = {
    {"the double nearest pi: sin is pi's rounding error", 0x1.921fb54442d18p+1,
     0x1.1a62633145c07p-53, -0x1p+0},
    {"the double nearest pi/2", 0x1.921fb54442d18p+0, 0x1p+0, 0x1.1a62633145c07p-54},
    {"one radian", 0x1p+0, 0x1.aed548f090ceep-1, 0x1.14a280fb5068cp-1},
    {"the double nearest pi/4: sin and cos differ by an ulp", 0x1.921fb54442d18p-1,
     0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1},
    {"2^-26: sin is x, cos is no longer 1", 0x1p-26, 0x1p-26, 0x1.fffffffffffffp-1},
    {"largest argument of the short reduction", 0x1.fffffffffffffp+19, 0x1.526ccb2de52a8p-2,
     0x1.e33ada9352c61p-1},
    {"smallest argument of the long reduction", 0x1p+20, 0x1.526ccb2fc8656p-2,
     0x1.e33ada92fe2aep-1},
    {"10^22", 0x1.0f0cf064dd592p+73, -0x1.b453ab76bf397p-1, 0x1.0be2cef01c8f4p-1},
    {"the largest double", 0x1.fffffffffffffp+1023, 0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1},
    {"a double within 2^-61 of a multiple of pi/2", 0x1.6ac5b262ca1ffp+849, 0x1p+0,
     -0x1.14ae72e6ba22fp-61},
    {"-0: sin keeps the sign", -0.0, -0.0, 1.0},
    {"the smallest subnormal", 0x1p-1074, 0x1p-1074, 1.0},
};

TEST(CrSinCos, GoldenBitsForBothSigns) {
  for (const Golden& g : kGolden) {
    SCOPED_TRACE(g.why);
    for (double sign : {1.0, -1.0}) {
      double x = sign * g.x;
      EXPECT_EQ(bits(cr_sin(x)), bits(sign * g.sin_x)) << std::hexfloat << x;
      EXPECT_EQ(bits(cr_cos(x)), bits(g.cos_x)) << std::hexfloat << x;
      double s = 0, c = 0;
      cr_sincos(x, &s, &c);
      EXPECT_EQ(bits(s), bits(sign * g.sin_x)) << std::hexfloat << x;
      EXPECT_EQ(bits(c), bits(g.cos_x)) << std::hexfloat << x;
    }
  }
}

TEST(CrSinCos, InfinitiesAndNaNGiveNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double x : {double(INFINITY), -double(INFINITY), nan, -nan}) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(std::isnan(cr_sin(x)));
    EXPECT_TRUE(std::isnan(cr_cos(x)));
    double s = 0, c = 0;
    cr_sincos(x, &s, &c);
    EXPECT_TRUE(std::isnan(s));
    EXPECT_TRUE(std::isnan(c));
  }
}

// sincos shares the reduction and the evaluation with sin and cos: any
// drift between the paths shows as a bit difference here.
TEST(CrSinCos, SincosIsExactlySinAndCos) {
  std::mt19937_64 rng(12);
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t b = rng();
    // Half over every binade, half over the angles the library sees.
    double x =
        (i & 1) ? std::uniform_real_distribution<double>(-8.0, 8.0)(rng) : kvbits::from_bits(b);
    if (!std::isfinite(x)) continue;
    double s, c;
    cr_sincos(x, &s, &c);
    ASSERT_EQ(bits(s), bits(cr_sin(x))) << std::hexfloat << x;
    ASSERT_EQ(bits(c), bits(cr_cos(x))) << std::hexfloat << x;
  }
}

}  // namespace
