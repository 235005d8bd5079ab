#include "cable/streamed_points.hpp"

#if KESTROVANE_STREAMED_POINTS

#include <emmintrin.h>  // SSE2, which every x86-64 target has: no -march needed

#include <cstddef>
#include <cstdint>

// Runs of at least this many bytes of results take the streamed path; below
// it the results are better left in the cache for the caller. The sanitizer
// and fuzzing builds set it small so that they reach this path.
#ifndef KESTROVANE_STREAM_MIN_BYTES
#define KESTROVANE_STREAM_MIN_BYTES (8u << 20)
#endif

namespace kestrovane::detail {

namespace {

// Long runs are written with non-temporal stores: a result array far larger
// than the caches is not read back soon, and ordinary stores would first
// fetch every destination line only to overwrite it, a third stream of
// memory traffic on top of reading the points and writing the results
// (docs/performance.md has the figures).
constexpr std::uintptr_t kStreamMinBytes = KESTROVANE_STREAM_MIN_BYTES;

// How far ahead of the current point the input is requested, in doubles
// (8 KiB): the hardware prefetcher alone leaves the load side short of what
// memcpy reaches once the stores no longer compete with it.
constexpr std::ptrdiff_t kPrefetchAhead = 1024;

// The frame's elements and the origin, each broadcast to both lanes.
struct PairFrame {
  __m128d element[9];
  __m128d origin_x, origin_y, origin_z;
};

// Points i and i+1 of the run. Each lane computes exactly what the plain
// loop does, the same operations in the same order (packed arithmetic
// rounds each lane as the scalar instruction would). Both points are read
// before either result is written. `out` must be 16-byte aligned.
inline void resolve_pair(const PairFrame& k, const double* in, double* out) noexcept {
  // The hint may point past the end of the run, so its address is formed as
  // an integer: pointer arithmetic beyond the array would be undefined, and a
  // prefetch of any address never faults.
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(in) +
                                             kPrefetchAhead * sizeof(double)),
               _MM_HINT_T0);
  // (x0 y0) (z0 x1) (y1 z1) -> (x0 x1) (y0 y1) (z0 z1)
  const __m128d x0y0 = _mm_loadu_pd(in);
  const __m128d z0x1 = _mm_loadu_pd(in + 2);
  const __m128d y1z1 = _mm_loadu_pd(in + 4);
  const __m128d dx = _mm_sub_pd(_mm_shuffle_pd(x0y0, z0x1, 2), k.origin_x);
  const __m128d dy = _mm_sub_pd(_mm_shuffle_pd(x0y0, y1z1, 1), k.origin_y);
  const __m128d dz = _mm_sub_pd(_mm_shuffle_pd(z0x1, y1z1, 2), k.origin_z);
  const __m128d rx =
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(k.element[0], dx), _mm_mul_pd(k.element[1], dy)),
                 _mm_mul_pd(k.element[2], dz));
  const __m128d ry =
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(k.element[3], dx), _mm_mul_pd(k.element[4], dy)),
                 _mm_mul_pd(k.element[5], dz));
  const __m128d rz =
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(k.element[6], dx), _mm_mul_pd(k.element[7], dy)),
                 _mm_mul_pd(k.element[8], dz));
  _mm_stream_pd(out, _mm_unpacklo_pd(rx, ry));
  _mm_stream_pd(out + 2, _mm_shuffle_pd(rz, rx, 2));
  _mm_stream_pd(out + 4, _mm_unpackhi_pd(ry, rz));
}

inline void resolve_one(const double* in, const Vec3& origin, const Mat3& frame,
                        double* out) noexcept {
  store_vector(components_along_columns(difference(load_vector(in), origin), frame), out);
}

