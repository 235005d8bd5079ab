// xxxtrcable and xxxstate: points in a local frame, the fault table of the
// cable entries, the three-slot store layout and its overlaps.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support.hpp"

namespace kvtest {
namespace {

// ---------------------------------------------------------------- xxxtrcable

// local = M^T (p - o) evaluated in long double with M the frame itself: for
// a sound frame the rebuilt rotation differs from it by rounding only.
std::vector<double> reference_local(const std::vector<double>& pts, const Vec& o, const Mat& b) {
  std::vector<double> out(pts.size());
  for (std::size_t i = 0; i < pts.size() / 3; ++i)
    for (int c = 0; c < 3; ++c) {
      long double s = 0;
      for (int k = 0; k < 3; ++k)
        s += static_cast<long double>(b[k + 3 * c]) *
             (static_cast<long double>(pts[3 * i + k]) - o[k]);
      out[3 * i + c] = static_cast<double>(s);
    }
  return out;
}

std::vector<double> run_points(std::mt19937_64& g, int n) {
  std::uniform_real_distribution<double> u(-10.0, 10.0);
  std::vector<double> p(3 * static_cast<std::size_t>(n));
  for (double& x : p) x = u(g);
  return p;
}

TEST(Trcable, IdentityFrameSubtractsTheOrigin) {
  const std::vector<double> pts = {1, 2, 3, -0.0, 0.5, -4, 1, -2, 0.5, kInf, 1, 2};
  const Vec o = {1, -2, 0.5};
  const int32_t n = 4;
  std::vector<double> local(pts.size(), sentinel());
  int32_t ierr;
  KV_EXPECT_QUIET_SUCCESS(
      ierr, xxxtrcable(&n, pts.data(), o.data(), identity().data(), local.data(), &ierr));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(local[i], pts[i] - o[i % 3]) << i;
  // The point equal to the origin comes out as +0 throughout.
  EXPECT_TRUE(SameBits(Vec{0, 0, 0}.data(), local.data() + 6, 3));
  // An infinite coordinate meets the identity's zeros in the other two.
  EXPECT_TRUE(SameBits(Vec{kInf, kNaN, kNaN}.data(), local.data() + 9, 3));
}

TEST(Trcable, ExpressesPointsInTheFrame) {
  {
    SCOPED_TRACE("quarter turn about z, origin (1, 1, 0)");
    const Vec p = {1, 2, 0}, o = {1, 1, 0};
    const int32_t n = 1;
    Vec local;
    int32_t ierr = 99;
    ASSERT_EQ(xxxtrcable(&n, p.data(), o.data(), quarter_z().data(), local.data(), &ierr), 0);
    EXPECT_LE(max_abs_diff(local.data(), Vec{1, 0, 0}.data(), 3), 2 * kEps);
  }
  std::mt19937_64 g(21);
  std::uniform_real_distribution<double> ang(1e-3, kPi - 2e-3);
  for (int i = 0; i < 100; ++i) {
    const double t = ang(g);
    const Mat b = rotation(random_axis(g), t);
    const std::vector<double> pts = run_points(g, 5);
    const Vec o = {pts[0] * 0.5, -1.0, 2.0};
    const int32_t n = 5;
    std::vector<double> local(pts.size());
    int32_t ierr = 99;
    ASSERT_EQ(xxxtrcable(&n, pts.data(), o.data(), b.data(), local.data(), &ierr), 0);
    const std::vector<double> ref = reference_local(pts, o, b);
    // Points are within 20 of the origin: the frame's rebuilding error, scaled.
    ASSERT_LE(max_abs_diff(local.data(), ref.data(), local.size()), 20 * conversion_tol(t));
  }
}

// The frame used is the rotation rebuilt from the frame's rotation vector:
// a frame that is slightly off is replaced by that rotation, not used as is.
TEST(Trcable, UsesTheRebuiltRotationNotTheFrame) {
  Mat b = rotation({1, -2, 0.5}, 1.2L);
  for (double& x : b) x *= 1.02;
  b[3] += 5e-3;
  Vec v;
  int32_t ierr = 99;
  ASSERT_EQ(xxximpr(identity().data(), b.data(), v.data(), &ierr), 0);
  Mat m;
  xxxrotm(v.data(), m.data());
  const std::vector<double> pts = {1, 2, 3, -4, 0.5, 7};
  const Vec o = {0.25, -1, 2};
  const int32_t n = 2;
  std::vector<double> local(6);
  ASSERT_EQ(xxxtrcable(&n, pts.data(), o.data(), b.data(), local.data(), &ierr), 0);
  const int32_t mode = 1;
  for (int i = 0; i < 2; ++i) {
    const Vec d = {pts[3 * i] - o[0], pts[3 * i + 1] - o[1], pts[3 * i + 2] - o[2]};
    Vec want;
    xxxveg2(&mode, d.data(), m.data(), want.data());
    for (int c = 0; c < 3; ++c) EXPECT_EQ(local[3 * i + c], want[c]) << i << " " << c;
  }
  const std::vector<double> as_given = reference_local(pts, o, b);
  EXPECT_GT(max_abs_diff(local.data(), as_given.data(), 6), 1e-3);
}

TEST(Trcable, EmptyRunWritesNothing) {
  const Mat b = rotation({1, 2, 2}, 1.0L);
  const Vec p = {1, 2, 3}, o = {0, 0, 0};
  for (int32_t n : {0, -1, INT32_MIN}) {
    SCOPED_TRACE("npt " + std::to_string(n));
    Vec local = sentinels<3>();
    int32_t ierr;
    KV_EXPECT_QUIET_SUCCESS(ierr,
                            xxxtrcable(&n, p.data(), o.data(), b.data(), local.data(), &ierr));
    EXPECT_TRUE(Untouched(local.data(), 3));
  }
}

TEST(Trcable, NaNInTheFrameReachesEveryPoint) {
  Mat b = identity();
  b[5] = kNaN;
  const std::vector<double> pts = {1, 2, 3, 4, 5, 6};
  const Vec o = {0, 0, 0};
  const int32_t n = 2;
  std::vector<double> local(6, sentinel());
  int32_t ierr;
  KV_EXPECT_QUIET_SUCCESS(ierr,
                          xxxtrcable(&n, pts.data(), o.data(), b.data(), local.data(), &ierr));
  for (double x : local) EXPECT_TRUE(std::isnan(x));
}

// Every fault comes from checking the frame against the identity, so the
// code is always 1 and only the printed line tells the two causes apart.
TEST(Trcable, Faults) {
  const struct {
    const char* why;
    int32_t npt;
    Mat frame;
    const char* line;
  } cases[] = {
      {"1.2 I fails the length check even for an empty run", 0, scaled_identity(1.2), kLineImpr1},
      {"1.2 I with points to do", 2, scaled_identity(1.2), kLineImpr1},
      {"2 I: with the identity as A the second check never gets to fail", 2, scaled_identity(2),
       kLineImpr1},
      {"a zero column", 2, {1, 0, 0, 0, 0, 0, 0, 0, 1}, kLineImpr1},
      {"1.03 I passes the length check; trace 3.09 fails", 2, scaled_identity(1.03), kLineExtr},
      {"diag(2, 0.5, 1): trace 3.5", 2, diag(2, 0.5, 1), kLineExtr},
  };
  const std::vector<double> pts = {1, 2, 3, 4, 5, 6};
  const Vec o = {0.5, 0.5, 0.5};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.why);
    std::vector<double> local(6, sentinel());
    int32_t ierr = 99;
    int32_t st = -1;
    std::string out;
    KV_CAPTURE(out,
               st = xxxtrcable(&t.npt, pts.data(), o.data(), t.frame.data(), local.data(), &ierr));
    EXPECT_EQ(st, 1);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(out, t.line);
    EXPECT_TRUE(Untouched(local.data(), local.size()));
  }
}

