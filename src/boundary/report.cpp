#include "boundary/report.hpp"

#include <cstddef>
#include <cstdio>
#include <cwchar>

namespace kestrovane::detail {

namespace {

// Each text is 19 characters, trailing blank included, and is written as is.
constexpr char kTextRotationVector[] = "***xxxextr* ERROR: ";
constexpr char kTextFramePair[] = "***xxximpr* ERROR: ";
constexpr char kTextTangentFrame[] = "***xxxtlgt* ERROR: ";

// Width of the right-aligned field that holds an error code.
constexpr int kCodeWidth = 12;

// Writes " " + text [+ code right-aligned in kCodeWidth] + "\n" to stdout in
// a single stdio call and flushes, so a line is never split by another
// thread's output and appears in order with the host's own stdio writes.
// The line is assembled by hand rather than with printf: no locale, no
// format parsing, and nothing that could allocate.
//
// A stream has one orientation for life: byte functions fail on a stdout
// the host has made wide (fwide, wprintf), and a byte write orients an
// unoriented one. So the line goes through the wide interface when stdout
// is already wide, and as bytes otherwise, which orients an unoriented
// stdout to bytes as the host's own first printf would. The line is ASCII,
// so every locale converts it unchanged. (The Windows C runtime has no
// orientation: bytes always.)
void write_line(const char* text, bool with_code, int32_t code) noexcept {
  char line[64];
  std::size_t n = 0;
  line[n++] = ' ';
  for (const char* c = text; *c != '\0'; ++c) line[n++] = *c;
  if (with_code) {
    // Codes are small positive numbers (1 to 4), so plain decimal digits.
    char digits[10];
    int nd = 0;
    uint32_t rest = static_cast<uint32_t>(code);
    do {
      digits[nd++] = static_cast<char>('0' + rest % 10u);
      rest /= 10u;
    } while (rest != 0u);
    for (int pad = kCodeWidth - nd; pad > 0; --pad) line[n++] = ' ';
    while (nd > 0) line[n++] = digits[--nd];
  }
  line[n++] = '\n';
#if !defined(_WIN32)
  if (std::fwide(stdout, 0) > 0) {  // asks, never sets
    wchar_t wide[sizeof line + 1];
    for (std::size_t k = 0; k < n; ++k) wide[k] = static_cast<wchar_t>(line[k]);
    wide[n] = L'\0';
    std::fputws(wide, stdout);
    std::fflush(stdout);
    return;
  }
#endif
  std::fwrite(line, 1, n, stdout);
  std::fflush(stdout);
}

}  // namespace

int32_t report_line(const Fault& fault) noexcept {
  switch (fault.check) {
    case Check::rotation_vector:  // its only fault needs no code on the line
      write_line(kTextRotationVector, false, 0);
      break;
    case Check::frame_pair:
      write_line(kTextFramePair, true, fault.code);
      break;
    case Check::tangent_frame:
      write_line(kTextTangentFrame, true, fault.code);
      break;
    case Check::none:
      break;
  }
  return 1;
}

int32_t report(const Fault& fault, int32_t* ierr) noexcept {
  *ierr = fault.code;
  return report_line(fault);
}

}  // namespace kestrovane::detail
