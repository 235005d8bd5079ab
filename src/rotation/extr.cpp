#include "kernels.hpp"
#include "kestrovane.h"

using namespace kestrovane::detail;

extern "C" int32_t xxxextr(const double* mat, double* rotvec, int32_t* ierr) noexcept {
  Vec3 r;
  if (extr(load_mat(mat), &r, ierr) != 0) return 1;
  store_vec(r, rotvec);
  return 0;
}