// A run of several megabytes takes a different store path inside the library;
// it must give the same bits as the same points handled in short runs, in
// place or not, and write nothing past the run.
TEST(Trcable, LongRunMatchesShortRuns) {
  constexpr int32_t kLong = 349527;  // 8 MiB of results and a little more, odd
  constexpr int32_t kShort = 1000;
  std::mt19937_64 g(23);
  const Mat b = rotation({2, -1, 0.5}, 2.6L);
  std::vector<double> pts = run_points(g, kLong);
  pts[3] = kNaN;
  pts[7] = -0.0;
  const Vec o = {0.5, -0.25, 3};
  std::vector<double> expected(pts.size());
  int32_t ierr = 99;
  for (int32_t i = 0; i < kLong; i += kShort) {
    const int32_t n = std::min(kShort, kLong - i);
    ASSERT_EQ(
        xxxtrcable(&n, pts.data() + 3 * i, o.data(), b.data(), expected.data() + 3 * i, &ierr), 0);
  }
  for (std::size_t shift : {0, 1}) {
    SCOPED_TRACE("output shifted by " + std::to_string(shift) + " doubles");
    std::vector<double> local(pts.size() + 2, sentinel());
    double* out = local.data() + shift;
    ASSERT_EQ(xxxtrcable(&kLong, pts.data(), o.data(), b.data(), out, &ierr), 0);
    EXPECT_TRUE(IdenticalBits(expected.data(), out, expected.size()));
    EXPECT_TRUE(Untouched(out + pts.size(), 2 - shift));
    if (shift == 1) {
      EXPECT_TRUE(Untouched(local.data(), 1));
    }
  }
  {
    SCOPED_TRACE("in place, origin the first point of the run");
    std::vector<double> buf = pts;
    const Vec first = {pts[0], pts[1], pts[2]};
    std::vector<double> ref(pts.size());
    for (int32_t i = 0; i < kLong; i += kShort) {
      const int32_t n = std::min(kShort, kLong - i);
      ASSERT_EQ(
          xxxtrcable(&n, pts.data() + 3 * i, first.data(), b.data(), ref.data() + 3 * i, &ierr), 0);
    }
    ASSERT_EQ(xxxtrcable(&kLong, buf.data(), buf.data(), b.data(), buf.data(), &ierr), 0);
    EXPECT_TRUE(IdenticalBits(ref.data(), buf.data(), buf.size()));
  }
  EXPECT_EQ(ierr, 99);
}

