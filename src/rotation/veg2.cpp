#include "kernels.hpp"
#include "kestrovane.h"

using namespace kestrovane::detail;

// `mode` is part of the calling sequence hosts already use; it selects
// nothing and is never read.
extern "C" void xxxveg2(const int32_t* /*mode*/, const double* vec, const double* mat,
                        double* res) noexcept {
  store_vec(veg2(load_vec(vec), load_mat(mat)), res);
}
