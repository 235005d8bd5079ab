// Fused multiply-add: the one way the math functions choose between their
// two builds of a fast path, one forming exact products with FMA and one
// with Dekker's splitting (both exact, so both give the same bits; the
// first is only faster).
//
//   kAlwaysFma              the whole build targets CPUs with FMA (-mfma,
//                           -march=..., aarch64).
//   KESTROVANE_MATH_IFUNC   x86-64 ELF without that promise: the FMA build
//                           of each function is compiled beside the plain
//                           one (KESTROVANE_MATH_FMA_BUILD, that is
//                           [[gnu::target("fma")]]), and
//   KESTROVANE_MATH_CHOOSE  makes the exported function an ifunc that picks
//                           one of the two when the loader binds it.
//   elsewhere               each function is built once, with FMA where
//                           kAlwaysFma (kFmaBuild: whether the FMA build
//                           has any).
//
// CPUID and the OS (XGETBV) are asked once per function, by its resolver,
// never per call: the answer lands in the GOT, which only the loader
// writes, so the library keeps no state of its own (no cached flag, no
// constructor). Contraction stays off in both builds: the only fused
// operations are the ones written as __builtin_fma.
#ifndef KESTROVANE_MATH_CPU_FMA_HPP
#define KESTROVANE_MATH_CPU_FMA_HPP

namespace kestrovane::math {

#if defined(__FMA__) || defined(__aarch64__)
constexpr bool kAlwaysFma = true;
#else
constexpr bool kAlwaysFma = false;
#endif

}  // namespace kestrovane::math

#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__) && !defined(__FMA__)
#define KESTROVANE_MATH_IFUNC 1

namespace kestrovane::math {
namespace {

// Resolvers run before any sanitizer runtime is set up: no instrumentation
// at all. Under clang's no_sanitize("thread") a function that makes any call
// still reports its entry and exit to the runtime, which crashes the loader;
// disable_sanitizer_instrumentation leaves nothing.
#if __has_attribute(disable_sanitizer_instrumentation)
#define KESTROVANE_MATH_RESOLVER __attribute__((disable_sanitizer_instrumentation))
#else
#define KESTROVANE_MATH_RESOLVER __attribute__((no_sanitize("address", "undefined", "thread")))
#endif

[[gnu::always_inline]] KESTROVANE_MATH_RESOLVER inline bool cpu_has_fma() noexcept {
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

// The attribute of a function's FMA build.
#define KESTROVANE_MATH_FMA_BUILD [[gnu::target("fma")]]

// Defines `name`, declared in its header, as `fused` on CPUs with FMA and
// `plain` elsewhere; in the namespace of that declaration.
#define KESTROVANE_MATH_CHOOSE(name, plain, fused)                                            \
  extern "C" KESTROVANE_MATH_RESOLVER decltype(&plain) kestrovane_resolve_##name() noexcept { \
    return cpu_has_fma() ? fused : plain;                                                     \
  }                                                                                           \
  decltype(plain) name __attribute__((ifunc("kestrovane_resolve_" #name)))

#else
#define KESTROVANE_MATH_FMA_BUILD
#endif

// KESTROVANE_MATH_WIDE: x86-64, where a build with FMA also has AVX's
// 256-bit registers (FMA implies AVX, and the resolver checks that the OS
// saves them), so an FMA build may pack values into them.
#if defined(__x86_64__) && defined(__GNUC__) && (KESTROVANE_MATH_IFUNC || defined(__FMA__))
#define KESTROVANE_MATH_WIDE 1
#else
#define KESTROVANE_MATH_WIDE 0
#endif

namespace kestrovane::math {
// Whether a function's FMA build uses FMA at all: where the CPU cannot have
// it, that build is the plain one.
#if KESTROVANE_MATH_IFUNC
constexpr bool kFmaBuild = true;
#else
constexpr bool kFmaBuild = kAlwaysFma;
#endif
}  // namespace kestrovane::math

#endif  // KESTROVANE_MATH_CPU_FMA_HPP
