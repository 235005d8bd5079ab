// The packed forms the entries' FMA builds compile in (InlineMath<true>,
// whose kWide lets kernels use 256-bit registers) must give the bits of the
// scalar forms: the frame checks with A^T B, and A times Rodrigues' matrix.
// A NaN only has to come out as a NaN: which operand's payload an
// instruction passes on is not promised.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "../common/bits.hpp"
#include "frames/partial_rotation.hpp"
#include "frames/relative_rotation.hpp"

namespace {

namespace kv = kestrovane::detail;
using kvbits::bits;

#if KESTROVANE_MATH_WIDE
#if KESTROVANE_MATH_IFUNC
#define KV_TEST_FMA_BUILD [[gnu::target("fma")]]
bool cpu_has_fma() { return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx"); }
#else
#define KV_TEST_FMA_BUILD
bool cpu_has_fma() { return true; }
#endif

using Wide = kv::InlineMath<true>;
static_assert(Wide::kWide, "the FMA build's policy packs");

KV_TEST_FMA_BUILD [[gnu::noinline]] kv::Outcome<kv::Vec3> wide_relative(const double* a,
                                                                        const double* b) {
  return kv::relative_rotation_of_frames<Wide>(a, b);
}

KV_TEST_FMA_BUILD [[gnu::noinline]] void wide_turned(const double* a, const kv::Turn& t,
                                                     double* out) {
  kv::store_turned_frame<Wide>(a, t, out);
}

bool same(double x, double y) { return bits(x) == bits(y) || (x != x && y != y); }

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Values a frame's element may take beyond the ordinary: signed zeros,
// subnormals, the extremes, infinities and NaN.
const double kSpecial[] = {0.0,  -0.0,  0x1p-1074, -0x1p-1060, 1e-300, 1e300, -1e308,
                           kInf, -kInf, kNaN,      -kNaN,      1.0,    -1.0};

struct Frames {
  std::vector<std::vector<double>> a, b;
};

void rotation(std::mt19937_64& g, double angle, double* m) {
  std::normal_distribution<double> n(0.0, 1.0);
  double k[3] = {n(g), n(g), n(g)};
  const double len = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
  for (double& c : k) c /= len;
  const double s = std::sin(angle), c = std::cos(angle), q = 1.0 - c;
  const double r[9] = {
      k[0] * k[0] * q + c,        k[0] * k[1] * q + k[2] * s, k[0] * k[2] * q - k[1] * s,
      k[0] * k[1] * q - k[2] * s, k[1] * k[1] * q + c,        k[1] * k[2] * q + k[0] * s,
      k[0] * k[2] * q + k[1] * s, k[1] * k[2] * q - k[0] * s, k[2] * k[2] * q + c};
  std::memcpy(m, r, sizeof r);
}

// Pairs of frames over every angle range, scaled off the checks' limits on
// either side (faults 1 and 2), with special values and raw bit patterns.
Frames frame_pairs() {
  Frames f;
  std::mt19937_64 g(2027);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double kPi = 3.141592653589793;
  for (int i = 0; i < 60000; ++i) {
    std::vector<double> a(9), b(9), r(9);
    rotation(g, u(g) * kPi, a.data());
    const int kind = i % 6;
    const double angle = kind == 0 ? kPi - u(g) * 1e-3 : kind == 1 ? u(g) * 1e-6 : u(g) * kPi;
    rotation(g, angle, r.data());
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col)
        b[row + 3 * col] =
            a[row] * r[3 * col] + a[row + 3] * r[3 * col + 1] + a[row + 6] * r[3 * col + 2];
    if (kind == 3) {  // around the length checks' limit, B's or A's columns
      const double scale = 1.0 + (u(g) - 0.5) * 0.1;
      std::vector<double>& m = (i % 12 == 3) ? b : a;
      for (int e = 3 * (i % 3); e < 3 * (i % 3) + 3; ++e) m[e] *= scale;
    }
    if (kind == 4) (u(g) < 0.5 ? a : b)[i % 9] = kSpecial[(i / 6) % 13];
    if (kind == 5)
      for (double& e : (u(g) < 0.5 ? a : b)) e = kvbits::from_bits(g());
    f.a.push_back(a);
    f.b.push_back(b);
  }
  return f;
}

TEST(WideKernels, RelativeRotationIsTheScalarFormsBits) {
  if (!cpu_has_fma()) GTEST_SKIP() << "no FMA build on this CPU";
  const Frames f = frame_pairs();
  int differences = 0, faults[3] = {0, 0, 0};
  for (std::size_t i = 0; i < f.a.size(); ++i) {
    const double* a = f.a[i].data();
    const double* b = f.b[i].data();
    const kv::Outcome<kv::Vec3> want =
        kv::relative_rotation<kv::CalledMath>(kv::load_matrix(a), kv::load_matrix(b));
    const kv::Outcome<kv::Vec3> got = wide_relative(a, b);
    bool ok = want.fault.check == got.fault.check && want.fault.code == got.fault.code;
    if (ok && !want.fault.raised())
      ok = same(want.value.x, got.value.x) && same(want.value.y, got.value.y) &&
           same(want.value.z, got.value.z);
    if (!ok && ++differences <= 5) ADD_FAILURE() << "frame pair " << i;
    if (want.fault.check == kv::Check::frame_pair) ++faults[want.fault.code];
    if (!want.fault.raised()) ++faults[0];
  }
  EXPECT_EQ(differences, 0);
  // Every verdict is reached often: the pairs do exercise both checks.
  EXPECT_GT(faults[0], 30000);
  EXPECT_GT(faults[1], 1000);
  EXPECT_GT(faults[2], 1000);
}

TEST(WideKernels, TurnedFrameIsTheScalarProductsBits) {
  if (!cpu_has_fma()) GTEST_SKIP() << "no FMA build on this CPU";
  std::mt19937_64 g(1105);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int differences = 0;
  for (int i = 0; i < 60000; ++i) {
    double a[9];
    for (double& e : a) e = u(g) * ((i % 7 == 0) ? 1e200 : 1.0);
    kv::Turn t{{u(g), u(g), u(g)}, u(g), u(g)};
    if (i % 5 == 1) t.axis = kv::Vec3{0.0, 0.0, 0.0};
    if (i % 5 == 2) {
      const double special = kSpecial[(i / 5) % 13];
      (i % 3 == 0 ? t.axis.x : i % 3 == 1 ? t.axis.y : t.axis.z) = special;
    }
    if (i % 5 == 3) a[i % 9] = kSpecial[(i / 5) % 13];
    if (i % 5 == 4) t.cosine = kSpecial[(i / 5) % 13];
    double want[9], got[9], in_place[9];
    kv::store_matrix(
        kv::product(kv::load_matrix(a), kv::rodrigues_matrix(t.axis, t.sine, t.cosine)), want);
    wide_turned(a, t, got);
    std::memcpy(in_place, a, sizeof a);
    wide_turned(in_place, t, in_place);  // out == A, as xxxaxis allows
    for (int e = 0; e < 9; ++e) {
      if (!same(want[e], got[e]) || !same(want[e], in_place[e])) {
        if (++differences <= 5)
          ADD_FAILURE() << "turn " << i << ", element " << e << ": " << std::hexfloat << want[e]
                        << " against " << got[e] << " and, in place, " << in_place[e];
      }
    }
  }
  EXPECT_EQ(differences, 0);
}
#else
TEST(WideKernels, NotBuiltHere) { GTEST_SKIP() << "no 256-bit forms on this target"; }
#endif

}  // namespace
