// Speed of the library's entries against Eigen doing the same jobs, and of
// the point runs against memcpy of the same bytes, in one binary and one run.
//
// Every call benchmark walks 2^18 distinct precomputed inputs (random axes
// over every angle range, the half-turn band and near-identity included),
// each call writing its own output. That is far more than any branch
// predictor learns: a short ring (4096 inputs, as these benchmarks once
// used) lets the predictor learn the math library's range branches for
// every input in turn, which flatters a libm that branches on the argument
// (glibc's xxxrotm ran at 25 ns on the ring and 42 ns on distinct inputs).
// The _ring rows keep that effect visible. A benchmark iteration is one
// pass over the inputs; items are calls (or points), so time per item is
// what the report divides out.
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "kestrovane.h"

namespace {

constexpr int kInputs = 1 << 18;  // distinct inputs per single-call benchmark
constexpr int kShortRing = 4096;  // the short ring, only to show what it hides
constexpr double kPi = 3.14159265358979323846;

// An angle: mostly uniform over [0, pi], with near-identity and the band
// within 1e-3 of a half turn represented on purpose.
double pick_angle(std::mt19937_64& g) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double x = u(g);
  if (x < 0.10) return u(g) * 1e-6;
  if (x < 0.20) return kPi - u(g) * 1e-3;
  return u(g) * kPi;
}

void pick_rotvec(std::mt19937_64& g, double* w) {
  std::normal_distribution<double> n(0.0, 1.0);
  Eigen::Vector3d k(n(g), n(g), n(g));
  k.normalize();
  const double t = pick_angle(g);
  for (int j = 0; j < 3; ++j) w[j] = t * k[j];
}

struct Rings {
  std::vector<double> rotvec = std::vector<double>(3 * kInputs);
  std::vector<double> mat = std::vector<double>(9 * kInputs);  // rotations
  std::vector<double> frame_a = std::vector<double>(9 * kInputs);
  std::vector<double> frame_b = std::vector<double>(9 * kInputs);
  std::vector<double> ratio = std::vector<double>(kInputs);
  Rings() {
    std::mt19937_64 g(20261222);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < kInputs; ++i) {
      pick_rotvec(g, &rotvec[3 * i]);
      double w[3];
      pick_rotvec(g, w);
      xxxrotm(w, &mat[9 * i]);
      pick_rotvec(g, w);
      xxxrotm(w, &frame_a[9 * i]);
      double rel[9];
      pick_rotvec(g, w);
      xxxrotm(w, rel);
      xxxprod(&frame_a[9 * i], rel, &frame_b[9 * i]);
      ratio[i] = u(g);
    }
  }
};

const Rings& rings() {
  static const Rings r;
  return r;
}

void per_call(benchmark::State& st) {
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kInputs);
}

// ---- rotation vector -> matrix ---------------------------------------------

void BM_rotm_kestrovane(benchmark::State& st) {
  const Rings& r = rings();
  std::vector<double> out(9 * kInputs);
  for (auto _ : st) {
    for (int i = 0; i < kInputs; ++i) xxxrotm(&r.rotvec[3 * i], &out[9 * i]);
    benchmark::ClobberMemory();
  }
  per_call(st);
}
BENCHMARK(BM_rotm_kestrovane);

// The same job: a rotation vector in, a matrix out, so Eigen also takes the
// length and the unit axis.
void BM_rotm_eigen(benchmark::State& st) {
  const Rings& r = rings();
  std::vector<double> out(9 * kInputs);
  for (auto _ : st) {
    for (int i = 0; i < kInputs; ++i) {
      const Eigen::Map<const Eigen::Vector3d> w(&r.rotvec[3 * i]);
      const double t = w.norm();
      const Eigen::AngleAxisd aa(t, t != 0.0 ? Eigen::Vector3d(w / t) : Eigen::Vector3d::UnitZ());
      Eigen::Map<Eigen::Matrix3d> res(&out[9 * i]);
      res = aa.toRotationMatrix();
    }
    benchmark::ClobberMemory();
  }
  per_call(st);
}
BENCHMARK(BM_rotm_eigen);

