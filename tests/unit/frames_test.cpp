// xxximpr, xxxaxis, xxxtransfo and xxxtlgt: golden bits, the fault table of
// the frame relations and the behaviour next to a half turn.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "support.hpp"

namespace kvtest {
namespace {

// The example next to a half turn: pi - 1e-4 about (1e-4, 0.1, 1). Its small
// x component is where a sign read from a single off-diagonal element would
// be wrong.
Mat near_half_turn() { return rotation({1e-4, 0.1, 1}, kPi - 1e-4); }

// A pair of rotations whose relative angle lies in (0, pi - 1e-3).
struct Pair {
  Mat a, b;
  double angle;
};

Pair random_pair(std::mt19937_64& g) {
  std::uniform_real_distribution<double> u(1e-3, kPi - 2e-3);
  const double t = u(g);
  const Vec axis_a = random_axis(g);
  const Mat a = rotation(axis_a, u(g));
  const Mat r = rotation(random_axis(g), t);
  Mat b;
  xxxprod(a.data(), r.data(), b.data());
  return {a, b, t};
}

// ---------------------------------------------------------------- faults

enum class Entry { kImpr, kAxis, kTransfo };

struct FrameFault {
  const char* why;
  Entry entry;
  Mat a, b;
  int32_t code;  // -1: the entry has no code argument
  const char* line;
};

Mat with_zero_column() { return {1, 0, 0, 0, 0, 0, 0, 0, 1}; }
Mat with_infinity() { return {kInf, 0, 0, 0, 1, 0, 0, 0, 1}; }

// Every fault of the frame relations: status 1, the code of the routine that
// found it, exactly one line from that routine, and no output written.
TEST(FrameRelations, Faults) {
  const FrameFault cases[] = {
      {"B 1.2 I: column lengths multiply to 1.728", Entry::kImpr, identity(), scaled_identity(1.2),
       1, kLineImpr1},
      {"B with a zero column: the product is 0", Entry::kImpr, identity(), with_zero_column(), 1,
       kLineImpr1},
      {"B with an infinite element: the product is infinite", Entry::kImpr, identity(),
       with_infinity(), 1, kLineImpr1},
      {"A 2 I stretches B: only the second check sees it", Entry::kImpr, scaled_identity(2),
       identity(), 2, kLineImpr2},
      {"B 1.03 I passes both length checks; trace 3.09 fails further down", Entry::kImpr,
       identity(), scaled_identity(1.03), 1, kLineExtr},
      {"diag(2, 0.5, 1) has unit length product; trace 3.5 fails further down", Entry::kImpr,
       identity(), diag(2, 0.5, 1), 1, kLineExtr},
      {"xxxaxis: a fault two calls down prints only the innermost line", Entry::kAxis, identity(),
       scaled_identity(1.03), 1, kLineExtr},
      {"xxxaxis: first length check", Entry::kAxis, identity(), scaled_identity(1.2), 1,
       kLineImpr1},
      {"xxxaxis: second length check", Entry::kAxis, scaled_identity(2), identity(), 2, kLineImpr2},
      {"xxxtransfo: the line is its only report", Entry::kTransfo, identity(), scaled_identity(1.2),
       -1, kLineImpr1},
      {"xxxtransfo: second length check", Entry::kTransfo, scaled_identity(2), identity(), -1,
       kLineImpr2},
      {"xxxtransfo: trace out of range", Entry::kTransfo, identity(), scaled_identity(1.03), -1,
       kLineExtr},
  };
  for (const FrameFault& t : cases) {
    SCOPED_TRACE(t.why);
    Mat out9 = sentinels<9>();
    double angle = sentinel();
    int32_t ierr = 99;
    int32_t st = -1;
    std::string out;
    switch (t.entry) {
      case Entry::kImpr:
        KV_CAPTURE(out, st = xxximpr(t.a.data(), t.b.data(), out9.data(), &ierr));
        break;
      case Entry::kAxis: {
        const double ratio = 0.25;
        KV_CAPTURE(out, st = xxxaxis(t.a.data(), t.b.data(), &ratio, out9.data(), &angle, &ierr));
        break;
      }
      case Entry::kTransfo:
        KV_CAPTURE(out, st = xxxtransfo(t.a.data(), t.b.data(), out9.data()));
        break;
    }
    EXPECT_EQ(st, 1);
    EXPECT_EQ(ierr, t.code < 0 ? 99 : t.code);
    EXPECT_EQ(out, t.line);
    EXPECT_TRUE(Untouched(out9.data(), 9));
    EXPECT_TRUE(Untouched(&angle, 1));
  }
}

// ---------------------------------------------------------------- xxximpr

TEST(Impr, GoldenBits) {
  std::mt19937_64 g(11);
  // Not a rotation, but passes the length checks; columns a little short so
  // that the trace of A^T A stays in range.
  Mat skew = rotation(random_axis(g), 2.0L);
  for (double& x : skew) x *= 0.99;
  skew[1] += 1e-3;
  skew[7] -= 2e-3;
  Mat nan_b = identity();
  nan_b[4] = kNaN;
  struct {
    const char* why;
    Mat a, b;
    Vec r;
  } cases[] = {
      {"quarter turn about z", identity(), quarter_z(), {0, 0, kPi / 2}},
      {"half turn about x: the axis comes out along -x",
       identity(),
       diag(1, -1, -1),
       {-kPi, -0.0, -0.0}},
      {"A equal to B: A^T A is exactly symmetric, so exactly 0", skew, skew, {0, 0, 0}},
      {"A equal to B, a rotation",
       rotation({3, -1, 2}, 2.9L),
       rotation({3, -1, 2}, 2.9L),
       {0, 0, 0}},
      {"relative turn of 1e-9 rad is lost exactly",
       identity(),
       rotation({0, 1, 0}, 1e-9L),
       {0, 0, 0}},
      {"a NaN in B passes both checks and reaches the result",
       identity(),
       nan_b,
       {kNaN, kNaN, kNaN}},
      {"a NaN in A likewise", nan_b, identity(), {kNaN, kNaN, kNaN}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.why);
    Vec r = sentinels<3>();
    int32_t ierr;
    KV_EXPECT_QUIET_SUCCESS(ierr, xxximpr(t.a.data(), t.b.data(), r.data(), &ierr));
    EXPECT_TRUE(SameBits(t.r, r));
  }
}

// A * xxxrotm(xxximpr(A, B)) = B: the vector is the relative rotation in A's
// own axes, not in reference axes.
TEST(Impr, RelativeRotationInFirstFramesAxes) {
  std::mt19937_64 g(12);
  for (int i = 0; i < 300; ++i) {
    const Pair p = random_pair(g);
    Vec r;
    int32_t ierr = 99;
    ASSERT_EQ(xxximpr(p.a.data(), p.b.data(), r.data(), &ierr), 0);
    Mat m, ab;
    xxxrotm(r.data(), m.data());
    xxxprod(p.a.data(), m.data(), ab.data());
    ASSERT_LE(max_abs_diff(ab.data(), p.b.data(), 9), conversion_tol(p.angle));
    ASSERT_NEAR(norm(r), p.angle, conversion_tol(p.angle));
  }
}

// ---------------------------------------------------------------- xxxaxis

TEST(Axis, GoldenBits) {
  const Mat a = rotation({-2, 1, 0.5}, 1.1L);
  const double ratios[] = {0.0, 0.3, 1.0, -2.0, 1e6};
  for (double ratio : ratios) {
    SCOPED_TRACE("A equal to B, ratio " + std::to_string(ratio));
    Mat c = sentinels<9>();
    double angle = sentinel();
    int32_t ierr;
    KV_EXPECT_QUIET_SUCCESS(ierr, xxxaxis(a.data(), a.data(), &ratio, c.data(), &angle, &ierr));
    EXPECT_EQ(bits(angle), bits(0.0));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(c[i], a[i]) << i;  // -0 may come out +0
  }
  {
    SCOPED_TRACE("ratio 0: the rotation is exactly the identity, angle still the full angle");
    const double ratio = 0.0;
    Mat c = sentinels<9>();
    double angle = sentinel();
    int32_t ierr = 99;
    ASSERT_EQ(xxxaxis(identity().data(), quarter_z().data(), &ratio, c.data(), &angle, &ierr), 0);
    EXPECT_TRUE(SameBits(identity(), c));
    EXPECT_EQ(bits(angle), bits(kPi / 2));
  }
  {
    SCOPED_TRACE("half turn about x: angle exactly pi, interpolation about -x");
    const double ratio = 0.5;
    Mat c = sentinels<9>();
    double angle = sentinel();
    int32_t ierr = 99;
    ASSERT_EQ(xxxaxis(identity().data(), diag(1, -1, -1).data(), &ratio, c.data(), &angle, &ierr),
              0);
    EXPECT_EQ(bits(angle), bits(kPi));
    const Mat quarter_minus_x = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    EXPECT_LE(max_abs_diff(c.data(), quarter_minus_x.data(), 9), 2 * kEps);
  }
}

TEST(Axis, InterpolatesAlongTheRelativeRotation) {
  const double c4 = std::sqrt(0.5);
  struct {
    const char* why;
    double ratio;
    Mat expected;
  } quarter[] = {
      {"half of a quarter turn about z is the eighth turn", 0.5, {c4, c4, 0, -c4, c4, 0, 0, 0, 1}},
      {"ratio 2 extrapolates to the half turn", 2.0, diag(-1, -1, 1)},
      {"ratio 1 lands on B", 1.0, quarter_z()},
  };
  for (const auto& t : quarter) {
    SCOPED_TRACE(t.why);
    Mat c;
    double angle;
    int32_t ierr = 99;
    ASSERT_EQ(xxxaxis(identity().data(), quarter_z().data(), &t.ratio, c.data(), &angle, &ierr), 0);
    EXPECT_EQ(bits(angle), bits(kPi / 2)) << "the full angle, not the interpolated one";
    EXPECT_LE(max_abs_diff(c.data(), t.expected.data(), 9), 4 * kEps);
  }

  // General frames: C at ratio r is r of the way from A and 1 - r from B.
  std::mt19937_64 g(13);
  for (int i = 0; i < 200; ++i) {
    const Pair p = random_pair(g);
    const double tol = 4 * conversion_tol(p.angle);
    for (double ratio : {0.25, 1.0, -0.5, 1.5}) {
      if (std::fabs(ratio) * p.angle >= kPi || std::fabs(1 - ratio) * p.angle >= kPi) continue;
      Mat c;
      double angle;
      int32_t ierr = 99;
      ASSERT_EQ(xxxaxis(p.a.data(), p.b.data(), &ratio, c.data(), &angle, &ierr), 0);
      ASSERT_NEAR(angle, p.angle, tol);
      ASSERT_NEAR(rotation_distance(p.a.data(), c.data()), std::fabs(ratio) * p.angle, tol)
          << "ratio " << ratio;
      ASSERT_NEAR(rotation_distance(c.data(), p.b.data()), std::fabs(1 - ratio) * p.angle, tol)
          << "ratio " << ratio;
      if (ratio == 1.0) {
        ASSERT_LE(max_abs_diff(c.data(), p.b.data(), 9), tol);
      }
    }
  }
}

// ---------------------------------------------------------------- xxxtransfo

TEST(Transfo, RebuildsTheRelativeRotation) {
  {
    SCOPED_TRACE("A equal to B gives exactly the identity");
    const Mat a = rotation({0.3, 0.3, -1}, 2.5L);
    Mat m = sentinels<9>();
    int32_t st = -1;
    std::string out;
    KV_CAPTURE(out, st = xxxtransfo(a.data(), a.data(), m.data()));
    EXPECT_EQ(st, 0);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(SameBits(identity(), m));
  }
  std::mt19937_64 g(14);
  for (int i = 0; i < 200; ++i) {
    const Pair p = random_pair(g);
    Mat m;
    ASSERT_EQ(xxxtransfo(p.a.data(), p.b.data(), m.data()), 0);
    const Mat rel = transpose_times(p.a, p.b);
    ASSERT_LE(max_abs_diff(m.data(), rel.data(), 9), conversion_tol(p.angle));
    // Rebuilt from its rotation vector, so orthonormal even if the frames
    // were slightly off.
    const Mat mtm = transpose_times(m, m);
    ASSERT_LE(max_abs_diff(mtm.data(), identity().data(), 9), 8 * kEps);
  }
}

TEST(Transfo, SlightlyOffFramesStillGiveARotation) {
  Mat b = rotation({0, 1, -1}, 0.7L);
  for (double& x : b) x *= 1.03;
  b[1] += 4e-3;
  Mat m;
  ASSERT_EQ(xxxtransfo(identity().data(), b.data(), m.data()), 0);
  const Mat mtm = transpose_times(m, m);
  EXPECT_LE(max_abs_diff(mtm.data(), identity().data(), 9), 8 * kEps);
  EXPECT_GT(max_abs_diff(m.data(), b.data(), 9), 1e-2);
}

// ---------------------------------------------------------- near a half turn

// The relative rotation of the example comes back within a few 1e-5 rad
// through every entry that rebuilds it.
TEST(NearHalfTurn, ExampleFollowsThroughAxisAndTransfo) {
  const Mat b = near_half_turn();
  const double ratio = 1.0;
  Mat c, m;
  double angle;
  int32_t ierr = 99;
  ASSERT_EQ(xxxaxis(identity().data(), b.data(), &ratio, c.data(), &angle, &ierr), 0);
  EXPECT_LE(rotation_distance(c.data(), b.data()), 3e-5);
  // The angle is the length of the near-half-turn vector, whose axis from the
  // diagonal has length sqrt(2 + cos t), a few 1e-9 above 1.
  const double t = kPi - 1e-4;
  EXPECT_NEAR(angle, t * std::sqrt(2 + std::cos(t)), 8 * kEps / std::sin(t));
  ASSERT_EQ(xxxtransfo(identity().data(), b.data(), m.data()), 0);
  EXPECT_LE(rotation_distance(m.data(), b.data()), 3e-5);

  // The same relative rotation between two turned frames.
  const Mat a = rotation({0.5, -1, 0.2}, 0.9L);
  Mat ab;
  xxxprod(a.data(), b.data(), ab.data());
  ASSERT_EQ(xxxaxis(a.data(), ab.data(), &ratio, c.data(), &angle, &ierr), 0);
  EXPECT_LE(rotation_distance(c.data(), ab.data()), 3e-5);
  ASSERT_EQ(xxxtransfo(a.data(), ab.data(), m.data()), 0);
  EXPECT_LE(rotation_distance(m.data(), b.data()), 3e-5);
  EXPECT_EQ(ierr, 99);
}

// ---------------------------------------------------------------- xxxtlgt

struct TlgtCase {
  const char* why;
  Vec t, u;
  Mat f;
};

TEST(Tlgt, GoldenBits) {
  const TlgtCase cases[] = {
      {"x and y give the identity; -0 from the negation that forms column 2",
       {1, 0, 0},
       {0, 1, 0},
       {1, 0, 0, -0.0, 1, -0.0, 0, 0, 1}},
      {"tangent along z, reference along x",
       {0, 0, 2},
       {1, 0, 0},
       {0, 0, 1, 1, -0.0, -0.0, 0, 1, 0}},
      {"only the part of the reference square to the tangent counts",
       {1, 0, 0},
       {1, 1, 0},
       {1, 0, 0, -0.0, 1, -0.0, 0, 0, 1}},
      {"reversed reference: columns 2 and 3 turn over",
       {1, 0, 0},
       {0, -1, 0},
       {1, 0, 0, 0, -1, -0.0, 0, 0, -1}},
      {"a tiny reference whose squares survive is fine",
       {1, 0, 0},
       {0, 1e-150, 0},
       {1, 0, 0, -0.0, 1, -0.0, 0, 0, 1}},
      {"NaN in the tangent reaches all three columns",
       {kNaN, 0, 0},
       {0, 1, 0},
       {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}},
      {"NaN in a non-zero reference reaches columns 2 and 3",
       {1, 0, 0},
       {0, kNaN, 1},
       {1, 0, 0, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}},
  };
  for (const TlgtCase& t : cases) {
    SCOPED_TRACE(t.why);
    Mat f = sentinels<9>();
    int32_t ierr;
    KV_EXPECT_QUIET_SUCCESS(ierr, xxxtlgt(t.t.data(), t.u.data(), f.data(), &ierr));
    EXPECT_TRUE(SameBits(t.f, f));
  }
}

// Right-handed, orthonormal, column 1 along T, column 2 on U's side; the
// reversed reference flips columns 2 and 3 exactly.
TEST(Tlgt, BuildsARightHandedFrame) {
  std::mt19937_64 g(15);
  std::uniform_real_distribution<double> sc(-3.0, 3.0);
  for (int i = 0; i < 500; ++i) {
    const Vec t_axis = random_axis(g);
    const Vec t = scale(t_axis, std::pow(10.0, sc(g)));
    const Vec u_axis = random_axis(g);
    const Vec u = scale(u_axis, std::pow(10.0, sc(g)));
    Mat f;
    int32_t ierr = 99;
    const int32_t st = xxxtlgt(t.data(), u.data(), f.data(), &ierr);
    const Vec t1 = {t[0] / norm(t), t[1] / norm(t), t[2] / norm(t)};
    const Vec u1 = {u[0] / norm(u), u[1] / norm(u), u[2] / norm(u)};
    const double sin_tu = norm(Vec{t1[1] * u1[2] - t1[2] * u1[1], t1[2] * u1[0] - t1[0] * u1[2],
                                   t1[0] * u1[1] - t1[1] * u1[0]});
    if (sin_tu < 1e-6) continue;  // nearly parallel pairs are the fault table's business
    ASSERT_EQ(st, 0);
    ASSERT_EQ(ierr, 99);
    const Mat ftf = transpose_times(f, f);
    ASSERT_LE(max_abs_diff(ftf.data(), identity().data(), 9), 8 * kEps);
    ASSERT_LE(max_abs_diff(f.data(), t1.data(), 3), 4 * kEps);
    const double det = f[0] * (f[4] * f[8] - f[5] * f[7]) - f[3] * (f[1] * f[8] - f[2] * f[7]) +
                       f[6] * (f[1] * f[5] - f[2] * f[4]);
    ASSERT_NEAR(det, 1.0, 8 * kEps);
    ASSERT_GT(f[3] * u[0] + f[4] * u[1] + f[5] * u[2], 0.0) << "column 2 on U's side";
    ASSERT_NEAR(f[6] * u[0] + f[7] * u[1] + f[8] * u[2], 0.0, 8 * kEps * norm(u));

    const Vec neg = {-u[0], -u[1], -u[2]};
    Mat fn;
    ASSERT_EQ(xxxtlgt(t.data(), neg.data(), fn.data(), &ierr), 0);
    for (int e = 0; e < 3; ++e) ASSERT_EQ(bits(fn[e]), bits(f[e]));
    for (int e = 3; e < 9; ++e) ASSERT_EQ(fn[e], -f[e]) << e;
  }
}

struct TlgtFault {
  const char* why;
  Vec t, u;
  int32_t code;
  const char* line;
  // What the frame holds afterwards, double by double: the sentinel where it
  // must be untouched, otherwise the exact value written.
  Mat f;
  // Fault 4 leaves the whole frame as built; only column 1 is pinned here,
  // columns 2 and 3 must merely have been written.
  bool rest_written = false;
};

const double kS = from_bits(kSentinelBits);

TEST(Tlgt, Faults) {
  const double n46 = std::sqrt(46.0);
  const TlgtFault cases[] = {
      {"zero reference", {1, 2, 3}, {0, 0, 0}, 1, kLineTlgt1, sentinels<9>()},
      {"both zero: the reference is examined first",
       {0, 0, 0},
       {0, 0, 0},
       1,
       kLineTlgt1,
       sentinels<9>()},
      {"a reference whose squares all vanish has length 0",
       {1, 0, 0},
       {0, 1e-200, 0},
       1,
       kLineTlgt1,
       sentinels<9>()},
      {"zero tangent", {0, 0, 0}, {0, 1, 0}, 2, kLineTlgt2, sentinels<9>()},
      {"a tangent whose squares vanish", {1e-170, 0, 0}, {0, 1, 0}, 2, kLineTlgt2, sentinels<9>()},
      {"opposite directions: column 1 written, column 3 the zero cross product",
       {2, 0, 0},
       {-3, 0, 0},
       3,
       kLineTlgt3,
       {1, 0, 0, kS, kS, kS, 0, -0.0, 0}},
      {"an overflowing tangent length makes the unit tangent zero",
       {1e200, 0, 0},
       {0, 1, 0},
       3,
       kLineTlgt3,
       {0, 0, 0, kS, kS, kS, 0, 0, 0}},
      {"a cross product whose squares vanish",
       {1, 1e-170, 0},
       {1, 0, 0},
       3,
       kLineTlgt3,
       {1, 1e-170, 0, kS, kS, kS, 0, 0, -1e-170}},
      {"nearly parallel: a rounding residue builds a frame that is not orthonormal",
       {1, 6, 3},
       {1, 6, 0x1.8000000000007p+1},
       4,
       kLineTlgt4,
       {1 / n46, 6 / n46, 3 / n46, 0, 0, 0, 0, 0, 0},
       true},
  };
  for (const TlgtFault& t : cases) {
    SCOPED_TRACE(t.why);
    TlgtCall call;
    KV_CALL_TLGT(call, t.t, t.u);
    const Mat& f = call.frame;
    EXPECT_EQ(call.status, 1);
    EXPECT_EQ(call.ierr, t.code);
    EXPECT_EQ(call.line, t.line);
    for (int e = 0; e < 9; ++e) {
      if (bits(t.f[e]) == kSentinelBits) {
        EXPECT_TRUE(Untouched(&f[e], 1)) << "element " << e;
      } else if (t.rest_written && e >= 3) {
        EXPECT_NE(bits(f[e]), kSentinelBits) << "element " << e << " not written";
      } else {
        EXPECT_EQ(bits(f[e]), bits(t.f[e])) << "element " << e << ": " << hex(f[e]);
      }
    }
  }
}

// ------------------------------------------- xxxtlgt: columns square to each other
//
// Below about 1e-8 rad between tangent and reference the cross product is
// mostly rounding residue: it normalises to a unit vector that is not square
// to the tangent, which the squared-length test cannot see. The column dot
// products ((x x' + y y') + z z') of the finished frame must each stay within
// 1e-8; beyond that the call is fault 4 with the frame written as built.

struct TlgtSquareCase {
  const char* why;
  Vec t, u;
  int32_t status;
  Mat f;  // the frame as built, written on both sides of the rule
};

TEST(TlgtSquareColumns, BothSidesOfTheRule) {
  const TlgtSquareCase cases[] = {
      {"2.1e-8 rad apart: unit columns, column 1 . column 3 = 1.73e-4",
       {0x1.d6e3b73cb2ec8p-5, -0x1.9ae22c68299a5p+0, 0x1.603c6d48e7310p+0},
       {-0x1.0a5753763ff1cp+3, 0x1.d0cd488df1d28p+7, -0x1.8e7559a667e17p+7},
       1,
       {0x1.bd51e9a99eb8dp-6, -0x1.849282958b5fcp-1, 0x1.4d1c048770bb9p-1, -0x1.21b8bfa6809c6p-3,
        0x1.4862341213b1dp-1, 0x1.8215e504c74b3p-1, -0x1.faa84b729fcbbp-1, -0x1.cd7a4e80dc8d8p-4,
        -0x1.6fe43042ecb14p-4}},
      {"column 1 . column 3 = 1.006e-8, just above the tolerance",
       {0x1.9e77b730a855bp+0, -0x1.028922106692ep-1, -0x1.48c87b80304ap+0},
       {0x1.9e77b779a8fd9p+0, -0x1.0289224039b2cp-1, -0x1.48c87bb4cbb1p+0},
       1,
       {0x1.85a7d4b700a18p-1, -0x1.e61df01cd5aefp-3, -0x1.3519bf5eca7c1p-1, 0x1.f423629c60bf5p-2,
        -0x1.9c7a4250d0c2ep-2, 0x1.8c53aeebcdb2p-1, -0x1.b529d478d6baap-2, -0x1.c497bf4546101p-1,
        -0x1.8666c77eb8901p-3}},
      {"column 1 . column 3 = 9.75e-9, just inside: accepted as built",
       {-0x1.acd928408b10dp-3, -0x1.acb14f9c84c8p-2, 0x1.7927a9a4eec5ep-1},
       {-0x1.acd928471716dp-3, -0x1.acb14fa528729p-2, 0x1.7927a997ad126p-1},
       0,
       {-0x1.eb5c9a200f2d6p-3, -0x1.eb2ef28803f8bp-2, 0x1.b0220daf90616p-1, -0x1.5b425744b5ef3p-2,
        -0x1.8be3bb6301bdap-1, -0x1.1259bc6184235p-1, 0x1.d1bb95d24b391p-1, -0x1.a8bc69111ead5p-2,
        0x1.76544a09d5aedp-6}},
  };
  for (const TlgtSquareCase& c : cases) {
    SCOPED_TRACE(c.why);
    TlgtCall call;
    KV_CALL_TLGT(call, c.t, c.u);
    EXPECT_EQ(call.status, c.status);
    EXPECT_EQ(call.ierr, c.status == 0 ? 99 : 4);
    EXPECT_EQ(call.line, c.status == 0 ? "" : kLineTlgt4);
    EXPECT_TRUE(SameBits(c.f, call.frame));
  }
}

// What the rule promises over many nearly parallel pairs: whatever comes back
// with status 0 has columns square within 1e-8 (orthonormal to about that),
// and every rejection is fault 4 with the frame written.
TEST(TlgtSquareColumns, AcceptedNearlyParallelFramesAreOrthonormal) {
  std::mt19937_64 g(91);
  std::normal_distribution<double> n(0.0, 1.0);
  std::uniform_real_distribution<double> e(-12.0, -6.0);
  int accepted = 0;
  int rejected = 0;
  for (int i = 0; i < 4000; ++i) {
    const Vec t = {n(g), n(g), n(g)};
    const double step = std::pow(10.0, e(g));
    const Vec u = {t[0] + step * n(g), t[1] + step * n(g), t[2] + step * n(g)};
    TlgtCall call;
    KV_CALL_TLGT(call, t, u);
    const Mat& f = call.frame;
    if (call.status == 0) {
      ++accepted;
      const Mat ftf = transpose_times(f, f);
      ASSERT_LE(max_abs_diff(ftf.data(), identity().data(), 9), 1.01e-8) << "pair " << i;
    } else {
      ++rejected;
      ASSERT_EQ(call.status, 1);
      if (call.ierr == 3) continue;  // an exactly zero residue
      ASSERT_EQ(call.ierr, 4) << "pair " << i;
      ASSERT_EQ(call.line, kLineTlgt4);
      for (int k = 0; k < 9; ++k) ASSERT_NE(bits(f[k]), kSentinelBits) << "pair " << i;
    }
  }
  // The corpus reaches both outcomes, or it shows nothing.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(rejected, 0);
}

}  // namespace
}  // namespace kvtest
