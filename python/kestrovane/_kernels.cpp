// The library's kernels behind plain C functions for the extension: the same
// sources as the exported entries (src/boundary/entries.cpp), the same
// loads and stores, but a fault is returned, not reported. Built with the
// library's floating-point flags, so every bit is the entry's.
#include "_kernels.h"

#include "algebra/linear.hpp"
#include "cable/local_points.hpp"
#include "frames/partial_rotation.hpp"
#include "frames/relative_rotation.hpp"
#include "frames/tangent_frame.hpp"
#include "rotation/rotation_matrix.hpp"
#include "rotation/rotation_vector.hpp"

using namespace kestrovane::detail;

namespace {

int32_t fault_value(const Fault& f) noexcept {
  switch (f.check) {
    case Check::rotation_vector:
      return KVK_FAULT(KVK_CHECK_ROTATION_VECTOR, f.code);
    case Check::frame_pair:
      return KVK_FAULT(KVK_CHECK_FRAME_PAIR, f.code);
    case Check::tangent_frame:
      return KVK_FAULT(KVK_CHECK_TANGENT_FRAME, f.code);
    case Check::none:
      break;
  }
  return 0;
}

}  // namespace

extern "C" void kvk_rotm(const double* rotvec, double* mat) {
  store_matrix(rotation_matrix(load_vector(rotvec)), mat);
}

extern "C" int32_t kvk_extr(const double* mat, double* rotvec) {
  const Outcome<Vec3> r = rotation_vector_of(load_matrix(mat));
  if (r.fault.raised()) return fault_value(r.fault);
  store_vector(r.value, rotvec);
  return 0;
}

extern "C" int32_t kvk_impr(const double* frame_a, const double* frame_b, double* rotvec) {
  const Outcome<Vec3> r = relative_rotation(load_matrix(frame_a), load_matrix(frame_b));
  if (r.fault.raised()) return fault_value(r.fault);
  store_vector(r.value, rotvec);
  return 0;
}

extern "C" int32_t kvk_axis(const double* frame_a, const double* frame_b, const double* ratio,
                            double* frame_c, double* angle) {
  const Mat3 a = load_matrix(frame_a);
  const double fraction = *ratio;
  const Outcome<Vec3> relative = relative_rotation(a, load_matrix(frame_b));
  if (relative.fault.raised()) return fault_value(relative.fault);
  const PartialRotation turn = partial_rotation(relative.value, fraction);
  store_matrix(product(a, turn.matrix), frame_c);
  *angle = turn.full_angle;
  return 0;
}

extern "C" int32_t kvk_transfo(const double* frame_a, const double* frame_b, double* mat) {
  const Outcome<Vec3> relative = relative_rotation(load_matrix(frame_a), load_matrix(frame_b));
  if (relative.fault.raised()) return fault_value(relative.fault);
  store_matrix(partial_rotation(relative.value, 1.0).matrix, mat);
  return 0;
}

extern "C" int32_t kvk_tlgt(const double* tangent, const double* ref, double* frame) {
  const TangentFrame r = tangent_frame(load_vector(tangent), load_vector(ref));
  store_tangent_frame(r, frame);
  return fault_value(r.fault);
}

extern "C" void kvk_prod(const double* mat_a, const double* mat_b, double* mat_c) {
  store_matrix(product(load_matrix(mat_a), load_matrix(mat_b)), mat_c);
}

extern "C" void kvk_veg2(const double* vec, const double* mat, double* res) {
  store_vector(components_along_columns(load_vector(vec), load_matrix(mat)), res);
}

extern "C" int32_t kvk_trcable_frame(const double* frame, double* resolved) {
  const Outcome<Mat3> r = resolving_frame(load_matrix(frame));
  if (r.fault.raised()) return fault_value(r.fault);
  store_matrix(r.value, resolved);
  return 0;
}

extern "C" void kvk_trcable_points(int32_t count, const double* points, const double* origin,
                                   const double* resolved, double* local) {
  resolve_points(count, points, load_vector(origin), load_matrix(resolved), local);
}

namespace {

// numpy's row-by-row 3x3 to the kernels' column-by-column one and back:
// moves of whole doubles, so no bit changes.
Mat3 load_rows(const double* p) noexcept {
  Mat3 a;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a.m[r + 3 * c] = p[3 * r + c];
  return a;
}

void store_rows(const Mat3& a, double* p) noexcept {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) p[3 * r + c] = a.m[r + 3 * c];
}

}  // namespace

extern "C" void kvk_rotm_rows(int64_t count, const double* rotvec, double* mat) {
  for (int64_t k = 0; k < count; ++k)
    store_rows(rotation_matrix(load_vector(rotvec + 3 * k)), mat + 9 * k);
}

extern "C" int64_t kvk_extr_rows(int64_t count, const double* mat, double* rotvec, int32_t* fault) {
  for (int64_t k = 0; k < count; ++k) {
    const Outcome<Vec3> r = rotation_vector_of(load_rows(mat + 9 * k));
    if (r.fault.raised()) {
      *fault = fault_value(r.fault);
      return k;
    }
    store_vector(r.value, rotvec + 3 * k);
  }
  return count;
}

extern "C" int64_t kvk_axis_rows(int64_t count, const double* frame_a, const double* frame_b,
                                 const double* ratio, double* frame_c, double* angle,
                                 int32_t* fault) {
  for (int64_t k = 0; k < count; ++k) {
    const Mat3 a = load_rows(frame_a + 9 * k);
    const double fraction = ratio[k];
    const Outcome<Vec3> relative = relative_rotation(a, load_rows(frame_b + 9 * k));
    if (relative.fault.raised()) {
      *fault = fault_value(relative.fault);
      return k;
    }
    const PartialRotation turn = partial_rotation(relative.value, fraction);
    store_rows(product(a, turn.matrix), frame_c + 9 * k);
    angle[k] = turn.full_angle;
  }
  return count;
}

#if KESTROVANE_MATH_PORTABLE
extern "C" int kvk_portable(void) { return 1; }
#else
extern "C" int kvk_portable(void) { return 0; }
#endif
