// The math mode: every call into the platform math library goes through
// here, so a build can swap them for other implementations in one place.
// These are the only results that may differ between platforms; everything
// else the library computes is fixed by the order of its own additions and
// multiplications.
//
// The portable build (KESTROVANE_MATH=portable) takes the library's own
// correctly rounded functions instead: every result is then the same bits on
// every platform, CPU and compiler, and nothing here reaches the libm.
#ifndef KESTROVANE_MATH_MATH_MODE_HPP
#define KESTROVANE_MATH_MATH_MODE_HPP

#include <cmath>

#if KESTROVANE_MATH_PORTABLE
#include "cr_acos.hpp"
#include "cr_sincos.hpp"
#endif

namespace kestrovane::detail {

// Both pairs come back by value, so the portable functions return them in
// two registers and the entries use them without a trip through memory.
struct SineAndCosine {
  double sine, cosine;
};
struct AngleAndSine {
  double angle, sine;  // acos(x), and the sine of that rounded angle
};

// Takes a returned pair apart into two registers. Left to itself the
// compiler treats a returned struct as a stack object and packs the two
// halves back together with one wide load from two narrow stores, which the
// CPU cannot forward. The empty asm changes no value.
inline void as_registers(double& a, double& b) noexcept {
#if defined(__GNUC__) && defined(__x86_64__)
  __asm__("" : "+x"(a), "+x"(b));
#else
  (void)a;
  (void)b;
#endif
}

// arc_cos_and_sine gives acos(x) and the sine of that rounded angle, the
// same bits as the two calls one after the other; the portable functions
// compute most of the sine beside the arccosine.

#if KESTROVANE_MATH_PORTABLE

// Through memory: returning the pair in registers would duplicate the
// reduction's code in cr_sincos's fast path, for no gain.
inline SineAndCosine sin_cos(double x) noexcept {
  SineAndCosine r;
  math::cr_sincos(x, &r.sine, &r.cosine);
  return r;
}

inline AngleAndSine arc_cos_and_sine(double x) noexcept {
  const math::AngleSine r = math::cr_acos_sin_pair(x);
  double angle = r.angle, sine = r.sine;
  as_registers(angle, sine);
  return AngleAndSine{angle, sine};
}

#else

// One combined evaluation where the platform offers it, so sine and cosine
// come from the same argument reduction.
inline SineAndCosine sin_cos(double x) noexcept {
  SineAndCosine r;
#if defined(__GLIBC__)
  ::sincos(x, &r.sine, &r.cosine);
#else
  r.sine = std::sin(x);
  r.cosine = std::cos(x);
#endif
  return r;
}

inline AngleAndSine arc_cos_and_sine(double x) noexcept {
  const double angle = std::acos(x);
  return AngleAndSine{angle, std::sin(angle)};
}

#endif

}  // namespace kestrovane::detail

#endif  // KESTROVANE_MATH_MATH_MODE_HPP
