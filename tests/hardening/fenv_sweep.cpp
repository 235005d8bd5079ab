// Every entry in every floating-point environment a host can set (four
// rounding modes, flush-to-zero and denormals-are-zero off or on: sixteen),
// over the hardening corpus and the arguments that reach every table row
// and every reduction of the sine, cosine and arccosine: every row of the
// direct table at its angle and at the ends of its range, half turns, the
// steps of the reduced table, the arccosine's rows, rotation angles from
// subnormal up to the overflow of the length, subnormal vectors.
//
// Results are promised only for the default environment, so in the others
// this checks what still holds: every call returns, its status is 0 or 1,
// a failure prints exactly its one well-formed line with the code in ierr,
// and the outputs a failure must leave alone are untouched. Built with
// AddressSanitizer (scripts/check-hardening.sh does, in both math modes),
// it also shows that no call reads outside an array or a table.
//
// In the default environment every bit must equal that of the same call
// made outside any change of environment.
//
// Usage: kv_fenv_sweep
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/fpenv.hpp"
#include "../common/lines.hpp"
#include "cases.hpp"
#include "output_file.hpp"

namespace {

using namespace kvhard;

// The arguments that reach the rows and reductions: angles as rotation
// vectors, along an axis and spread over all three components.
void angle_cases(std::vector<Case>& c) {
  std::vector<double> angles;
  auto around = [&angles](double t) { kvfenv::push_around(angles, t, 2); };
  kvfenv::push_direct_rows(angles, 404, 2);
  around(kPi);
  around(kPi / 2);
  for (int k = 0; k <= 2048; k += 3) around(k * (kPi / 512));  // the reduced table's steps
  for (int k = 1; k <= 64; ++k) around(k * kPi);               // half turns beyond the first
  for (int e = -1074; e <= 511; e += 3) angles.push_back(std::ldexp(1.0, e));
  angles.push_back(1.3e154);
  for (double t : angles) {
    c.push_back(make(kRotm, {t, 0.0, 0.0}));
    c.push_back(make(kRotm, {-0.0, -t, 0.0}));
    const double s = t * 0.5773502691896258;
    c.push_back(make(kRotm, {s, -s, s}));
  }
  // Large angles through xxxaxis: the ratio scales a quarter turn.
  const M9 id = diag(1, 1, 1);
  const M9 quarter = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  for (int e = -60; e <= 500; e += 7)
    c.push_back(make(kAxis, cat({id, quarter, {std::ldexp(1.0, e)}})));
}

// Rotations about z whose cosine falls on every row of the arccosine's
// table and at both ends of its range, half turns included.
void cosine_cases(std::vector<Case>& c) {
  for (int j = 0; j <= 256; ++j) {
    for (double d : {0.0, 0.5 / 128, -0.5 / 128, 0x1p-52, -0x1p-52}) {
      const double cs = j / 128.0 - 1.0 + d;
      if (!(cs >= -1.0 && cs <= 1.0)) continue;
      const double sn = std::sqrt((1.0 - cs) * (1.0 + cs));
      const M9 m = {cs, sn, 0, -sn, cs, 0, 0, 0, 1};
      c.push_back(make(kExtr, m));
      c.push_back(make(kImpr, cat({diag(1, 1, 1), m})));
      c.push_back(make(kTrcable, cat({{1, 2, 3}, {0.5, 0, 0}, m}), 1));
    }
  }
  // Exact half turns about each axis and about a diagonal.
  for (const M9& m : {diag(1, -1, -1), diag(-1, 1, -1), diag(-1, -1, 1)}) {
    c.push_back(make(kExtr, m));
    c.push_back(make(kTransfo, cat({diag(1, 1, 1), m})));
  }
}

// Tangent frames from tiny, subnormal and huge vectors: the lengths whose
// squares flush to zero under FTZ or DAZ.
void vector_cases(std::vector<Case>& c) {
  const double tiny[] = {1e-320, 4.9e-324, 1e-310,   1e-200, 1.6e-162, 1e-160,
                         3e-155, 1.4e-154, 1.5e-154, 2e-154, 1e-150,   1.3e154};
  for (double a : tiny) {
    c.push_back(make(kTlgt, {a, a * 0.5, a * 0.25, 0.0, 1.0, 0.0}));
    c.push_back(make(kTlgt, {1.0, 0.0, 0.0, a, a, -a}));
    c.push_back(make(kRotm, {a, a, -a}));
  }
}

struct Run {
  int32_t status;
  int32_t ierr;
  std::vector<uint64_t> out;
  std::string printed;
};

Run call(const Case& c, int fd) {
  std::vector<double> out(out_size(c));
  init_out(c, out.data());
  Run r;
  r.ierr = kPresetIerr;
  const off_t before = written(fd);
  r.status = invoke(c, out.data(), &r.ierr);
  r.printed = read_range(fd, before, written(fd));
  for (double d : out) r.out.push_back(bits(d));
  return r;
}

// Whether the line a failed call printed is one its entry may print (its
// own or an inner routine's, kvcall::kShape), with the code that line
// stands for in ierr, or ierr left alone for an entry that has none.
bool line_fits(const Case& c, const Run& r) {
  using namespace kvlines;
  struct Known {
    const char* line;
    unsigned owner;
    int32_t code;
  };
  static const Known kKnown[] = {
      {kLineExtr, kvcall::kPrintsExtr, 1},  {kLineImpr1, kvcall::kPrintsImpr, 1},
      {kLineImpr2, kvcall::kPrintsImpr, 2}, {kLineTlgt1, kvcall::kPrintsTlgt, 1},
      {kLineTlgt2, kvcall::kPrintsTlgt, 2}, {kLineTlgt3, kvcall::kPrintsTlgt, 3},
      {kLineTlgt4, kvcall::kPrintsTlgt, 4}};
  unsigned owner = 0;
  int32_t code = 0;
  for (const Known& k : kKnown) {
    if (r.printed == k.line) owner = k.owner, code = k.code;
  }
  const kvcall::Shape& e = kvcall::kShape[c.entry];
  return (owner & e.lines) != 0 && r.ierr == (e.ierr ? code : kPresetIerr);
}

// What a failure leaves: every output untouched, but xxxtlgt's faults 3
// (columns 1 and 3 written) and 4 (the whole frame).
bool failure_outputs_fit(const Case& c, const Run& r) {
  for (std::size_t i = 0; i < r.out.size(); ++i) {
    const bool kept = r.out[i] == kSentinelBits;
    bool may_write = false;
    if (c.entry == kTlgt && r.ierr == 3) may_write = i < 3 || i >= 6;
    if (c.entry == kTlgt && r.ierr == 4) may_write = true;
    if (!kept && !may_write) return false;
    if (kept && c.entry == kTlgt && r.ierr == 3 && i < 3) return false;  // column 1 is t
  }
  return true;
}

}  // namespace