// Next to a half turn the frame is rebuilt from a rotation vector whose
// signs come from the symmetric part, so points land where the frame itself
// puts them.
TEST(Trcable, NearHalfTurnFrame) {
  const Mat b = rotation({1e-4, 0.1, 1}, kPi - 1e-4);
  const Vec p = {1, 2, 3}, o = {0, 0, 0};
  const int32_t n = 1;
  Vec local;
  int32_t ierr = 99;
  ASSERT_EQ(xxxtrcable(&n, p.data(), o.data(), b.data(), local.data(), &ierr), 0);
  const std::vector<double> ref = reference_local({p[0], p[1], p[2]}, o, b);
  EXPECT_LE(max_abs_diff(local.data(), ref.data(), 3), 3e-5 * norm(p));
}

// An exact half turn whose x component is rounding noise (a frame built
// from a quaternion with w = 0): the rebuilt rotation must be the frame's,
// not its mirror in the y-z signs.
TEST(Trcable, ExactHalfTurnFrameWithNoiseComponent) {
  const Mat b = {-1 - 4.440892098500626e-16, 0, 0, 0, 0.8, -0.6, 0, -0.6, -0.8};
  const Vec p = {0, 1, 0}, o = {0, 0, 0};
  const int32_t n = 1;
  Vec local;
  int32_t ierr = 99;
  ASSERT_EQ(xxxtrcable(&n, p.data(), o.data(), b.data(), local.data(), &ierr), 0);
  const std::vector<double> ref = reference_local({p[0], p[1], p[2]}, o, b);
  EXPECT_LE(max_abs_diff(local.data(), ref.data(), 3), 1e-7);
}

// ---------------------------------------------------------------- xxxstate

