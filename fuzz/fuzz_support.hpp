// Shared pieces of the libFuzzer targets: turning raw bytes into doubles,
// matrices, counts and aliasing choices; buffers exactly as long as an
// argument needs, so AddressSanitizer sees any access past them; capture of
// standard output at the descriptor level; the floating-point environment
// each input is run in; and the checks of the failure contract that every
// target applies to every input.
//
// A violated check aborts, which libFuzzer reports as a crash with the input
// saved.
#ifndef KESTROVANE_FUZZ_SUPPORT_HPP
#define KESTROVANE_FUZZ_SUPPORT_HPP

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../tests/common/bits.hpp"
#include "../tests/common/calls.hpp"
#include "../tests/common/fpenv.hpp"
#include "../tests/common/lines.hpp"
#include "kestrovane.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define KV_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define KV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#endif
#endif
#ifndef KV_POISON
#define KV_POISON(p, n) ((void)(p), (void)(n))
#define KV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace kvfuzz {

[[noreturn]] inline void fail(const char* entry, const char* what) {
  std::fprintf(stderr, "contract violated by %s: %s\n", entry, what);
  std::abort();
}

#define KV_CHECK(cond, entry, what)               \
  do {                                            \
    if (!(cond)) ::kvfuzz::fail((entry), (what)); \
  } while (0)

using kvbits::bits;
using kvbits::from_bits;

inline bool same_bits(const double* a, const double* b, std::size_t n) {
  return n == 0 || std::memcmp(a, b, n * sizeof(double)) == 0;
}

// --- Input decoding ---------------------------------------------------------

// Values worth hitting on purpose: the tolerances' edges, the half-turn
// band, lengths whose squares vanish or overflow, and every kind of
// non-finite and signed or subnormal zero neighbour.
inline const std::vector<double>& specials() {
  static const std::vector<double> v = {0.0,
                                        -0.0,
                                        1.0,
                                        -1.0,
                                        0.5,
                                        -0.5,
                                        2.0,
                                        1.03,
                                        1.2,
                                        0.9,
                                        1.0 + 1e-12,
                                        1.0 - 1e-12,
                                        3.141592653589793,
                                        -3.141592653589793,
                                        3.141592653589793 - 1e-3,
                                        3.141592653589793 - 1e-4,
                                        3.141592653589793 - 1e-8,
                                        1e-8,
                                        2e-8,
                                        1e-4,
                                        1e-17,
                                        from_bits(0x7ff8000000000000ULL),
                                        from_bits(0xfff8000000000001ULL),
                                        from_bits(0x7ff0000000000badULL),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        from_bits(1),
                                        from_bits(0x800fffffffffffffULL),
                                        std::numeric_limits<double>::min(),
                                        std::numeric_limits<double>::max(),
                                        -std::numeric_limits<double>::max(),
                                        1e-200,
                                        1e200,
                                        1.3e154,
                                        1.6e-162,
                                        0.7071067811865476,
                                        -0.7071067811865476};
  return v;
}

class Input {
 public:
  Input(const uint8_t* data, std::size_t size) : p_(data), n_(size) {}