int main() {
  std::vector<Case> corpus = make_corpus(0x66656e7673776565ULL, 4);
  angle_cases(corpus);
  cosine_cases(corpus);
  vector_cases(corpus);

  char name[] = "/tmp/kv-fenv-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) {
    std::perror("mkstemp");
    return 2;
  }
  unlink(name);
  std::fflush(stdout);
  if (dup2(fd, 1) < 0) {
    std::perror("redirecting standard output");
    return 2;
  }

  std::vector<Run> plain;
  plain.reserve(corpus.size());
  for (const Case& c : corpus) plain.push_back(call(c, fd));

  // Per environment: the calls that fail, and those whose status, code,
  // outputs or line differ from the default environment's in any bit (not a
  // fault: a measure of how far each environment moves the results).
  long faults = 0, calls = 0, failures[kvfenv::kCount] = {}, moved[kvfenv::kCount] = {};
  for (unsigned k = 0; k < kvfenv::kCount; ++k) {
    for (std::size_t i = 0; i < corpus.size(); ++i) {
      const Case& c = corpus[i];
      Run r;
      {
        const kvfenv::Scope env(k);
        r = call(c, fd);
      }
      ++calls;
      const Run& p = plain[i];
      const bool differs =
          r.status != p.status || r.ierr != p.ierr || r.out != p.out || r.printed != p.printed;
      if (differs) ++moved[k];
      const char* what = nullptr;
      if (c.entry == kMarker) {
        if (r.status != 1 || !r.printed.empty()) what = "marker did more than return 1";
      } else if (r.status != 0 && r.status != 1) {
        what = "status neither 0 nor 1";
      } else if (r.status == 0) {
        if (!r.printed.empty())
          what = "printed on success";
        else if (r.ierr != kPresetIerr)
          what = "wrote ierr on success";
      } else {
        ++failures[k];
        if (!line_fits(c, r))
          what = "failure without its one well-formed line and code";
        else if (!failure_outputs_fit(c, r))
          what = "failure wrote an output it must leave";
      }
      if (what == nullptr && k == 0 && differs)
        what = "default environment differs from the same call outside any change";
      if (what != nullptr && faults++ < 20)
        std::fprintf(stderr, "%s, call %zu (%s): %s\n", kvfenv::name(k).c_str(), i,
                     entry_name(c.entry), what);
    }
  }
  std::fprintf(stderr,
               "%u environments x %zu calls = %ld calls; failures per environment:", kvfenv::kCount,
               corpus.size(), calls);
  for (unsigned k = 0; k < kvfenv::kCount; ++k) std::fprintf(stderr, " %ld", failures[k]);
  std::fprintf(stderr, "; calls with any bit moved from the default:");
  for (unsigned k = 0; k < kvfenv::kCount; ++k) std::fprintf(stderr, " %ld", moved[k]);
  std::fprintf(stderr, "; %ld contract violations\n", faults);
  return faults == 0 ? 0 : 1;
}
