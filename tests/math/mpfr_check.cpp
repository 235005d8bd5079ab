// Compares the library's correctly rounded functions with MPFR, bit for bit.
//
//   kestrovane_mpfr_check [--count N] [--seed S] [--threads T] [--only NAME]
//                         [--hard FILE]...
//   kestrovane_mpfr_check --find-hard N [--seed S] [--threads T] [--only FUNCTION]
//   kestrovane_mpfr_check --measure FILE
//
// Each row of kRows is one function: its own result, MPFR's for every output,
// and the arguments it is defined for.  Every row runs the special values,
// the hard cases of every FILE that name it, and N seeded random arguments drawn
// from the binades that matter (see draw_*).  Any difference is printed with
// the argument and both results; the exit status is the number of rows that
// had one (0 = all identical).
//
// --find-hard searches N random arguments per function for results within
// 2^-20 ulp of a rounding boundary (the fast path hands every such case to
// the accurate path) and prints them in the format of --hard. --measure
// prints the cases of FILE (lines "function hex-argument") in that format,
// each with its distance to the boundary: how a published list of hard
// cases is annotated.
#include <mpfr.h>

#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../common/bits.hpp"
#include "cr_acos.hpp"
#include "cr_sincos.hpp"

namespace {

using kestrovane::math::cr_acos;
using kestrovane::math::cr_acos_sin_pair;
using kestrovane::math::cr_cos;
using kestrovane::math::cr_sin;
using kestrovane::math::cr_sincos;
namespace detail = kestrovane::math::detail;

using kvbits::bits;
using kvbits::from_bits;

using Rng = std::mt19937_64;
using MpfrFn = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// ---- argument generators ---------------------------------------------------

// A double with a random exponent field in [lo, hi] (biased), random
// mantissa and sign: every binade in the range equally likely.
double random_binade(Rng& rng, int lo, int hi) {
  std::uniform_int_distribution<int> be(lo, hi);
  std::uint64_t b = (static_cast<std::uint64_t>(be(rng)) << 52) | (rng() & 0x000fffffffffffffu) |
                    (rng() & 0x8000000000000000u);
  return from_bits(b);
}

// The double nearest k pi/2 for a random k, moved a few ulps: the arguments
// whose reduction cancels most.
double near_quarter_turn(Rng& rng, mpfr_t tmp) {
  std::uint64_t k;
  switch (rng() % 3) {
    case 0:
      k = 1 + rng() % 16;
      break;  // what the library sees
    case 1:
      k = 1 + rng() % (1u << 22);
      break;  // moderate
    default:
      k = rng() >> (rng() % 64);
      break;  // up to 2^64
  }
  if (k == 0) k = 1;
  mpfr_const_pi(tmp, MPFR_RNDN);
  mpfr_mul_ui(tmp, tmp, k, MPFR_RNDN);  // tmp has far more than 53 bits
  mpfr_div_2ui(tmp, tmp, 1, MPFR_RNDN);
  double x = mpfr_get_d(tmp, MPFR_RNDN);
  int steps = static_cast<int>(rng() % 7) - 3;
  for (; steps > 0; --steps) x = std::nextafter(x, INFINITY);
  for (; steps < 0; ++steps) x = std::nextafter(x, 0.0);
  return (rng() & 1) ? -x : x;
}

// Arguments for the sine and cosine, by category.
double draw_sincos(Rng& rng, mpfr_t tmp) {
  switch (rng() % 8) {
    case 0:  // the whole finite range
      return random_binade(rng, 0, 2046);
    case 1:  // [0, pi], the angles of rotations
      return std::uniform_real_distribution<double>(0.0, M_PI)(rng);
    case 2:  // [-8 pi, 8 pi]
      return std::uniform_real_distribution<double>(-8 * M_PI, 8 * M_PI)(rng);
    case 3:
      return near_quarter_turn(rng, tmp);
    case 4:  // tiny and subnormal, around the thresholds 2^-27 and 2^-26
      return random_binade(rng, 0, 1023 - 20);
    case 5:  // moderate and large: 2^-20 .. 2^30, around the switch at 2^20
      return random_binade(rng, 1023 - 20, 1023 + 30);
    case 6:  // huge
      return random_binade(rng, 1023 + 30, 2046);
    default: {  // the ends of a table step: odd multiples of pi/1024 or 1/256
      std::uint64_t k = 2 * (rng() % 4096) + 1;
      if (rng() & 1) {
        double x = static_cast<double>(k % 806) * 0x1p-8;  // row edges up to 402.5/128
        int steps = static_cast<int>(rng() % 5) - 2;
        for (; steps > 0; --steps) x = std::nextafter(x, INFINITY);
        for (; steps < 0; ++steps) x = std::nextafter(x, 0.0);
        return (rng() & 1) ? -x : x;
      }
      mpfr_const_pi(tmp, MPFR_RNDN);
      mpfr_mul_ui(tmp, tmp, k, MPFR_RNDN);
      mpfr_div_2ui(tmp, tmp, 10, MPFR_RNDN);
      double x = mpfr_get_d(tmp, MPFR_RNDN);
      return (rng() & 1) ? -x : x;
    }
  }
}

// Arguments for the arccosine, by category.
double draw_acos(Rng& rng, mpfr_t) {
  const double sign = (rng() & 1) ? -1.0 : 1.0;
  switch (rng() % 8) {
    case 0:  // the whole domain, uniformly
      return std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
    case 1:  // every binade below 1, subnormals included
      return random_binade(rng, 0, 1022);
    case 2: {  // k ulps below 1, k spread over every scale: acos = sqrt(2 k ulp)...
      std::uint64_t k = (rng() >> (12 + rng() % 52)) | 1u;
      return sign * from_bits(bits(1.0) - k);
    }
    case 3: {  // around 1/2, where the two reductions meet
      std::int64_t k = static_cast<std::int64_t>(rng() % 4096) - 2048;
      return sign * from_bits(static_cast<std::uint64_t>(static_cast<std::int64_t>(bits(0.5)) + k));
    }
    case 4: {  // a few ulps from the ends of the table intervals
      const std::uint64_t i = rng() % 65;
      const double edge = (rng() & 1) ? i / 128.0 : 1.0 - i / 128.0;
      std::int64_t k = static_cast<std::int64_t>(rng() % 9) - 4;
      double x = from_bits(static_cast<std::uint64_t>(static_cast<std::int64_t>(bits(edge)) + k));
      return sign * (std::fabs(x) <= 1.0 ? x : 1.0);
    }
    case 5:  // tiny: acos = pi/2 - x, down to where x no longer shows
      return random_binade(rng, 0, 1023 - 27);
    default:  // the half near +-1, uniformly
      return sign * std::uniform_real_distribution<double>(0.5, 1.0)(rng);
  }
}

const std::vector<double>& special_values() {
  static const std::vector<double> v = {
      0.0,
      -0.0,
      INFINITY,
      -INFINITY,
      std::numeric_limits<double>::quiet_NaN(),
      -std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::signaling_NaN(),
      std::numeric_limits<double>::denorm_min(),
      -std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::min(),
      std::numeric_limits<double>::max(),
      -std::numeric_limits<double>::max(),
      0x1p-27,
      0x1p-26,
      -0x1p-26,
      std::nextafter(0x1p-26, 0.0),
      std::nextafter(0x1p-27, 0.0),
      0x1p20,
      std::nextafter(0x1p20, 0.0),
      0x1p1023,
      402.5 / 128,  // the end of the unreduced table
      std::nextafter(402.5 / 128, 0.0),
      std::nextafter(402.5 / 128, 4.0),
      1.5,
      3.0,
      std::nextafter(M_PI_2, 0.0),
      std::nextafter(M_PI_2, 4.0),
      M_PI,
      -M_PI,
      M_PI_2,
      M_PI_4,
      2 * M_PI,
      3 * M_PI_2,
      1.0,
      -1.0,
      0.5,
      1e22,
      6381956970095103.0 * 0x1p797,  // near a multiple of pi/2
  };
  return v;
}

// sin(RN(acos x)): the second output of cr_acos_sin_pair, the sine of the angle
// as a double, not of the exact arccosine.
int mpfr_sin_of_rounded_acos(mpfr_ptr out, mpfr_srcptr in, mpfr_rnd_t rnd) {
  struct Angle {
    mpfr_t v;
    Angle() { mpfr_init2(v, 53); }
    ~Angle() { mpfr_clear(v); }
  };
  thread_local Angle angle;
  mpfr_acos(angle.v, in, MPFR_RNDN);  // in [0, pi]: never subnormal
  return mpfr_sin(out, angle.v, rnd);
}

// ---- rows ------------------------------------------------------------------

// One function under test: `eval` writes its outputs, `ref` gives MPFR's
// function for each output, `draw` an argument.  Rows whose evaluation is
// slow run only every `stride`-th random argument.
struct Row {
  const char* name;
  int outputs;
  void (*eval)(double x, double* out);
  MpfrFn ref[2];
  double (*draw)(Rng& rng, mpfr_t tmp);
  int stride;
  double min_abs;  // if > 0, only finite arguments at least this large
};

const Row kRows[] = {
    {"sin",
     1,
     [](double x, double* o) { o[0] = cr_sin(x); },
     {mpfr_sin, nullptr},
     draw_sincos,
     1,
     0},
    {"cos",
     1,
     [](double x, double* o) { o[0] = cr_cos(x); },
     {mpfr_cos, nullptr},
     draw_sincos,
     1,
     0},
    {"sincos",
     2,
     [](double x, double* o) { cr_sincos(x, &o[0], &o[1]); },
     {mpfr_sin, mpfr_cos},
     draw_sincos,
     1,
     0},
    // The path of CPUs without fused multiply-add, wherever this runs.
    {"sincos_without_fma",
     2,
     [](double x, double* o) { detail::cr_sincos_without_fma(x, &o[0], &o[1]); },
     {mpfr_sin, mpfr_cos},
     draw_sincos,
     1,
     0},
    // The accurate path on its own: it must decide every case the fast
    // path hands it, so it is checked over the same arguments.
    {"sin_accurate",
     1,
     [](double x, double* o) { o[0] = detail::cr_sin_accurate(x); },
     {mpfr_sin, nullptr},
     draw_sincos,
     64,
     0x1p-26},
    {"cos_accurate",
     1,
     [](double x, double* o) { o[0] = detail::cr_cos_accurate(x); },
     {mpfr_cos, nullptr},
     draw_sincos,
     64,
     0x1p-26},
    {"acos",
     1,
     [](double x, double* o) { o[0] = cr_acos(x); },
     {mpfr_acos, nullptr},
     draw_acos,
     1,
     0},
    // The fast path with Dekker's products, which cr_acos uses on CPUs
    // without FMA (and, where it has no FMA path, everywhere).
    {"acos_plain",
     1,
     [](double x, double* o) { o[0] = detail::cr_acos_plain(x); },
     {mpfr_acos, nullptr},
     draw_acos,
     1,
     0},
    {"acos_accurate",
     1,
     [](double x, double* o) { o[0] = detail::cr_acos_accurate(x); },
     {mpfr_acos, nullptr},
     draw_acos,
     64,
     0},
    // The angle of a rotation and its sine, the sine partly computed beside
    // the arccosine: both as the separate functions would give them.
    {"acos_sin",
     2,
     [](double x, double* o) {
       const auto r = cr_acos_sin_pair(x);
       o[0] = r.angle, o[1] = r.sine;
     },
     {mpfr_acos, mpfr_sin_of_rounded_acos},
     draw_acos,
     1,
     0},
    {"acos_sin_plain",
     2,
     [](double x, double* o) {
       const auto r = detail::cr_acos_sin_pair_plain(x);
       o[0] = r.angle, o[1] = r.sine;
     },
     {mpfr_acos, mpfr_sin_of_rounded_acos},
     draw_acos,
     1,
     0},
};

struct HardCase {
  std::string function;
  double x;
};

// Whether a hard case found for `function` applies to a row: sincos takes
// the cases of sin and of cos, the arccosine rows only their own, and the
// rows of the arccosine with its sine those of both (see hard_arguments).
bool applies(const char* row, const std::string& function) {
  const bool acos_row = std::strncmp(row, "acos", 4) == 0;
  if (std::strncmp(row, "acos_sin", 8) == 0) return function == "acos" || function == "sin";
  if (function == "acos") return acos_row;
  return !acos_row && std::strstr(row, function.c_str()) != nullptr;
}

// A cosine x whose rounded arccosine is exactly t (0 < t < pi), or NaN when
// no double maps to t: searched among the neighbours of RN(cos t).
double cosine_with_angle(double t, mpfr_t in, mpfr_t out) {
  mpfr_set_d(in, t, MPFR_RNDN);
  mpfr_cos(out, in, MPFR_RNDN);
  const double x0 = mpfr_get_d(out, MPFR_RNDN);
  double up = x0, down = x0;
  for (int k = 0; k < 64; ++k) {
    if (cr_acos(up) == t) return up;
    if (cr_acos(down) == t) return down;
    up = std::nextafter(up, 2.0);
    down = std::nextafter(down, -2.0);
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// The arguments a hard case gives a row: the case itself and its negation,
// except that for the arccosine with its sine a hard case of the sine at t
// becomes the cosine whose rounded arccosine is t, so that its sine output
// is that hard case.
std::vector<double> hard_arguments(const char* row, const HardCase& h, mpfr_t in, mpfr_t out) {
  if (std::strncmp(row, "acos_sin", 8) == 0 && h.function == "sin") {
    const double t = std::fabs(h.x);
    if (!(t > 0.0 && t < M_PI)) return {};
    const double x = cosine_with_angle(t, in, out);
    if (std::isnan(x)) return {};
    return {x};
  }
  return {h.x, -h.x};
}

// MPFR's correctly rounded result in double, subnormals rounded once.
double reference(MpfrFn f, double x, mpfr_t in, mpfr_t out) {
  mpfr_set_d(in, x, MPFR_RNDN);
  int inex = f(out, in, MPFR_RNDN);
  mpfr_subnormalize(out, inex, MPFR_RNDN);
  return mpfr_get_d(out, MPFR_RNDN);
}

bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return bits(a) == bits(b);
}

struct Tally {
  std::atomic<std::uint64_t> tested{0}, differences{0};
  std::mutex print;
};

// Checks one argument against MPFR; prints and counts a difference.
void check(const Row& row, double x, mpfr_t in, mpfr_t out, Tally& t) {
  if (row.min_abs > 0 && !(std::isfinite(x) && std::fabs(x) >= row.min_abs)) return;
  double got[2];
  row.eval(x, got);
  t.tested.fetch_add(1, std::memory_order_relaxed);
  for (int k = 0; k < row.outputs; ++k) {
    double want = reference(row.ref[k], x, in, out);
    if (!same(got[k], want)) {
      if (t.differences.fetch_add(1) < 20) {
        std::lock_guard<std::mutex> lock(t.print);
        std::printf("DIFF %s[%d](%a) = %a, MPFR %a\n", row.name, k, x, got[k], want);
      }
    }
  }
}

// MPFR's exponent range is per thread; a double's, subnormals included.
void init_thread_mpfr() {
  mpfr_set_emin(-1073);
  mpfr_set_emax(1024);
}

std::vector<HardCase> read_hard_cases(const char* path) {
  std::vector<HardCase> cases;
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path);
    std::exit(2);
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ss(line);
    std::string fn, hex;
    ss >> fn >> hex;
    cases.push_back({fn, std::strtod(hex.c_str(), nullptr)});
  }
  return cases;
}

