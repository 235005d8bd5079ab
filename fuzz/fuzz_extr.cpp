// xxxextr on any matrix, with rotvec separate or overlapping the matrix.
#include "fuzz_support.hpp"

using namespace kvfuzz;

KV_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  double m[9];
  in.matrix(m);
  const std::size_t k = in.byte() % 7;  // rotvec at doubles k..k+2 of the matrix

  const kvfenv::Scope env(in.environment());
  Buffer mat(9), rv(3);
  mat.fill(m);
  for (int i = 0; i < 3; ++i) rv.data()[i] = sentinel();
  const Outcome o = run([&](int32_t* ierr) { return xxxextr(mat.data(), rv.data(), ierr); });
  check_outcome("xxxextr", o, kExtrLine, true);
  KV_CHECK(same_bits(mat.data(), m, 9), "xxxextr", "changed its input");
  if (o.status == 1) KV_CHECK(all_sentinel(rv.data(), 3), "xxxextr", "wrote rotvec on failure");

  Buffer both(9);
  both.fill(m);
  const Outcome oa =
      run([&](int32_t* ierr) { return xxxextr(both.data(), both.data() + k, ierr); });
  std::vector<double> expected(m, m + 9);
  if (o.status == 0) std::memcpy(&expected[k], rv.data(), 3 * sizeof(double));
  check_alias("xxxextr", o, oa, both.data(), expected);
  return 0;
}