  uint8_t byte() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }

  uint64_t u64() {
    uint64_t v = 0;
    const std::size_t k = n_ < 8 ? n_ : 8;
    std::memcpy(&v, p_, k);
    p_ += k;
    n_ -= k;
    return v;
  }

  // Any double: a raw bit pattern (NaN payloads, subnormals, everything),
  // or one of the special values.
  double real() {
    const uint8_t t = byte();
    if (t < 0x70) return from_bits(u64());
    const std::vector<double>& s = specials();
    return s[(t - 0x70u) % s.size()];
  }

  // The floating-point environment the entries are called in (see
  // tests/common/fpenv.hpp: rounding mode, flush-to-zero, denormals-are-
  // zero), from the byte after the values. An input too short to reach it,
  // as every committed seed is, runs in the default environment. Each
  // target holds it in a kvfenv::Scope, which restores the environment when
  // the input is done.
  unsigned environment() { return byte() % kvfenv::kCount; }

  void vec(double* v) {
    for (int i = 0; i < 3; ++i) v[i] = real();
  }

  // A matrix that is often close to a rotation, since raw bytes almost never
  // make one: a rotation of a fuzzed vector (through the library's own
  // xxxrotm, which cannot fail), one near a half turn, a scaled or perturbed
  // rotation, or one of the notable fixed matrices; then up to three
  // elements replaced by arbitrary values.
  void matrix(double* m) {
    const uint8_t kind = byte();
    double w[3];
    switch (kind % 6) {
      case 0:
        for (int i = 0; i < 9; ++i) m[i] = real();
        break;
      case 1:
        vec(w);
        xxxrotm(w, m);
        break;
      case 2: {
        vec(w);
        const double l = std::sqrt(((w[0] * w[0]) + (w[1] * w[1])) + (w[2] * w[2]));
        if (!(l > 0.0) || !std::isfinite(l)) {
          w[0] = 1.0;
          w[1] = w[2] = 0.0;
        } else {
          w[0] /= l;
          w[1] /= l;
          w[2] /= l;
        }
        const double delta = std::ldexp(static_cast<double>(byte()) / 256.0, -(byte() % 64));
        const double t = 3.141592653589793 - delta;
        for (double& x : w) x *= t;
        xxxrotm(w, m);
        break;
      }
      case 3: {
        vec(w);
        xxxrotm(w, m);
        const double s = real();
        const int col = byte() % 4;  // 3: the whole matrix
        for (int i = 0; i < 9; ++i)
          if (col == 3 || i / 3 == col) m[i] *= s;
        break;
      }
      case 4: {
        static const double fixed[][9] = {
            {1, 0, 0, 0, 1, 0, 0, 0, 1},       {1, 0, 0, 0, -1, 0, 0, 0, -1},
            {-1, 0, 0, 0, 1, 0, 0, 0, -1},     {-1, 0, 0, 0, -1, 0, 0, 0, 1},
            {-1, 0, 0, 0, -1, 0, 0, 0, -1},    {1.03, 0, 0, 0, 1.03, 0, 0, 0, 1.03},
            {1.2, 0, 0, 0, 1.2, 0, 0, 0, 1.2}, {2, 0, 0, 0, 2, 0, 0, 0, 2},
            {2, 0, 0, 0, 0.5, 0, 0, 0, 1},     {1, 0, 0, 0, 1, 0, 0, 0, 0},
            {0, 1, 0, -1, 0, 0, 0, 0, 1},      {-0.99, 0.25, 0, -0.25, -0.99, 0, 0, 0, 1}};
        std::memcpy(m, fixed[byte() % (sizeof fixed / sizeof fixed[0])], 9 * sizeof(double));
        break;
      }
      default: {
        vec(w);
        xxxrotm(w, m);
        const double eps = std::ldexp(1.0, -(byte() % 64));
        for (int i = 0; i < 9; ++i) m[i] += eps * (static_cast<double>(byte()) / 128.0 - 1.0);
        break;
      }
    }
    for (int k = kind >> 6; k > 0; --k) m[byte() % 9] = real();
  }

  // A count for the point runs: mostly 0 to 8, sometimes negative, sometimes
  // the most negative int32.
  int32_t count() {
    const int8_t b = static_cast<int8_t>(byte());
    if (b == -128) return std::numeric_limits<int32_t>::min();
    if (b > 8) return b % 9;
    return b;
  }

 private:
  const uint8_t* p_;
  std::size_t n_;
};

// --- Exact buffers ----------------------------------------------------------