// Distance, in ulps of the result, from f(x) to the nearest rounding
// boundary (midpoint between two doubles), from a 200-bit evaluation.
double boundary_distance(MpfrFn f, double x, mpfr_t in, mpfr_t wide, mpfr_t tmp) {
  mpfr_set_d(in, x, MPFR_RNDN);
  f(wide, in, MPFR_RNDN);
  if (mpfr_zero_p(wide) || !mpfr_number_p(wide)) return 1.0;
  long e = mpfr_get_exp(wide);  // wide = m 2^e, 0.5 <= |m| < 1
  // Scale so that an ulp of the double result is 1, then the distance of the
  // fraction to 1/2.
  mpfr_mul_2si(tmp, wide, 53 - e, MPFR_RNDN);
  mpfr_abs(tmp, tmp, MPFR_RNDN);
  mpfr_frac(tmp, tmp, MPFR_RNDN);
  mpfr_sub_d(tmp, tmp, 0.5, MPFR_RNDN);
  return std::fabs(mpfr_get_d(tmp, MPFR_RNDN));
}

MpfrFn mpfr_function(const std::string& name) {
  if (name == "sin") return mpfr_sin;
  if (name == "cos") return mpfr_cos;
  if (name == "acos") return mpfr_acos;
  return nullptr;
}

