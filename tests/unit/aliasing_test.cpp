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

#include "../common/calls.hpp"
#include "support.hpp"

namespace kvtest {
namespace {

// An entry as the table sees it: its integer arguments and the values of
// its inputs, in the header's order; tests/common/calls.hpp knows the rest.
struct Entry {
  kvcall::Entry id;
  std::vector<int32_t> ints;
  std::vector<std::vector<double>> inputs;
  const char* name() const { return kvcall::kSymbol[id]; }
};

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

const std::vector<double> kCable = cable_points();
const Mat kA = rotation({1, 2, 3}, 0.7L);
const Mat kB = {0.5, -1.25, 3, 2, 0.1, -0.3, 7, 1e-3, -2};

const Entry kProdAB{kvcall::kProd, {}, {vec(kA), vec(kB)}};
// B A: the other order, so a transposed read cannot pass by symmetry.
const Entry kProdBA{kvcall::kProd, {}, {vec(kB), vec(kA)}};
const Entry kProdAA{kvcall::kProd, {}, {vec(kA), vec(kA)}};
const Entry kVeg2{kvcall::kVeg2, {0}, {{0.3, -7.5, 1e-3}, vec(rotation({-1, 0.5, 2}, 2.1L))}};
const Entry kRotm{kvcall::kRotm, {}, {{0.4, -1.1, 0.25}}};
const Entry kExtr{kvcall::kExtr, {}, {vec(rotation({0.2, -0.9, 0.4}, 1.3L))}};
const Entry kImpr{
    kvcall::kImpr, {}, {vec(rotation({1, 1, 0}, 0.4L)), vec(rotation({0, -1, 2}, 1.9L))}};
const Entry kAxis{
    kvcall::kAxis, {}, {vec(rotation({1, 0, 1}, 0.8L)), vec(rotation({-1, 2, 0}, 2.2L)), {0.4}}};
const Entry kTransfo{
    kvcall::kTransfo, {}, {vec(rotation({2, 0, 1}, 1.4L)), vec(rotation({0, 1, 1}, 0.6L))}};
const Entry kTlgt{kvcall::kTlgt, {}, {{0.3, -2, 0.7}, {1, 0.5, -0.25}}};
const Entry kTrcable{
    kvcall::kTrcable,
    {4},
    {kCable, {kCable[0], kCable[1], kCable[2]}, vec(rotation({0.3, -0.4, 1}, 2.2L))}};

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
// Arrays are numbered in the header's order, inputs and outputs alike.
Outcome run(const Entry& e, const AliasCase* c, std::size_t at) {
  const kvcall::Shape& shape = kvcall::kShape[e.id];
  std::vector<std::vector<double>> own(shape.arrays);
  std::vector<bool> is_out(shape.arrays);
  std::vector<double*> ptr(shape.arrays);
  std::size_t next_input = 0;
  for (std::size_t k = 0; k < shape.arrays; ++k) {
    is_out[k] = shape.array[k].role == kvcall::kOut;
    own[k] = is_out[k] ? std::vector<double>(kvcall::length(e.id, k, e.ints.data()), sentinel())
                       : e.inputs[next_input++];
    ptr[k] = own[k].data();
  }
  std::vector<double> shared;
  if (c != nullptr) {
    if (c->output_inside_input) {
      shared = own[c->shared[0]];
      ptr[c->out] = shared.data() + at;
    } else {
      shared.assign(own[c->out].size(), sentinel());
      for (std::size_t k : c->shared) std::copy(own[k].begin(), own[k].end(), shared.begin() + at);
      ptr[c->out] = shared.data();
    }
    for (std::size_t k : c->shared)
      ptr[k] = c->output_inside_input ? shared.data() : shared.data() + at;
  }
  kvcall::Args args{};
  for (std::size_t k = 0; k < e.ints.size(); ++k) args.ints[k] = &e.ints[k];
  std::copy(ptr.begin(), ptr.end(), args.arrays);
  Outcome r{0, 99, {}};
  args.ierr = &r.ierr;
  r.status = kvcall::call(kvcall::linked(), e.id, args);
  for (std::size_t k = 0; k < shape.arrays; ++k) {
    if (is_out[k]) r.out.insert(r.out.end(), ptr[k], ptr[k] + own[k].size());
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
     3,
     {0},
     false,
     {0},
     "frame_a is read for the product before frame_c is written"},
    {"xxxaxis: frame_c is frame_b",
     &kAxis,
     3,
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
    ASSERT_EQ(want.status, 0) << c.entry->name();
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
