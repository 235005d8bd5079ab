// The arccosine's fast path with fused multiply-add for its exact products,
// for x86-64 CPUs that have it. This file alone is compiled with -mfma; the
// loader picks it (see cr_acos.cpp) only where CPUID and the OS say FMA and
// AVX state are there. Contraction stays off: the only fused operations are
// the ones written below.
#include "cr_acos_fast.hpp"

namespace kestrovane::math {
namespace {

// a * b = p + e exactly, e from one fused multiply-add (the product cannot
// underflow where it matters: see the plain version).
struct Fused {
  static DD prod(double a, double b) noexcept {
    const double p = a * b;
    return DD{p, __builtin_fma(a, b, -p)};
  }
  static DD square(double a) noexcept { return prod(a, a); }
  static DD prod_split(double a, double, double, double b) noexcept { return prod(a, b); }
};

}  // namespace

namespace detail {
double cr_acos_fma(double x) noexcept { return acos_fast<Fused>(x); }
void cr_acos_sin_fma(double x, double* angle, double* sine) noexcept {
  acos_sin_fast<Fused>(x, angle, sine);
}
AngleSine cr_acos_sin_pair_fma(double x) noexcept { return acos_sin_pair_fast<Fused>(x); }
}  // namespace detail

}  // namespace kestrovane::math
