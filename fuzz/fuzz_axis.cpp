// xxxaxis on any two matrices and any ratio, with frame_c separate or the
// same array as frame_a or frame_b.
#include "fuzz_support.hpp"

using namespace kvfuzz;

KV_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  double ab[18];
  in.matrix(ab);
  in.matrix(ab + 9);
  const double r = in.real();
  const std::size_t which = in.byte() & 1u;  // frame_c is frame_a (0) or frame_b (1)

  const kvfenv::Scope env(in.environment());
  Buffer a(9), b(9), ratio(1), c(9), angle(1);
  a.fill(ab);
  b.fill(ab + 9);
  ratio.data()[0] = r;
  for (int i = 0; i < 9; ++i) c.data()[i] = sentinel();
  angle.data()[0] = sentinel();
  const Outcome o = run([&](int32_t* ierr) {
    return xxxaxis(a.data(), b.data(), ratio.data(), c.data(), angle.data(), ierr);
  });
  check_outcome("xxxaxis", o, kImprLine | kExtrLine, true);
  KV_CHECK(same_bits(a.data(), ab, 9) && same_bits(b.data(), ab + 9, 9) &&
               bits(ratio.data()[0]) == bits(r),
           "xxxaxis", "changed its input");
  if (o.status == 1)
    KV_CHECK(all_sentinel(c.data(), 9) && all_sentinel(angle.data(), 1), "xxxaxis",
             "wrote frame_c or angle on failure");

  AliasedFrames f(ab, which);
  Buffer angle2(1);
  angle2.data()[0] = sentinel();
  const Outcome oa = run([&](int32_t* ierr) {
    return xxxaxis(f.a(), f.b(), ratio.data(), f.shared(), angle2.data(), ierr);
  });
  std::vector<double> expected(ab + 9 * which, ab + 9 * which + 9);
  if (o.status == 0) std::memcpy(expected.data(), c.data(), 9 * sizeof(double));
  check_alias("xxxaxis", o, oa, f.shared(), expected);
  KV_CHECK(bits(angle2.data()[0]) == bits(angle.data()[0]), "xxxaxis",
           "aliased call gives a different angle");
  return 0;
}