// ---- matrix -> rotation vector ---------------------------------------------

void BM_extr_kestrovane(benchmark::State& st) {
  const Rings& r = rings();
  std::vector<double> out(3 * kInputs);
  int32_t ierr = 0;
  for (auto _ : st) {
    for (int i = 0; i < kInputs; ++i) xxxextr(&r.mat[9 * i], &out[3 * i], &ierr);
    benchmark::ClobberMemory();
  }
  per_call(st);
}
BENCHMARK(BM_extr_kestrovane);

void BM_extr_eigen(benchmark::State& st) {
  const Rings& r = rings();
  std::vector<double> out(3 * kInputs);
  for (auto _ : st) {
    for (int i = 0; i < kInputs; ++i) {
      const Eigen::AngleAxisd aa(Eigen::Map<const Eigen::Matrix3d>(&r.mat[9 * i]));
      Eigen::Map<Eigen::Vector3d> res(&out[3 * i]);
      res = aa.angle() * aa.axis();
    }
    benchmark::ClobberMemory();
  }
  per_call(st);
}
BENCHMARK(BM_extr_eigen);

// The ring effect: the same calls over the first 4096 inputs only.
void BM_rotm_kestrovane_ring(benchmark::State& st) {
  const Rings& r = rings();
  std::vector<double> out(9 * kShortRing);
  for (auto _ : st) {
    for (int i = 0; i < kShortRing; ++i) xxxrotm(&r.rotvec[3 * i], &out[9 * i]);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kShortRing);
}
BENCHMARK(BM_rotm_kestrovane_ring);

void BM_extr_kestrovane_ring(benchmark::State& st) {
  const Rings& r = rings();
  std::vector<double> out(3 * kShortRing);
  int32_t ierr = 0;
  for (auto _ : st) {
    for (int i = 0; i < kShortRing; ++i) xxxextr(&r.mat[9 * i], &out[3 * i], &ierr);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kShortRing);
}
BENCHMARK(BM_extr_kestrovane_ring);

// ---- relative rotation -----------------------------------------------------

void BM_impr_kestrovane(benchmark::State& st) {
  const Rings& r = rings();
  std::vector<double> out(3 * kInputs);
  int32_t ierr = 0;
  for (auto _ : st) {
    for (int i = 0; i < kInputs; ++i)
      xxximpr(&r.frame_a[9 * i], &r.frame_b[9 * i], &out[3 * i], &ierr);
    benchmark::ClobberMemory();
  }
  per_call(st);
}
BENCHMARK(BM_impr_kestrovane);

// A^T B, then its rotation vector as angle times axis. It checks nothing.
void BM_impr_eigen(benchmark::State& st) {
  const Rings& r = rings();
  std::vector<double> out(3 * kInputs);
  for (auto _ : st) {
    for (int i = 0; i < kInputs; ++i) {
      const Eigen::Map<const Eigen::Matrix3d> a(&r.frame_a[9 * i]);
      const Eigen::Map<const Eigen::Matrix3d> b(&r.frame_b[9 * i]);
      const Eigen::AngleAxisd aa(Eigen::Matrix3d(a.transpose() * b));
      Eigen::Map<Eigen::Vector3d> res(&out[3 * i]);
      res = aa.angle() * aa.axis();
    }
    benchmark::ClobberMemory();
  }
  per_call(st);
}
BENCHMARK(BM_impr_eigen);

void BM_transfo_kestrovane(benchmark::State& st) {
  const Rings& r = rings();
  std::vector<double> out(9 * kInputs);
  for (auto _ : st) {
    for (int i = 0; i < kInputs; ++i) xxxtransfo(&r.frame_a[9 * i], &r.frame_b[9 * i], &out[9 * i]);
    benchmark::ClobberMemory();
  }
  per_call(st);
}
BENCHMARK(BM_transfo_kestrovane);

