// One corpus of calls covering every entry, shared by the hardening checks:
// the thread test and the allocation host run it in process, and the
// reproducibility runner reads it from a file written once by kv_repro_gen,
// so every build in the matrix runs on the same input bits.
//
// A call is an entry, up to three integer arguments and the concatenated
// input doubles. invoke() maps them onto the entry's arguments in place, as
// tests/common/calls.hpp describes them, and neither allocates nor prints
// anything of its own, so the allocation host can count around it and the
// thread test can run it from many threads.
#ifndef KESTROVANE_TESTS_HARDENING_CASES_HPP
#define KESTROVANE_TESTS_HARDENING_CASES_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../common/bits.hpp"
#include "../common/calls.hpp"

namespace kvhard {

// The entries and their arguments: tests/common/calls.hpp.
using namespace kvcall;

inline const char* entry_name(int e) {
  return (e >= 0 && e < kEntryCount) ? kShortName[e] : nullptr;
}

inline int entry_from_name(const std::string& s) {
  for (int e = 0; e < kEntryCount; ++e)
    if (s == entry_name(e)) return e;
  return -1;
}

// A call: the entry, its integer arguments (veg2: mode; trcable: npt;
// state: mode, slot, npoint) and the concatenated doubles of its inputs, in
// the header's order; xxxstate's arrays, read and written, are inputs too.
struct Case {
  int entry = kMarker;
  int32_t iv[3] = {0, 0, 0};
  std::vector<double> in;
};

using kvbits::bits;
using kvbits::from_bits;

// Outputs start as the common sentinel, which no entry computes, and ierr
// starts as kPresetIerr, which no entry stores: whatever is left of either
// after a call was not written.
using kvbits::kSentinelBits;
constexpr int32_t kPresetIerr = 99;

// Number of input doubles the entry reads, given its integer arguments.
inline std::size_t in_size(int entry, const int32_t* iv) { return total(entry, false, iv); }

// Number of output doubles, likewise: the outputs' arrays one after the
// other.
inline std::size_t out_size(int entry, const int32_t* iv) { return total(entry, true, iv); }

inline std::size_t out_size(const Case& c) { return out_size(c.entry, c.iv); }

// Fills the output area before a call: the sentinel, or for an array both
// read and written its initial contents.
inline void init_out(const Case& c, double* out) {
  const Shape& s = kShape[c.entry];
  const double* in = c.in.data();
  for (std::size_t k = 0; k < s.arrays; ++k) {
    const std::size_t n = length(c.entry, k, c.iv);
    if (s.array[k].role == kIn) {
      in += n;
      continue;
    }
    if (s.array[k].role == kInOut) {
      if (n != 0) std::memcpy(out, in, n * sizeof(double));
      in += n;
    } else {
      for (std::size_t i = 0; i < n; ++i) out[i] = from_bits(kSentinelBits);
    }
    out += n;
  }
}

// Calls the entry. Returns its status (the marker's value; 0 for a
// procedure). Inputs are read from c.in, outputs go to `out`.
inline int32_t invoke(const Case& c, double* out, int32_t* ierr) {
  const Shape& s = kShape[c.entry];
  Args a{};
  for (std::size_t k = 0; k < s.ints; ++k) a.ints[k] = &c.iv[k];
  // The entries take their inputs as const; Args holds every array alike.
  double* in = const_cast<double*>(c.in.data());
  for (std::size_t k = 0; k < s.arrays; ++k) {
    const std::size_t n = length(c.entry, k, c.iv);
    if (s.array[k].role == kIn) {
      a.arrays[k] = in;
      in += n;
    } else {
      a.arrays[k] = out;
      out += n;
      if (s.array[k].role == kInOut) in += n;
    }
  }
  a.ierr = ierr;
  return call(linked(), c.entry, a);
}

// ---------------------------------------------------------------------------
// The generator. Its own PRNG (splitmix64) and arithmetic, so the corpus does
// not depend on the standard library's distributions. Every draw is a
// statement of its own: the order in which a call's arguments or an
// operator's operands are evaluated is unspecified, and compilers differ.

class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }  // [0, 1)
  double sym() { return 2.0 * unit() - 1.0; }                              // [-1, 1)
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

 private:
  uint64_t s_;
};

