#include <cstddef>
#include <cstring>

#include "kestrovane.h"

namespace {

// Copies go through memcpy so every value moves as its 64-bit pattern and
// never through floating-point arithmetic: signalling NaNs stay signalling,
// payloads and -0 pass unchanged.
constexpr std::size_t kPos = 3 * sizeof(double);
constexpr std::size_t kFrame = 9 * sizeof(double);

}  // namespace

extern "C" void xxxstate(const int32_t* mode, const int32_t* slot, const int32_t* npoint,
                         double* pos_store, double* frame_store, double* pos,
                         double* frames) noexcept {
  const std::ptrdiff_t n = *npoint;
  if (n <= 0) return;
  const std::ptrdiff_t s = *slot;
  if (*mode == 0) {
    for (std::ptrdiff_t i = 0; i < n; ++i)
      std::memcpy(pos + 3 * i, pos_store + 9 * i + 3 * s, kPos);
    for (std::ptrdiff_t i = 0; i < n; ++i)
      std::memcpy(frames + 9 * i, frame_store + 27 * i + 9 * s, kFrame);
  } else {
    for (std::ptrdiff_t i = 0; i < n; ++i)
      std::memcpy(pos_store + 9 * i + 3 * s, pos + 3 * i, kPos);
    for (std::ptrdiff_t i = 0; i < n; ++i)
      std::memcpy(frame_store + 27 * i + 9 * s, frames + 9 * i, kFrame);
  }
}