// A heap block of exactly n doubles (n may be 0: a unique pointer that must
// not be dereferenced), so any access past it is a heap overflow.
class Buffer {
 public:
  explicit Buffer(std::size_t n) : n_(n), p_(new double[n == 0 ? 1 : n]) {
    if (n == 0) KV_POISON(p_.get(), sizeof(double));
  }
  ~Buffer() {
    if (n_ == 0) KV_UNPOISON(p_.get(), sizeof(double));
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  double* data() { return p_.get(); }
  std::size_t size() const { return n_; }
  void fill(const double* src) { std::memcpy(p_.get(), src, n_ * sizeof(double)); }

 private:
  std::size_t n_;
  std::unique_ptr<double[]> p_;
};

// Frames A and B (ab[0..8], ab[9..17]) for an aliased call: the one chosen
// by `which` (0 for A, 1 for B) is `shared`, the array the output also
// lands in; the other is a separate copy.
class AliasedFrames {
 public:
  AliasedFrames(const double* ab, std::size_t which) : which_(which), shared_(9), other_(9) {
    shared_.fill(ab + 9 * which);
    other_.fill(ab + 9 * (1 - which));
  }
  double* a() { return which_ == 0 ? shared_.data() : other_.data(); }
  double* b() { return which_ == 0 ? other_.data() : shared_.data(); }
  double* shared() { return shared_.data(); }

 private:
  std::size_t which_;
  Buffer shared_, other_;
};

// An integer argument the entry must never read: its storage is poisoned,
// so a read is reported by AddressSanitizer.
class Untouchable {
 public:
  Untouchable() : p_(new int32_t[1]{7}) { KV_POISON(p_, sizeof(int32_t)); }
  ~Untouchable() {
    KV_UNPOISON(p_, sizeof(int32_t));
    delete[] p_;
  }
  Untouchable(const Untouchable&) = delete;
  Untouchable& operator=(const Untouchable&) = delete;
  int32_t* get() { return p_; }

 private:
  int32_t* p_;
};

using kvbits::sentinel;
constexpr int32_t kPreset = -424242;  // a value no entry stores in ierr

// --- Standard output --------------------------------------------------------

// File descriptor 1 is an in-memory file for the whole run; each call's
// output is read back from it. Nothing is flushed by the harness before
// reading, so a line still sitting in the stdio buffer counts as missing.
class Stdout {
 public:
  static void install() {
    const int fd = memfd_create("kv-fuzz-stdout", 0);
    if (fd < 0 || dup2(fd, 1) < 0) {
      std::perror("capturing standard output");
      std::abort();
    }
    close(fd);
  }

  static void reset() {
    std::fflush(stdout);
    if (ftruncate(1, 0) != 0 || lseek(1, 0, SEEK_SET) != 0) std::abort();
  }

