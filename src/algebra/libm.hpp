// Every call into the platform math library goes through here, so a build
// can swap them for other implementations in one place. These are the only
// results that may differ between platforms; everything else the library
// computes is fixed by the order of its own additions and multiplications.
//
// The portable build (KESTROVANE_MATH=portable) takes the library's own
// correctly rounded functions instead: every result is then the same bits on
// every platform, CPU and compiler, and nothing here reaches the libm.
#ifndef KESTROVANE_ALGEBRA_LIBM_HPP
#define KESTROVANE_ALGEBRA_LIBM_HPP

#include <cmath>

#if KESTROVANE_MATH_PORTABLE
#include "math/cr_acos.hpp"
#include "math/cr_sincos.hpp"
#endif

namespace kestrovane::detail {

// arc_cos_and_sine gives acos(x) and the sine of that rounded angle, the
// same bits as the two calls one after the other; the portable functions
// compute most of the sine beside the arccosine.

#if KESTROVANE_MATH_PORTABLE

inline void sin_cos(double x, double* sine_out, double* cosine_out) noexcept {
  math::cr_sincos(x, sine_out, cosine_out);
}

inline void arc_cos_and_sine(double x, double* angle, double* sine_of_angle) noexcept {
  math::cr_acos_sin(x, angle, sine_of_angle);
}

#else

// One combined evaluation where the platform offers it, so sine and cosine
// come from the same argument reduction.
inline void sin_cos(double x, double* sine_out, double* cosine_out) noexcept {
#if defined(__GLIBC__)
  ::sincos(x, sine_out, cosine_out);
#else
  *sine_out = std::sin(x);
  *cosine_out = std::cos(x);
#endif
}

inline void arc_cos_and_sine(double x, double* angle, double* sine_of_angle) noexcept {
  *angle = std::acos(x);
  *sine_of_angle = std::sin(*angle);
}

#endif

}  // namespace kestrovane::detail

#endif  // KESTROVANE_ALGEBRA_LIBM_HPP