// Where the second half starts, near the middle of the n - first points
// from `first`, but placed against the page: the core tells a load from an
// earlier store by the low 12 bits of their addresses first, so a load
// whose address matches a store still in flight modulo 4 KiB waits for it.
// Each pair's loads follow the other half's store of the same pair, so the
// two distances, from the second half's loads to the first half's stores
// and the other way, are kept near half a page from any multiple of 4 KiB.
// A plain middle would put them at a multiple whenever the count is a
// power of two.
std::ptrdiff_t second_half_start(std::ptrdiff_t first, std::ptrdiff_t n, std::uintptr_t points_at,
                                 std::uintptr_t local_at) noexcept {
  constexpr std::uintptr_t kPage = 4096;
  // An even number of points in the first half keeps the second aligned too.
  const std::ptrdiff_t middle = first + (((n - first) / 2) & ~std::ptrdiff_t{1});
  std::ptrdiff_t best = middle;
  std::uintptr_t best_clearance = 0;
  // Pairs step 48 bytes, so 86 candidates cover a page; a clearance of a
  // quarter page is plenty and ends the search early.
  for (std::ptrdiff_t step = 0; step < 86 && best_clearance < kPage / 4; ++step) {
    const std::ptrdiff_t second = middle - 2 * step;
    if (second <= first) break;
    const std::uintptr_t ahead = 3 * sizeof(double) * static_cast<std::uintptr_t>(second - first);
    const std::uintptr_t d1 = (points_at + ahead - local_at) % kPage;
    const std::uintptr_t d2 = (local_at + ahead - points_at) % kPage;
    std::uintptr_t clearance = d1 < kPage - d1 ? d1 : kPage - d1;
    const std::uintptr_t c2 = d2 < kPage - d2 ? d2 : kPage - d2;
    if (c2 < clearance) clearance = c2;
    if (clearance > best_clearance) {
      best_clearance = clearance;
      best = second;
    }
  }
  return best;
}

}  // namespace

// The run is walked as two halves side by side, two independent read
// streams as memcpy keeps several. Every point is read before its own result
// is written and no result lands on a point still to be read, which holds
// when local is points itself or lies apart from it; other overlaps are not
// taken here.
bool resolve_points_streamed(int32_t count, const double* points, const Vec3& origin,
                             const Mat3& frame, double* local) noexcept {
  const std::ptrdiff_t n = count;
  const std::uintptr_t points_at = reinterpret_cast<std::uintptr_t>(points);
  const std::uintptr_t local_at = reinterpret_cast<std::uintptr_t>(local);
  const std::uintptr_t bytes = 3 * sizeof(double) * static_cast<std::uintptr_t>(n);
  if (bytes < kStreamMinBytes || (local_at & 7u) != 0) return false;
  if (!(local_at == points_at || local_at + bytes <= points_at || points_at + bytes <= local_at))
    return false;

  std::ptrdiff_t i = 0;
  if ((local_at & 15u) != 0) {  // one point so that every pair starts 16-byte aligned
    resolve_one(points, origin, frame, local);
    i = 1;
  }
  PairFrame k;
  for (int j = 0; j < 9; ++j) k.element[j] = _mm_set1_pd(frame.m[j]);
  k.origin_x = _mm_set1_pd(origin.x);
  k.origin_y = _mm_set1_pd(origin.y);
  k.origin_z = _mm_set1_pd(origin.z);
  // The first half [i, second) is the longer by at most a few hundred
  // points; both are walked together for the second's length, the rest of
  // the first follows, then the end of the second.
  const std::ptrdiff_t second = second_half_start(i, n, points_at, local_at);
  const std::ptrdiff_t together = ((n - second) / 2) & ~std::ptrdiff_t{1};
  for (std::ptrdiff_t j = 0; j < together; j += 2) {
    resolve_pair(k, points + 3 * (i + j), local + 3 * (i + j));
    resolve_pair(k, points + 3 * (second + j), local + 3 * (second + j));
  }
  for (std::ptrdiff_t j = i + together; j < second; j += 2)
    resolve_pair(k, points + 3 * j, local + 3 * j);
  i = second + together;
  for (; i + 2 <= n; i += 2) resolve_pair(k, points + 3 * i, local + 3 * i);
  if (i < n) resolve_one(points + 3 * i, origin, frame, local + 3 * i);
  // Streamed stores are weakly ordered: fence them so the caller, or a
  // thread it hands the array to, sees every result.
  _mm_sfence();
  return true;
}

}  // namespace kestrovane::detail

#endif  // KESTROVANE_STREAMED_POINTS
