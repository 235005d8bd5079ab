// The exported entries. Each loads its inputs, runs its kernel and stores
// the results, or hands a fault to report(); all inputs are loaded before
// any output is stored, which is what makes the documented aliasing safe.
#include <cstddef>
#include <cstdint>

#include "algebra/linear.hpp"
#include "boundary/report.hpp"
#include "cable/local_points.hpp"
#include "cable/slots.hpp"
#include "frames/partial_rotation.hpp"
#include "frames/relative_rotation.hpp"
#include "frames/tangent_frame.hpp"
#include "kestrovane.h"
#include "math/cpu_fma.hpp"
#include "math/math_mode.hpp"
#include "rotation/rotation_matrix.hpp"
#include "rotation/rotation_vector.hpp"

using namespace kestrovane;
using namespace kestrovane::detail;

// --- entries with math ---------------------------------------------------
//
// The bodies of the entries that call the sine, cosine and arccosine, for
// a math policy (math_mode.hpp).

namespace {

template <class Math>
[[gnu::always_inline]] inline void rotm_body(const double* rotvec, double* mat) noexcept {
  store_matrix(rotation_matrix<Math>(load_vector(rotvec)), mat);
}

template <class Math>
[[gnu::always_inline]] inline int32_t extr_body(const double* mat, double* rotvec,
                                                int32_t* ierr) noexcept {
  const Outcome<Vec3> r = rotation_vector_of<Math>(load_matrix(mat));
  if (r.fault.raised()) return report(r.fault, ierr);
  store_vector(r.value, rotvec);
  return 0;
}

template <class Math>
[[gnu::always_inline]] inline int32_t impr_body(const double* frame_a, const double* frame_b,
                                                double* rotvec, int32_t* ierr) noexcept {
  const Outcome<Vec3> r = relative_rotation_of_frames<Math>(frame_a, frame_b);
  if (r.fault.raised()) return report(r.fault, ierr);
  store_vector(r.value, rotvec);
  return 0;
}

template <class Math>
[[gnu::always_inline]] inline int32_t axis_body(const double* frame_a, const double* frame_b,
                                                const double* ratio, double* frame_c, double* angle,
                                                int32_t* ierr) noexcept {
  const double fraction = *ratio;
  const Outcome<Vec3> relative = relative_rotation_of_frames<Math>(frame_a, frame_b);
  if (relative.fault.raised()) return report(relative.fault, ierr);
  const PartialTurn part = partial_turn<Math>(relative.value, fraction);
  // A is read again rather than kept: nothing has been written yet, and its
  // nine values would otherwise be held across the whole computation.
  store_turned_frame<Math>(frame_a, part.turn, frame_c);
  *angle = part.full_angle;
  return 0;
}

template <class Math>
[[gnu::always_inline]] inline int32_t transfo_body(const double* frame_a, const double* frame_b,
                                                   double* mat) noexcept {
  const Outcome<Vec3> relative = relative_rotation_of_frames<Math>(frame_a, frame_b);
  // No code reaches the caller: the line is the whole report.
  if (relative.fault.raised()) return report_line(relative.fault);
  store_matrix(partial_rotation<Math>(relative.value, 1.0).matrix, mat);
  return 0;
}

// Where the loader chooses between the plain and the FMA build of the math
// (cpu_fma.hpp), each of these entries is built twice, the math's fast paths
// inlined into both, and the loader binds one build per entry: the choice
// is made once for the whole entry, not at every math call inside it. The
// exported entry stays an ordinary function that jumps to the build chosen;
// the builds and their resolvers are internal. Elsewhere the entry is one
// build with EntryMath.
#if KESTROVANE_MATH_PORTABLE && KESTROVANE_MATH_IFUNC
using math::cpu_has_fma;
#define KESTROVANE_ENTRY_BUILDS(kernel, ret, params, args)                             \
  ret kernel##_plain params noexcept { return kernel##_body<InlineMath<false>> args; } \
  KESTROVANE_MATH_FMA_BUILD ret kernel##_fma params noexcept {                         \
    return kernel##_body<InlineMath<true>> args;                                       \
  }                                                                                    \
  KESTROVANE_MATH_CHOOSE(kernel, kernel##_plain, kernel##_fma)
#else
#define KESTROVANE_ENTRY_BUILDS(kernel, ret, params, args) \
  inline ret kernel params noexcept { return kernel##_body<EntryMath> args; }
#endif

KESTROVANE_ENTRY_BUILDS(rotm, void, (const double* w, double* m), (w, m));
KESTROVANE_ENTRY_BUILDS(extr, int32_t, (const double* m, double* w, int32_t* e), (m, w, e));
KESTROVANE_ENTRY_BUILDS(impr, int32_t, (const double* a, const double* b, double* w, int32_t* e),
                        (a, b, w, e));
KESTROVANE_ENTRY_BUILDS(axis, int32_t,
                        (const double* a, const double* b, const double* r, double* c, double* t,
                         int32_t* e),
                        (a, b, r, c, t, e));
KESTROVANE_ENTRY_BUILDS(transfo, int32_t, (const double* a, const double* b, double* m), (a, b, m));

}  // namespace

// --- rotation -----------------------------------------------------------

extern "C" void xxxprod(const double* mat_a, const double* mat_b, double* mat_c) noexcept {
  store_matrix(product(load_matrix(mat_a), load_matrix(mat_b)), mat_c);
}

// `mode` is part of the calling sequence hosts already use; it selects
// nothing and is never read.
extern "C" void xxxveg2(const int32_t* /*mode*/, const double* vec, const double* mat,
                        double* res) noexcept {
  store_vector(components_along_columns(load_vector(vec), load_matrix(mat)), res);
}

extern "C" void xxxrotm(const double* rotvec, double* mat) noexcept { rotm(rotvec, mat); }

extern "C" int32_t xxxextr(const double* mat, double* rotvec, int32_t* ierr) noexcept {
  return extr(mat, rotvec, ierr);
}

// --- frames -------------------------------------------------------------

extern "C" int32_t xxximpr(const double* frame_a, const double* frame_b, double* rotvec,
                           int32_t* ierr) noexcept {
  return impr(frame_a, frame_b, rotvec, ierr);
}

extern "C" int32_t xxxaxis(const double* frame_a, const double* frame_b, const double* ratio,
                           double* frame_c, double* angle, int32_t* ierr) noexcept {
  return axis(frame_a, frame_b, ratio, frame_c, angle, ierr);
}

extern "C" int32_t xxxtransfo(const double* frame_a, const double* frame_b, double* mat) noexcept {
  return transfo(frame_a, frame_b, mat);
}

extern "C" int32_t xxxtlgt(const double* tangent, const double* ref, double* frame,
                           int32_t* ierr) noexcept {
  const TangentFrame r = tangent_frame(load_vector(tangent), load_vector(ref));
  store_tangent_frame(r, frame);
  if (r.fault.raised()) return report(r.fault, ierr);
  return 0;
}

// --- cable --------------------------------------------------------------

extern "C" int32_t xxxtrcable(const int32_t* npt, const double* points, const double* origin,
                              const double* frame, double* local, int32_t* ierr) noexcept {
  // The frame is checked before the count is looked at, so an unsound frame
  // is reported even for an empty run.
  const Outcome<Mat3> resolved = resolving_frame(load_matrix(frame));
  if (resolved.fault.raised()) return report(resolved.fault, ierr);
  // Origin read once, before any output is written, so `local` may overlap
  // it without feeding early results back into later offsets.
  const Vec3 o = load_vector(origin);
  resolve_points(*npt, points, o, resolved.value, local);
  return 0;
}

extern "C" void xxxstate(const int32_t* mode, const int32_t* slot, const int32_t* npoint,
                         double* pos_store, double* frame_store, double* pos,
                         double* frames) noexcept {
  // The three integers are read once, before the first copy, so an array
  // that overlaps them cannot change the copy half way.
  const std::ptrdiff_t n = *npoint;
  if (n <= 0) return;
  const std::ptrdiff_t s = *slot;
  copy_slot(*mode == 0, n, s, pos_store, frame_store, pos, frames);
}
