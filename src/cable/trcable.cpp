#include <cstddef>
#include <cstdint>

#include "kernels.hpp"
#include "kestrovane.h"

// Streamed stores and prefetch hints are SSE2, which every x86-64 target
// has, so the portable build needs no -march for them.
#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#define KESTROVANE_STREAM_STORES 1
#else
#define KESTROVANE_STREAM_STORES 0
#endif

using namespace kestrovane::detail;

#if KESTROVANE_STREAM_STORES
namespace {

// Long runs are written with non-temporal stores: a result array far larger
// than the caches is not read back soon, and ordinary stores would first
// fetch every destination line only to overwrite it, a third stream of
// memory traffic on top of reading the points and writing the results.
// Below this size the results are better left in the cache for the caller.
constexpr std::size_t kStreamBytes = std::size_t{8} << 20;

// How far ahead of the current point the input is requested, in doubles
// (8 KiB): the hardware prefetcher alone leaves the load side short of what
// memcpy reaches once the stores no longer compete with it.
constexpr std::ptrdiff_t kAhead = 1024;

struct PairKernel {
  __m128d c[9];
  __m128d ox, oy, oz;
};

// Points i and i+1 of the run. Each lane computes exactly what the
// point-by-point loop does, the same operations in the same order (packed
// arithmetic rounds each lane as the scalar instruction would). Both points
// are read before either result is written. l must be 16-byte aligned.
inline void resolve_pair(const PairKernel& k, const double* p, double* l) noexcept {
  // The hint may point past the end of the run, so its address is formed as
  // an integer: pointer arithmetic beyond the array would be undefined, and a
  // prefetch of any address never faults.
  _mm_prefetch(
      reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + kAhead * sizeof(double)),
      _MM_HINT_T0);
  // (x0 y0) (z0 x1) (y1 z1) -> (x0 x1) (y0 y1) (z0 z1)
  const __m128d a = _mm_loadu_pd(p), b = _mm_loadu_pd(p + 2), e = _mm_loadu_pd(p + 4);
  const __m128d dx = _mm_sub_pd(_mm_shuffle_pd(a, b, 2), k.ox);
  const __m128d dy = _mm_sub_pd(_mm_shuffle_pd(a, e, 1), k.oy);
  const __m128d dz = _mm_sub_pd(_mm_shuffle_pd(b, e, 2), k.oz);
  const __m128d rx = _mm_add_pd(_mm_add_pd(_mm_mul_pd(k.c[0], dx), _mm_mul_pd(k.c[1], dy)),
                                _mm_mul_pd(k.c[2], dz));
  const __m128d ry = _mm_add_pd(_mm_add_pd(_mm_mul_pd(k.c[3], dx), _mm_mul_pd(k.c[4], dy)),
                                _mm_mul_pd(k.c[5], dz));
  const __m128d rz = _mm_add_pd(_mm_add_pd(_mm_mul_pd(k.c[6], dx), _mm_mul_pd(k.c[7], dy)),
                                _mm_mul_pd(k.c[8], dz));
  _mm_stream_pd(l, _mm_unpacklo_pd(rx, ry));
  _mm_stream_pd(l + 2, _mm_shuffle_pd(rz, rx, 2));
  _mm_stream_pd(l + 4, _mm_unpackhi_pd(ry, rz));
}

inline void resolve_one(const double* p, const Vec3& o, const Mat3& m, double* l) noexcept {
  const Vec3 d{p[0] - o.x, p[1] - o.y, p[2] - o.z};
  store_vec(veg2(d, m), l);
}

// Long runs, with streamed results. The run is walked as two halves side by
// side, two independent read streams as memcpy keeps several. Every point is
// read before its own result is written and no result lands on a point still
// to be read, which holds when local is points itself or lies apart from it;
// other overlaps are not taken here.
bool stream_run(std::ptrdiff_t n, const double* points, const Vec3& o, const Mat3& m,
                double* local) noexcept {
  const std::uintptr_t pb = reinterpret_cast<std::uintptr_t>(points);
  const std::uintptr_t lb = reinterpret_cast<std::uintptr_t>(local);
  const std::uintptr_t bytes = 3 * sizeof(double) * static_cast<std::uintptr_t>(n);
  if (bytes < kStreamBytes || (lb & 7u) != 0) return false;
  if (!(lb == pb || lb + bytes <= pb || pb + bytes <= lb)) return false;

  std::ptrdiff_t i = 0;
  if ((lb & 15u) != 0) {  // one point so that every pair starts 16-byte aligned
    resolve_one(points, o, m, local);
    i = 1;
  }
  PairKernel k;
  for (int j = 0; j < 9; ++j) k.c[j] = _mm_set1_pd(m.m[j]);
  k.ox = _mm_set1_pd(o.x);
  k.oy = _mm_set1_pd(o.y);
  k.oz = _mm_set1_pd(o.z);
  // An even number of points in each half keeps the second half aligned too.
  const std::ptrdiff_t half = ((n - i) / 2) & ~std::ptrdiff_t{1};
  const std::ptrdiff_t h = i + half;
  for (std::ptrdiff_t j = 0; j < half; j += 2) {
    resolve_pair(k, points + 3 * (i + j), local + 3 * (i + j));
    resolve_pair(k, points + 3 * (h + j), local + 3 * (h + j));
  }
  i = h + half;
  for (; i + 2 <= n; i += 2) resolve_pair(k, points + 3 * i, local + 3 * i);
  if (i < n) resolve_one(points + 3 * i, o, m, local + 3 * i);
  // Streamed stores are weakly ordered: fence them so the caller, or a
  // thread it hands the array to, sees every result.
  _mm_sfence();
  return true;
}

}  // namespace
#endif

extern "C" int32_t xxxtrcable(const int32_t* npt, const double* points, const double* origin,
                              const double* frame, double* local, int32_t* ierr) noexcept {
  const Mat3 id = identity();
  Vec3 v;
  // The frame is checked before the count is looked at, so an unsound frame
  // is reported even for an empty run.
  if (impr(id, load_mat(frame), &v, ierr) != 0) return 1;

  // The frame used is the rotation rebuilt from its rotation vector, not the
  // frame as given. The product with the identity is kept: it can turn a -0
  // of the rebuilt matrix into +0, and that sign reaches zero outputs.
  const Mat3 m = prod(id, rotm(v));

  // Origin read once, before any output is written, so `local` may overlap
  // it without feeding early results back into later offsets.
  const Vec3 o = load_vec(origin);
  const int32_t n = *npt;
#if KESTROVANE_STREAM_STORES
  if (n > 0 && stream_run(n, points, o, m, local)) return 0;
#endif
  for (int32_t i = 0; i < n; ++i) {
    const double* p = points + 3 * static_cast<std::ptrdiff_t>(i);
    const Vec3 d{p[0] - o.x, p[1] - o.y, p[2] - o.z};
    store_vec(veg2(d, m), local + 3 * static_cast<std::ptrdiff_t>(i));
  }
  return 0;
}
