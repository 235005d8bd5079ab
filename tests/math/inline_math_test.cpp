// The fast paths the entries compile in (InlineMath, both exact-product
// forms) must give the same bits as the library's functions they stand for
// (CalledMath): the entries are built twice on their strength, and the
// loader takes one build or the other by the CPU.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "../common/bits.hpp"
#include "cosines.hpp"
#include "cpu_fma.hpp"
#include "math_mode.hpp"

namespace {

namespace kv = kestrovane::detail;
using kvbits::bits;

// The FMA form only exists inside a function built for FMA, as the entries'
// FMA builds are; it runs only on a CPU that has it.
#if KESTROVANE_MATH_IFUNC
#define KV_TEST_FMA_BUILD [[gnu::target("fma")]]
bool cpu_has_fma() { return __builtin_cpu_supports("fma"); }
#else
#define KV_TEST_FMA_BUILD
bool cpu_has_fma() { return kestrovane::math::kAlwaysFma; }
#endif

KV_TEST_FMA_BUILD [[gnu::noinline]] kv::SineAndCosine fused_sin_cos(double x) {
  return kv::InlineMath<kestrovane::math::kFmaBuild>::sin_cos(x);
}
KV_TEST_FMA_BUILD [[gnu::noinline]] kv::AngleAndSine fused_arc_cos_and_sine(double x) {
  return kv::InlineMath<kestrovane::math::kFmaBuild>::arc_cos_and_sine(x);
}

// Angles as the entries meet them (every range of the direct table, its row
// edges, the rows at pi/2 and pi) and beyond it, where the inline path
// hands over: tiny, past 402.5/128, huge, infinite and NaN.
std::vector<double> angles() {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> v = {0.0,
                           -0.0,
                           0x1p-1074,
                           0x1p-27,
                           0x1p-26,
                           0x1.8p-26,
                           402.5 / 128,
                           std::nextafter(402.5 / 128, 0.0),
                           3.141592653589793,
                           1.5707963267948966,
                           1e22,
                           inf,
                           -inf,
                           nan,
                           -nan};
  for (int i = 0; i <= 403; ++i) {
    const double row = i / 128.0, half = (i + 0.5) / 128.0;
    for (double a : {row, half, std::nextafter(half, 0.0), std::nextafter(half, 4.0)}) {
      v.push_back(a);
      v.push_back(-a);
    }
  }
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < 400000; ++i) v.push_back((u(rng) - 0.25) * 4.2);  // -1.05 .. 3.15
  for (int i = 0; i < 20000; ++i) v.push_back(u(rng) * 40.0);           // reduced ranges
  for (int i = 0; i < 20000; ++i) v.push_back(std::ldexp(u(rng), -(i % 60)));
  return v;
}

using kvmath::cosines;

TEST(InlineMath, SineAndCosineAreTheLibraryFunctionsBits) {
  const bool fma = cpu_has_fma();
  int differences = 0;
  for (double x : angles()) {
    const kv::SineAndCosine want = kv::CalledMath::sin_cos(x);
    const kv::SineAndCosine plain = kv::InlineMath<false>::sin_cos(x);
    if (bits(plain.sine) != bits(want.sine) || bits(plain.cosine) != bits(want.cosine)) {
      if (++differences <= 5) ADD_FAILURE() << "plain sin_cos(" << x << ")";
    }
    if (!fma) continue;
    const kv::SineAndCosine fused = fused_sin_cos(x);
    if (bits(fused.sine) != bits(want.sine) || bits(fused.cosine) != bits(want.cosine)) {
      if (++differences <= 5) ADD_FAILURE() << "fused sin_cos(" << x << ")";
    }
  }
  EXPECT_EQ(differences, 0);
}

TEST(InlineMath, ArccosineAndSineAreTheLibraryFunctionsBits) {
  const bool fma = cpu_has_fma();
  int differences = 0;
  for (double x : cosines()) {
    const kv::AngleAndSine want = kv::CalledMath::arc_cos_and_sine(x);
    const kv::AngleAndSine plain = kv::InlineMath<false>::arc_cos_and_sine(x);
    if (bits(plain.angle) != bits(want.angle) || bits(plain.sine) != bits(want.sine)) {
      if (++differences <= 5) ADD_FAILURE() << "plain arc_cos_and_sine(" << x << ")";
    }
    if (!fma) continue;
    const kv::AngleAndSine fused = fused_arc_cos_and_sine(x);
    if (bits(fused.angle) != bits(want.angle) || bits(fused.sine) != bits(want.sine)) {
      if (++differences <= 5) ADD_FAILURE() << "fused arc_cos_and_sine(" << x << ")";
    }
  }
  EXPECT_EQ(differences, 0);
}

}  // namespace