// A^T B through its angle and axis and back to a matrix, as xxxtransfo does.
void BM_transfo_eigen(benchmark::State& st) {
  const Rings& r = rings();
  std::vector<double> out(9 * kInputs);
  for (auto _ : st) {
    for (int i = 0; i < kInputs; ++i) {
      const Eigen::Map<const Eigen::Matrix3d> a(&r.frame_a[9 * i]);
      const Eigen::Map<const Eigen::Matrix3d> b(&r.frame_b[9 * i]);
      const Eigen::AngleAxisd aa(Eigen::Matrix3d(a.transpose() * b));
      Eigen::Map<Eigen::Matrix3d> res(&out[9 * i]);
      res = aa.toRotationMatrix();
    }
    benchmark::ClobberMemory();
  }
  per_call(st);
}
BENCHMARK(BM_transfo_eigen);

// ---- frame interpolation ---------------------------------------------------

void BM_axis_kestrovane(benchmark::State& st) {
  const Rings& r = rings();
  std::vector<double> out(9 * kInputs);
  std::vector<double> ang(kInputs);
  int32_t ierr = 0;
  for (auto _ : st) {
    for (int i = 0; i < kInputs; ++i)
      xxxaxis(&r.frame_a[9 * i], &r.frame_b[9 * i], &r.ratio[i], &out[9 * i], &ang[i], &ierr);
    benchmark::ClobberMemory();
  }
  per_call(st);
}
BENCHMARK(BM_axis_kestrovane);

// Two matrices to quaternions, slerp, back to a matrix. It checks nothing
// and gives no angle, so it is the lighter job.
void BM_axis_eigen_slerp(benchmark::State& st) {
  const Rings& r = rings();
  std::vector<double> out(9 * kInputs);
  for (auto _ : st) {
    for (int i = 0; i < kInputs; ++i) {
      const Eigen::Quaterniond qa(Eigen::Map<const Eigen::Matrix3d>(&r.frame_a[9 * i]));
      const Eigen::Quaterniond qb(Eigen::Map<const Eigen::Matrix3d>(&r.frame_b[9 * i]));
      Eigen::Map<Eigen::Matrix3d> res(&out[9 * i]);
      res = qa.slerp(r.ratio[i], qb).toRotationMatrix();
    }
    benchmark::ClobberMemory();
  }
  per_call(st);
}
BENCHMARK(BM_axis_eigen_slerp);

// ---- latencies of the operations ------------------------------------------

// One dependent chain of a single operation, eight to an iteration: each
// result is the next operand, so the time per item is the operation's
// latency, the figure the critical paths in docs/performance.md are summed
// from. The operands stay away from the values some dividers and roots
// finish early on (small integers, powers of two).
template <typename Step>
void chain(benchmark::State& st, double start, Step step) {
  double x = start;
  for (auto _ : st) {
    for (int i = 0; i < 8; ++i) x = step(x);
    benchmark::DoNotOptimize(x);
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * 8);
}

void BM_chain_add(benchmark::State& st) {
  volatile double c = 1.0e-300;  // read once: the chain is x + c, nothing folds it
  const double k = c;
  chain(st, 1.3, [k](double x) { return x + k; });
}
BENCHMARK(BM_chain_add);

void BM_chain_mul(benchmark::State& st) {
  volatile double c = 1.0000000000000002;
  const double k = c;
  chain(st, 1.3, [k](double x) { return x * k; });
}
BENCHMARK(BM_chain_mul);

// x -> c / x swings between x and c / x, both of full mantissa.
void BM_chain_div(benchmark::State& st) {
  volatile double c = 2.7182818284590451;
  const double k = c;
  chain(st, 1.6180339887498949, [k](double x) { return k / x; });
}
BENCHMARK(BM_chain_div);

// x -> sqrt(x) * c stays near c^2 with a full mantissa; the time per item
// less BM_chain_mul's is the root's latency.
void BM_chain_sqrt_mul(benchmark::State& st) {
  volatile double c = 1.4142135623730951;
  const double k = c;
  chain(st, 1.9, [k](double x) { return std::sqrt(x) * k; });
}
BENCHMARK(BM_chain_sqrt_mul);

