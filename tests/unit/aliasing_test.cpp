// Outputs that share storage with inputs: every arrangement the header
// allows, one row each, against the same call on separate arrays. Each
// row says why the entry can take it; the bits, status and code must be
// those of the separate call. (xxxstate's overlaps follow an order of their
// own and are tested with it, in cable_test.cpp.)
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support.hpp"

namespace kvtest {
namespace {

// What a call left: status and code (0 and the preset for procedures), and
// the doubles it is checked on.
struct Outcome {
  int32_t status = 0;
  int32_t ierr = 99;
  std::vector<double> out;
};

std::vector<double> doubles(const double* p, std::size_t n) { return {p, p + n}; }

// The inputs, the same in every row of an entry.
const Mat kA = rotation({1, 2, 3}, 0.7L);
const Mat kB = {0.5, -1.25, 3, 2, 0.1, -0.3, 7, 1e-3, -2};
const Vec kVec = {0.3, -7.5, 1e-3};
const Mat kVegFrame = rotation({-1, 0.5, 2}, 2.1L);
const Vec kRotvec = {0.4, -1.1, 0.25};
const Mat kExtrMat = rotation({0.2, -0.9, 0.4}, 1.3L);
const Mat kFrameA = rotation({1, 1, 0}, 0.4L);
const Mat kFrameB = rotation({0, -1, 2}, 1.9L);
const double kRatio = 0.4;
const Vec kTangent = {0.3, -2, 0.7};
const Vec kRef = {1, 0.5, -0.25};
const Mat kCableFrame = rotation({0.3, -0.4, 1}, 2.2L);
constexpr int32_t kPoints = 4;
const int32_t kMode0 = 0;

std::vector<double> cable_points() {
  std::mt19937_64 g(22);
  std::uniform_real_distribution<double> u(-10.0, 10.0);
  std::vector<double> p(3 * kPoints);
  for (double& x : p) x = u(g);
  return p;
}
const std::vector<double> kCable = cable_points();
const Vec kOrigin = {kCable[0], kCable[1], kCable[2]};

Outcome prod(const Mat& a, const Mat& b) {
  Mat c = sentinels<9>();
  xxxprod(a.data(), b.data(), c.data());
  return {0, 99, doubles(c.data(), 9)};
}

Outcome veg2() {
  Vec r = sentinels<3>();
  xxxveg2(&kMode0, kVec.data(), kVegFrame.data(), r.data());
  return {0, 99, doubles(r.data(), 3)};
}

Outcome rotm() {
  Mat m = sentinels<9>();
  xxxrotm(kRotvec.data(), m.data());
  return {0, 99, doubles(m.data(), 9)};
}

Outcome extr() {
  Outcome o;
  Vec r = sentinels<3>();
  o.status = xxxextr(kExtrMat.data(), r.data(), &o.ierr);
  o.out = doubles(r.data(), 3);
  return o;
}

Outcome impr() {
  Outcome o;
  Vec r = sentinels<3>();
  o.status = xxximpr(kFrameA.data(), kFrameB.data(), r.data(), &o.ierr);
  o.out = doubles(r.data(), 3);
  return o;
}

// The result frame, then the angle.
Outcome axis() {
  Outcome o;
  Mat c = sentinels<9>();
  double angle = sentinel();
  o.status = xxxaxis(kFrameA.data(), kFrameB.data(), &kRatio, c.data(), &angle, &o.ierr);
  o.out = doubles(c.data(), 9);
  o.out.push_back(angle);
  return o;
}

Outcome transfo() {
  Outcome o;
  Mat m = sentinels<9>();
  o.status = xxxtransfo(kFrameA.data(), kFrameB.data(), m.data());
  o.out = doubles(m.data(), 9);
  return o;
}

Outcome tlgt() {
  Outcome o;
  Mat f = sentinels<9>();
  o.status = xxxtlgt(kTangent.data(), kRef.data(), f.data(), &o.ierr);
  o.out = doubles(f.data(), 9);
  return o;
}

Outcome trcable() {
  Outcome o;
  std::vector<double> local(kCable.size(), sentinel());
  o.status = xxxtrcable(&kPoints, kCable.data(), kOrigin.data(), kCableFrame.data(), local.data(),
                        &o.ierr);
  o.out = local;
  return o;
}

// A buffer of n sentinels holding v at double `at`.
template <std::size_t N>
std::vector<double> holding(std::size_t n, const std::array<double, N>& v, int at) {
  std::vector<double> buf(n, sentinel());
  std::copy(v.begin(), v.end(), buf.begin() + at);
  return buf;
}

struct AliasCase {
  const char* arrangement;
  const char* reason;
  Outcome (*separate)();
  Outcome (*aliased)(int at);  // `at`: where the shared input sits, in doubles
  std::vector<int> at;
};

const AliasCase kAliasCases[] = {
    {"xxxprod: mat_c is mat_a",
     "the product is formed in registers and stored after the last read",
     [] { return prod(kA, kB); },
     [](int) {
       Mat c = kA;
       xxxprod(c.data(), kB.data(), c.data());
       return Outcome{0, 99, doubles(c.data(), 9)};
     },
     {0}},
    {"xxxprod: mat_c is mat_b",
     "likewise for the right factor",
     [] { return prod(kA, kB); },
     [](int) {
       Mat c = kB;
       xxxprod(kA.data(), c.data(), c.data());
       return Outcome{0, 99, doubles(c.data(), 9)};
     },
     {0}},
    {"xxxprod: mat_c is mat_a is mat_b",
     "a square in place",
     [] { return prod(kA, kA); },
     [](int) {
       Mat c = kA;
       xxxprod(c.data(), c.data(), c.data());
       return Outcome{0, 99, doubles(c.data(), 9)};
     },
     {0}},
    {"xxxprod: mat_c is mat_a, B times A",
     "the other order, so a transposed read cannot pass by symmetry",
     [] { return prod(kB, kA); },
     [](int) {
       Mat c = kB;
       xxxprod(c.data(), kA.data(), c.data());
       return Outcome{0, 99, doubles(c.data(), 9)};
     },
     {0}},
    {"xxxveg2: res is vec",
     "the three components are read before the first is written",
     veg2,
     [](int) {
       Vec r = kVec;
       xxxveg2(&kMode0, r.data(), kVegFrame.data(), r.data());
       return Outcome{0, 99, doubles(r.data(), 3)};
     },
     {0}},
    {"xxxrotm: rotvec inside mat",
     "the vector is read whole before the matrix is written",
     rotm,
     [](int at) {
       std::vector<double> buf = holding(9, kRotvec, at);
       xxxrotm(buf.data() + at, buf.data());
       return Outcome{0, 99, buf};
     },
     {0, 3, 6}},
    {"xxxextr: rotvec inside mat",
     "every element the vector needs is read before it is written, half turns included",
     extr,
     [](int at) {
       Outcome o;
       Mat buf = kExtrMat;
       o.status = xxxextr(buf.data(), buf.data() + at, &o.ierr);
       o.out = doubles(buf.data() + at, 3);
       return o;
     },
     {0, 3, 6}},
    {"xxximpr: rotvec inside frame_a",
     "both frames are read into the relative matrix before the vector is written",
     impr,
     [](int at) {
       Outcome o;
       Mat fa = kFrameA, fb = kFrameB;
       o.status = xxximpr(fa.data(), fb.data(), fa.data() + at, &o.ierr);
       o.out = doubles(fa.data() + at, 3);
       return o;
     },
     {0, 4, 6}},
    {"xxximpr: rotvec inside frame_b",
     "likewise for the second frame",
     impr,
     [](int at) {
       Outcome o;
       Mat fa = kFrameA, fb = kFrameB;
       o.status = xxximpr(fa.data(), fb.data(), fb.data() + at, &o.ierr);
       o.out = doubles(fb.data() + at, 3);
       return o;
     },
     {0, 4, 6}},
    {"xxxaxis: frame_c is frame_a",
     "frame_a is read for the product before frame_c is written; the angle too",
     axis,
     [](int) {
       Outcome o;
       Mat fa = kFrameA, fb = kFrameB;
       double angle = sentinel();
       o.status = xxxaxis(fa.data(), fb.data(), &kRatio, fa.data(), &angle, &o.ierr);
       o.out = doubles(fa.data(), 9);
       o.out.push_back(angle);
       return o;
     },
     {0}},
    {"xxxaxis: frame_c is frame_b",
     "frame_b is used up by the relative rotation",
     axis,
     [](int) {
       Outcome o;
       Mat fa = kFrameA, fb = kFrameB;
       double angle = sentinel();
       o.status = xxxaxis(fa.data(), fb.data(), &kRatio, fb.data(), &angle, &o.ierr);
       o.out = doubles(fb.data(), 9);
       o.out.push_back(angle);
       return o;
     },
     {0}},
    {"xxxtransfo: mat is frame_a",
     "the matrix is rebuilt from the rotation vector alone",
     transfo,
     [](int) {
       Outcome o;
       Mat fa = kFrameA, fb = kFrameB;
       o.status = xxxtransfo(fa.data(), fb.data(), fa.data());
       o.out = doubles(fa.data(), 9);
       return o;
     },
     {0}},
    {"xxxtransfo: mat is frame_b",
     "likewise",
     transfo,
     [](int) {
       Outcome o;
       Mat fa = kFrameA, fb = kFrameB;
       o.status = xxxtransfo(fa.data(), fb.data(), fb.data());
       o.out = doubles(fb.data(), 9);
       return o;
     },
     {0}},
    {"xxxtlgt: tangent inside frame",
     "both vectors are read and normalised before the first column is written",
     tlgt,
     [](int at) {
       Outcome o;
       std::vector<double> buf = holding(9, kTangent, at);
       o.status = xxxtlgt(buf.data() + at, kRef.data(), buf.data(), &o.ierr);
       o.out = buf;
       return o;
     },
     {0, 3, 6}},
    {"xxxtlgt: ref inside frame",
     "likewise for the reference",
     tlgt,
     [](int at) {
       Outcome o;
       std::vector<double> buf = holding(9, kRef, at);
       o.status = xxxtlgt(kTangent.data(), buf.data() + at, buf.data(), &o.ierr);
       o.out = buf;
       return o;
     },
     {0, 3, 6}},
    {"xxxtrcable: local is points",
     "each point is read before its local coordinates are written",
     trcable,
     [](int) {
       Outcome o;
       std::vector<double> buf = kCable;
       o.status = xxxtrcable(&kPoints, buf.data(), kOrigin.data(), kCableFrame.data(), buf.data(),
                             &o.ierr);
       o.out = buf;
       return o;
     },
     {0}},
    {"xxxtrcable: frame in the first nine doubles of local",
     "the rotation is rebuilt from the frame before the first point is written",
     trcable,
     [](int) {
       Outcome o;
       std::vector<double> buf(kCable.size(), sentinel());
       std::copy(kCableFrame.begin(), kCableFrame.end(), buf.begin());
       o.status =
           xxxtrcable(&kPoints, kCable.data(), kOrigin.data(), buf.data(), buf.data(), &o.ierr);
       o.out = buf;
       return o;
     },
     {0}},
    {"xxxtrcable: in place, origin the first point",
     "the origin is read once, before the first point is written: the common call \"relative to "
     "the first point\"",
     trcable,
     [](int) {
       Outcome o;
       std::vector<double> buf = kCable;
       o.status =
           xxxtrcable(&kPoints, buf.data(), buf.data(), kCableFrame.data(), buf.data(), &o.ierr);
       o.out = buf;
       return o;
     },
     {0}},
    {"xxxtrcable: origin inside local",
     "likewise, with the origin anywhere in the output run",
     trcable,
     [](int at) {
       Outcome o;
       std::vector<double> buf = holding(kCable.size(), kOrigin, at);
       o.status = xxxtrcable(&kPoints, kCable.data(), buf.data() + at, kCableFrame.data(),
                             buf.data(), &o.ierr);
       o.out = buf;
       return o;
     },
     {0, 3, 4, 9}},
};

TEST(Aliasing, SharedStorageGivesTheSeparateArraysBits) {
  for (const AliasCase& c : kAliasCases) {
    const Outcome want = c.separate();
    ASSERT_EQ(want.status, 0) << c.arrangement;
    for (int at : c.at) {
      SCOPED_TRACE(std::string(c.arrangement) + ", at double " + std::to_string(at) + " (" +
                   c.reason + ")");
      const Outcome got = c.aliased(at);
      EXPECT_EQ(got.status, want.status);
      EXPECT_EQ(got.ierr, want.ierr);
      ASSERT_EQ(got.out.size(), want.out.size());
      EXPECT_TRUE(SameBits(want.out.data(), got.out.data(), want.out.size()));
    }
  }
}

}  // namespace
}  // namespace kvtest
