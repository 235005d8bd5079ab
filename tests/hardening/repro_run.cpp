// Runs every call of a corpus written by kv_repro_gen and prints, for each,
// "#index entry status ierr" and every output double as a hex bit pattern.
// The library's own diagnostic lines land on the same stream, just before
// the record of the call that printed them, so comparing two runs byte for
// byte compares the results and the lines together.
//
// A computed NaN is printed as "nan": which of two NaN operands an
// arithmetic operation passes on is up to the instruction's operand order,
// which the compiler may commute, so its sign and payload are not results.
// xxxstate copies patterns without arithmetic; its outputs are printed as
// they are, NaN payloads included.
//
// Usage: kv_repro_run CORPUS_FILE > RESULTS
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "cases.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FILE\n", argv[0]);
    return 2;
  }
  std::ifstream f(argv[1]);
  if (!f) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  std::string line;
  std::size_t index = 0;
  std::vector<double> out;
  while (std::getline(f, line)) {
    std::istringstream s(line);
    std::string name;
    kvhard::Case c;
    s >> name >> c.iv[0] >> c.iv[1] >> c.iv[2];
    c.entry = kvhard::entry_from_name(name);
    std::string hex;
    while (s >> hex) c.in.push_back(kvhard::from_bits(std::stoull(hex, nullptr, 16)));
    if (c.entry < 0 || !s.eof() || c.in.size() != kvhard::in_size(c.entry, c.iv)) {
      std::fprintf(stderr, "%s:%zu: malformed call\n", argv[1], index + 1);
      return 2;
    }
    out.assign(kvhard::out_size(c), 0.0);
    kvhard::init_out(c, out.data());
    int32_t ierr = kvhard::kPresetIerr;
    const int32_t status = kvhard::invoke(c, out.data(), &ierr);
    std::printf("#%zu %s %" PRId32 " %" PRId32, index, name.c_str(), status, ierr);
    for (double d : out) {
      if (c.entry != kvhard::kState && d != d) {
        std::fputs(" nan", stdout);
      } else {
        std::printf(" %016" PRIx64, kvhard::bits(d));
      }
    }
    std::putchar('\n');
    ++index;
  }

  // The long runs, each with its output once 16-byte aligned and once only
  // 8-byte aligned (the streamed path resolves one point on its own first
  // when the output is not 16-byte aligned); xxxtrcable also in place and in
  // short pieces. All must agree within the build; the hash of
  // the result goes to the record compared across builds.
  int bad = 0;
  std::size_t k = 0;
  for (const kvhard::Case& c : kvhard::large_cases()) {
    const std::size_t n = kvhard::out_size(c);
    std::vector<double> a(n), b(n + 1);
    int32_t ierr_a = kvhard::kPresetIerr, ierr_b = kvhard::kPresetIerr;
    kvhard::init_out(c, a.data());
    kvhard::init_out(c, b.data() + 1);
    const int32_t sa = kvhard::invoke(c, a.data(), &ierr_a);
    const int32_t sb = kvhard::invoke(c, b.data() + 1, &ierr_b);
    const uint64_t h = kvhard::hash_bits(a.data(), n);
    bool same = sa == sb && ierr_a == ierr_b && h == kvhard::hash_bits(b.data() + 1, n);
    if (c.entry == kvhard::kTrcable) {
      // The same points in short runs, which stay below any streaming
      // threshold, must give the same bits as the long run.
      const int32_t chunk = 4096;
      const int32_t npt = c.iv[0];
      const double* tail = c.in.data() + 3 * static_cast<std::size_t>(npt);  // origin, frame
      std::vector<double> pieces(n);
      for (int32_t i = 0; i < npt && same; i += chunk) {
        const int32_t m = npt - i < chunk ? npt - i : chunk;
        int32_t ierr_p = kvhard::kPresetIerr;
        kvhard::Case piece = kvhard::make(kvhard::kTrcable, {}, m);
        piece.in.assign(c.in.begin() + 3 * static_cast<std::ptrdiff_t>(i),
                        c.in.begin() + 3 * static_cast<std::ptrdiff_t>(i + m));
        piece.in.insert(piece.in.end(), tail, tail + 12);
        same =
            kvhard::invoke(piece, pieces.data() + 3 * static_cast<std::size_t>(i), &ierr_p) == sa;
      }
      same = same && h == kvhard::hash_bits(pieces.data(), n);
      kvhard::Case in_place = c;
      int32_t ierr_c = kvhard::kPresetIerr;
      const int32_t sc = kvhard::invoke(in_place, in_place.in.data(), &ierr_c);
      same = same && sc == sa && ierr_c == ierr_a && h == kvhard::hash_bits(in_place.in.data(), n);
    }
    if (!same) {
      std::fprintf(stderr,
                   "long run %zu (%s): results depend on alignment, aliasing or run length\n", k,
                   kvhard::entry_name(c.entry));
      bad = 1;
    }
    std::printf("#long%zu %s %" PRId32 " %" PRId32 " %zu doubles, hash %016" PRIx64 "\n", k,
                kvhard::entry_name(c.entry), sa, ierr_a, n, h);
    ++k;
  }
  return (std::fflush(stdout) == 0 && bad == 0) ? 0 : 1;
}