using V3 = std::vector<double>;  // 3 doubles
using M9 = std::vector<double>;  // 9 doubles, column by column

constexpr double kPi = 3.141592653589793;

inline V3 random_axis(Rng& r) {
  for (;;) {
    const double x = r.sym();
    const double y = r.sym();
    const double z = r.sym();
    const double q = (x * x + y * y) + z * z;
    if (q > 1e-4 && q <= 1.0) {
      const double l = std::sqrt(q);
      return {x / l, y / l, z / l};
    }
  }
}

// Three draws from [-scale, scale).
inline V3 random_vector(Rng& r, double scale) {
  const double x = r.sym() * scale;
  const double y = r.sym() * scale;
  const double z = r.sym() * scale;
  return {x, y, z};
}

inline V3 normalized(V3 v) {
  const double l = std::sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]);
  return {v[0] / l, v[1] / l, v[2] / l};
}

// Rotation by angle t about unit axis k (Rodrigues), the generator's own.
inline M9 rotation(const V3& k, double t) {
  const double s = std::sin(t), c = std::cos(t), q = 1.0 - c;
  return {k[0] * k[0] * q + c,        k[0] * k[1] * q + k[2] * s, k[0] * k[2] * q - k[1] * s,
          k[0] * k[1] * q - k[2] * s, k[1] * k[1] * q + c,        k[1] * k[2] * q + k[0] * s,
          k[0] * k[2] * q + k[1] * s, k[1] * k[2] * q - k[0] * s, k[2] * k[2] * q + c};
}

inline M9 random_rotation(Rng& r) {
  const V3 k = random_axis(r);
  const double t = r.unit() * kPi;
  return rotation(k, t);
}

inline M9 matmul(const M9& a, const M9& b) {
  M9 c(9);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      c[3 * j + i] = a[i] * b[3 * j] + a[3 + i] * b[3 * j + 1] + a[6 + i] * b[3 * j + 2];
  return c;
}

inline M9 diag(double a, double b, double c) { return {a, 0, 0, 0, b, 0, 0, 0, c}; }

inline M9 scaled(M9 m, double s) {
  for (double& x : m) x *= s;
  return m;
}

