// Outputs that share storage with inputs: every arrangement the header
// allows, one row each, against the same call on separate arrays. Each
// row says why the entry can take it; the bits, status and code must be
// those of the separate call. (xxxstate's overlaps follow an order of their
// own and are tested with it, in cable_test.cpp.)
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support.hpp"

namespace kvtest {
namespace {

// An entry as the table sees it: its array arguments in the header's order,
// each an input with its values or an output of a size, and the call.
struct Arg {
  std::vector<double> in;  // empty for an output
  std::size_t out = 0;     // the output's size in doubles
};

struct Entry {
  const char* name;
  std::vector<Arg> args;
  int32_t (*call)(double* const* a, int32_t* ierr);  // procedures return 0
};

Arg input(std::vector<double> v) { return {std::move(v), 0}; }
Arg output(std::size_t n) { return {{}, n}; }
template <std::size_t N>
std::vector<double> vec(const std::array<double, N>& a) {
  return {a.begin(), a.end()};
}

std::vector<double> cable_points() {
  std::mt19937_64 g(22);
  std::uniform_real_distribution<double> u(-10.0, 10.0);
  std::vector<double> p(12);
  for (double& x : p) x = u(g);
  return p;
}

const int32_t kMode0 = 0;
const int32_t kPoints = 4;
const double kRatio = 0.4;
const std::vector<double> kCable = cable_points();
const Mat kA = rotation({1, 2, 3}, 0.7L);
const Mat kB = {0.5, -1.25, 3, 2, 0.1, -0.3, 7, 1e-3, -2};

const Entry kProdAB{
    "xxxprod", {input(vec(kA)), input(vec(kB)), output(9)}, [](double* const* a, int32_t*) {
      xxxprod(a[0], a[1], a[2]);
      return int32_t{0};
    }};
// B A: the other order, so a transposed read cannot pass by symmetry.
const Entry kProdBA{"xxxprod", {input(vec(kB)), input(vec(kA)), output(9)}, kProdAB.call};
const Entry kProdAA{"xxxprod", {input(vec(kA)), input(vec(kA)), output(9)}, kProdAB.call};
const Entry kVeg2{"xxxveg2",
                  {input({0.3, -7.5, 1e-3}), input(vec(rotation({-1, 0.5, 2}, 2.1L))), output(3)},
                  [](double* const* a, int32_t*) {
                    xxxveg2(&kMode0, a[0], a[1], a[2]);
                    return int32_t{0};
                  }};
const Entry kRotm{"xxxrotm", {input({0.4, -1.1, 0.25}), output(9)}, [](double* const* a, int32_t*) {
                    xxxrotm(a[0], a[1]);
                    return int32_t{0};
                  }};
const Entry kExtr{"xxxextr",
                  {input(vec(rotation({0.2, -0.9, 0.4}, 1.3L))), output(3)},
                  [](double* const* a, int32_t* e) { return xxxextr(a[0], a[1], e); }};
const Entry kImpr{
    "xxximpr",
    {input(vec(rotation({1, 1, 0}, 0.4L))), input(vec(rotation({0, -1, 2}, 1.9L))), output(3)},
    [](double* const* a, int32_t* e) { return xxximpr(a[0], a[1], a[2], e); }};
const Entry kAxis{
    "xxxaxis",
    {input(vec(rotation({1, 0, 1}, 0.8L))), input(vec(rotation({-1, 2, 0}, 2.2L))), output(9),
     output(1)},
    [](double* const* a, int32_t* e) { return xxxaxis(a[0], a[1], &kRatio, a[2], a[3], e); }};
const Entry kTransfo{
    "xxxtransfo",
    {input(vec(rotation({2, 0, 1}, 1.4L))), input(vec(rotation({0, 1, 1}, 0.6L))), output(9)},
    [](double* const* a, int32_t*) { return xxxtransfo(a[0], a[1], a[2]); }};
const Entry kTlgt{"xxxtlgt",
                  {input({0.3, -2, 0.7}), input({1, 0.5, -0.25}), output(9)},
                  [](double* const* a, int32_t* e) { return xxxtlgt(a[0], a[1], a[2], e); }};
const Entry kTrcable{
    "xxxtrcable",
    {input(kCable), input({kCable[0], kCable[1], kCable[2]}),
     input(vec(rotation({0.3, -0.4, 1}, 2.2L))), output(12)},
    [](double* const* a, int32_t* e) { return xxxtrcable(&kPoints, a[0], a[1], a[2], a[3], e); }};

// One arrangement: output argument `out` shares one buffer with the inputs
// `shared`. Either the inputs sit inside the output at each offset of `at`
// (the buffer is the output), or the output sits inside the input at `at`
// (the buffer is that input).
struct AliasCase {
  const char* arrangement;
  const Entry* entry;
  std::size_t out;
  std::vector<std::size_t> shared;
  bool output_inside_input;
  std::vector<std::size_t> at;
  const char* reason;
};

// What a call left: status, code, and every output in argument order.
struct Outcome {
  int32_t status;
  int32_t ierr;
  std::vector<double> out;
};

// The call with every array its own (`c` null), or arranged as `c` says.
Outcome run(const Entry& e, const AliasCase* c, std::size_t at) {
  std::vector<std::vector<double>> own(e.args.size());
  std::vector<double*> ptr(e.args.size());
  for (std::size_t k = 0; k < e.args.size(); ++k) {
    own[k] = e.args[k].out ? std::vector<double>(e.args[k].out, sentinel()) : e.args[k].in;
    ptr[k] = own[k].data();
  }
  std::vector<double> shared;
  if (c != nullptr) {
    const Arg& o = e.args[c->out];
    if (c->output_inside_input) {
      shared = e.args[c->shared[0]].in;
      ptr[c->out] = shared.data() + at;
    } else {
      shared.assign(o.out, sentinel());
      for (std::size_t k : c->shared) {
        std::copy(e.args[k].in.begin(), e.args[k].in.end(), shared.begin() + at);
      }
      ptr[c->out] = shared.data();
    }
    for (std::size_t k : c->shared)
      ptr[k] = c->output_inside_input ? shared.data() : shared.data() + at;
  }
  Outcome r{0, 99, {}};
  r.status = e.call(ptr.data(), &r.ierr);
  for (std::size_t k = 0; k < e.args.size(); ++k) {
    if (e.args[k].out) r.out.insert(r.out.end(), ptr[k], ptr[k] + e.args[k].out);
  }
  return r;
}

const AliasCase kAliasCases[] = {
    {"xxxprod: mat_c is mat_a",
     &kProdAB,
     2,
     {0},
     false,
     {0},
     "the product is formed in registers, stored after the last read"},
    {"xxxprod: mat_c is mat_b", &kProdAB, 2, {1}, false, {0}, "likewise for the right factor"},
    {"xxxprod: mat_c is mat_a, B times A",
     &kProdBA,
     2,
     {0},
     false,
     {0},
     "the other order, so a transposed read cannot pass by symmetry"},
    {"xxxprod: mat_c is mat_a is mat_b", &kProdAA, 2, {0, 1}, false, {0}, "a square in place"},
    {"xxxveg2: res is vec",
     &kVeg2,
     2,
     {0},
     false,
     {0},
     "the three components are read before the first is written"},
    {"xxxrotm: rotvec inside mat",
     &kRotm,
     1,
     {0},
     false,
     {0, 3, 6},
     "the vector is read whole before the matrix is written"},
    {"xxxextr: rotvec inside mat",
     &kExtr,
     1,
     {0},
     true,
     {0, 3, 6},
     "every element the vector needs is read before it is written, half turns included"},
    {"xxximpr: rotvec inside frame_a",
     &kImpr,
     2,
     {0},
     true,
     {0, 4, 6},
     "both frames are read into the relative matrix before the vector is written"},
    {"xxximpr: rotvec inside frame_b",
     &kImpr,
     2,
     {1},
     true,
     {0, 4, 6},
     "likewise over the second frame"},
    {"xxxaxis: frame_c is frame_a",
     &kAxis,
     2,
     {0},
     false,
     {0},
     "frame_a is read for the product before frame_c is written"},
    {"xxxaxis: frame_c is frame_b",
     &kAxis,
     2,
     {1},
     false,
     {0},
     "frame_b is used up by the relative rotation"},
    {"xxxtransfo: mat is frame_a",
     &kTransfo,
     2,
     {0},
     false,
     {0},
     "the matrix is rebuilt from the rotation vector alone"},
    {"xxxtransfo: mat is frame_b", &kTransfo, 2, {1}, false, {0}, "likewise over the second frame"},
    {"xxxtlgt: tangent inside frame",
     &kTlgt,
     2,
     {0},
     false,
     {0, 3, 6},
     "both vectors are read and normalised before the first column is written"},
    {"xxxtlgt: ref inside frame", &kTlgt, 2, {1}, false, {0, 3, 6}, "likewise for the reference"},
    {"xxxtrcable: local is points",
     &kTrcable,
     3,
     {0},
     false,
     {0},
     "each point is read before its local coordinates are written"},
    {"xxxtrcable: frame in the first nine doubles of local",
     &kTrcable,
     3,
     {2},
     false,
     {0},
     "the rotation is rebuilt from the frame before the first point is written"},
    {"xxxtrcable: in place, origin the first point",
     &kTrcable,
     3,
     {0, 1},
     false,
     {0},
     "the origin is read once, before the first point is written: the common call \"relative to "
     "the first point\""},
    {"xxxtrcable: origin inside local",
     &kTrcable,
     3,
     {1},
     false,
     {0, 3, 4, 9},
     "likewise with the origin anywhere in the output run"},
};

TEST(Aliasing, SharedStorageGivesTheSeparateArraysBits) {
  for (const AliasCase& c : kAliasCases) {
    const Outcome want = run(*c.entry, nullptr, 0);
    ASSERT_EQ(want.status, 0) << c.entry->name;
    for (std::size_t at : c.at) {
      SCOPED_TRACE(std::string(c.arrangement) + ", at double " + std::to_string(at) + " (" +
                   c.reason + ")");
      const Outcome got = run(*c.entry, &c, at);
      EXPECT_EQ(got.status, want.status);
      EXPECT_EQ(got.ierr, want.ierr);
      EXPECT_TRUE(SameBits(want.out.data(), got.out.data(), want.out.size()));
    }
  }
}

}  // namespace
}  // namespace kvtest
