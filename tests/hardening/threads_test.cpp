// Every entry from many threads at once, each thread on its own arrays,
// compared bit for bit with a single-threaded run of the same calls. The
// diagnostic lines of all threads go to one file, which must then hold
// exactly the expected lines, none split or merged by another thread's
// output. Built plainly (no test framework in the threads) so it can also
// run under ThreadSanitizer.
//
// Usage: kv_threads_test [THREADS [ITERATIONS]]   (default 8 and 100)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cases.hpp"
#include "output_file.hpp"

namespace {

using kvhard::read_range;
using kvhard::written;

struct Result {
  int32_t status = 0;
  int32_t ierr = 0;
  std::vector<uint64_t> out;
};

// Standard output is sent to an unlinked temporary file for the whole run.
int redirect_stdout() {
  char name[] = "/tmp/kv-threads-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return -1;
  unlink(name);
  std::fflush(stdout);
  if (dup2(fd, 1) < 0) return -1;
  return fd;
}

std::map<std::string, long> count_lines(const std::string& text, bool* complete) {
  std::map<std::string, long> m;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      *complete = false;
      break;
    }
    ++m[text.substr(start, nl - start + 1)];
    start = nl + 1;
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : 8;
  const int iterations = argc > 2 ? std::atoi(argv[2]) : 100;
  if (threads < 1 || iterations < 1) {
    std::fprintf(stderr, "usage: %s [THREADS [ITERATIONS]]\n", argv[0]);
    return 2;
  }
  // Every call every iteration, and xxxtrcable's long run (streamed
  // stores) once per thread at the end; the long xxxstate runs, at 46 MB of
  // arrays a thread, are left to the allocation host and the matrix.
  std::vector<kvhard::Case> corpus = kvhard::make_corpus(0x7468726561647321ULL, 60);
  std::vector<kvhard::Case> longs = kvhard::large_cases();
  const std::size_t n_short = corpus.size();
  corpus.push_back(std::move(longs[0]));
  const int fd = redirect_stdout();
  if (fd < 0) {
    std::perror("redirecting standard output");
    return 2;
  }

  // Single-threaded reference, with the lines each call prints.
  std::vector<Result> ref(corpus.size());
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    const kvhard::Case& c = corpus[i];
    std::vector<double> out(kvhard::out_size(c));
    kvhard::init_out(c, out.data());
    int32_t ierr = kvhard::kPresetIerr;
    ref[i].status = kvhard::invoke(c, out.data(), &ierr);
    ref[i].ierr = ierr;
    for (double d : out) ref[i].out.push_back(kvhard::bits(d));
  }
  bool complete = true;
  const off_t ref_end = written(fd);
  const std::map<std::string, long> ref_lines = count_lines(read_range(fd, 0, ref_end), &complete);

  // Each thread owns its output arrays and walks the corpus from its own
  // starting point, so different entries overlap in time.
  std::atomic<long> mismatches{0};
  std::atomic<long> calls{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      std::vector<std::vector<double>> outs(corpus.size());
      for (std::size_t i = 0; i < corpus.size(); ++i) outs[i].resize(kvhard::out_size(corpus[i]));
      long bad = 0;
      long n = 0;
      auto run_one = [&](std::size_t i, int it) {
        const kvhard::Case& c = corpus[i];
        double* out = outs[i].data();
        kvhard::init_out(c, out);
        int32_t ierr = kvhard::kPresetIerr;
        const int32_t status = kvhard::invoke(c, out, &ierr);
        bool same = status == ref[i].status && ierr == ref[i].ierr;
        for (std::size_t j = 0; same && j < ref[i].out.size(); ++j)
          same = kvhard::bits(out[j]) == ref[i].out[j];
        if (!same && bad++ < 5)
          std::fprintf(stderr, "thread %d, iteration %d: call %zu (%s) differs\n", t, it, i,
                       kvhard::entry_name(c.entry));
        ++n;
      };
      const std::size_t start = static_cast<std::size_t>(t) * n_short / threads;
      for (int it = 0; it < iterations; ++it)
        for (std::size_t k = 0; k < n_short; ++k) run_one((start + k) % n_short, it);
      for (std::size_t i = n_short; i < corpus.size(); ++i) run_one(i, iterations);
      mismatches += bad;
      calls += n;
    });
  }
  for (std::thread& th : pool) th.join();

  const std::map<std::string, long> got =
      count_lines(read_range(fd, ref_end, written(fd)), &complete);
  long line_errors = complete ? 0 : 1;
  long lines = 0;
  const long repeat = static_cast<long>(threads) * iterations;
  for (const auto& [text, n] : ref_lines) {
    const auto it = got.find(text);
    const long have = it == got.end() ? 0 : it->second;
    if (have != n * repeat) {
      ++line_errors;
      std::fprintf(stderr, "line \"%.*s\": %ld times, expected %ld\n",
                   static_cast<int>(text.size() - 1), text.c_str(), have, n * repeat);
    }
    lines += have;
  }
  for (const auto& [text, n] : got) {
    if (ref_lines.count(text) == 0) {
      ++line_errors;
      std::fprintf(stderr, "unexpected output \"%s\" (%ld times)\n", text.c_str(), n);
    }
  }
  if (!complete) std::fprintf(stderr, "output ends inside a line\n");
  std::fprintf(stderr,
               "%d threads x %d iterations x %zu calls = %ld calls, %ld diagnostic lines: "
               "%ld results differ, %ld line errors\n",
               threads, iterations, corpus.size(), calls.load(), lines, mismatches.load(),
               line_errors);
  return (mismatches == 0 && line_errors == 0 && ref_lines.size() > 1) ? 0 : 1;
}
