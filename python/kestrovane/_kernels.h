/*
 * _kernels.h -- the library's own kernels, one element at a time, for the
 * extension's loops.
 *
 * Each function computes exactly what the exported entry of the same short
 * name computes, from the same kernel sources built with the same
 * floating-point flags, with arrays in the library's layout (matrices
 * column by column). What differs is only how a fault comes back: as a
 * value, never as a printed line, so the package decides what to show.
 *
 * A fault value is 0 on success, else KVK_FAULT(check, code): the check that
 * failed (which of the library's diagnostic lines a C caller would see) and
 * the library's error code.
 */
#ifndef KESTROVANE_PY_KERNELS_H
#define KESTROVANE_PY_KERNELS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  KVK_CHECK_ROTATION_VECTOR = 1, /* " ***xxxextr* ERROR: " */
  KVK_CHECK_FRAME_PAIR = 2,      /* " ***xxximpr* ERROR: " and the code */
  KVK_CHECK_TANGENT_FRAME = 3    /* " ***xxxtlgt* ERROR: " and the code */
};
#define KVK_FAULT(check, code) (((check) << 8) | (code))
#define KVK_CHECK_OF(fault) ((fault) >> 8)
#define KVK_CODE_OF(fault) ((fault)&0xff)

void kvk_rotm(const double *rotvec, double *mat);
int32_t kvk_extr(const double *mat, double *rotvec);
int32_t kvk_impr(const double *frame_a, const double *frame_b, double *rotvec);
int32_t kvk_axis(const double *frame_a, const double *frame_b, const double *ratio, double *frame_c,
                 double *angle);
int32_t kvk_transfo(const double *frame_a, const double *frame_b, double *mat);
/* On faults 3 and 4 the frame is partly or fully written, as by the entry. */
int32_t kvk_tlgt(const double *tangent, const double *ref, double *frame);
void kvk_prod(const double *mat_a, const double *mat_b, double *mat_c);
void kvk_veg2(const double *vec, const double *mat, double *res);
/* The resolving frame of trcable (checked against the identity, rebuilt from
 * its rotation vector), then its points; count >= 0. */
int32_t kvk_trcable_frame(const double *frame, double *resolved);
void kvk_trcable_points(int32_t count, const double *points, const double *origin,
                        const double *resolved, double *local);
/* Runs over `count` C-contiguous elements in numpy's layout (matrices row
 * by row), the kernel inlined into the loop. The fallible ones stop at the
 * first failing element: they return its index (count if none) and its
 * fault value in *fault, the element's outputs untouched. */
void kvk_rotm_rows(int64_t count, const double *rotvec, double *mat);
int64_t kvk_extr_rows(int64_t count, const double *mat, double *rotvec, int32_t *fault);
int64_t kvk_axis_rows(int64_t count, const double *frame_a, const double *frame_b,
                      const double *ratio, double *frame_c, double *angle, int32_t *fault);
/* 1 when the kernels take sin, cos and acos from the library's own correctly
 * rounded functions (the portable mode), 0 when from the platform's libm. */
int kvk_portable(void);

#ifdef __cplusplus
}
#endif

#endif /* KESTROVANE_PY_KERNELS_H */
