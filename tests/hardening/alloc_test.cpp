// A host that counts every call of the C and C++ allocators while the
// entries run, on success and failure paths, and requires none.
//
// The counting versions of malloc and friends are defined in this program,
// so the dynamic linker binds the library's references (if it had any) to
// them rather than to the C library's; they forward to glibc's __libc_*
// functions. Counting is armed only around the calls, after standard output
// has been used once: glibc gives stdout its buffer on the first write, and
// that one-time allocation belongs to the stream, not to the library.
//
// Glibc-specific; not built with sanitizers, which bring their own
// allocator.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "cases.hpp"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

volatile bool g_armed = false;
volatile long g_c_calls = 0;    // malloc, calloc, realloc, free, memalign family
volatile long g_cxx_calls = 0;  // operator new and delete, every form

inline void count_c() {
  if (g_armed) g_c_calls = g_c_calls + 1;
}
inline void count_cxx() {
  if (g_armed) g_cxx_calls = g_cxx_calls + 1;
}

void* cxx_alloc(std::size_t n) {
  count_cxx();
  void* p = __libc_malloc(n == 0 ? 1 : n);
  if (p == nullptr) std::abort();
  return p;
}

void* cxx_alloc_aligned(std::size_t n, std::align_val_t a) {
  count_cxx();
  void* p = __libc_memalign(static_cast<std::size_t>(a), n == 0 ? 1 : n);
  if (p == nullptr) std::abort();
  return p;
}

}  // namespace

extern "C" {
void* malloc(std::size_t n) {
  count_c();
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t m) {
  count_c();
  return __libc_calloc(n, m);
}
void* realloc(void* p, std::size_t n) {
  count_c();
  return __libc_realloc(p, n);
}
void free(void* p) {
  count_c();
  __libc_free(p);
}
void* memalign(std::size_t a, std::size_t n) {
  count_c();
  return __libc_memalign(a, n);
}
void* aligned_alloc(std::size_t a, std::size_t n) {
  count_c();
  return __libc_memalign(a, n);
}
int posix_memalign(void** p, std::size_t a, std::size_t n) {
  count_c();
  *p = __libc_memalign(a, n);
  return *p != nullptr ? 0 : 12;  // ENOMEM
}
}

void* operator new(std::size_t n) { return cxx_alloc(n); }
void* operator new[](std::size_t n) { return cxx_alloc(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return cxx_alloc(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return cxx_alloc(n); }
void* operator new(std::size_t n, std::align_val_t a) { return cxx_alloc_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return cxx_alloc_aligned(n, a); }
void operator delete(void* p) noexcept {
  count_cxx();
  __libc_free(p);
}
void operator delete[](void* p) noexcept {
  count_cxx();
  __libc_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  count_cxx();
  __libc_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  count_cxx();
  __libc_free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  count_cxx();
  __libc_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  count_cxx();
  __libc_free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  count_cxx();
  __libc_free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  count_cxx();
  __libc_free(p);
}

int main() {
  // The diagnostic lines are not wanted in the log; /dev/null is a stream
  // like any other and gets its buffer on first use just the same.
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, 1) < 0) {
    std::perror("redirecting standard output");
    return 2;
  }
  std::printf("warm-up\n");
  std::fflush(stdout);

  // The counters must see what they are meant to see, or a zero proves
  // nothing.
  g_armed = true;
  void* volatile p = std::malloc(16);
  std::free(p);
  int* volatile q = new int(1);
  delete q;
  g_armed = false;
  if (g_c_calls != 2 || g_cxx_calls != 2) {
    std::fprintf(stderr, "allocation counters are not live (C %ld, C++ %ld)\n", g_c_calls,
                 g_cxx_calls);
    return 1;
  }
  g_c_calls = 0;
  g_cxx_calls = 0;

  std::vector<kvhard::Case> corpus = kvhard::make_corpus(0x616c6c6f63ULL, 40);
  for (kvhard::Case& c : kvhard::large_cases()) corpus.push_back(std::move(c));
  std::vector<std::vector<double>> outs(corpus.size());
  for (std::size_t i = 0; i < corpus.size(); ++i) outs[i].resize(kvhard::out_size(corpus[i]));

  long failures = 0;
  g_armed = true;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < corpus.size(); ++i) {
      kvhard::init_out(corpus[i], outs[i].data());
      int32_t ierr = kvhard::kPresetIerr;
      if (kvhard::invoke(corpus[i], outs[i].data(), &ierr) == 1) ++failures;
    }
  }
  g_armed = false;

  std::fprintf(stderr, "%zu calls x 2 rounds (%ld rejected): %ld C allocator calls, %ld C++\n",
               corpus.size(), failures, g_c_calls, g_cxx_calls);
  if (failures == 0) {
    std::fprintf(stderr, "no failure path was exercised\n");
    return 1;
  }
  return (g_c_calls == 0 && g_cxx_calls == 0) ? 0 : 1;
}
