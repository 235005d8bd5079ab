// The library's correctly rounded sine, cosine and arccosine against the
// platform libm's, one call per item over 2^18 distinct arguments (a short
// ring lets the branch predictor learn the libm's range branches): [0, pi] for
// sine and cosine (the angles of rotations, what the entries pass), [-1, 1]
// for the arccosine (the cosines of those angles), and the arccosine with
// the sine of its result. The *_beyond benchmarks take the sine, cosine and
// sincos past the library's angles (their argument: 0 below 1.5, 1 a few
// turns either way, 2 the large arguments of the long reduction), and one
// weighs the accurate path alone, which about one call in 3600 takes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "cr_acos.hpp"
#include "cr_sincos.hpp"

namespace {

constexpr int kRing = 1 << 18;

std::vector<double> ring(double lo, double hi) {
  std::mt19937_64 g(20261223);
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<double> v(kRing);
  for (double& x : v) x = u(g);
  return v;
}

const std::vector<double>& angles() {
  static const std::vector<double> v = ring(0.0, 3.14159265358979323846);
  return v;
}

const std::vector<double>& cosines() {
  static const std::vector<double> v = ring(-1.0, 1.0);
  return v;
}

const std::vector<double>& beyond(int64_t range) {
  static const std::vector<double> v[3] = {ring(0.0, 1.5), ring(-100.0, 100.0), ring(1e6, 1e300)};
  return v[range];
}

template <double (*F)(double)>
void one(benchmark::State& st, const std::vector<double>& args) {
  for (auto _ : st) {
    for (double x : args) benchmark::DoNotOptimize(F(x));
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kRing);
}

template <void (*F)(double, double*, double*)>
void pair(benchmark::State& st, const std::vector<double>& args) {
  for (auto _ : st) {
    for (double x : args) {
      double s, c;
      F(x, &s, &c);
      benchmark::DoNotOptimize(s);
      benchmark::DoNotOptimize(c);
    }
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kRing);
}

double libm_sin(double x) { return std::sin(x); }
double libm_cos(double x) { return std::cos(x); }
double libm_acos(double x) { return std::acos(x); }
void libm_sincos(double x, double* s, double* c) {
#if defined(__GLIBC__)
  ::sincos(x, s, c);
#else
  *s = std::sin(x);
  *c = std::cos(x);
#endif
}
double cr_sin(double x) { return kestrovane::math::cr_sin(x); }
double cr_cos(double x) { return kestrovane::math::cr_cos(x); }
double cr_acos(double x) { return kestrovane::math::cr_acos(x); }
void cr_sincos(double x, double* s, double* c) { kestrovane::math::cr_sincos(x, s, c); }
// A rotation's angle and its sine, as the entries that take a matrix apart
// need them.
void libm_acos_sin(double x, double* t, double* s) {
  *t = std::acos(x);
  *s = std::sin(*t);
}
void cr_acos_sin(double x, double* t, double* s) {
  const kestrovane::math::AngleSine r = kestrovane::math::cr_acos_sin_pair(x);
  *t = r.angle, *s = r.sine;
}

void BM_sin_libm(benchmark::State& st) { one<libm_sin>(st, angles()); }
void BM_sin_portable(benchmark::State& st) { one<cr_sin>(st, angles()); }
void BM_cos_libm(benchmark::State& st) { one<libm_cos>(st, angles()); }
void BM_cos_portable(benchmark::State& st) { one<cr_cos>(st, angles()); }
void BM_sincos_libm(benchmark::State& st) { pair<libm_sincos>(st, angles()); }
void BM_sincos_portable(benchmark::State& st) { pair<cr_sincos>(st, angles()); }
void BM_acos_libm(benchmark::State& st) { one<libm_acos>(st, cosines()); }
void BM_acos_portable(benchmark::State& st) { one<cr_acos>(st, cosines()); }
void BM_acos_sin_libm(benchmark::State& st) { pair<libm_acos_sin>(st, cosines()); }
void BM_acos_sin_portable(benchmark::State& st) { pair<cr_acos_sin>(st, cosines()); }

BENCHMARK(BM_sin_libm);
BENCHMARK(BM_sin_portable);
BENCHMARK(BM_cos_libm);
BENCHMARK(BM_cos_portable);
BENCHMARK(BM_sincos_libm);
BENCHMARK(BM_sincos_portable);
BENCHMARK(BM_acos_libm);
BENCHMARK(BM_acos_portable);
BENCHMARK(BM_acos_sin_libm);
BENCHMARK(BM_acos_sin_portable);

double cr_sin_accurate(double x) { return kestrovane::math::detail::cr_sin_accurate(x); }

void BM_sin_beyond_libm(benchmark::State& st) { one<libm_sin>(st, beyond(st.range(0))); }
void BM_sin_beyond_portable(benchmark::State& st) { one<cr_sin>(st, beyond(st.range(0))); }
void BM_cos_beyond_libm(benchmark::State& st) { one<libm_cos>(st, beyond(st.range(0))); }
void BM_cos_beyond_portable(benchmark::State& st) { one<cr_cos>(st, beyond(st.range(0))); }
void BM_sincos_beyond_libm(benchmark::State& st) { pair<libm_sincos>(st, beyond(st.range(0))); }
void BM_sincos_beyond_portable(benchmark::State& st) { pair<cr_sincos>(st, beyond(st.range(0))); }
void BM_sin_accurate_path(benchmark::State& st) { one<cr_sin_accurate>(st, angles()); }

BENCHMARK(BM_sin_beyond_libm)->DenseRange(0, 2);
BENCHMARK(BM_sin_beyond_portable)->DenseRange(0, 2);
BENCHMARK(BM_cos_beyond_libm)->DenseRange(0, 2);
BENCHMARK(BM_cos_beyond_portable)->DenseRange(0, 2);
BENCHMARK(BM_sincos_beyond_libm)->DenseRange(0, 2);
BENCHMARK(BM_sincos_beyond_portable)->DenseRange(0, 2);
BENCHMARK(BM_sin_accurate_path);

// Latency: each result feeds the next argument, through a multiply and an
// add whose own latency (bench/bench.cpp's BM_chain_add and BM_chain_mul)
// comes off the figure. Sine and cosine: x <- (s + c) * 0.5 + 1 stays in
// [0.29, 1.71]. Arccosine and its sine: x <- t * 0.25 - s * 0.5 stays in
// [-0.5, 0.79], with both results on the chain.
template <void (*F)(double, double*, double*)>
void sincos_chain(benchmark::State& st) {
  double x = 0.7;
  for (auto _ : st) {
    double s, c;
    F(x, &s, &c);
    x = (s + c) * 0.5 + 1.0;
  }
  benchmark::DoNotOptimize(x);
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()));
}
template <void (*F)(double, double*, double*)>
void acos_sin_chain(benchmark::State& st) {
  double x = 0.3;
  for (auto _ : st) {
    double t, s;
    F(x, &t, &s);
    x = t * 0.25 - s * 0.5;
  }
  benchmark::DoNotOptimize(x);
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()));
}
void BM_sincos_chain_libm(benchmark::State& st) { sincos_chain<libm_sincos>(st); }
void BM_sincos_chain_portable(benchmark::State& st) { sincos_chain<cr_sincos>(st); }
void BM_acos_sin_chain_libm(benchmark::State& st) { acos_sin_chain<libm_acos_sin>(st); }
void BM_acos_sin_chain_portable(benchmark::State& st) { acos_sin_chain<cr_acos_sin>(st); }
BENCHMARK(BM_sincos_chain_libm);
BENCHMARK(BM_sincos_chain_portable);
BENCHMARK(BM_acos_sin_chain_libm);
BENCHMARK(BM_acos_sin_chain_portable);

}  // namespace

BENCHMARK_MAIN();
