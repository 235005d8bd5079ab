// The floating-point environments a host can call the library in: the four
// rounding modes, each with flush-to-zero (FTZ) and denormals-are-zero (DAZ)
// off or on, sixteen in all. Environment 0 is the C default, the one the
// library's results are promised for.
//
// x86-64 keeps FTZ and DAZ in MXCSR (bits 15 and 6), which is what
// crtfastmath.o sets in a host built with -ffast-math; AArch64 has one bit,
// FPCR.FZ, that does both, so there either flag sets it. Elsewhere only the
// rounding modes are changed.
#ifndef KESTROVANE_TESTS_COMMON_FPENV_HPP
#define KESTROVANE_TESTS_COMMON_FPENV_HPP

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace kvfenv {

constexpr unsigned kCount = 16;

// x and the `steps` doubles next to it on each side, x included once per
// side: the arguments where a directed rounding can pick the neighbouring
// table row.
inline void push_around(std::vector<double>& v, double x, int steps) {
  double lo = x, hi = x;
  for (int k = 0; k < steps; ++k) {
    v.push_back(lo);
    v.push_back(hi);
    lo = std::nextafter(lo, 0.0);
    hi = std::nextafter(hi, 1e300);
  }
}

// Every row of the sine's direct table, rows 0 to last, at its angle i/128
// and at the end of its range (i + 0.5)/128, with their neighbours.
inline void push_direct_rows(std::vector<double>& v, int last, int steps) {
  for (int i = 0; i <= last; ++i) {
    push_around(v, i / 128.0, steps);
    push_around(v, (i + 0.5) / 128.0, steps);
  }
}

struct Env {
  int rounding;  // FE_TONEAREST, FE_UPWARD, FE_DOWNWARD or FE_TOWARDZERO
  bool ftz, daz;
};

// Environment k: bits 0-1 the rounding mode (nearest first), bit 2 FTZ,
// bit 3 DAZ. Any byte maps to one, so fuzz inputs can pick them.
inline Env env(unsigned k) {
  static const int kModes[4] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
  return Env{kModes[k & 3u], ((k >> 2) & 1u) != 0, ((k >> 3) & 1u) != 0};
}

inline std::string name(unsigned k) {
  static const char* const kNames[4] = {"nearest", "upward", "downward", "toward-zero"};
  std::string s = kNames[k & 3u];
  if ((k >> 2) & 1u) s += "+FTZ";
  if ((k >> 3) & 1u) s += "+DAZ";
  return s;
}

// Sets an environment for its lifetime and restores the one it found, FTZ
// and DAZ included.
class Scope {
 public:
  explicit Scope(unsigned k) {
    std::fegetenv(&saved_);
#if defined(__x86_64__) || defined(_M_X64)
    saved_csr_ = _mm_getcsr();
#elif defined(__aarch64__)
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(saved_fpcr_));
#endif
    const Env e = env(k);
    std::fesetround(e.rounding);
#if defined(__x86_64__) || defined(_M_X64)
    unsigned csr = _mm_getcsr() & ~(kFtz | kDaz);
    if (e.ftz) csr |= kFtz;
    if (e.daz) csr |= kDaz;
    _mm_setcsr(csr);
#elif defined(__aarch64__)
    std::uint64_t fpcr = saved_fpcr_ & ~kFz;
    if (e.ftz || e.daz) fpcr |= kFz;
    __asm__ __volatile__("msr fpcr, %0" ::"r"(fpcr));
#endif
  }
  ~Scope() {
    std::fesetenv(&saved_);
#if defined(__x86_64__) || defined(_M_X64)
    _mm_setcsr(saved_csr_);
#elif defined(__aarch64__)
    __asm__ __volatile__("msr fpcr, %0" ::"r"(saved_fpcr_));
#endif
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  std::fenv_t saved_;
#if defined(__x86_64__) || defined(_M_X64)
  static constexpr unsigned kFtz = 0x8000u, kDaz = 0x0040u;
  unsigned saved_csr_;
#elif defined(__aarch64__)
  static constexpr std::uint64_t kFz = std::uint64_t{1} << 24;
  std::uint64_t saved_fpcr_;
#endif
};

}  // namespace kvfenv

#endif  // KESTROVANE_TESTS_COMMON_FPENV_HPP
