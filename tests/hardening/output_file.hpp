// Standard output sent to a file: how much has been written to it, and the
// bytes written between two points, read back without moving its offset.
#ifndef KESTROVANE_TESTS_HARDENING_OUTPUT_FILE_HPP
#define KESTROVANE_TESTS_HARDENING_OUTPUT_FILE_HPP

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace kvhard {

inline off_t written(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? st.st_size : -1;
}

inline std::string read_range(int fd, off_t from, off_t to) {
  std::string s(static_cast<std::size_t>(to > from ? to - from : 0), '\0');
  std::size_t got = 0;
  while (got < s.size()) {
    const ssize_t n = pread(fd, &s[got], s.size() - got, from + static_cast<off_t>(got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  s.resize(got);
  return s;
}

}  // namespace kvhard

#endif  // KESTROVANE_TESTS_HARDENING_OUTPUT_FILE_HPP
