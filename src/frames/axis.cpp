#include "kernels.hpp"
#include "kestrovane.h"

using namespace kestrovane::detail;

extern "C" int32_t xxxaxis(const double* frame_a, const double* frame_b, const double* ratio,
                           double* frame_c, double* angle, int32_t* ierr) noexcept {
  const Mat3 a = load_mat(frame_a);
  const double r = *ratio;
  Vec3 v;
  if (impr(a, load_mat(frame_b), &v, ierr) != 0) return 1;
  const double theta = length(v);
  // Without a relative rotation any axis will do; ratio * 0 keeps it idle.
  // A NaN angle is "not positive" and also lands here.
  Vec3 u{0.0, 0.0, 1.0};
  if (theta > 0.0) u = Vec3{v.x / theta, v.y / theta, v.z / theta};
  const double phi = r * theta;
  const Mat3 c = prod(a, rotm(Vec3{phi * u.x, phi * u.y, phi * u.z}));
  store_mat(c, frame_c);
  *angle = theta;
  return 0;
}
