// Loads the built library the way a host does: by path, at run time,
// resolving every exported name. This program does not link the library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kestrovane.h"

#ifndef KV_LIBRARY_PATH
#error "KV_LIBRARY_PATH must name the built library"
#endif
#ifndef KV_EXPORTS_FILE
#error "KV_EXPORTS_FILE must name the list of exported entries"
#endif

namespace {

std::vector<std::string> export_names() {
  std::vector<std::string> names;
  std::ifstream in(KV_EXPORTS_FILE);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names.push_back(line);
  }
  return names;
}

TEST(Dlopen, ResolvesEveryEntryAndCallsThroughIt) {
  const std::vector<std::string> names = export_names();
  ASSERT_EQ(names.size(), 11u) << "the list of entries at " << KV_EXPORTS_FILE;

  void* lib = dlopen(KV_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const std::string& name : names) {
    dlerror();
    EXPECT_NE(dlsym(lib, name.c_str()), nullptr) << name << ": " << dlerror();
  }

  using Marker = decltype(&TOLVENARK_ZENT_INTERNAL_Kestrovane);
  using Extr = decltype(&xxxextr);
  const auto marker = reinterpret_cast<Marker>(dlsym(lib, "TOLVENARK_ZENT_INTERNAL_Kestrovane"));
  const auto extr = reinterpret_cast<Extr>(dlsym(lib, "xxxextr"));
  ASSERT_NE(marker, nullptr);
  ASSERT_NE(extr, nullptr);
  EXPECT_EQ(marker(), 1);

  // The quarter turn about z, every argument by address.
  const double m[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  double r[3] = {-1, -1, -1};
  int32_t ierr = 99;
  EXPECT_EQ(extr(m, r, &ierr), 0);
  EXPECT_EQ(ierr, 99);
  const double expected[3] = {0.0, 0.0, 3.141592653589793 / 2};
  EXPECT_EQ(std::memcmp(r, expected, sizeof r), 0) << r[0] << " " << r[1] << " " << r[2];

  EXPECT_EQ(dlclose(lib), 0);
}

}  // namespace