// ---- point runs ------------------------------------------------------------

std::vector<double> random_points(std::size_t n) {
  std::vector<double> p(3 * n);
  std::mt19937_64 g(7);
  std::uniform_real_distribution<double> u(-100.0, 100.0);
  for (auto& x : p) x = u(g);
  return p;
}

void per_point(benchmark::State& st, std::size_t n, std::size_t bytes_per_point) {
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(n));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) *
                       static_cast<int64_t>(n * bytes_per_point));
}

// Each call takes the next frame of the inputs: the frame check and rebuild
// are part of every call, as they are for a host. The results go to an
// array of their own, or over the points themselves (in place).
void trcable(benchmark::State& st, bool in_place) {
  const Rings& r = rings();
  const std::size_t n = static_cast<std::size_t>(st.range(0));
  std::vector<double> pts = random_points(n);
  std::vector<double> loc(in_place ? 0 : 3 * n);
  double* out = in_place ? pts.data() : loc.data();
  const int32_t npt = static_cast<int32_t>(n);
  const double origin[3] = {1.5, -2.0, 0.25};
  int32_t ierr = 0;
  int k = 0;
  for (auto _ : st) {
    // In place the points drift from call to call; the work per point is
    // the same whatever they hold.
    xxxtrcable(&npt, pts.data(), origin, &r.mat[9 * k], out, &ierr);
    k = (k + 1) & (kInputs - 1);
    benchmark::ClobberMemory();
  }
  per_point(st, n, 3 * sizeof(double));
}
void BM_trcable_kestrovane(benchmark::State& st) { trcable(st, false); }
void BM_trcable_kestrovane_in_place(benchmark::State& st) { trcable(st, true); }

void BM_trcable_eigen(benchmark::State& st) {
  const Rings& r = rings();
  const std::size_t n = static_cast<std::size_t>(st.range(0));
  const std::vector<double> pts = random_points(n);
  std::vector<double> loc(3 * n);
  const Eigen::Vector3d o(1.5, -2.0, 0.25);
  int k = 0;
  using Points = Eigen::Matrix<double, 3, Eigen::Dynamic>;
  for (auto _ : st) {
    const Eigen::Map<const Eigen::Matrix3d> m(&r.mat[9 * k]);
    const Eigen::Map<const Points> p(pts.data(), 3, static_cast<Eigen::Index>(n));
    Eigen::Map<Points> l(loc.data(), 3, static_cast<Eigen::Index>(n));
    l.noalias() = m.transpose() * (p.colwise() - o);
    k = (k + 1) & (kInputs - 1);
    benchmark::ClobberMemory();
  }
  per_point(st, n, 3 * sizeof(double));
}

// The memory limit of a point run: copying the same bytes, point array to
// result array.
void BM_trcable_memcpy(benchmark::State& st) {
  const std::size_t n = static_cast<std::size_t>(st.range(0));
  const std::vector<double> pts = random_points(n);
  std::vector<double> loc(3 * n);
  for (auto _ : st) {
    std::memcpy(loc.data(), pts.data(), 3 * n * sizeof(double));
    benchmark::ClobberMemory();
  }
  per_point(st, n, 3 * sizeof(double));
}

// ---- state slots -----------------------------------------------------------

struct Stores {
  std::vector<double> pos_store, frame_store, pos, frames;
  explicit Stores(std::size_t n)
      : pos_store(9 * n), frame_store(27 * n), pos(3 * n), frames(9 * n) {
    std::mt19937_64 g(11);
    for (auto& x : pos_store) x = static_cast<double>(g() >> 11);
    for (auto& x : frame_store) x = static_cast<double>(g() >> 11);
    for (auto& x : pos) x = static_cast<double>(g() >> 11);
    for (auto& x : frames) x = static_cast<double>(g() >> 11);
  }
};

