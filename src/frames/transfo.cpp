#include "kernels.hpp"
#include "kestrovane.h"

using namespace kestrovane::detail;

extern "C" int32_t xxxtransfo(const double* frame_a, const double* frame_b, double* mat) noexcept {
  // No code reaches the caller: the line printed by xxximpr or xxxextr is
  // the whole report.
  int32_t scratch = 0;
  Vec3 v;
  if (impr(load_mat(frame_a), load_mat(frame_b), &v, &scratch) != 0) return 1;
  const double theta = length(v);
  // Normalising and rescaling is not an identity in floating point; it is
  // kept so the matrix is the rotation xxxaxis applies at ratio 1.
  Vec3 u{0.0, 0.0, 1.0};
  if (theta > 0.0) u = Vec3{v.x / theta, v.y / theta, v.z / theta};
  store_mat(rotm(Vec3{theta * u.x, theta * u.y, theta * u.z}), mat);
  return 0;
}
