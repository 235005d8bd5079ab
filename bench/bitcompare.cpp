// Bit-for-bit comparison of two builds of the library.
//
//   kestrovane-bitcompare REFERENCE.so CANDIDATE.so [cases-per-entry] [seed]
//   (KV_BITCOMPARE_STRICT_NAN=1 in the environment: NaN bits must match too)
//
// Loads both modules side by side and feeds every entry the same inputs: a
// large random corpus over every angle range (near identity, the half-turn
// band, exact half turns, beyond pi), frames off from orthonormal, scaled and
// faulty frames, NaN, infinities, -0, random bit patterns, and the documented
// aliasing (xxxtrcable with local == points or overlapping frame or origin,
// and so on). Every output buffer is compared byte for byte together with a
// guard band on each side, as are the status, the error code and the bytes
// each call wrote to standard output. Any difference is reported with the
// case and the run exits with status 1.
//
// Standard output is redirected to a scratch file so the diagnostic lines of
// rejected calls can be compared; the report goes to standard error.
#include <dlfcn.h>
#include <unistd.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../tests/common/calls.hpp"

namespace {

using kvcall::Table;

void* open_module(const char* path) {
  void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    std::exit(2);
  }
  return h;
}

// Every entry of the one list (tests/common/calls.hpp holds itself against
// it), each one a symbol of the module.
Table load(void* h) {
  return kvcall::lookup([h](const char* name) {
    void* p = dlsym(h, name);
    if (p == nullptr) {
      std::fprintf(stderr, "missing symbol %s\n", name);
      std::exit(2);
    }
    return p;
  });
}

// xoshiro256** seeded by splitmix64: fast, and the same corpus on every run.
struct Rng {
  uint64_t s[4];
  explicit Rng(uint64_t seed) {
    for (auto& w : s) {
      seed += 0x9E3779B97F4A7C15ull;
      uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      w = z ^ (z >> 31);
    }
  }
  static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t next() {
    const uint64_t r = rotl(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return r;
  }
  double uni() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }  // [0, 1)
  double sym() { return 2.0 * uni() - 1.0; }                              // [-1, 1)
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  double bits() {
    const uint64_t u = next();
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
  }
};

const double kPi = 3.14159265358979323846;
const double kNaN = std::nan("");
const double kInf = HUGE_VAL;

// A special value now and then: the values no routine tests for.
double special(Rng& r) {
  switch (r.below(8)) {
    case 0:
      return kNaN;
    case 1:
      return -kNaN;
    case 2:
      return kInf;
    case 3:
      return -kInf;
    case 4:
      return -0.0;
    case 5:
      return 0.0;
    case 6:
      return 1e-310;
    default:
      return r.bits();
  }
}

// Every draw below is a statement of its own: the order in which a call's
// arguments or an operator's operands are evaluated is unspecified, and
// compilers differ, which would give each build its own corpus.

// A special value one time in `one_in`, otherwise a draw from
// [-scale, scale).
double sometimes_special(Rng& r, int one_in, double scale) {
  if (r.below(one_in) == 0) return special(r);
  return r.sym() * scale;
}

// base + a draw below `spread` one time in `one_in`, otherwise `usual`.
int sometimes_offset(Rng& r, int one_in, int base, int spread, int usual) {
  if (r.below(one_in) != 0) return usual;
  return base + r.below(spread);
}

// An angle from one of the ranges that take different paths.
double angle(Rng& r) {
  switch (r.below(12)) {
    case 0:
      return r.uni() * 1e-9;
    case 1:
      return 1e-9 + r.uni() * 1e-7;
    case 2:
      return r.uni() * 1e-3;
    case 3:
      return kPi - r.uni() * 1e-3;  // the half-turn band
    case 4:
      return kPi - r.uni() * 2e-3;  // its edge
    case 5:
      return kPi;
    case 6:
      return kPi + r.sym() * 1e-12;
    case 7:
      return r.uni() * 4.0 * kPi;  // beyond a half turn: not reduced
    case 8:
      return std::ldexp(r.uni(), r.below(80) - 40);
    case 9:
      return 0.0;
    default:
      return r.uni() * kPi;
  }
}

