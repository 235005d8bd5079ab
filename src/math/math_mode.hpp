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
#include <type_traits>

#include "cpu_fma.hpp"
#include "cr_acos.hpp"
#include "cr_acos_fast.hpp"
#include "cr_sincos.hpp"
#include "cr_sincos_fast.hpp"
#endif

namespace kestrovane::detail {

// Both pairs come back by value: the entries' inline fast paths and the
// arccosine-and-sine pair hand them over in two registers.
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

// How a kernel reaches the math functions; arc_cos_and_sine gives acos(x)
// and the sine of that rounded angle, the same bits as the two calls one
// after the other. Every policy gives the same bits; they differ in speed.
//
//   CalledMath         calls them: the platform's in the system build, the
//                      library's own in the portable one (FMA or not chosen
//                      by the loader, cpu_fma.hpp).
//   InlineMath<kFma>   portable build: the fast paths compiled into the
//                      caller, so their results stay in registers and the
//                      caller's work is scheduled around them; exact
//                      products by fused multiply-add (kFma, only inside an
//                      FMA build) or by Dekker's splitting. What they leave
//                      undecided, and sines beyond the direct range, go to
//                      the library's functions.
//   EntryMath          what an entry built once compiles in.
//
// kWide: whether the caller is compiled where AVX's 256-bit registers may
// be used, so that kernels can pack independent lanes of the same
// operations into them (each lane the same IEEE operation as the scalar
// form, so the bits are the same).

#if KESTROVANE_MATH_PORTABLE

struct CalledMath {
  static constexpr bool kWide = false;
  // Through memory, cr_sincos's interface: the entries, where the trip
  // counts, use InlineMath instead.
  static SineAndCosine sin_cos(double x) noexcept {
    SineAndCosine r;
    math::cr_sincos(x, &r.sine, &r.cosine);
    return r;
  }
  static AngleAndSine arc_cos_and_sine(double x) noexcept {
    const math::AngleSine r = math::cr_acos_sin_pair(x);
    double angle = r.angle, sine = r.sine;
    as_registers(angle, sine);
    return AngleAndSine{angle, sine};
  }
};

template <bool kFma>
struct InlineMath {
  // Inside an FMA build, where AVX's registers are there too.
  static constexpr bool kWide = kFma && KESTROVANE_MATH_WIDE;
  [[gnu::always_inline]] static SineAndCosine sin_cos(double x) noexcept {
#if KESTROVANE_MATH_WIDE
    if constexpr (kWide) {
      const __m128d pair = math::detail::sin_cos_wide(x);
      return SineAndCosine{_mm_cvtsd_f64(pair), _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair))};
    }
#endif
    double s, c;
    if (math::detail::sincos_direct<kFma>(x, s, c) != 0) math::cr_sincos(x, &s, &c);
    return SineAndCosine{s, c};
  }
  [[gnu::always_inline]] static AngleAndSine arc_cos_and_sine(double x) noexcept {
    using Exact = std::conditional_t<kFma, math::Fused, math::Dekker>;
    const math::AngleSine r = math::acos_sin_pair_fast<Exact>(x);
    return AngleAndSine{r.angle, r.sine};
  }
};

using EntryMath = InlineMath<math::kAlwaysFma>;

#else

struct CalledMath {
  static constexpr bool kWide = false;
  // One combined evaluation where the platform offers it, so sine and
  // cosine come from the same argument reduction.
  static SineAndCosine sin_cos(double x) noexcept {
    SineAndCosine r;
#if defined(__GLIBC__)
    ::sincos(x, &r.sine, &r.cosine);
#else
    r.sine = std::sin(x);
    r.cosine = std::cos(x);
#endif
    return r;
  }
  static AngleAndSine arc_cos_and_sine(double x) noexcept {
    const double angle = std::acos(x);
    return AngleAndSine{angle, std::sin(angle)};
  }
};

using EntryMath = CalledMath;

#endif

}  // namespace kestrovane::detail

#endif  // KESTROVANE_MATH_MATH_MODE_HPP
