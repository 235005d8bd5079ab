// The sine, cosine, sincos and arccosine in every floating-point environment
// a host can set: four rounding modes, with and without flush-to-zero and
// denormals-are-zero. Results are promised only for the default environment;
// in the others every call must still return, read only its own tables and
// land close to the default result. An index past a table's end is caught
// by the sanitizers (scripts/check-hardening.sh runs this test under ASan
// and UBSan, whose bounds check names the table); without them a stray row
// mostly fails the rounding test and the accurate path hides it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "../common/bits.hpp"
#include "../common/fpenv.hpp"
#include "cr_acos.hpp"
#include "cr_sincos.hpp"

namespace {

using namespace kestrovane::math;
using kvbits::bits;
using kvbits::from_bits;

// Arguments that reach every path and every row: each row of the direct
// table at its angle and at both ends of its range (where a directed
// rounding picks the neighbouring row), the end of the direct range, every
// quarter turn of the first few hundred, the ends of the short reduction,
// powers of two up to 2^1023, tiny and subnormal arguments, non-finite ones.
std::vector<double> sine_arguments() {
  std::vector<double> v;
  auto around = [&v](double x) { kvfenv::push_around(v, x, 3); };
  kvfenv::push_direct_rows(v, 403, 3);
  around(3.141592653589793);
  around(1.5707963267948966);
  for (int k = 1; k <= 400; ++k) around(k * 1.5707963267948966);
  around(0x1p20);
  for (int e = -1074; e <= 1023; e += 7) v.push_back(std::ldexp(1.0, e));
  v.push_back(std::numeric_limits<double>::max());
  v.push_back(std::numeric_limits<double>::denorm_min());
  v.push_back(from_bits(0x000fffffffffffffULL));
  v.push_back(std::numeric_limits<double>::min());
  v.push_back(0x1p-26);
  v.push_back(0x1p-27);
  std::mt19937_64 g(18);
  for (int i = 0; i < 4000; ++i) v.push_back(std::uniform_real_distribution<double>(0, 7)(g));
  for (int i = 0; i < 1000; ++i) v.push_back(from_bits(g() >> 1));  // every exponent, NaNs
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  v.push_back(std::numeric_limits<double>::infinity());
  v.push_back(std::numeric_limits<double>::quiet_NaN());
  return v;
}

std::vector<double> cosine_arguments() {
  std::vector<double> v;
  for (int i = 0; i <= 256; ++i) {
    double x = i / 128.0 - 1.0, lo = x, hi = x;
    for (int k = 0; k < 3; ++k) {
      v.push_back(lo);
      v.push_back(hi);
      lo = std::nextafter(lo, -2.0);
      hi = std::nextafter(hi, 2.0);
    }
    v.push_back((i + 0.5) / 128.0 - 1.0);
  }
  for (double x : {0.5 + 0x1p-8, -0.5 - 0x1p-8, 1e-300, -1e-300, 1e-310, -1e-310, 1.0 - 0x1p-53,
                   -1.0 + 0x1p-53, 1.5, -2.0})
    v.push_back(x);
  std::mt19937_64 g(17);
  for (int i = 0; i < 4000; ++i) v.push_back(std::uniform_real_distribution<double>(-1, 1)(g));
  return v;
}

// Close to the default environment's result: a directed rounding moves the
// result by up to some 2^14 ulps (the header's figures), flushing takes a
// subnormal to zero.
bool close(double got, double want) {
  if (std::isnan(want)) return std::isnan(got);
  return std::fabs(got - want) <= 0x1p-36 * std::fabs(want) + 0x1p-1000;
}

struct SinCos {
  double s, c, ss, sc;
};

SinCos sines(double x) {
  SinCos r;
  r.s = cr_sin(x);
  r.c = cr_cos(x);
  cr_sincos(x, &r.ss, &r.sc);
  return r;
}

TEST(FpEnvironment, SineAndCosineStayInTheirTablesAndNearTheirValues) {
  const std::vector<double> xs = sine_arguments();
  std::vector<SinCos> want;
  for (double x : xs) want.push_back(sines(x));
  for (unsigned k = 0; k < kvfenv::kCount; ++k) {
    int bad = 0;
    for (std::size_t i = 0; i < xs.size() && bad < 5; ++i) {
      SinCos got;
      {
        const kvfenv::Scope env(k);
        got = sines(xs[i]);
      }
      const SinCos& w = want[i];
      const bool ok =
          close(got.s, w.s) && close(got.c, w.c) && close(got.ss, w.s) && close(got.sc, w.c);
      if (k == 0) {  // the default environment: the very bits
        EXPECT_TRUE(bits(got.s) == bits(w.s) && bits(got.ss) == bits(w.s) &&
                    bits(got.sc) == bits(w.c))
            << std::hexfloat << xs[i];
      }
      if (!ok) {
        ++bad;
        ADD_FAILURE() << kvfenv::name(k) << ": x = " << std::hexfloat << xs[i] << " sin " << got.s
                      << " (" << w.s << "), cos " << got.c << " (" << w.c << "), sincos " << got.ss
                      << ", " << got.sc;
      }
    }
  }
}

TEST(FpEnvironment, ArccosineStaysInItsTablesAndNearItsValues) {
  const std::vector<double> xs = cosine_arguments();
  std::vector<double> want_a, want_t;
  for (double x : xs) {
    want_a.push_back(cr_acos(x));
    want_t.push_back(cr_acos_sin_pair(x).angle);
  }
  for (unsigned k = 0; k < kvfenv::kCount; ++k) {
    int bad = 0;
    for (std::size_t i = 0; i < xs.size() && bad < 5; ++i) {
      double a, t, s;
      {
        const kvfenv::Scope env(k);
        a = cr_acos(xs[i]);
        const auto r = cr_acos_sin_pair(xs[i]);
        t = r.angle, s = r.sine;
      }
      // The sine is that of the angle this environment gave: near a half
      // turn an ulp of the angle is a large part of its sine.
      if (!(close(a, want_a[i]) && close(t, want_t[i]) && close(s, cr_sin(t)))) {
        ++bad;
        ADD_FAILURE() << kvfenv::name(k) << ": x = " << std::hexfloat << xs[i] << " acos " << a
                      << " (" << want_a[i] << "), acos_sin " << t << ", " << s;
      }
    }
  }
}

}  // namespace
