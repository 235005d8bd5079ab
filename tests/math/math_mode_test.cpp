// Which sine, cosine and arccosine a build of the library uses, seen in the
// bits of its entries. At these arguments glibc 2.36 is one ulp off the
// correctly rounded result, so the two modes give different bits:
//   portable: the correctly rounded bits, the same on every platform;
//   system:   glibc's bits, recorded from glibc 2.36 (Debian 12), so a
//             system build on glibc is held to them; another math library
//             gives bits of its own, and the test says it cannot check.
// Both sets are written out: the test computes nothing the way the library
// does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "../common/bits.hpp"
#include "kestrovane.h"

namespace {

using kvbits::bits;

// The system-mode bits are glibc's: elsewhere there is nothing to hold a
// build to, which the test says rather than passing.
#if defined(__GLIBC__)
#define KV_REQUIRE_GLIBC() static_cast<void>(0)
#else
#define KV_REQUIRE_GLIBC() GTEST_SKIP() << "the recorded system-mode bits are glibc's"
#endif

// A quarter of the rotation matrix about z holds cos t and sin t unrounded:
// m[0] = 0*q + c and m[1] = 0*q + 1*s.
TEST(MathMode, RotmCarriesTheSineAndCosine) {
  const struct {
    double t, sin_cr, cos_cr, sin_glibc, cos_glibc;
  } cases[] = {
      // glibc's sine is one ulp above, its cosine correctly rounded.
      {0x1.e2dba3bf75a88p-1, 0x1.9e6600b89aaf9p-1, 0x1.2cb21bc78dadep-1, 0x1.9e6600b89aafap-1,
       0x1.2cb21bc78dadep-1},
      {0x1.59ff3d64d20b3p+1, 0x1.b2c36a6c2f54bp-2, -0x1.cf8fba8df7b95p-1, 0x1.b2c36a6c2f54cp-2,
       -0x1.cf8fba8df7b95p-1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.t);
    const double w[3] = {0.0, 0.0, k.t};
    double m[9];
    xxxrotm(w, m);
#if KESTROVANE_MATH_PORTABLE
    const double want_s = k.sin_cr;
    const double want_c = k.cos_cr;
#else
    KV_REQUIRE_GLIBC();
    const double want_s = k.sin_glibc;
    const double want_c = k.cos_glibc;
#endif
    EXPECT_EQ(bits(m[1]), bits(want_s));
    EXPECT_EQ(bits(m[0]), bits(want_c));
  }
}

// A rotation about z whose trace gives the cosine c exactly (c in [1/2, 1)
// with its last bit clear, so 2c + 1 is exact), with the off-diagonal sine
// set to the correctly rounded sin(acos(c)): a portable build then returns
// the correctly rounded acos(c) itself as the angle.
TEST(MathMode, ExtrCarriesTheArccosine) {
  const struct {
    double c, acos_cr, sin_of_it, angle_glibc;
  } cases[] = {
      // glibc's arccosine is one ulp below in both; in the second, its sine
      // of that angle is one ulp below too, and the ratio of the sines
      // carries the angle back to the correctly rounded one.
      {0x1.319c3b0e186ap-1, 0x1.dcc269d9b6581p-1, 0x1.9ac998b892c19p-1, 0x1.dcc269d9b658p-1},
      {0x1.118bc8e2dd64p-1, 0x1.01d4c5588b659p+0, 0x1.b0cd03dccbe4ap-1, 0x1.01d4c5588b659p+0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.c);
    const double m[9] = {k.c, k.sin_of_it, 0.0, -k.sin_of_it, k.c, 0.0, 0.0, 0.0, 1.0};
    double r[3];
    int32_t ierr = 0;
    ASSERT_EQ(xxxextr(m, r, &ierr), 0);
#if KESTROVANE_MATH_PORTABLE
    const double want = k.acos_cr;
#else
    KV_REQUIRE_GLIBC();
    const double want = k.angle_glibc;
#endif
    EXPECT_EQ(bits(r[0]), bits(0.0));
    EXPECT_EQ(bits(r[1]), bits(0.0));
    EXPECT_EQ(bits(r[2]), bits(want));
  }
}

}  // namespace