void axis_vec(Rng& r, double* k) {
  switch (r.below(6)) {
    case 0: {  // a coordinate axis, signed zeros elsewhere
      const int i = r.below(3);
      for (int j = 0; j < 3; ++j) k[j] = (r.below(2) != 0) ? -0.0 : 0.0;
      k[i] = (r.below(2) != 0) ? 1.0 : -1.0;
      return;
    }
    case 1: {  // nearly an axis: the signs of small components matter in the band
      const int i = r.below(3);
      for (int j = 0; j < 3; ++j) {
        const double unit = r.sym();
        k[j] = unit * std::ldexp(1.0, -r.below(40));
      }
      k[i] = (r.below(2) != 0) ? 1.0 : -1.0;
      break;
    }
    default:
      for (int j = 0; j < 3; ++j) k[j] = r.sym();
  }
  const double n = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
  if (n > 0) {
    for (int j = 0; j < 3; ++j) k[j] /= n;
  } else {
    k[0] = 1.0;
  }
}

void rotvec(Rng& r, double* w) {
  if (r.below(40) == 0) {
    for (int j = 0; j < 3; ++j) w[j] = sometimes_special(r, 3, 4.0);
    return;
  }
  double k[3];
  axis_vec(r, k);
  const double t = angle(r);
  for (int j = 0; j < 3; ++j) w[j] = t * k[j];
}

