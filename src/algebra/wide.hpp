// Reading and taking apart 3x3 matrices in 256-bit registers, for the
// packed forms of the entries' FMA builds (KESTROVANE_MATH_WIDE). A row or a
// column fills three lanes and the fourth is zero, so no lane computes on
// anything but the matrix's own values and zeros.
//
// Everything carries the FMA build's target, where AVX is there too, and is
// always inlined into the functions of that target that use it.
#ifndef KESTROVANE_ALGEBRA_WIDE_HPP
#define KESTROVANE_ALGEBRA_WIDE_HPP

#include "math/cpu_fma.hpp"

#if KESTROVANE_MATH_WIDE
#include <immintrin.h>

namespace kestrovane::detail::wide {

// Row k (from 0) of the column-major matrix at m: [M(k,1), M(k,2), M(k,3), 0].
KESTROVANE_MATH_FMA_BUILD [[gnu::always_inline]] inline __m256d row(const double* m,
                                                                    int k) noexcept {
  const __m128d low = _mm_loadh_pd(_mm_load_sd(m + k), m + 3 + k);
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(low), _mm_load_sd(m + 6 + k), 1);
}

// Column j (from 0) of the column-major matrix at m: [M(1,j), M(2,j), M(3,j), 0].
KESTROVANE_MATH_FMA_BUILD [[gnu::always_inline]] inline __m256d column(const double* m,
                                                                       int j) noexcept {
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(m + 3 * j)),
                              _mm_load_sd(m + 3 * j + 2), 1);
}

KESTROVANE_MATH_FMA_BUILD [[gnu::always_inline]] inline double lane1(__m256d v) noexcept {
  const __m128d low = _mm256_castpd256_pd128(v);
  return _mm_cvtsd_f64(_mm_unpackhi_pd(low, low));
}

KESTROVANE_MATH_FMA_BUILD [[gnu::always_inline]] inline double lane2(__m256d v) noexcept {
  return _mm_cvtsd_f64(_mm256_extractf128_pd(v, 1));
}

// x in all four lanes, from the register it is in. AVX without AVX2 has
// no broadcast from a register, and the compiler's own broadcast (and its
// duplicate of a scalar, too) stores x and loads it back: a store-to-load
// forwarding on the way, where the duplicate and the insert take one cycle
// each. Hence the duplicate written out.
KESTROVANE_MATH_FMA_BUILD [[gnu::always_inline]] inline __m256d broadcast(double x) noexcept {
  __m128d pair;
  __asm__("vmovddup %1, %0" : "=x"(pair) : "x"(x));
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(pair), pair, 1);
}

// The three lanes of v stored at out[0], out[1], out[2].
KESTROVANE_MATH_FMA_BUILD [[gnu::always_inline]] inline void store3(__m256d v,
                                                                    double* out) noexcept {
  _mm_storeu_pd(out, _mm256_castpd256_pd128(v));
  _mm_store_sd(out + 2, _mm256_extractf128_pd(v, 1));
}

}  // namespace kestrovane::detail::wide

#endif

#endif  // KESTROVANE_ALGEBRA_WIDE_HPP
