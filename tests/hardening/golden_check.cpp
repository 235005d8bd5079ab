// Holds this build of the library against the golden corpus.
//   kv_golden_check GOLDEN_FILE SCRATCH_FILE
// Status, code, printed bytes and every output double must be as recorded;
// a computed NaN may come out as any NaN (which operand's NaN an operation
// passes on is the compiler's choice), a NaN that xxxstate copies or an
// output left untouched may not. Built with KV_GOLDEN_EXACT_MATH=0, for a
// platform math library other than the one that made the corpus, the
// output doubles of the entries that use its sine, cosine or arccosine may
// differ by what a few ulps in those functions can cause; such calls are
// counted. Everything else is still held exactly: status, code and printed
// line (every check the entries make comes before their first call of the
// math library), which outputs are written, NaN for NaN, infinities.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "golden.hpp"

#ifndef KV_GOLDEN_EXACT_MATH
#error "KV_GOLDEN_EXACT_MATH must say whether the platform math library made the corpus"
#endif

namespace {

bool same_output(int entry, double expected, double actual) {
  if (kvhard::bits(expected) == kvhard::bits(actual)) return true;
  const bool copied = entry == kvhard::kState || kvhard::bits(expected) == kvhard::kSentinelBits;
  return !copied && std::isnan(expected) && std::isnan(actual) &&
         kvhard::bits(actual) != kvhard::kSentinelBits;
}

// Whether an output that passed through another math library's sine,
// cosine or arccosine is as close to the recorded one as a few ulps in those
// functions allow. Measured against the call's scale (its largest input or
// output, at least 1): one ulp in them (other_libm.c's stand-in) moves an
// output by up to about 2^-40 of it, near a half turn included, so 2^-30
// leaves room for a library a few ulps off, while a wrong formula, sign or
// element lands far outside it.
bool close_output(double expected, double actual, double scale) {
  if (std::isnan(expected) || std::isnan(actual))
    return std::isnan(expected) && std::isnan(actual) &&
           kvhard::bits(actual) != kvhard::kSentinelBits;
  if (std::isinf(expected) || std::isinf(actual)) return expected == actual;
  return std::fabs(actual - expected) <= 0x1p-30 * scale;
}

double scale_of(const kvgolden::Record& r) {
  double s = 1.0;
  for (const std::vector<double>* v : {&r.call.in, &r.out})
    for (double d : *v)
      if (std::isfinite(d) && std::fabs(d) > s) s = std::fabs(d);
  return s;
}

// What differs, or an empty string. `*approximate` is set when the only
// differences are outputs within close_output's bound (checked only when
// `allow_close`).
std::string difference(const kvgolden::Record& want, const kvgolden::Record& got, bool allow_close,
                       bool* approximate) {
  *approximate = false;
  if (want.status != got.status || want.ierr != got.ierr)
    return "status " + std::to_string(got.status) + " ierr " + std::to_string(got.ierr) +
           ", recorded " + std::to_string(want.status) + " " + std::to_string(want.ierr);
  const double scale = scale_of(want);
  for (std::size_t i = 0; i < want.out.size(); ++i) {
    if (same_output(want.call.entry, want.out[i], got.out[i])) continue;
    const bool untouched = kvhard::bits(want.out[i]) == kvhard::kSentinelBits;
    if (allow_close && !untouched && close_output(want.out[i], got.out[i], scale)) {
      *approximate = true;
      continue;
    }
    char what[96];
    std::snprintf(what, sizeof what, "output %zu: %016" PRIx64 ", recorded %016" PRIx64, i,
                  kvhard::bits(got.out[i]), kvhard::bits(want.out[i]));
    return what;
  }
  if (want.printed != got.printed)
    return "printed \"" + kvgolden::escaped(got.printed) + "\", recorded \"" +
           kvgolden::escaped(want.printed) + "\"";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s GOLDEN_FILE SCRATCH_FILE\n", argv[0]);
    return 2;
  }
  std::ifstream f(argv[1], std::ios::binary);
  if (!f) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  kvgolden::PrintedBytes printed(argv[2]);
  if (!printed.ok()) {
    std::fprintf(stderr, "cannot send standard output to %s\n", argv[2]);
    return 2;
  }
  const bool exact_math = KV_GOLDEN_EXACT_MATH != 0;
  long calls = 0, failures = 0, math_differences = 0;
  std::string line;
  while (std::getline(f, line)) {
    ++calls;
    kvgolden::Record want;
    if (!kvgolden::parse(line, &want)) {
      std::fprintf(stderr, "%s:%ld: malformed record\n", argv[1], calls);
      return 2;
    }
    const bool allow_close = !exact_math && kvgolden::uses_platform_math(want.call.entry);
    bool approximate = false;
    const std::string what =
        difference(want, kvgolden::run(want.call, printed), allow_close, &approximate);
    if (what.empty()) {
      if (approximate) ++math_differences;
      continue;
    }
    if (++failures <= 20)
      std::fprintf(stderr, "%s:%ld: %s: %s\n", argv[1], calls, kvhard::entry_name(want.call.entry),
                   what.c_str());
  }
  if (calls == 0) {
    std::fprintf(stderr, "%s holds no calls\n", argv[1]);
    return 2;
  }
  std::fprintf(stderr, "%ld calls, %ld differ from the golden corpus", calls, failures);
  if (!exact_math)
    std::fprintf(stderr,
                 "; %ld calls of entries using the platform math library differ within "
                 "its rounding (counted, not required here)",
                 math_differences);
  std::fputc('\n', stderr);
  return failures == 0 ? 0 : 1;
}
