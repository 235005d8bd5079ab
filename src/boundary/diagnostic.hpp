// The one writer of diagnostic lines. Internal: hidden from the export table.
#ifndef KESTROVANE_DIAGNOSTIC_HPP
#define KESTROVANE_DIAGNOSTIC_HPP

#include <cstdint>

namespace kestrovane::detail {

// Each text is 19 characters, trailing blank included, and is written as is.
inline constexpr char kTextExtr[] = "***xxxextr* ERROR: ";
inline constexpr char kTextImpr[] = "***xxximpr* ERROR: ";
inline constexpr char kTextTlgt[] = "***xxxtlgt* ERROR: ";

// Width of the right-aligned field that holds an error code.
inline constexpr int kCodeWidth = 12;

// Writes " " + text [+ code right-aligned in kCodeWidth] + "\n" to stdout in a
// single stdio call and flushes, so a line is never split by another thread's
// output and appears in order with the host's own stdio writes. Faults are
// rare: this is deliberately out of line, away from the numerical kernels.
void write_diagnostic(const char* text) noexcept;
void write_diagnostic(const char* text, int32_t code) noexcept;

}  // namespace kestrovane::detail

#endif  // KESTROVANE_DIAGNOSTIC_HPP
