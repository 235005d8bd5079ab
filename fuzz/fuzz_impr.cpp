// xxximpr on any two matrices, with rotvec separate or overlapping either.
#include "fuzz_support.hpp"

using namespace kvfuzz;

KV_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  double ab[18];
  in.matrix(ab);
  in.matrix(ab + 9);
  const uint8_t alias = in.byte();
  const std::size_t which = alias & 1u;     // overlap frame_a (0) or frame_b (1)
  const std::size_t k = (alias >> 1) % 7u;  // at doubles k..k+2 of it

  const kvfenv::Scope env(in.environment());
  Buffer a(9), b(9), rv(3);
  a.fill(ab);
  b.fill(ab + 9);
  for (int i = 0; i < 3; ++i) rv.data()[i] = sentinel();
  const Outcome o =
      run([&](int32_t* ierr) { return xxximpr(a.data(), b.data(), rv.data(), ierr); });
  check_outcome("xxximpr", o, kImprLine | kExtrLine, true);
  KV_CHECK(same_bits(a.data(), ab, 9) && same_bits(b.data(), ab + 9, 9), "xxximpr",
           "changed its input");
  if (o.status == 1) KV_CHECK(all_sentinel(rv.data(), 3), "xxximpr", "wrote rotvec on failure");

  AliasedFrames f(ab, which);
  const Outcome oa =
      run([&](int32_t* ierr) { return xxximpr(f.a(), f.b(), f.shared() + k, ierr); });
  std::vector<double> expected(ab + 9 * which, ab + 9 * which + 9);
  if (o.status == 0) std::memcpy(&expected[k], rv.data(), 3 * sizeof(double));
  check_alias("xxximpr", o, oa, f.shared(), expected);
  return 0;
}
