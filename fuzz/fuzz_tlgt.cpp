// xxxtlgt on any tangent and reference, often (nearly) parallel, with frame
// separate or overlapping either input. What a fault leaves in frame is part
// of the contract: nothing for faults 1 and 2, columns 1 and 3 for fault 3,
// everything for fault 4.
#include "fuzz_support.hpp"

using namespace kvfuzz;

KV_FUZZ_INIT

namespace {

void make_pair(Input& in, double* t, double* u) {
  const uint8_t kind = in.byte();
  in.vec(t);
  switch (kind % 4) {
    case 0:
      in.vec(u);
      break;
    case 1: {  // parallel or opposite
      const double s = in.real();
      for (int i = 0; i < 3; ++i) u[i] = t[i] * s;
      break;
    }
    case 2: {  // nearly parallel
      const double eps = std::ldexp(1.0, -(in.byte() % 80));
      for (int i = 0; i < 3; ++i)
        u[i] = t[i] + eps * (static_cast<double>(in.byte()) / 128.0 - 1.0);
      break;
    }
    default:  // along coordinate axes
      for (int i = 0; i < 3; ++i) {
        t[i] = (kind >> 2) % 3 == i ? t[i] : 0.0;
        u[i] = (kind >> 4) % 3 == i ? in.real() : 0.0;
      }
      break;
  }
  if (kind & 0x80) {
    const double v = in.real();
    u[in.byte() % 3] = v;
  }
  if (kind & 0x40) {
    const double v = in.real();
    t[in.byte() % 3] = v;
  }
}

// Which doubles of frame the outcome has written.
std::vector<bool> written(const Outcome& o, const Diagnostic& d) {
  std::vector<bool> w(9, o.status == 0);
  if (o.status == 1 && d.code == 3)
    for (int i : {0, 1, 2, 6, 7, 8}) w[static_cast<std::size_t>(i)] = true;
  if (o.status == 1 && d.code == 4) w.assign(9, true);
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  double tu[6];
  make_pair(in, tu, tu + 3);
  const std::size_t at = in.byte() % 10;  // tangent at doubles at..at+2 of the shared buffer
  const std::size_t ar = in.byte() % 10;  // ref likewise; frame is doubles 0..8

  // In the shared buffer the later write wins where the two inputs overlap;
  // the separate-array call gets the values the aliased call will see.
  const std::size_t n = std::max<std::size_t>(9, std::max(at, ar) + 3);
  const kvfenv::Scope env(in.environment());
  Buffer shared(n);
  for (std::size_t i = 0; i < n; ++i) shared.data()[i] = from_bits(0x7ff4000000000000ULL | i);
  std::memcpy(shared.data() + at, tu, 3 * sizeof(double));
  std::memcpy(shared.data() + ar, tu + 3, 3 * sizeof(double));
  const std::vector<double> initial(shared.data(), shared.data() + n);
  std::memcpy(tu, shared.data() + at, 3 * sizeof(double));
  std::memcpy(tu + 3, shared.data() + ar, 3 * sizeof(double));

  Buffer t(3), u(3), f(9);
  t.fill(tu);
  u.fill(tu + 3);
  for (int i = 0; i < 9; ++i) f.data()[i] = sentinel();
  const Outcome o = run([&](int32_t* ierr) { return xxxtlgt(t.data(), u.data(), f.data(), ierr); });
  const Diagnostic d = check_outcome(kvcall::kTlgt, o);
  KV_CHECK(same_bits(t.data(), tu, 3) && same_bits(u.data(), tu + 3, 3), "xxxtlgt",
           "changed its input");
  const std::vector<bool> w = written(o, d);
  for (std::size_t i = 0; i < 9; ++i) {
    const bool kept = bits(f.data()[i]) == bits(sentinel());
    // A written double may happen to equal the sentinel only if it was
    // computed as that NaN, which would itself be a fault.
    KV_CHECK(w[i] != kept, "xxxtlgt",
             w[i] ? "left a double it must write" : "wrote a double it must leave untouched");
  }

  const Outcome oa = run([&](int32_t* ierr) {
    return xxxtlgt(shared.data() + at, shared.data() + ar, shared.data(), ierr);
  });
  std::vector<double> expected = initial;
  for (std::size_t i = 0; i < 9; ++i)
    if (w[i]) expected[i] = f.data()[i];
  check_alias("xxxtlgt", o, oa, shared.data(), expected);
  return 0;
}
