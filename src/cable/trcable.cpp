#include "kernels.hpp"
#include "kestrovane.h"

using namespace kestrovane::detail;

extern "C" int32_t xxxtrcable(const int32_t* npt, const double* points, const double* origin,
                              const double* frame, double* local, int32_t* ierr) noexcept {
  const Mat3 id = identity();
  Vec3 v;
  // The frame is checked before the count is looked at, so an unsound frame
  // is reported even for an empty run.
  if (impr(id, load_mat(frame), &v, ierr) != 0) return 1;

  // The frame used is the rotation rebuilt from its rotation vector, not the
  // frame as given. The product with the identity is kept: it can turn a -0
  // of the rebuilt matrix into +0, and that sign reaches zero outputs.
  const Mat3 m = prod(id, rotm(v));

  // Origin read once, before any output is written, so `local` may overlap
  // it without feeding early results back into later offsets.
  const Vec3 o = load_vec(origin);
  const int32_t n = *npt;
  for (int32_t i = 0; i < n; ++i) {
    const double* p = points + 3 * static_cast<std::ptrdiff_t>(i);
    const Vec3 d{p[0] - o.x, p[1] - o.y, p[2] - o.z};
    store_vec(veg2(d, m), local + 3 * static_cast<std::ptrdiff_t>(i));
  }
  return 0;
}
