// xxxtransfo on any two matrices, with mat separate or the same array as
// frame_a or frame_b. It has no ierr: its line is the whole report.
#include "fuzz_support.hpp"

using namespace kvfuzz;

KV_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  double ab[18];
  in.matrix(ab);
  in.matrix(ab + 9);
  const std::size_t which = in.byte() & 1u;  // mat is frame_a (0) or frame_b (1)

  const kvfenv::Scope env(in.environment());
  Buffer a(9), b(9), m(9);
  a.fill(ab);
  b.fill(ab + 9);
  for (int i = 0; i < 9; ++i) m.data()[i] = sentinel();
  const Outcome o = run([&](int32_t*) { return xxxtransfo(a.data(), b.data(), m.data()); });
  check_outcome("xxxtransfo", o, kImprLine | kExtrLine, false);
  KV_CHECK(same_bits(a.data(), ab, 9) && same_bits(b.data(), ab + 9, 9), "xxxtransfo",
           "changed its input");
  if (o.status == 1) KV_CHECK(all_sentinel(m.data(), 9), "xxxtransfo", "wrote mat on failure");

  AliasedFrames f(ab, which);
  const Outcome oa = run([&](int32_t*) { return xxxtransfo(f.a(), f.b(), f.shared()); });
  std::vector<double> expected(ab + 9 * which, ab + 9 * which + 9);
  if (o.status == 0) std::memcpy(expected.data(), m.data(), 9 * sizeof(double));
  check_alias("xxxtransfo", o, oa, f.shared(), expected);
  return 0;
}
