#include "kernels.hpp"
#include "kestrovane.h"

using namespace kestrovane::detail;

extern "C" void xxxprod(const double* mat_a, const double* mat_b, double* mat_c) noexcept {
  store_mat(prod(load_mat(mat_a), load_mat(mat_b)), mat_c);
}