constexpr std::size_t kSlotBytes = 12 * sizeof(double);  // 3 position + 9 frame doubles

// range(1): mode, 0 reads a slot out of the stores, 1 writes one in. The slot
// turns 0, 1, 2 from call to call.
void BM_state_kestrovane(benchmark::State& st) {
  const std::size_t n = static_cast<std::size_t>(st.range(0));
  const int32_t mode = static_cast<int32_t>(st.range(1));
  Stores s(n);
  const int32_t np = static_cast<int32_t>(n);
  int32_t slot = 0;
  for (auto _ : st) {
    xxxstate(&mode, &slot, &np, s.pos_store.data(), s.frame_store.data(), s.pos.data(),
             s.frames.data());
    slot = (slot == 2) ? 0 : slot + 1;
    benchmark::ClobberMemory();
  }
  per_point(st, n, kSlotBytes);
}

// The same slot bytes moved one memcpy per point and array, the plain way.
void BM_state_memcpy_slots(benchmark::State& st) {
  const std::size_t n = static_cast<std::size_t>(st.range(0));
  const int mode = static_cast<int>(st.range(1));
  Stores s(n);
  std::size_t slot = 0;
  for (auto _ : st) {
    double* ps = s.pos_store.data() + 3 * slot;
    double* fs = s.frame_store.data() + 9 * slot;
    if (mode == 0) {
      for (std::size_t i = 0; i < n; ++i) std::memcpy(&s.pos[3 * i], ps + 9 * i, 24);
      for (std::size_t i = 0; i < n; ++i) std::memcpy(&s.frames[9 * i], fs + 27 * i, 72);
    } else {
      for (std::size_t i = 0; i < n; ++i) std::memcpy(ps + 9 * i, &s.pos[3 * i], 24);
      for (std::size_t i = 0; i < n; ++i) std::memcpy(fs + 27 * i, &s.frames[9 * i], 72);
    }
    slot = (slot == 2) ? 0 : slot + 1;
    benchmark::ClobberMemory();
  }
  per_point(st, n, kSlotBytes);
}

// The memory limit: the same number of bytes in two contiguous copies.
void BM_state_memcpy(benchmark::State& st) {
  const std::size_t n = static_cast<std::size_t>(st.range(0));
  Stores s(n);
  for (auto _ : st) {
    std::memcpy(s.pos.data(), s.pos_store.data(), 3 * n * sizeof(double));
    std::memcpy(s.frames.data(), s.frame_store.data(), 9 * n * sizeof(double));
    benchmark::ClobberMemory();
  }
  per_point(st, n, kSlotBytes);
}

void point_sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : {10, 1000, 100000, 10000000}) b->Arg(n);
}
// Long runs at and just off powers of two, where the streamed path's two
// halves once fell a whole number of pages apart; 2^27 points are 3 GiB.
constexpr int64_t kLongRuns[] = {1 << 22,        (1 << 22) + 40, 1 << 23,
                                 (1 << 23) + 40, 10000000,       int64_t{1} << 27};
void long_sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : {10, 1000, 100000}) b->Arg(n);
  for (int64_t n : kLongRuns) b->Arg(n);
}
void state_sizes(benchmark::internal::Benchmark* b) {
  for (int64_t mode : {0, 1})
    for (int64_t n : {10, 1000, 100000, 10000000}) b->Args({n, mode});
}

BENCHMARK(BM_trcable_kestrovane)->Apply(long_sizes);
BENCHMARK(BM_trcable_kestrovane_in_place)->Apply(long_sizes);
BENCHMARK(BM_trcable_eigen)->Apply(point_sizes);
BENCHMARK(BM_trcable_memcpy)->Apply(long_sizes);
BENCHMARK(BM_state_kestrovane)->Apply(state_sizes);
BENCHMARK(BM_state_memcpy_slots)->Apply(state_sizes);
BENCHMARK(BM_state_memcpy)->Apply(point_sizes);

}  // namespace

BENCHMARK_MAIN();