inline std::vector<double> cat(std::initializer_list<std::vector<double>> parts) {
  std::vector<double> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// Values no well-behaved input holds: NaNs with payloads and both signs,
// infinities, signed zero, subnormals, the ends of the range, and lengths
// whose squares vanish or overflow.
inline std::vector<double> special_values() {
  const double inf = std::numeric_limits<double>::infinity();
  return {from_bits(0x7ff8000000000000ULL),  // quiet NaN
          from_bits(0xfff8000000000001ULL),  // negative quiet NaN with payload
          from_bits(0x7ff0000000000badULL),  // signalling NaN
          inf,
          -inf,
          -0.0,
          from_bits(1),  // smallest subnormal
          -std::numeric_limits<double>::denorm_min() * 12345.0,
          std::numeric_limits<double>::max(),
          -std::numeric_limits<double>::max(),
          1e-200,
          1e200};
}

inline Case make(int entry, std::vector<double> in, int32_t i0 = 0, int32_t i1 = 0,
                 int32_t i2 = 0) {
  Case c;
  c.entry = entry;
  c.iv[0] = i0;
  c.iv[1] = i1;
  c.iv[2] = i2;
  c.in = std::move(in);
  return c;
}

// Every frame-pair entry on (A, B), plus xxxextr on A^T B as the generator
// sees it and xxxtrcable on B.
inline void frame_pair(std::vector<Case>& out, Rng& r, const M9& a, const M9& b) {
  static const double ratios[] = {0.0, 0.25, 0.5, 1.0, 2.0, -1.0};
  double ratio;
  if (r.below(3) == 0) {
    ratio = r.sym() * 3.0;
  } else {
    ratio = ratios[r.below(6)];
  }
  out.push_back(make(kImpr, cat({a, b})));
  out.push_back(make(kAxis, cat({a, b, {ratio}})));
  out.push_back(make(kTransfo, cat({a, b})));
  const int32_t n = r.below(4);
  std::vector<double> pts(3 * static_cast<std::size_t>(n));
  for (double& x : pts) x = r.sym() * 10.0;
  const V3 origin = random_vector(r, 1.0);
  out.push_back(make(kTrcable, cat({pts, origin, b}), n));
}

// `scale` sets the number of random rotations; the fixed families do not
// depend on it.
inline std::vector<Case> make_corpus(uint64_t seed, int scale) {
  Rng r(seed);
  std::vector<Case> c;
  const M9 id = diag(1, 1, 1);
  const std::vector<double> specials = special_values();

  c.push_back(make(kMarker, {}));

  // Random rotations of every angle, the rotation vector's length beyond pi
  // included.
  static const double fixed_angles[] = {0.0,        1e-9,          1e-8,       1.5e-8, 2e-8,
                                        1e-4,       0.5,           kPi / 2,    1.0,    3.0,
                                        kPi - 1e-3, kPi - 5e-4,    kPi - 1e-6, kPi,    kPi + 1e-6,
                                        2 * kPi,    2 * kPi + 0.3, 10.0,       1e3,    1e16};
  for (int i = 0; i < scale; ++i) {
    const V3 k = random_axis(r);
    const double t = (i < 20) ? fixed_angles[i] : r.unit() * kPi;
    const M9 rot = rotation(k, t);
    c.push_back(make(kRotm, {t * k[0], t * k[1], t * k[2]}));
    c.push_back(make(kExtr, rot));
    const M9 a = random_rotation(r);
    frame_pair(c, r, a, matmul(a, rot));
    frame_pair(c, r, id, rot);
    c.push_back(make(kProd, cat({a, rot})));
    const V3 v = random_vector(r, 1.0);
    const int32_t mode = r.below(3) - 1;
    c.push_back(make(kVeg2, cat({v, rot}), mode));
  }

  // The half-turn band and its edges, about random, axis-aligned and
  // lopsided axes.
  static const double deltas[] = {0.0,  1e-16, 1e-12, 1e-9, 1e-6,   1e-5,
                                  1e-4, 5e-4,  9e-4,  1e-3, 1.1e-3, 2e-3};
  std::vector<V3> axes = {{1, 0, 0},
                          {-1, 0, 0},
                          {0, 1, 0},
                          {0, 0, -1},
                          normalized({1e-4, 0.1, 1}),
                          normalized({0, 1, 1}),
                          normalized({1, 1, 1}),
                          normalized({1e-8, 1, 0}),
                          normalized({-1, 1e-3, 1e-3})};
  for (int i = 0; i < 3; ++i) axes.push_back(random_axis(r));
  for (const V3& k : axes) {
    for (double d : deltas) {
      const double t = kPi - d;
      const M9 rot = rotation(k, t);
      c.push_back(make(kRotm, {t * k[0], t * k[1], t * k[2]}));
      c.push_back(make(kExtr, rot));
      frame_pair(c, r, id, rot);
      const M9 a = random_rotation(r);
      frame_pair(c, r, a, matmul(a, rot));
    }
  }
  // Exact half turns, with a NaN in the element whose sign the fallback
  // reads.
  for (const M9& m : {diag(1, -1, -1), diag(-1, 1, -1), diag(-1, -1, 1)}) {
    c.push_back(make(kExtr, m));
    for (int e : {1, 2, 3, 5, 6, 7}) {
      M9 n = m;
      n[static_cast<std::size_t>(e)] = specials[0];
      c.push_back(make(kExtr, n));
    }
  }

  // Frames that are not orthonormal: scaled, sheared, a zero column, and
  // the checks' thresholds on either side.
  std::vector<M9> odd = {scaled(id, 0.9),
                         scaled(id, 0.95),
                         scaled(id, 1.03),
                         scaled(id, 1.05),
                         scaled(id, 1.2),
                         scaled(id, 2.0),
                         scaled(id, 0.5),
                         scaled(id, 1.0322),
                         scaled(id, 1.0323),
                         diag(2, 0.5, 1),
                         diag(1, 1, 0),
                         diag(-1, -1, -1),
                         {-0.99, 0.25, 0, -0.25, -0.99, 0, 0, 0, 1}};
  for (double tr_excess : {1e-12, 1.9e-12, 2.1e-12, 3e-12}) {
    odd.push_back(diag(1, 1, 1 + tr_excess));
    odd.push_back(diag(-1, -1, 1 - tr_excess));
  }
  for (double eps : {1e-9, 1e-6, 1e-3, 1e-2, 0.05, 0.2}) {
    M9 m = random_rotation(r);
    for (double& x : m) x += eps * r.sym();
    odd.push_back(m);
  }
  for (const M9& m : odd) {
    c.push_back(make(kExtr, m));
    frame_pair(c, r, id, m);  // B unsound: code 1, or the trace fault
    frame_pair(c, r, m, id);  // A unsound: code 2
    frame_pair(c, r, m, m);
  }

  // NaN, infinities, -0, subnormals and extremes in every input position.
  for (double v : specials) {
    const M9 rot = random_rotation(r);
    M9 m = rot;
    m[static_cast<std::size_t>(r.below(9))] = v;
    M9 dg = rot;
    dg[static_cast<std::size_t>(4 * r.below(3))] = v;
    c.push_back(make(kExtr, m));
    c.push_back(make(kExtr, dg));
    const double y = r.sym();
    const double z = r.sym();
    c.push_back(make(kRotm, {v, y, z}));
    c.push_back(make(kRotm, {v, v, v}));
    c.push_back(make(kProd, cat({m, rot})));
    c.push_back(make(kProd, cat({rot, m})));
    c.push_back(make(kVeg2, cat({{v, 1.0, -0.0}, id}), 7));
    c.push_back(make(kVeg2, cat({{1.0, 2.0, 3.0}, m}), 0));
    frame_pair(c, r, id, m);
    frame_pair(c, r, m, rot);
    c.push_back(make(kAxis, cat({id, rot, {v}})));
    c.push_back(make(kTrcable, cat({{v, 1.0, 2.0, 0.5, -0.0, 3.0}, {0, 0, 0}, rot}), 2));
    c.push_back(make(kTrcable, cat({{1.0, 2.0, 3.0}, {v, 0, 0}, rot}), 1));
    c.push_back(make(kTlgt, {v, 1.0, 0.0, 0.0, 1.0, 0.0}));
    c.push_back(make(kTlgt, {1.0, 0.0, 0.0, 0.0, v, 0.0}));
    c.push_back(make(kTlgt, {v, v, v, 1.0, 2.0, 3.0}));
  }

  // xxxtlgt: near-parallel and parallel tangents, vanishing and overflowing
  // lengths, zero vectors, and ordinary pairs.
  const std::vector<std::vector<double>> tl = {
      {1, 0, 0, 0, 1, 0},      {0, 0, 2, 1, 0, 0},      {1, 0, 0, 1, 1, 0}, {2, 0, 0, -3, 0, 0},
      {1, 2, 3, 0, 0, 0},      {0, 0, 0, 1, 2, 3},      {0, 0, 0, 0, 0, 0}, {1, 2, 3, 0, 1e-200, 0},
      {1e200, 0, 0, 0, 1, 0},  {1, 1e-170, 0, 1, 0, 0}, {1, 2, 3, 2, 4, 6}, {1, 2, 3, -1, -2, -3},
      {-0.0, 0, 1, 0, -0.0, 1}};
  for (const auto& v : tl) c.push_back(make(kTlgt, v));
  for (int i = 0; i < 40; ++i) {
    const V3 t = random_axis(r);
    const double eps = std::pow(10.0, -static_cast<double>(r.below(18)));
    const double sign = r.below(2) ? 1.0 : -1.0;
    const double s = sign * (0.5 + r.unit() * 4.0);
    c.push_back(make(kTlgt, cat({t, {t[0] * s, t[1] * s, t[2] * s}})));
    const V3 nudge = random_vector(r, eps);
    c.push_back(make(kTlgt, cat({t, {t[0] + nudge[0], t[1] + nudge[1], t[2] + nudge[2]}})));
    const V3 tangent = random_vector(r, 5.0);
    const V3 reference = random_vector(r, 1.0);
    c.push_back(make(kTlgt, cat({tangent, reference})));
  }

  // xxxtrcable counts, and xxxstate over every mode kind, slot and count;
  // the stores hold raw bit patterns, NaN payloads included.
  for (int32_t n : {-2, 0, 1, 5, 17}) {
    std::vector<double> pts(3 * count_of(n));
    for (double& x : pts) x = r.sym() * 100.0;
    c.push_back(make(kTrcable, cat({pts, {1, 1, 0}, rotation(random_axis(r), 1.0)}), n));
    c.push_back(make(kTrcable, cat({pts, {1, 1, 0}, scaled(id, 1.2)}), n));
  }
  for (int32_t mode : {0, 1, 7, -1, std::numeric_limits<int32_t>::min()}) {
    for (int32_t slot = 0; slot < 3; ++slot) {
      for (int32_t n : {-1, 0, 1, 3}) {
        std::vector<double> a(48 * count_of(n));
        for (double& x : a) x = from_bits(r.next());
        c.push_back(make(kState, a, mode, slot, n));
      }
    }
  }
  return c;
}

// Long runs, past the size (a few MiB) beyond which the library may write
// results with streaming stores instead of ordinary ones. Built from integer
// arithmetic and literals only, so every build makes the same bits without
// a corpus file: xxxtrcable on 400000 points, and xxxstate reading and
// writing a slot of 120000 points.
inline std::vector<Case> large_cases() {
  Rng r(0x6c6f6e6721ULL);
  std::vector<Case> c;
  const int32_t npt = 400000;
  std::vector<double> in(3 * static_cast<std::size_t>(npt));
  for (double& x : in)
    x = static_cast<double>(static_cast<int64_t>(r.next() % (1u << 21)) - (1 << 20)) * 0x1p-12;
  // Origin, then a rotation by 1.1 rad about (1, 2, 3) with no zero
  // element, so every term of every sum counts.
  const std::vector<double> tail = {0.5,
                                    -0.25,
                                    2.0,
                                    0.49262496989517895,
                                    0.7926132544937405,
                                    -0.35928382629421995,
                                    -0.636497860615334,
                                    0.6097115153039838,
                                    0.47235827666912217,
                                    0.5934569171118297,
                                    -0.004012095033902652,
                                    0.8048557576519919};
  in.insert(in.end(), tail.begin(), tail.end());
  c.push_back(make(kTrcable, std::move(in), npt));
  const int32_t n = 120000;
  for (int32_t mode : {0, 3}) {
    std::vector<double> st(48 * static_cast<std::size_t>(n));
    for (double& x : st) x = from_bits(r.next());
    c.push_back(make(kState, std::move(st), mode, mode == 0 ? 1 : 2, n));
  }
  return c;
}

// For runs too long to print: the common hash of their bit patterns.
using kvbits::hash_bits;

}  // namespace kvhard

#endif  // KESTROVANE_TESTS_HARDENING_CASES_HPP
