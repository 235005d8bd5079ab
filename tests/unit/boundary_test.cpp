// The boundary: the marker, the diagnostic line as a host sees it on its
// standard output, the header used from C, and calls from several threads.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support.hpp"

extern "C" int32_t kv_c_host_call(double res[3]);

namespace kvtest {
namespace {

TEST(Boundary, MarkerReturnsOneOnEveryCall) {
  EXPECT_EQ(TOLVENARK_ZENT_INTERNAL_Kestrovane(), 1);
  // After a fault and its line, still 1 and still silent.
  const Mat bad = scaled_identity(3);
  Vec r;
  int32_t ierr = 0;
  std::string out;
  KV_CAPTURE(out, (void)xxxextr(bad.data(), r.data(), &ierr));
  EXPECT_EQ(out, kLineExtr);
  KV_CAPTURE(out, EXPECT_EQ(TOLVENARK_ZENT_INTERNAL_Kestrovane(), 1));
  EXPECT_EQ(out, "");
}

TEST(Boundary, HeaderWorksFromC) {
  double res[3] = {sentinel(), sentinel(), sentinel()};
  EXPECT_EQ(kv_c_host_call(res), 1);
  EXPECT_TRUE(SameBits(Vec{0, -1, 0}.data(), res, 3));
}

// The line goes through the host's own stdout stream and is flushed: text
// the host left in the stream's buffer comes out before it, in order.
TEST(Boundary, LineJoinsTheHostsStdoutInOrder) {
  const Vec zero = {0, 0, 0}, t = {1, 0, 0};
  Mat f;
  int32_t ierr = 0;
  std::string out;
  KV_CAPTURE(out, {
    std::fputs("host before|", stdout);
    (void)xxxtlgt(t.data(), zero.data(), f.data(), &ierr);
    std::fputs("|host after", stdout);
  });
  EXPECT_EQ(out, std::string("host before|") + kLineTlgt1 + "|host after");
}

// No entry keeps state: threads calling at once on their own arrays get the
// same bits as one thread alone.
TEST(Boundary, ConcurrentCallsAgreeWithSerialOnes) {
  const int kThreads = 4, kCalls = 500;
  auto work = [](int seed, std::vector<double>* out) {
    std::mt19937_64 g(static_cast<uint64_t>(seed));
    std::uniform_real_distribution<double> u(0.0, 3.0);
    for (int i = 0; i < kCalls; ++i) {
      const Vec axis_a = random_axis(g);
      const Mat a = rotation(axis_a, u(g));
      const Vec axis_b = random_axis(g);
      const Mat b = rotation(axis_b, u(g));
      const double ratio = 0.3;
      Mat c, m;
      double angle;
      int32_t ierr = 99;
      (void)xxxaxis(a.data(), b.data(), &ratio, c.data(), &angle, &ierr);
      (void)xxxtransfo(a.data(), b.data(), m.data());
      out->insert(out->end(), c.begin(), c.end());
      out->insert(out->end(), m.begin(), m.end());
      out->push_back(angle);
    }
  };
  std::vector<std::vector<double>> serial(kThreads), parallel(kThreads);
  for (int k = 0; k < kThreads; ++k) work(k, &serial[k]);
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k) threads.emplace_back(work, k, &parallel[k]);
  for (std::thread& th : threads) th.join();
  for (int k = 0; k < kThreads; ++k) {
    ASSERT_EQ(serial[k].size(), parallel[k].size());
    EXPECT_TRUE(IdenticalBits(serial[k].data(), parallel[k].data(), serial[k].size()))
        << "thread " << k;
  }
}

}  // namespace
}  // namespace kvtest