struct Store {
  explicit Store(int n) : pos_store(9 * n), frame_store(27 * n), pos(3 * n), frames(9 * n) {
    // Every double distinct and recognisable by array and index.
    for (std::size_t i = 0; i < pos_store.size(); ++i) pos_store[i] = 1000 + i;
    for (std::size_t i = 0; i < frame_store.size(); ++i) frame_store[i] = 2000 + i;
    for (std::size_t i = 0; i < pos.size(); ++i) pos[i] = -1000.0 - i;
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = -2000.0 - i;
  }
  void call(int32_t mode, int32_t slot, int32_t n) {
    xxxstate(&mode, &slot, &n, pos_store.data(), frame_store.data(), pos.data(), frames.data());
  }
  std::vector<double> pos_store, frame_store, pos, frames;
};

::testing::AssertionResult Same(const std::vector<double>& a, const std::vector<double>& b) {
  return IdenticalBits(a.data(), b.data(), a.size());
}

TEST(State, WriteChangesOnlyItsSlot) {
  const int n = 3;
  for (int32_t slot : {0, 1, 2}) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    const Store before(n);
    Store s(n);
    s.call(1, slot, n);
    EXPECT_TRUE(Same(before.pos, s.pos));
    EXPECT_TRUE(Same(before.frames, s.frames));
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < 9; ++k) {
        const bool in = k / 3 == slot;
        const double want = in ? before.pos[3 * i + k % 3] : before.pos_store[9 * i + k];
        EXPECT_EQ(bits(s.pos_store[9 * i + k]), bits(want)) << "point " << i << " pos " << k;
      }
      for (int k = 0; k < 27; ++k) {
        const bool in = k / 9 == slot;
        const double want = in ? before.frames[9 * i + k % 9] : before.frame_store[27 * i + k];
        EXPECT_EQ(bits(s.frame_store[27 * i + k]), bits(want)) << "point " << i << " frame " << k;
      }
    }
  }
}

TEST(State, ReadFillsTheWorkArraysFromItsSlot) {
  const int n = 3;
  for (int32_t slot : {0, 1, 2}) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    const Store before(n);
    Store s(n);
    s.call(0, slot, n);
    EXPECT_TRUE(Same(before.pos_store, s.pos_store));
    EXPECT_TRUE(Same(before.frame_store, s.frame_store));
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(bits(s.pos[3 * i + c]), bits(before.pos_store[9 * i + 3 * slot + c]));
      for (int e = 0; e < 9; ++e)
        EXPECT_EQ(bits(s.frames[9 * i + e]), bits(before.frame_store[27 * i + 9 * slot + e]));
    }
  }
}

TEST(State, AnyNonZeroModeWrites) {
  Store ref(2);
  ref.call(1, 2, 2);
  for (int32_t mode : {7, -1, INT32_MIN}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    Store s(2);
    s.call(mode, 2, 2);
    EXPECT_TRUE(Same(ref.pos_store, s.pos_store));
    EXPECT_TRUE(Same(ref.frame_store, s.frame_store));
    EXPECT_TRUE(Same(ref.pos, s.pos));
    EXPECT_TRUE(Same(ref.frames, s.frames));
  }
}

TEST(State, NoPointsTouchNothingAndSlotIsNotRead) {
  for (int32_t n : {0, -1, INT32_MIN}) {
    for (int32_t mode : {0, 1}) {
      SCOPED_TRACE("npoint " + std::to_string(n) + ", mode " + std::to_string(mode));
      const Store before(1);
      Store s(1);
      // The slot is documented as unread here, so no slot is passed at all.
      xxxstate(&mode, nullptr, &n, s.pos_store.data(), s.frame_store.data(), s.pos.data(),
               s.frames.data());
      EXPECT_TRUE(Same(before.pos_store, s.pos_store));
      EXPECT_TRUE(Same(before.frame_store, s.frame_store));
      EXPECT_TRUE(Same(before.pos, s.pos));
      EXPECT_TRUE(Same(before.frames, s.frames));
    }
  }
}