  static std::string take() {
    struct stat st;
    if (fstat(1, &st) != 0) std::abort();
    std::string s(static_cast<std::size_t>(st.st_size), '\0');
    if (!s.empty() && pread(1, &s[0], s.size(), 0) != static_cast<ssize_t>(s.size())) std::abort();
    return s;
  }
};

// --- The failure contract ---------------------------------------------------

enum Owner : unsigned {
  kExtrLine = kvcall::kPrintsExtr,
  kImprLine = kvcall::kPrintsImpr,
  kTlgtLine = kvcall::kPrintsTlgt
};

struct Diagnostic {
  Owner owner;
  int32_t code;  // the number on the line; xxxextr's code is 1
};

// Parses the whole of a call's output as exactly one diagnostic line: one
// blank, the routine's 19-character text, for xxximpr and xxxtlgt the code
// right-aligned in 12 characters, and the end of line.
inline bool parse_line(const std::string& s, Diagnostic* d) {
  using namespace kvlines;
  if (s == kLineExtr) {
    *d = Diagnostic{kExtrLine, 1};
    return true;
  }
  if (s.size() != kCodedLength || s.back() != '\n') return false;
  const std::string head = s.substr(0, kHeadLength);
  if (head == std::string(kLineImpr1, kHeadLength)) {
    d->owner = kImprLine;
  } else if (head == std::string(kLineTlgt1, kHeadLength)) {
    d->owner = kTlgtLine;
  } else {
    return false;
  }
  const std::string field = s.substr(kHeadLength, 12);
  char expect[16];
  d->code = static_cast<int32_t>(std::strtol(field.c_str(), nullptr, 10));
  std::snprintf(expect, sizeof expect, "%12d", static_cast<int>(d->code));
  return field == expect;
}

struct Outcome {
  int32_t status;
  int32_t ierr;  // kPreset for the entry without one
  std::string printed;
};

// The checks every function's outcome must pass. `lines` is the set of
// routines whose line the entry may print. Returns the diagnostic of a
// failure (owner 0 on success).
inline Diagnostic check_outcome(const char* entry, const Outcome& o, unsigned lines,
                                bool has_ierr) {
  KV_CHECK(o.status == 0 || o.status == 1, entry, "status is neither 0 nor 1");
  if (o.status == 0) {
    KV_CHECK(o.printed.empty(), entry, "printed something on success");
    KV_CHECK(o.ierr == kPreset, entry, "wrote ierr on success");
    return Diagnostic{Owner(0), 0};
  }
  Diagnostic d{};
  KV_CHECK(parse_line(o.printed, &d), entry, "failure without exactly one well-formed line");
  KV_CHECK((d.owner & lines) != 0, entry, "printed the line of a routine it does not call");
  switch (d.owner) {
    case kExtrLine:
      break;
    case kImprLine:
      KV_CHECK(d.code == 1 || d.code == 2, entry, "xxximpr code not 1 or 2");
      break;
    case kTlgtLine:
      KV_CHECK(d.code >= 1 && d.code <= 4, entry, "xxxtlgt code not 1..4");
      break;
  }
  if (has_ierr) {
    KV_CHECK(o.ierr == d.code, entry, "ierr differs from the code on the line");
  } else {
    KV_CHECK(o.ierr == kPreset, entry, "touched an ierr it does not have");
  }
  return d;
}

// The same checks, with what tests/common/calls.hpp says of the entry.
inline Diagnostic check_outcome(kvcall::Entry e, const Outcome& o) {
  return check_outcome(kvcall::kSymbol[e], o, kvcall::kShape[e].lines, kvcall::kShape[e].ierr);
}

// Runs `call` with output captured.
template <typename F>
Outcome run(F&& call) {
  Outcome o{0, kPreset, std::string()};
  Stdout::reset();
  o.status = call(&o.ierr);
  o.printed = Stdout::take();
  std::fflush(stdout);
  KV_CHECK(Stdout::take() == o.printed, "library", "line left unflushed in the stdio buffer");
  return o;
}

// An aliased call must behave exactly as the same call on separate copies
// of its inputs: same status, code and line, and the shared buffer must end
// as its initial contents with only the written outputs replaced.
inline void check_alias(const char* entry, const Outcome& plain, const Outcome& aliased,
                        const double* buf, const std::vector<double>& expected) {
  KV_CHECK(plain.status == aliased.status && plain.ierr == aliased.ierr &&
               plain.printed == aliased.printed,
           entry, "aliased call differs from the call on separate arrays");
  KV_CHECK(same_bits(buf, expected.data(), expected.size()), entry,
           "aliased call left different values than the call on separate arrays");
}

inline bool all_sentinel(const double* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (bits(p[i]) != bits(sentinel())) return false;
  return true;
}

// The fuzzer's one-time set-up, shared by every target.
#define KV_FUZZ_INIT                                   \
  extern "C" int LLVMFuzzerInitialize(int*, char***) { \
    ::kvfuzz::Stdout::install();                       \
    return 0;                                          \
  }

}  // namespace kvfuzz

#endif  // KESTROVANE_FUZZ_SUPPORT_HPP
