// The procedures that cannot fail, xxxprod, xxxveg2 and xxxrotm, and the
// marker entry: no line ever, inputs unchanged, and every allowed overlap
// giving the same bits as separate arrays. xxxveg2's mode is never read, so
// its storage is poisoned.
#include "fuzz_support.hpp"

using namespace kvfuzz;

KV_FUZZ_INIT

namespace {

void prod(Input& in) {
  double ab[18];
  in.matrix(ab);
  in.matrix(ab + 9);
  const uint8_t alias = in.byte() % 3;  // mat_c is mat_a, mat_b, or both inputs and the output
  const kvfenv::Scope env(in.environment());
  Buffer a(9), b(9), c(9);
  a.fill(ab);
  b.fill(ab + 9);
  const Outcome o = run([&](int32_t*) {
    xxxprod(a.data(), b.data(), c.data());
    return 0;
  });
  KV_CHECK(o.printed.empty(), "xxxprod", "printed something");
  KV_CHECK(same_bits(a.data(), ab, 9) && same_bits(b.data(), ab + 9, 9), "xxxprod",
           "changed its input");

  Buffer shared(9), other(9);
  Outcome oa{};
  if (alias == 2) {
    // The same array as both factors: the separate-array reference is A*A.
    shared.fill(ab);
    Buffer a2(9), c2(9);
    a2.fill(ab);
    xxxprod(a.data(), a2.data(), c2.data());
    oa = run([&](int32_t*) {
      xxxprod(shared.data(), shared.data(), shared.data());
      return 0;
    });
    KV_CHECK(oa.printed.empty() && same_bits(shared.data(), c2.data(), 9), "xxxprod",
             "in-place square differs from the square on separate arrays");
    return;
  }
  shared.fill(ab + 9 * alias);
  other.fill(ab + 9 * (1 - alias));
  double* ma = alias == 0 ? shared.data() : other.data();
  double* mb = alias == 0 ? other.data() : shared.data();
  oa = run([&](int32_t*) {
    xxxprod(ma, mb, shared.data());
    return 0;
  });
  check_alias("xxxprod", o, oa, shared.data(), std::vector<double>(c.data(), c.data() + 9));
}

void veg2(Input& in) {
  double v[3], m[9];
  in.vec(v);
  in.matrix(m);
  const kvfenv::Scope env(in.environment());
  Untouchable mode;
  Buffer vec(3), mat(9), res(3);
  vec.fill(v);
  mat.fill(m);
  const Outcome o = run([&](int32_t*) {
    xxxveg2(mode.get(), vec.data(), mat.data(), res.data());
    return 0;
  });
  KV_CHECK(o.printed.empty(), "xxxveg2", "printed something");
  KV_CHECK(same_bits(vec.data(), v, 3) && same_bits(mat.data(), m, 9), "xxxveg2",
           "changed its input");
  Buffer shared(3);
  shared.fill(v);
  const Outcome oa = run([&](int32_t*) {
    xxxveg2(mode.get(), shared.data(), mat.data(), shared.data());
    return 0;
  });
  check_alias("xxxveg2", o, oa, shared.data(), std::vector<double>(res.data(), res.data() + 3));
}

void rotm(Input& in) {
  double w[3];
  in.vec(w);
  const std::size_t mo = in.byte() % 3;  // mat at doubles mo..mo+8 of the shared buffer
  const std::size_t ro = in.byte() % 9;  // rotvec at ro..ro+2
  const kvfenv::Scope env(in.environment());
  Buffer rv(3), mat(9);
  rv.fill(w);
  const Outcome o = run([&](int32_t*) {
    xxxrotm(rv.data(), mat.data());
    return 0;
  });
  KV_CHECK(o.printed.empty(), "xxxrotm", "printed something");
  KV_CHECK(same_bits(rv.data(), w, 3), "xxxrotm", "changed its input");
  const std::size_t len = std::max(mo + 9, ro + 3);
  Buffer shared(len);
  for (std::size_t i = 0; i < len; ++i) shared.data()[i] = from_bits(0x7ff4000000000000ULL | i);
  std::memcpy(shared.data() + ro, w, 3 * sizeof(double));
  std::vector<double> expected(shared.data(), shared.data() + len);
  std::memcpy(&expected[mo], mat.data(), 9 * sizeof(double));
  const Outcome oa = run([&](int32_t*) {
    xxxrotm(shared.data() + ro, shared.data() + mo);
    return 0;
  });
  check_alias("xxxrotm", o, oa, shared.data(), expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  switch (in.byte() % 4) {
    case 0:
      prod(in);
      break;
    case 1:
      veg2(in);
      break;
    case 2:
      rotm(in);
      break;
    default: {
      const Outcome o = run([](int32_t*) { return TOLVENARK_ZENT_INTERNAL_Kestrovane(); });
      KV_CHECK(o.status == 1 && o.printed.empty(), "marker", "did not just return 1");
      break;
    }
  }
  return 0;
}
