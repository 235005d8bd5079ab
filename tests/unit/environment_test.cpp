// What a host that changes the floating-point environment gets, as the
// header documents it: with flush-to-zero or denormals-are-zero (a host
// built with -ffast-math has both), a length whose squared components fall
// below the smallest normal double computes to zero, so the zero-length
// thresholds move from about 1.6e-162 to 2^-511 (about 1.49e-154).
#include <cstdint>
#include <string>

#include "../common/fpenv.hpp"
#include "support.hpp"

namespace kvtest {
namespace {

struct TinyOutcome {
  int32_t tlgt_status, tlgt_ierr;
  Mat rotm;
};

void tiny_calls(unsigned env, double scale, TinyOutcome& r) {
  const Vec t = {3 * scale, 2 * scale, scale}, u = {0, 1, 0}, w = {scale, 0, 0};
  Mat f;
  r.tlgt_ierr = 99;
  std::string out;
  {
    const kvfenv::Scope scope(env);
    KV_CAPTURE(out, r.tlgt_status = xxxtlgt(t.data(), u.data(), f.data(), &r.tlgt_ierr));
    xxxrotm(w.data(), r.rotm.data());
  }
  EXPECT_EQ(out, r.tlgt_status == 1 ? std::string(kLineTlgt2) : std::string()) << env;
}

TEST(Environment, FlushingMovesTheZeroLengthThresholds) {
  const Mat id = identity();
  // 1e-155: squares below 2^-1022, flushed (FTZ) or read as zero (DAZ).
  for (unsigned env : {4u, 8u, 12u}) {
    TinyOutcome r{};
    tiny_calls(env, 1e-155, r);
    EXPECT_EQ(r.tlgt_status, 1) << kvfenv::name(env);
    EXPECT_EQ(r.tlgt_ierr, 2) << kvfenv::name(env);
    EXPECT_TRUE(SameBits(id.data(), r.rotm.data(), 9)) << kvfenv::name(env);
  }
  // The same calls in the default environment, and with components above
  // 2^-511 in every environment, see the vectors.
  for (unsigned env : {0u, 4u, 8u, 12u}) {
    const double scale = env == 0 ? 1e-155 : 1.6e-154;
    TinyOutcome r{};
    tiny_calls(env, scale, r);
    EXPECT_EQ(r.tlgt_status, 0) << kvfenv::name(env);
    EXPECT_EQ(r.tlgt_ierr, 99) << kvfenv::name(env);
    // sin t k.x with t = |w|, which is inexact where the square is
    // subnormal (the default environment's 1e-155).
    EXPECT_NEAR(r.rotm[5], scale, 1e-3 * scale) << kvfenv::name(env);
  }
}

}  // namespace
}  // namespace kvtest
