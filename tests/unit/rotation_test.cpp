// xxxprod, xxxveg2, xxxrotm and xxxextr: golden bits, faults and the round
// trip between rotation vectors and matrices.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "support.hpp"

namespace kvtest {
namespace {

const int32_t kMode0 = 0;

// ---------------------------------------------------------------- xxxprod

struct ProdCase {
  const char* why;
  Mat a, b, c;
};

TEST(Prod, GoldenBits) {
  const double p = 1.0 + 0x1p-30;
  const ProdCase cases[] = {
      {"small integers: the ordinary product, exact",
       {1, 2, 3, 4, 5, 6, 7, 8, 9},
       {2, -1, 0, 3, 1, -2, -1, 4, 5},
       // C(i,j) = sum_k A(i,k) B(k,j), worked by hand on the column layout
       {-2, -1, 0, -7, -5, -3, 50, 58, 66}},
      {"identity on the right: a -0 of mat_a comes out +0, values kept",
       {-0.0, 2, 3, 4, -0.0, 6, 7, 8, 9},
       identity(),
       {0.0, 2, 3, 4, 0.0, 6, 7, 8, 9}},
      {"an infinity in mat_b spoils its column: the identity's zeros multiply it",
       identity(),
       {kInf, 2, 3, 4, 5, 6, 7, 8, 9},
       {kInf, kNaN, kNaN, 4, 5, 6, 7, 8, 9}},
      {"an infinity in mat_a spoils its row",
       {kInf, 2, 3, 4, 5, 6, 7, 8, 9},
       identity(),
       {kInf, 2, 3, kNaN, 5, 6, kNaN, 8, 9}},
      {"left-to-right sum: (1 + 1e16) - 1e16 is 0; summed from the right it is 1",
       {1, 0, 0, 1e16, 0, 0, -1e16, 0, 0},
       {1, 1, 1, 1, 1, 1, 1, 1, 1},
       {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"no fused multiply-add: p*p - p*p is exactly 0, fused it is +-2^-60",
       {p, 0, 0, -p, 0, 0, 0, 0, 0},
       {p, p, 0, 0, 0, 0, 0, 0, 0},
       {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const ProdCase& t : cases) {
    SCOPED_TRACE(t.why);
    Mat c = sentinels<9>();
    xxxprod(t.a.data(), t.b.data(), c.data());
    EXPECT_TRUE(SameBits(t.c, c));
  }
}

// ---------------------------------------------------------------- xxxveg2

TEST(Veg2, GoldenBits) {
  const double p = 1.0 + 0x1p-30;
  struct {
    const char* why;
    Vec v;
    Mat m;
    Vec r;
  } cases[] = {
      {"quarter turn about z: x seen from the turned frame is -y",
       {1, 0, 0},
       quarter_z(),
       {0, -1, 0}},
      {"identity: values kept, a -0 comes out +0", {-0.0, 2, -3}, identity(), {0.0, 2, -3}},
      {"identity: an infinite component turns the other two into NaN",
       {1, kInf, 3},
       identity(),
       {kNaN, kInf, kNaN}},
      {"components along the columns, not the rows",
       {1, 2, 3},
       {1, 2, 3, 4, 5, 6, 7, 8, 9},
       {14, 32, 50}},
      {"left-to-right sum in every component: 0 here, 1 summed from the right",
       {1, 1, 1},
       {1, 1e16, -1e16, 1, 1e16, -1e16, 1, 1e16, -1e16},
       {0, 0, 0}},
      {"no fused multiply-add", {p, p, 0}, {p, -p, 0, p, -p, 0, p, -p, 0}, {0, 0, 0}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.why);
    Vec r = sentinels<3>();
    xxxveg2(&kMode0, t.v.data(), t.m.data(), r.data());
    EXPECT_TRUE(SameBits(t.r, r));
  }
}

TEST(Veg2, ModeIsIgnored) {
  const Mat m = rotation({-1, 0.5, 2}, 2.1L);
  const Vec v = {0.3, -7.5, 1e-3};
  Vec ref;
  xxxveg2(&kMode0, v.data(), m.data(), ref.data());
  for (int32_t mode : {1, 2, -1, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    Vec r = sentinels<3>();
    xxxveg2(&mode, v.data(), m.data(), r.data());
    EXPECT_TRUE(SameBits(ref, r));
  }
}

// ---------------------------------------------------------------- xxxrotm

TEST(Rotm, ZeroVectorGivesTheIdentityExactly) {
  for (const Vec w : {Vec{0, 0, 0}, Vec{-0.0, -0.0, -0.0}}) {
    SCOPED_TRACE(hex(w[0]));
    Mat m = sentinels<9>();
    xxxrotm(w.data(), m.data());
    EXPECT_TRUE(SameBits(identity(), m));
  }
}

TEST(Rotm, QuarterTurnAboutZCarriesXOntoY) {
  const Vec w = {0, 0, kPi / 2};
  Mat m = sentinels<9>();
  xxxrotm(w.data(), m.data());
  // sin(pi/2) is 1 and the axis is exact, so only cos(pi/2), a few 1e-17,
  // is left to the math library.
  EXPECT_EQ(bits(m[1]), bits(1.0));
  EXPECT_EQ(bits(m[3]), bits(-1.0));
  for (int i : {2, 5, 6, 7}) EXPECT_EQ(bits(m[i]), bits(0.0)) << i;
  EXPECT_EQ(m[8], 1.0);
  EXPECT_LE(std::fabs(m[0]), kEps);
  EXPECT_LE(std::fabs(m[4]), kEps);
  EXPECT_EQ(bits(m[0]), bits(m[4]));
}

TEST(Rotm, AgreesWithRotationsBuiltIndependently) {
  std::mt19937_64 g(20261222);
  std::uniform_real_distribution<double> angle(-7.0, 7.0);
  for (int i = 0; i < 200; ++i) {
    const Vec k = random_axis(g);
    const double t = angle(g);
    const Vec w = scale(k, t);
    Mat m;
    xxxrotm(w.data(), m.data());
    const Mat ref = rotation(k, t);
    ASSERT_LE(max_abs_diff(m.data(), ref.data(), 9), 8 * kEps) << "angle " << t;
    // Orthonormal to rounding: m^T m = I.
    const Mat mtm = transpose_times(m, m);
    ASSERT_LE(max_abs_diff(mtm.data(), identity().data(), 9), 8 * kEps);
  }
  // A half turn about x and a turn of 2 pi + a: the angle is not reduced,
  // so only rounding separates them from diag(1, -1, -1) and the turn by a.
  Mat m;
  const Vec half = {kPi, 0, 0};
  xxxrotm(half.data(), m.data());
  EXPECT_LE(max_abs_diff(m.data(), diag(1, -1, -1).data(), 9), 2 * kEps);
  const Vec k = {0.6, 0, 0.8};
  const Vec w1 = scale(k, 0.3), w2 = scale(k, 2 * kPi + 0.3);
  Mat m1, m2;
  xxxrotm(w1.data(), m1.data());
  xxxrotm(w2.data(), m2.data());
  EXPECT_LE(max_abs_diff(m1.data(), m2.data(), 9), 16 * kEps);
}

// ---------------------------------------------------------------- xxxextr

struct ExtrCase {
  const char* why;
  Mat m;
  Vec r;
};

TEST(Extr, GoldenBits) {
  const double h = std::sqrt(0.5);
  const double m8 = 1.0 - 1e-12;
  const ExtrCase cases[] = {
      {"identity: no rotation, +0 throughout", identity(), {0, 0, 0}},
      {"quarter turn about z", quarter_z(), {0, 0, kPi / 2}},
      {"half turn about x comes out about -x, with -0 from the sign rule",
       diag(1, -1, -1),
       {-kPi, -0.0, -0.0}},
      {"half turn about y: x is 0, so y is made negative", diag(-1, 1, -1), {0, -kPi, -0.0}},
      {"half turn about z: x and y are 0, so z is made negative", diag(-1, -1, 1), {0, 0, -kPi}},
      {"half turn about (1,1,0): symmetric, so the sense rule finds nothing; y follows m[3]",
       {0, 1, 0, 1, 0, 0, 0, 0, -1},
       {kPi * -h, kPi * -h, -0.0}},
      {"half turn about (1,-1,0): y takes the opposite sign of m[3]",
       {0, -1, 0, -1, 0, 0, 0, 0, -1},
       {kPi * -h, kPi * h, -0.0}},
      // Trace exactly -1 (angle exactly pi) with an antisymmetric part: the
      // sense comes from that part, not from the rule for an exact half turn.
      {"sine part about +x: the axis keeps its sense",
       {1, 0, 0, 0, -1, 1e-3, 0, -1e-3, -1},
       {kPi, 0, 0}},
      {"sine part about -x", {1, 0, 0, 0, -1, -1e-3, 0, 1e-3, -1}, {-kPi, -0.0, -0.0}},
      {"equal x and y magnitudes: the pivot is x, so y takes the sign of m[1] + m[3]",
       {0, -1, 0, 0.2, 0, 0.5, 0, -0.5, -1},
       {kPi * h, kPi * -h, 0.0}},
      {"half turn about x with a NaN in m[3]: the NaN counts as negative and vanishes",
       {1, 0, 0, kNaN, -1, 0, 0, 0, -1},
       {-kPi, 0.0, -0.0}},
      // A half turn about (0, 0.949, -0.316) from a quaternion with w = 0:
      // m[0] is one rounding below -1, so x is noise of 1.5e-8 and the
      // single off-diagonal elements m[3] and m[2] are zero. The fallback
      // would give (-, -, -); the symmetric part says y and z differ.
      {"exact half turn with a noise x component: the symmetric part's signs, x negative",
       {-1 - 4.440892098500626e-16, 0, 0, 0, 0.8, -0.6, 0, -0.6, -0.8},
       {kPi * -std::sqrt(std::fabs((-4.440892098500626e-16) * 0.5)), kPi * -std::sqrt(0.9),
        kPi * std::sqrt(std::fabs((1.0 + -0.8) * 0.5))}},
      // The same kind of half turn about (0, 0.6, 0.8), with off-diagonal
      // noise of 1e-18 that cancels in the sense and makes the symmetric
      // part's sign for the noise x disagree with the fallback's. A component
      // of at most 1e-6 has no say: the fallback (-, -, -) stands, bit for
      // bit.
      {"exact half turn: a noise component's sign does not overrule the fallback",
       {-0x1.0000000000002p+0, 0x1.7ffffffffffffp-61, 0, 0, -0x1.1eb851eb851ecp-2,
        0x1.eb851eb851eb8p-1, -0x1.0p-60, 0x1.eb851eb851eb8p-1, 0x1.1eb851eb851f0p-2},
       {kPi * -std::sqrt(std::fabs((-0x1.0000000000002p+0 + 1.0) * 0.5)),
        kPi * -std::sqrt(std::fabs((-0x1.1eb851eb851ecp-2 + 1.0) * 0.5)),
        kPi * -std::sqrt(std::fabs((1.0 + 0x1.1eb851eb851f0p-2) * 0.5))}},
      {"trace 1e-12 above 3 is clamped: no rotation, no complaint",
       diag(1, 1, 1 + 1e-12),
       {0, 0, 0}},
      {"trace 1e-12 below -1 is clamped to a half turn",
       diag(-1, -1, m8),
       {0, 0, kPi * -std::sqrt(std::fabs((1.0 + m8) * 0.5))}},
      {"NaN on the diagonal: three NaNs, no fault", diag(kNaN, 1, 1), {kNaN, kNaN, kNaN}},
      {"NaN off the diagonal of the identity vanishes: sin 0 discards the axis",
       {1, 0, 0, 0, 1, kNaN, 0, 0, 1},
       {0, 0, 0}},
      {"infinity off the diagonal of the identity is not reported and vanishes",
       {1, 0, 0, kInf, 1, 0, 0, 0, 1},
       {0, 0, 0}},
  };
  for (const ExtrCase& t : cases) {
    SCOPED_TRACE(t.why);
    Vec r = sentinels<3>();
    int32_t ierr;
    KV_EXPECT_QUIET_SUCCESS(ierr, xxxextr(t.m.data(), r.data(), &ierr));
    EXPECT_TRUE(SameBits(t.r, r));
  }
}

TEST(Extr, Faults) {
  const Mat cases[] = {
      diag(1.1, 1, 1),            // trace 3.1: a scaled matrix
      diag(-1, -1, -1),           // cs = -2, not a rotation at all
      diag(1, 1, 1 + 2.1e-12),    // just past the tolerance above
      diag(-1, -1, 1 - 2.1e-12),  // just past the tolerance below
      diag(kInf, 1, 1),           // an infinite trace is out of range
      diag(1, -kInf, 1),
  };
  for (const Mat& m : cases) {
    SCOPED_TRACE(hex(m[0]) + " " + hex(m[4]) + " " + hex(m[8]));
    Vec r = sentinels<3>();
    int32_t ierr = 99;
    int32_t st = -1;
    std::string out;
    KV_CAPTURE(out, st = xxxextr(m.data(), r.data(), &ierr));
    EXPECT_EQ(st, 1);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(out, kLineExtr);
    EXPECT_TRUE(Untouched(r.data(), 3));
  }
}

// xxxrotm then xxxextr gives the vector back away from the two ends of the
// angle range, to within the rounding of conversion_tol.
TEST(Extr, RoundTripWithRotm) {
  std::mt19937_64 g(7);
  // The upper end stays just clear of the half-turn band, which starts where
  // |trace + 1| <= 1e-6, at about pi - 1e-3.
  const double top = kPi - 1.01e-3;
  std::uniform_real_distribution<double> logt(std::log(3e-8), std::log(top));
  for (int i = 0; i < 2000; ++i) {
    const double t = (i == 0) ? 3e-8 : (i == 1) ? top : std::exp(logt(g));
    const Vec w = scale(random_axis(g), t);
    Mat m;
    xxxrotm(w.data(), m.data());
    Vec r;
    int32_t ierr = 99;
    ASSERT_EQ(xxxextr(m.data(), r.data(), &ierr), 0);
    ASSERT_LE(max_abs_diff(w.data(), r.data(), 3), conversion_tol(t)) << "angle " << t;
  }
  // Below 1e-8 the cosine rounds to 1 and the vector is lost, exactly.
  for (const Vec w : {Vec{1e-9, 0, 0}, Vec{0, -5e-9, 3e-9}, Vec{1e-300, 0, 0}}) {
    Mat m;
    xxxrotm(w.data(), m.data());
    Vec r = sentinels<3>();
    int32_t ierr = 99;
    ASSERT_EQ(xxxextr(m.data(), r.data(), &ierr), 0);
    EXPECT_TRUE(SameBits(Vec{0, 0, 0}, r));
  }
}

// Within 1e-3 rad of a half turn the sine no longer carries the axis. The
// axis comes from the diagonal, its signs from the symmetric part and its
// sense from the antisymmetric part, so xxxrotm(xxxextr(R)) stays close to R.
TEST(Extr, NearHalfTurnComesBackClose) {
  struct {
    const char* why;
    Vec axis;
    double angle;
    double bound;
  } cases[] = {
      {"small x component: single off-diagonal elements would flip its sign",
       {1e-4, 0.1, 1},
       kPi - 1e-4,
       3e-5},
      {"about +x: the sense is kept, not forced to -x", {1, 0, 0}, kPi - 5e-4, 1e-3},
      {"about +y", {0, 1, 0}, kPi - 5e-4, 1e-3},
      {"about -z", {0, 0, -1}, kPi - 2e-4, 1e-3},
      {"pivot on y, others small and of mixed sign", {-1e-3, 1, 2e-3}, kPi - 3e-4, 1e-3},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.why);
    const Mat m = rotation(t.axis, t.angle);
    ASSERT_LE(std::fabs(((m[0] + m[4]) + m[8]) + 1.0), 1e-6) << "row is not in the band";
    Vec r;
    int32_t ierr = 99;
    ASSERT_EQ(xxxextr(m.data(), r.data(), &ierr), 0);
    Mat back;
    xxxrotm(r.data(), back.data());
    EXPECT_LE(rotation_distance(m.data(), back.data()), t.bound);
    // The vector points along the axis the matrix turns about.
    const double n = norm(t.axis);
    const double along = (r[0] * t.axis[0] + r[1] * t.axis[1] + r[2] * t.axis[2]) / n;
    EXPECT_GT(along, 0.99 * norm(r));
  }
}

// Exact half turns as other libraries build them, from a unit quaternion
// with w = 0: R = 2 q q^T - I, evaluated in double. A zero axis component
// then comes out of the diagonal as rounding noise, and the single
// off-diagonal elements against it carry no sign. Every result must still be
// the input rotation (both opposite axes are).
TEST(Extr, ExactHalfTurnsFromQuaternions) {
  std::mt19937_64 g(2121);
  std::normal_distribution<double> n(0.0, 1.0);
  int wrong = 0;
  for (int i = 0; i < 20000; ++i) {
    double q[3] = {n(g), n(g), n(g)};
    if (i % 4 != 3) q[i % 4] = 0.0;  // three quarters with one zero component
    const double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    for (double& c : q) c /= l;
    Mat m;
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) {
        const int a = (r + 1) % 3, b = (r + 2) % 3;
        m[r + 3 * c] = (r == c) ? 1.0 - 2.0 * (q[a] * q[a] + q[b] * q[b]) : 2.0 * (q[r] * q[c]);
      }
    Vec w;
    int32_t ierr = 99;
    ASSERT_EQ(xxxextr(m.data(), w.data(), &ierr), 0);
    Mat back;
    xxxrotm(w.data(), back.data());
    if (max_abs_diff(m.data(), back.data(), 9) > 1e-6) {
      if (++wrong <= 5)
        ADD_FAILURE() << "axis (" << q[0] << ", " << q[1] << ", " << q[2] << ") came back as ("
                      << w[0] << ", " << w[1] << ", " << w[2] << ")";
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(Extr, NearHalfTurnSweep) {
  std::mt19937_64 g(31415);
  std::uniform_real_distribution<double> off(0.0, 1e-3);
  double worst = 0.0;
  for (int i = 0; i < 5000; ++i) {
    const Vec k = random_axis(g);
    const double t = kPi - off(g);
    const Mat m = rotation(k, t);
    Vec r;
    int32_t ierr = 99;
    ASSERT_EQ(xxxextr(m.data(), r.data(), &ierr), 0);
    Mat back;
    xxxrotm(r.data(), back.data());
    const double d = rotation_distance(m.data(), back.data());
    ASSERT_LE(d, 1e-3) << "axis " << k[0] << " " << k[1] << " " << k[2] << " angle " << t;
    if (d > worst) worst = d;
  }
  RecordProperty("worst_distance", std::to_string(worst));
}

}  // namespace
}  // namespace kvtest