int measure(const char* path) {
  init_thread_mpfr();
  mpfr_t in, wide, tmp;
  mpfr_init2(in, 53);
  mpfr_init2(wide, 200);
  mpfr_init2(tmp, 200);
  int unknown = 0;
  for (const HardCase& h : read_hard_cases(path)) {
    const MpfrFn f = mpfr_function(h.function);
    if (!f) {
      std::fprintf(stderr, "unknown function %s\n", h.function.c_str());
      ++unknown;
      continue;
    }
    const double d = boundary_distance(f, h.x, in, wide, tmp);
    std::printf("%s %a  # 2^%.1f\n", h.function.c_str(), h.x, std::log2(d));
  }
  mpfr_clears(in, wide, tmp, static_cast<mpfr_ptr>(nullptr));
  return unknown ? 2 : 0;
}

int find_hard(std::uint64_t count, std::uint64_t seed, int threads, const char* only) {
  struct Fn {
    const char* name;
    MpfrFn f;
    double (*draw)(Rng& rng, mpfr_t tmp);
    double min_abs;
  } fns[] = {{"sin", mpfr_sin, draw_sincos, 0x1p-26},
             {"cos", mpfr_cos, draw_sincos, 0x1p-26},
             {"acos", mpfr_acos, draw_acos, 0}};
  std::mutex print;
  std::printf("# function x: |f(x) - midpoint| in ulps, from an MPFR search\n");
  for (const Fn& fn : fns) {
    if (only && std::strcmp(only, fn.name) != 0) continue;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        init_thread_mpfr();
        mpfr_t in, wide, tmp;
        mpfr_init2(in, 53);
        mpfr_init2(wide, 200);
        mpfr_init2(tmp, 200);
        Rng rng(seed * 7919 + static_cast<std::uint64_t>(t));
        for (std::uint64_t i = t; i < count; i += threads) {
          double x = fn.draw(rng, tmp);
          if (!std::isfinite(x) || std::fabs(x) < fn.min_abs) continue;
          double d = boundary_distance(fn.f, x, in, wide, tmp);
          if (d < 0x1p-20) {
            std::lock_guard<std::mutex> lock(print);
            std::printf("%s %a  # 2^%.1f\n", fn.name, x, std::log2(d));
          }
        }
        mpfr_clears(in, wide, tmp, static_cast<mpfr_ptr>(nullptr));
        mpfr_free_cache();
      });
    }
    for (auto& th : pool) th.join();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t count = 1000000, seed = 12, hard_search = 0;
  int threads = 4;
  const char* only = nullptr;
  std::vector<const char*> hard_paths;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--count")
      count = std::strtoull(value(), nullptr, 0);
    else if (a == "--seed")
      seed = std::strtoull(value(), nullptr, 0);
    else if (a == "--threads")
      threads = std::atoi(value());
    else if (a == "--only")
      only = value();
    else if (a == "--hard")
      hard_paths.push_back(value());
    else if (a == "--find-hard")
      hard_search = std::strtoull(value(), nullptr, 0);
    else if (a == "--measure")
      return measure(value());
    else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (threads < 1) threads = 1;
  if (threads > 4) threads = 4;  // the machine is shared
  if (hard_search) return find_hard(hard_search, seed, threads, only);

  std::vector<HardCase> hard;
  for (const char* path : hard_paths) {
    const std::vector<HardCase> more = read_hard_cases(path);
    hard.insert(hard.end(), more.begin(), more.end());
  }
  int failed_rows = 0;
  for (const Row& row : kRows) {
    if (only && std::strcmp(only, row.name) != 0) continue;
    Tally tally;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        init_thread_mpfr();
        mpfr_t in, out, tmp;
        mpfr_init2(in, 53);
        mpfr_init2(out, 53);
        mpfr_init2(tmp, 256);
        if (t == 0) {
          for (double x : special_values()) check(row, x, in, out, tally);
          for (const HardCase& h : hard) {
            if (!applies(row.name, h.function)) continue;
            for (double x : hard_arguments(row.name, h, in, out)) check(row, x, in, out, tally);
          }
        }
        // Each thread draws its own seeded stream: the run is reproducible
        // for a given seed and thread count.
        Rng rng(seed * 1000003 + static_cast<std::uint64_t>(t));
        const std::uint64_t stride = static_cast<std::uint64_t>(row.stride);
        for (std::uint64_t i = t; i < count; i += threads) {
          double x = row.draw(rng, tmp);
          if (i % stride == 0) check(row, x, in, out, tally);
        }
        mpfr_clears(in, out, tmp, static_cast<mpfr_ptr>(nullptr));
        mpfr_free_cache();
      });
    }
    for (auto& th : pool) th.join();
    std::uint64_t diffs = tally.differences.load();
    std::printf("%-18s arguments %12" PRIu64 "  differences %" PRIu64 "\n", row.name,
                tally.tested.load(), diffs);
    if (diffs) ++failed_rows;
  }
  return failed_rows;
}
