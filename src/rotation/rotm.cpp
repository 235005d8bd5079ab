#include "kernels.hpp"
#include "kestrovane.h"

using namespace kestrovane::detail;

extern "C" void xxxrotm(const double* rotvec, double* mat) noexcept {
  store_mat(rotm(load_vec(rotvec)), mat);
}
