// Correctly rounded sine and cosine: for every double x the result is sin(x)
// or cos(x) rounded to the nearest double, so it is the same on every
// platform, compiler and CPU.  sin(+-inf) and cos(+-inf) are NaN, a NaN
// argument gives a quiet NaN, sin(-0) = -0.  errno is never set and no
// floating-point exception flag is part of the contract.
//
// These functions use only IEEE double operations and integer arithmetic,
// and hold no state: they are safe to call from any number of threads.
#ifndef KESTROVANE_MATH_CR_SINCOS_HPP
#define KESTROVANE_MATH_CR_SINCOS_HPP

namespace kestrovane::math {

double cr_sin(double x) noexcept;
double cr_cos(double x) noexcept;
// *s = cr_sin(x) and *c = cr_cos(x), bit for bit, from one reduction of x.
void cr_sincos(double x, double* s, double* c) noexcept;

namespace detail {
// The accurate path alone, for the comparison harness: it must round
// correctly by itself, for every finite |x| >= 2^-26, whatever the fast path
// would have decided.
double cr_sin_accurate(double x) noexcept;
double cr_cos_accurate(double x) noexcept;
// cr_sincos without fused multiply-add, whatever the CPU offers: the path
// every CPU without one takes, checked on CPUs that have one.
void cr_sincos_without_fma(double x, double* s, double* c) noexcept;
}  // namespace detail

}  // namespace kestrovane::math

#endif
