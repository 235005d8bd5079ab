// Whether the CPU can run the fused multiply-add paths: FMA itself and the
// AVX register state it works in, as CPUID and the OS (XGETBV) report. Asked
// once per function, by the loader's ifunc resolvers, never per call: the
// answer lands in the GOT, which only the loader writes, so the library
// keeps no state of its own (no cached flag, no constructor).
#ifndef KESTROVANE_MATH_CPU_FMA_HPP
#define KESTROVANE_MATH_CPU_FMA_HPP

// Load-time selection exists where there are ELF ifuncs and x86-64 CPUs
// that may lack FMA; elsewhere each function is built one way only.
#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__) && !defined(__FMA__)
#define KESTROVANE_MATH_IFUNC 1

// Resolvers run while the loader relocates the library, which with -z now
// is before any sanitizer runtime is set up: they carry no instrumentation
// at all. no_sanitize("thread") alone still emits ThreadSanitizer's
// function entry and exit hooks, which crash there; clang's
// disable_sanitizer_instrumentation drops those too.
#if defined(__clang__) && defined(__has_attribute)
#if __has_attribute(disable_sanitizer_instrumentation)
#define KESTROVANE_MATH_RESOLVER \
  __attribute__((no_sanitize("address", "undefined", "thread"), disable_sanitizer_instrumentation))
#endif
#endif
#ifndef KESTROVANE_MATH_RESOLVER
#define KESTROVANE_MATH_RESOLVER __attribute__((no_sanitize("address", "undefined", "thread")))
#endif

namespace kestrovane::math {
namespace {

KESTROVANE_MATH_RESOLVER inline bool cpu_has_fma() noexcept {
  unsigned int eax, ebx, ecx, edx;
  __asm__("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(1u), "c"(0u));
  const bool fma = (ecx >> 12) & 1u;
  const bool osxsave = (ecx >> 27) & 1u;
  const bool avx = (ecx >> 28) & 1u;
  if (!(fma && osxsave && avx)) return false;
  unsigned int xlo, xhi;
  __asm__("xgetbv" : "=a"(xlo), "=d"(xhi) : "c"(0u));
  return (xlo & 6u) == 6u;  // XMM and YMM state enabled
}

}  // namespace
}  // namespace kestrovane::math

#endif
#endif  // KESTROVANE_MATH_CPU_FMA_HPP
