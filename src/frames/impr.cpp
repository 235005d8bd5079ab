#include "kernels.hpp"
#include "kestrovane.h"

using namespace kestrovane::detail;

extern "C" int32_t xxximpr(const double* frame_a, const double* frame_b, double* rotvec,
                           int32_t* ierr) noexcept {
  Vec3 r;
  if (impr(load_mat(frame_a), load_mat(frame_b), &r, ierr) != 0) return 1;
  store_vec(r, rotvec);
  return 0;
}
