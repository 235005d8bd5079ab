#include "boundary/diagnostic.hpp"

#include <cstddef>
#include <cstdio>

namespace kestrovane::detail {

namespace {

// The line is assembled by hand rather than with printf: no locale, no
// format parsing, and nothing that could allocate.
void emit(const char* text, bool with_code, int32_t code) noexcept {
  char line[64];
  std::size_t n = 0;
  line[n++] = ' ';
  for (const char* p = text; *p != '\0'; ++p) line[n++] = *p;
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
  std::fwrite(line, 1, n, stdout);
  std::fflush(stdout);
}

}  // namespace

void write_diagnostic(const char* text) noexcept { emit(text, false, 0); }

void write_diagnostic(const char* text, int32_t code) noexcept { emit(text, true, code); }

}  // namespace kestrovane::detail
