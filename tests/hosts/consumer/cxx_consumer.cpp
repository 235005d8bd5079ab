// A C++ host built against the installed package (find_package). It runs the
// typical request -- the frame a quarter of the way from A to B, a quarter
// turn about z -- and one call the library rejects, and prints a transcript
// that the test compares line for line, the library's diagnostic line
// included. Exit status 0 only if every result checked out.
#include <kestrovane.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

using Frame = std::array<double, 9>;

// The header gives C++ callers noexcept entries and fixed-width integers.
static_assert(noexcept(xxxaxis(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)));
static_assert(
    std::is_same_v<decltype(xxxaxis(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)),
                   std::int32_t>);

int failures = 0;

void expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "FAIL: %s\n", what);
    ++failures;
  }
}

bool near(double actual, double expected) {
  return std::fabs(actual - expected) <= 4 * std::numeric_limits<double>::epsilon();
}

}  // namespace

int main() {
  std::printf("marker %d\n", static_cast<int>(TOLVENARK_ZENT_INTERNAL_Kestrovane()));

  const Frame a{1, 0, 0, 0, 1, 0, 0, 0, 1};   // reference axes
  const Frame b{0, 1, 0, -1, 0, 0, 0, 0, 1};  // a quarter turn about z
  const double ratio = 0.25;
  Frame c{};
  double angle = 0.0;
  std::int32_t ierr = 99;  // never cleared on success
  std::int32_t status = xxxaxis(a.data(), b.data(), &ratio, c.data(), &angle, &ierr);
  std::printf("typical request: status %d, ierr %d\n", static_cast<int>(status),
              static_cast<int>(ierr));

  // An eighth of a turn about z, column by column.
  const double co = std::cos(std::atan(1.0) / 2), si = std::sin(std::atan(1.0) / 2);
  const Frame expected{co, si, 0, -si, co, 0, 0, 0, 1};
  for (std::size_t i = 0; i < 9; ++i) expect(near(c[i], expected[i]), "frame_c of the request");
  expect(near(angle, 2 * std::atan(1.0)), "angle of the request");

  // Frame B stretched by 1.2: rejected by xxximpr with code 1, outputs kept.
  const Frame stretched{1.2, 0, 0, 0, 1.2, 0, 0, 0, 1.2};
  const Frame before = c;
  const double angle_before = angle;
  std::fflush(stdout);
  status = xxxaxis(a.data(), stretched.data(), &ratio, c.data(), &angle, &ierr);
  std::printf("rejected call: status %d, ierr %d\n", static_cast<int>(status),
              static_cast<int>(ierr));
  expect(std::memcmp(c.data(), before.data(), sizeof c) == 0, "frame_c untouched on failure");
  expect(std::memcmp(&angle, &angle_before, sizeof angle) == 0, "angle untouched on failure");
  return failures == 0 ? 0 : 1;
}