// A matrix: mostly rotations from the reference build, then perturbed,
// scaled, exact special matrices, raw random entries, or specials injected.
void matrix(Rng& r, const Table& ref, double* m) {
  const int kind = r.below(20);
  if (kind == 0) {
    for (int i = 0; i < 9; ++i) m[i] = r.sym() * 1.5;
    return;
  }
  if (kind == 1) {  // exact signed permutations, half turns among them
    static const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                    {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const int* p = perms[r.below(6)];
    for (int i = 0; i < 9; ++i) m[i] = (r.below(2) != 0) ? -0.0 : 0.0;
    for (int c = 0; c < 3; ++c) m[p[c] + 3 * c] = (r.below(2) != 0) ? 1.0 : -1.0;
    return;
  }
  double w[3];
  rotvec(r, w);
  ref.rotm(w, m);
  if (kind == 2) {  // slightly off from orthonormal
    const double e = std::ldexp(1.0, -r.below(50));
    for (int i = 0; i < 9; ++i) m[i] += r.sym() * e;
  } else if (kind == 3) {  // scaled: some pass the length check, fail the trace
    const double f = 1.0 + r.sym() * 0.15;
    for (int i = 0; i < 9; ++i) m[i] *= f;
  } else if (kind == 4) {
    const double v = special(r);
    m[r.below(9)] = v;
  } else if (kind == 5) {  // a zero column
    const int c = r.below(3);
    for (int i = 0; i < 3; ++i) m[3 * c + i] = 0.0;
  } else if (kind == 6) {  // flip single off-diagonal signs near the half turn
    const int e = 1 + 2 * r.below(4);
    m[e] = -m[e];
  }
}

struct Checker {
  long cases = 0;
  long failures = 0;
  // Which of two NaN operands an x86 instruction passes on depends on the
  // operand order the compiler picked for a commutative operation, so the
  // sign and payload of a NaN made from two NaNs is a property of the build,
  // not of the formula (the gcc and clang builds of one source differ). Such
  // differences are counted apart; every other bit, -0 included, must match.
  bool strict_nan = false;
  long nan_cases = 0;
  std::map<std::string, long> nan_by_entry;
  FILE* out = nullptr;  // where both modules' lines land

  long mark() {
    std::fflush(out);
    return std::ftell(out);
  }
  std::string since(long pos) {
    std::fflush(out);
    const long end = std::ftell(out);
    std::string s(static_cast<std::size_t>(end - pos), '\0');
    if (end > pos && pread(fileno(out), &s[0], s.size(), pos) != static_cast<ssize_t>(s.size()))
      s = "<read error>";
    return s;
  }
  void fail(const char* entry, long idx, const char* what) {
    ++failures;
    if (failures <= 20) std::fprintf(stderr, "MISMATCH %s case %ld: %s\n", entry, idx, what);
  }
};

// Buffers with a guard band on each side, filled with one bit pattern for
// both modules, so an out-of-bounds or missing write shows up as well.
struct Buf {
  std::vector<double> v;
  std::size_t guard;
  Buf(std::size_t n, std::size_t g = 8) : v(n + 2 * g), guard(g) {}
  double* data() { return v.data() + guard; }
  bool same(const Buf& o) const {
    return v.size() == o.v.size() && std::memcmp(v.data(), o.v.data(), v.size() * 8) == 0;
  }
};

// Where a call's arguments are in a world: the integer arguments, the
// offset of each array in the header's order, and of the doubles whose bits
// ierr starts as (-1: the entry has none).
struct Place {
  const int32_t* ints[kvcall::kMaxInts];
  std::ptrdiff_t arrays[kvcall::kMaxArrays];
  std::ptrdiff_t ierr;
};

int64_t call_at(const Table& l, kvcall::Entry e, double* p, const Place& at) {
  kvcall::Args args{};
  for (std::size_t k = 0; k < kvcall::kMaxInts; ++k) args.ints[k] = at.ints[k];
  for (std::size_t k = 0; k < kvcall::kShape[e].arrays; ++k) args.arrays[k] = p + at.arrays[k];
  int32_t ierr = 0;
  if (at.ierr >= 0) std::memcpy(&ierr, p + at.ierr, sizeof ierr);
  args.ierr = &ierr;
  const int32_t st = kvcall::call(l, e, args);
  return int64_t{st} * 1000000007 + ierr;
}

// Run a call on each module in its own copy of `world`, then compare the
// whole world, the status and code returned and the line written.
void both(Checker& ck, kvcall::Entry e, long idx, const std::vector<double>& world, const Table& a,
          const Table& b, const Place& at) {
  const char* const entry = kvcall::kSymbol[e];
  std::vector<double> wa(world), wb(world);
  const long pa = ck.mark();
  const int64_t ra = call_at(a, e, wa.data(), at);
  const std::string la = ck.since(pa);
  const long pb = ck.mark();
  const int64_t rb = call_at(b, e, wb.data(), at);
  const std::string lb = ck.since(pb);
  ++ck.cases;
  if (ra != rb) ck.fail(entry, idx, "status or code");
  bool nan_only = false;
  for (std::size_t k = 0; k < wa.size(); ++k) {
    uint64_t ba, bb;
    std::memcpy(&ba, &wa[k], 8);
    std::memcpy(&bb, &wb[k], 8);
    if (ba == bb) continue;
    if (std::isnan(wa[k]) && std::isnan(wb[k]) && !ck.strict_nan) {
      nan_only = true;
      continue;
    }
    char what[96];
    std::snprintf(what, sizeof what, "double %zu: %016" PRIx64 " vs %016" PRIx64, k, ba, bb);
    ck.fail(entry, idx, what);
    break;
  }
  if (nan_only) {
    ++ck.nan_cases;
    ++ck.nan_by_entry[entry];
  }
  if (la != lb) ck.fail(entry, idx, "diagnostic line");
}

std::vector<double> world_of(Rng& r, std::size_t n) {
  std::vector<double> w(n);
  for (auto& x : w) x = r.bits();  // untouched outputs must stay exactly these
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s REFERENCE.so CANDIDATE.so [cases] [seed]\n", argv[0]);
    return 2;
  }
  void* const module_a = open_module(argv[1]);
  void* const module_b = open_module(argv[2]);
  // The loader hands out one module for one file, whatever the path: such a
  // run would compare a library with itself and could never fail.
  if (module_a == module_b) {
    std::fprintf(stderr, "%s and %s are the same module: compare against a copy\n", argv[1],
                 argv[2]);
    return 2;
  }
  const Table a = load(module_a);
  const Table b = load(module_b);
  const long n = (argc > 3) ? std::atol(argv[3]) : 200000;
  const uint64_t seed = (argc > 4) ? std::strtoull(argv[4], nullptr, 0) : 20261222u;
  Rng r(seed);

  Checker ck;
  ck.strict_nan = std::getenv("KV_BITCOMPARE_STRICT_NAN") != nullptr;
  ck.out = std::tmpfile();
  if (ck.out == nullptr || dup2(fileno(ck.out), 1) < 0) {
    std::fprintf(stderr, "cannot redirect standard output\n");
    return 2;
  }
  // stdout writes into the scratch file from here on; make its buffering
  // irrelevant.
  std::fflush(stdout);
  ck.out = stdout;

  // Layout of a world (in doubles): a small fixed area for scalar inputs and
  // outputs, so aliasing cases can point one argument into another.
  {
    // The marker: its value and its output.
    const std::vector<double> w(8, 0.0);
    both(ck, kvcall::kMarker, 0, w, a, b, {{}, {}, -1});
  }
  for (long i = 0; i < n; ++i) {
    // xxxrotm, with mat apart from or overlapping rotvec.
    {
      std::vector<double> w = world_of(r, 32);
      rotvec(r, w.data() + 8);
      const int off = sometimes_offset(r, 4, 8, 3, 16);  // mat over rotvec
      both(ck, kvcall::kRotm, i, w, a, b, {{}, {8, off}, -1});
    }
    // xxxextr on a matrix, rotvec apart or inside mat.
    {
      std::vector<double> w = world_of(r, 32);
      matrix(r, a, w.data() + 8);
      const int off = sometimes_offset(r, 4, 8, 7, 20);
      w[30] = r.bits();
      both(ck, kvcall::kExtr, i, w, a, b, {{}, {8, off}, 30});
    }
    // xxxveg2 and xxxprod, with the documented aliasing.
    {
      std::vector<double> w = world_of(r, 48);
      matrix(r, a, w.data() + 8);
      matrix(r, a, w.data() + 20);
      for (int j = 0; j < 3; ++j) w[32 + j] = sometimes_special(r, 10, 10.0);
      const int32_t mode = static_cast<int32_t>(r.next());
      const int voff = (r.below(3) == 0) ? 32 : 36;
      both(ck, kvcall::kVeg2, i, w, a, b, {{&mode}, {32, 8, voff}, -1});
      int coff = 36;
      if (r.below(3) == 0) {
        coff = 8;
      } else if (r.below(2) == 0) {
        coff = 20;
      }
      both(ck, kvcall::kProd, i, w, a, b, {{}, {8, 20, coff}, -1});
    }
    // xxximpr, xxxtransfo and xxxaxis on a pair of frames. B is often A
    // turned by a random rotation, so relative angles cover every range.
    {
      std::vector<double> w = world_of(r, 64);
      double* fa = w.data() + 8;
      double* fb = w.data() + 20;
      matrix(r, a, fa);
      if (r.below(3) != 0) {
        double rel[9];
        matrix(r, a, rel);
        a.prod(fa, rel, fb);
      } else if (r.below(4) == 0) {
        std::memcpy(fb, fa, 9 * sizeof(double));
      } else {
        matrix(r, a, fb);
      }
      switch (r.below(8)) {
        case 0:
          w[40] = 0.0;
          break;
        case 1:
          w[40] = 1.0;
          break;
        case 2:
          w[40] = -0.0;
          break;
        case 3:
          w[40] = special(r);
          break;
        default:
          w[40] = r.sym() * 3.0;
      }
      w[41] = r.bits();
      int ooff = 44;
      if (r.below(4) == 0) ooff = (r.below(2) == 0) ? 8 : 20;
      both(ck, kvcall::kImpr, i, w, a, b, {{}, {8, 20, ooff}, 41});
      both(ck, kvcall::kTransfo, i, w, a, b, {{}, {8, 20, ooff}, -1});
      both(ck, kvcall::kAxis, i, w, a, b, {{}, {8, 20, 40, ooff, 54}, 41});
    }
    // xxxtlgt: random, parallel, zero and special inputs, frame over inputs.
    {
      std::vector<double> w = world_of(r, 40);
      for (int j = 0; j < 6; ++j) w[8 + j] = sometimes_special(r, 12, 1.0);
      if (r.below(6) == 0) {
        const double f = r.sym();
        for (int j = 0; j < 3; ++j) w[11 + j] = f * w[8 + j];
      }
      if (r.below(10) == 0) {
        const int which = r.below(2);
        for (int j = 0; j < 3; ++j) w[8 + 3 * which + j] = 0.0;
      }
      const int foff = sometimes_offset(r, 4, 8, 6, 20);
      w[32] = r.bits();
      both(ck, kvcall::kTlgt, i, w, a, b, {{}, {8, 11, foff}, 32});
    }
  }

  // xxxtrcable: counts around every block size, special points, every
  // documented overlap, partial overlaps of local and points (not promised,
  // but kept as they were), unaligned arrays, and a few long runs.
  const long ntr = n / 4 + 64;
  for (long i = 0; i < ntr; ++i) {
    int32_t npt;
    const int kind = r.below(40);
    if (i < 12) {
      npt = 360000 + r.below(300000);  // long enough for any streaming path
    } else if (kind < 4) {
      npt = -r.below(3);
    } else if (kind < 20) {
      npt = r.below(12);
    } else {
      npt = r.below(400);
    }
    const std::size_t np = npt > 0 ? static_cast<std::size_t>(npt) : 0;
    const std::size_t base = 64 + static_cast<std::size_t>(r.below(2));  // 8- or 16-byte aligned
    std::vector<double> w = world_of(r, base + 2 * 3 * np + 64);
    double* pts = w.data() + base + 32;
    for (std::size_t k = 0; k < 3 * np; ++k) pts[k] = sometimes_special(r, 50, 100.0);
    double* org = w.data() + 8;
    double* frm = w.data() + 16;
    for (int j = 0; j < 3; ++j) org[j] = sometimes_special(r, 30, 50.0);
    matrix(r, a, frm);
    w[40] = r.bits();
    std::ptrdiff_t loc;  // offset of local from the world's start
    std::ptrdiff_t po = base + 32, oo = 8, fo = 16;
    switch (r.below(10)) {
      case 0:
      case 1:
      case 2:
        loc = po;
        break;  // in place
      case 3:
        loc = po + 3 * static_cast<std::ptrdiff_t>(np) + r.below(2);
        break;  // apart
      case 4:
        loc = po - 1 - r.below(31);
        break;  // partial, behind
      case 5:
        loc = po + 1 + r.below(8);
        break;  // partial, ahead
      case 6:   // over frame
        loc = fo - r.below(9);
        oo = po + 3 * static_cast<std::ptrdiff_t>(np) + 2;
        w[oo] = org[0], w[oo + 1] = org[1], w[oo + 2] = org[2];
        break;
      case 7:  // over origin (read once, before the loop)
        loc = oo - r.below(3);
        fo = po + 3 * static_cast<std::ptrdiff_t>(np) + 4;
        std::memcpy(&w[fo], frm, 9 * sizeof(double));
        break;
      default:
        loc = po + 3 * static_cast<std::ptrdiff_t>(np) + 5;
        break;
    }
    if (loc < 0) loc = 0;
    both(ck, kvcall::kTrcable, i, w, a, b, {{&npt}, {po, oo, fo, loc}, 40});
  }

  // xxxstate: both directions, every slot, modes other than 0 and 1, random
  // bit patterns (signalling NaNs included), odd alignments, long runs.
  const long nst = n / 8 + 32;
  for (long i = 0; i < nst; ++i) {
    int32_t np;
    const int kind = r.below(60);
    if (i < 12) {
      np = 100000 + r.below(300000);
    } else if (kind < 4) {
      np = -r.below(3);
    } else {
      np = r.below(kind < 30 ? 12 : 300);
    }
    const std::size_t cnt = np > 0 ? static_cast<std::size_t>(np) : 0;
    const int32_t slot = r.below(3);
    int32_t mode = 0;
    if (r.below(2) != 0) mode = (r.below(3) == 0) ? -7 : 1;
    const std::size_t o1 = static_cast<std::size_t>(r.below(2));
    const std::size_t o2 = static_cast<std::size_t>(r.below(2));
    const std::size_t o3 = static_cast<std::size_t>(r.below(2));
    const std::size_t o4 = static_cast<std::size_t>(r.below(2));
    const std::size_t ps = 8 + o1, fs = ps + 9 * cnt + 8 + o2, pp = fs + 27 * cnt + 8 + o3,
                      fp = pp + 3 * cnt + 8 + o4;
    std::vector<double> w = world_of(r, fp + 9 * cnt + 8);
    both(ck, kvcall::kState, i, w, a, b,
         {{&mode, &slot, &np},
          {static_cast<std::ptrdiff_t>(ps), static_cast<std::ptrdiff_t>(fs),
           static_cast<std::ptrdiff_t>(pp), static_cast<std::ptrdiff_t>(fp)},
          -1});
  }

  std::fprintf(stderr,
               "%ld calls compared on each module, %ld mismatches, %ld calls whose only "
               "difference is the sign or payload of a NaN\n",
               ck.cases, ck.failures, ck.nan_cases);
  for (const auto& e : ck.nan_by_entry)
    std::fprintf(stderr, "  %s: %ld calls with NaN-only differences\n", e.first.c_str(), e.second);
  return ck.failures == 0 ? 0 : 1;
}