// Values move as 64-bit patterns: signalling NaNs stay signalling, payloads
// and signs survive, -0 stays -0, subnormals are not flushed.
TEST(State, CopiesBitPatterns) {
  const uint64_t patterns[] = {
      0x7ff0000000000001ULL,  // signalling NaN, smallest payload
      0x7ff4000000000abcULL,  // signalling NaN with a payload
      0xfff8deadbeef0001ULL,  // negative quiet NaN with a payload
      0x7ff8000000000000ULL,  // the default quiet NaN
      0x8000000000000000ULL,  // -0
      0x7ff0000000000000ULL,  // +inf
      0xfff0000000000000ULL,  // -inf
      0x0000000000000001ULL,  // smallest subnormal
      0x800fffffffffffffULL,  // largest negative subnormal
      0x3ff0000000000001ULL,  // 1 + ulp
  };
  const int n = 4;
  Store s(n);
  for (std::size_t i = 0; i < s.pos.size(); ++i) s.pos[i] = from_bits(patterns[i % 10]);
  for (std::size_t i = 0; i < s.frames.size(); ++i) s.frames[i] = from_bits(patterns[(i + 3) % 10]);
  const std::vector<double> pos = s.pos, frames = s.frames;
  s.call(1, 1, n);
  for (int i = 0; i < n; ++i) {
    EXPECT_TRUE(IdenticalBits(pos.data() + 3 * i, s.pos_store.data() + 9 * i + 3, 3));
    EXPECT_TRUE(IdenticalBits(frames.data() + 9 * i, s.frame_store.data() + 27 * i + 9, 9));
  }
  std::fill(s.pos.begin(), s.pos.end(), 0.0);
  std::fill(s.frames.begin(), s.frames.end(), 0.0);
  s.call(0, 1, n);
  for (std::size_t i = 0; i < pos.size(); ++i) EXPECT_EQ(bits(s.pos[i]), bits(pos[i])) << i;
  for (std::size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(bits(s.frames[i]), bits(frames[i])) << i;
}

// A slot read out of a store of several megabytes, with the work arrays at
// any double alignment: still bit for bit, and nothing written outside
// them.
TEST(State, LongReadCopiesBitPatterns) {
  constexpr int32_t kLong = 116511;  // frames of 8 MiB and a little more, odd
  const uint64_t special[] = {0x7ff0000000000001ULL, 0xfff8deadbeef0001ULL, 0x8000000000000000ULL,
                              0x0000000000000001ULL};
  std::vector<double> pos_store(9 * static_cast<std::size_t>(kLong));
  std::vector<double> frame_store(27 * static_cast<std::size_t>(kLong));
  for (std::size_t i = 0; i < pos_store.size(); ++i)
    pos_store[i] = (i % 7 == 0) ? from_bits(special[i % 4]) : static_cast<double>(i);
  for (std::size_t i = 0; i < frame_store.size(); ++i)
    frame_store[i] = (i % 5 == 0) ? from_bits(special[i % 4]) : -static_cast<double>(i);
  const std::vector<double> pos_before = pos_store, frame_before = frame_store;
  for (int32_t slot : {0, 2}) {
    for (std::size_t shift : {0, 1}) {
      SCOPED_TRACE("slot " + std::to_string(slot) + ", work arrays shifted by " +
                   std::to_string(shift));
      std::vector<double> pos(3 * static_cast<std::size_t>(kLong) + 2, sentinel());
      std::vector<double> frames(9 * static_cast<std::size_t>(kLong) + 2, sentinel());
      const int32_t mode = 0;
      xxxstate(&mode, &slot, &kLong, pos_store.data(), frame_store.data(), pos.data() + shift,
               frames.data() + shift);
      bool ok = true;
      for (int32_t i = 0; i < kLong && ok; ++i) {
        for (int c = 0; c < 3; ++c)
          ok = ok && bits(pos[shift + 3 * i + c]) == bits(pos_store[9 * i + 3 * slot + c]);
        for (int e = 0; e < 9; ++e)
          ok = ok && bits(frames[shift + 9 * i + e]) == bits(frame_store[27 * i + 9 * slot + e]);
        if (!ok) ADD_FAILURE() << "point " << i << " differs";
      }
      EXPECT_TRUE(Untouched(pos.data() + shift + 3 * kLong, 2 - shift));
      EXPECT_TRUE(Untouched(frames.data() + shift + 9 * kLong, 2 - shift));
      if (shift == 1) {
        EXPECT_TRUE(Untouched(pos.data(), 1));
        EXPECT_TRUE(Untouched(frames.data(), 1));
      }
    }
  }
  EXPECT_TRUE(IdenticalBits(pos_before.data(), pos_store.data(), pos_store.size()));
  EXPECT_TRUE(IdenticalBits(frame_before.data(), frame_store.data(), frame_store.size()));
}

// ------------------------------------------------ xxxstate: overlapping arrays
//
// Any overlap among the four arrays is defined: each point's group moves as a
// whole (read, then written), all positions by increasing point, then all
// frames.

// The order the header gives, on one buffer, as plain loops.
void state_by_the_rule(int32_t mode, int32_t slot, int32_t n, std::vector<double>& buf,
                       std::size_t ps, std::size_t fs, std::size_t p, std::size_t f) {
  auto move = [&buf](std::size_t dst, std::size_t src, std::size_t len) {
    const std::vector<double> group(buf.begin() + src, buf.begin() + src + len);
    std::copy(group.begin(), group.end(), buf.begin() + dst);
  };
  for (int32_t i = 0; i < n; ++i) {
    const std::size_t slot_at = ps + 9 * i + 3 * slot, work_at = p + 3 * i;
    mode == 0 ? move(work_at, slot_at, 3) : move(slot_at, work_at, 3);
  }
  for (int32_t i = 0; i < n; ++i) {
    const std::size_t slot_at = fs + 27 * i + 9 * slot, work_at = f + 9 * i;
    mode == 0 ? move(work_at, slot_at, 9) : move(slot_at, work_at, 9);
  }
}

std::vector<double> numbered(std::size_t len) {
  std::vector<double> b(len);
  for (std::size_t i = 0; i < len; ++i) b[i] = static_cast<double>(i) + 0.5;
  return b;
}

// The overlap a host meets: a slot read out into work arrays that sit at the
// start of the stores themselves. No later source is reached by an earlier
// write, so this is the plain gather.
TEST(StateOverlap, SlotReadInPlaceIsTheGather) {
  const int32_t n = 5, mode = 0, slot = 1;
  std::vector<double> pos_store = numbered(9 * n), frame_store = numbered(27 * n);
  for (double& x : frame_store) x = -x;
  const std::vector<double> pos_before = pos_store, frame_before = frame_store;
  xxxstate(&mode, &slot, &n, pos_store.data(), frame_store.data(), pos_store.data(),
           frame_store.data());
  for (int i = 0; i < n; ++i) {
    EXPECT_TRUE(IdenticalBits(pos_before.data() + 9 * i + 3, pos_store.data() + 3 * i, 3)) << i;
    EXPECT_TRUE(IdenticalBits(frame_before.data() + 27 * i + 9, frame_store.data() + 9 * i, 9))
        << i;
  }
}

// Every arrangement of the four arrays inside one buffer, disjoint or not,
// gives what the stated order gives (and, under the sanitizers, no undefined
// behaviour on the way).
TEST(StateOverlap, AnyOverlapFollowsTheStatedOrder) {
  std::mt19937_64 g(4242);
  const std::size_t len = 400;
  for (int k = 0; k < 3000; ++k) {
    const int32_t n = static_cast<int32_t>(1 + g() % 5);
    const int32_t slot = static_cast<int32_t>(g() % 3);
    const int32_t mode = static_cast<int32_t>(g() % 2);
    auto at = [&](std::size_t size) { return g() % (len - size + 1); };
    const std::size_t ps = at(9 * n), fs = at(27 * n), p = at(3 * n), f = at(9 * n);
    std::vector<double> got = numbered(len);
    std::vector<double> want = got;
    xxxstate(&mode, &slot, &n, got.data() + ps, got.data() + fs, got.data() + p, got.data() + f);
    state_by_the_rule(mode, slot, n, want, ps, fs, p, f);
    ASSERT_TRUE(Same(want, got)) << "mode " << mode << " slot " << slot << " n " << n << " offsets "
                                 << ps << " " << fs << " " << p << " " << f;
  }
}

}  // namespace
}  // namespace kvtest
