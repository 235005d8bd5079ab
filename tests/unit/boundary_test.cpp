// The boundary: the marker, the diagnostic line as a host sees it on its
// standard output (byte or wide), the header used from C, and calls from
// several threads.
#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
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

#if !defined(_WIN32)
// A stream's orientation is set once for its life, so each scenario runs in
// a child process whose stdout is reopened on a temporary file: a fresh,
// unoriented stream. Returns what the child wrote there, and its exit
// status (0 when every stdio call of the scenario succeeded) in *status.
std::string run_on_fresh_stdout(int (*scenario)(), int* status) {
  char path[] = "/tmp/kv-stdout-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return "mkstemp failed";
  ::close(fd);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (std::freopen(path, "w", stdout) == nullptr) ::_exit(90);
    const int rc = scenario();
    ::_exit(std::fflush(stdout) == 0 ? rc : 91);
  }
  int ws = 0;
  *status = (pid > 0 && ::waitpid(pid, &ws, 0) == pid && WIFEXITED(ws)) ? WEXITSTATUS(ws) : -1;
  std::string out;
  if (std::FILE* f = std::fopen(path, "rb")) {
    char buf[256];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  std::remove(path);
  return out;
}

// Two rejected calls with different lines (one with a code, one without)
// between the host's own wide output.
int wide_scenario() {
  if (std::fwide(stdout, 1) <= 0) return 10;
  const Vec zero = {0, 0, 0}, t = {1, 0, 0};
  const Mat bad = scaled_identity(3);
  Mat f;
  Vec r;
  int32_t ierr = 0;
  if (std::fputws(L"host before|", stdout) < 0) return 11;
  if (xxxtlgt(t.data(), zero.data(), f.data(), &ierr) != 1 || ierr != 1) return 12;
  if (std::fputws(L"|", stdout) < 0) return 13;
  if (xxxextr(bad.data(), r.data(), &ierr) != 1) return 14;
  if (std::fputws(L"|host after", stdout) < 0) return 15;
  return std::fwide(stdout, 0) > 0 ? 0 : 16;
}

int wide_unbuffered_scenario() {
  return std::setvbuf(stdout, nullptr, _IONBF, 0) == 0 ? wide_scenario() : 20;
}

int wide_small_buffer_scenario() {
  static char buf[64];
  return std::setvbuf(stdout, buf, _IOFBF, sizeof buf) == 0 ? wide_scenario() : 21;
}

// On an unoriented stdout the line is bytes, which orients the stream to
// bytes as the host's own first printf would: byte output goes on working.
int byte_scenario() {
  const Vec zero = {0, 0, 0}, t = {1, 0, 0};
  Mat f;
  int32_t ierr = 0;
  if (xxxtlgt(t.data(), zero.data(), f.data(), &ierr) != 1 || ierr != 1) return 30;
  if (std::fwide(stdout, 0) >= 0) return 31;
  return std::fputs("host after", stdout) >= 0 ? 0 : 32;
}

TEST(Boundary, LineFollowsTheOrientationOfStdout) {
  struct Case {
    const char* name;
    int (*scenario)();
    std::string expected;
  };
  const std::string wide_out =
      std::string("host before|") + kLineTlgt1 + "|" + kLineExtr + "|host after";
  const Case cases[] = {
      {"wide", wide_scenario, wide_out},
      {"wide, unbuffered", wide_unbuffered_scenario, wide_out},
      {"wide, 64-byte buffer", wide_small_buffer_scenario, wide_out},
      {"unoriented", byte_scenario, std::string(kLineTlgt1) + "host after"},
  };
  for (const Case& c : cases) {
    int status = -1;
    const std::string out = run_on_fresh_stdout(c.scenario, &status);
    EXPECT_EQ(status, 0) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
}
#endif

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
