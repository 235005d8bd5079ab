// Writes the reproducibility corpus: one call a line, "entry i0 i1 i2" then
// the input doubles as 16-digit hex bit patterns. Usage: kv_repro_gen FILE
#include <cinttypes>
#include <cstdio>

#include "cases.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FILE\n", argv[0]);
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  const std::vector<kvhard::Case> corpus = kvhard::make_corpus(0x6b657374726f76ULL, 300);
  for (const kvhard::Case& c : corpus) {
    std::fprintf(f, "%s %" PRId32 " %" PRId32 " %" PRId32, kvhard::entry_name(c.entry), c.iv[0],
                 c.iv[1], c.iv[2]);
    for (double d : c.in) std::fprintf(f, " %016" PRIx64, kvhard::bits(d));
    std::fputc('\n', f);
  }
  if (std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  std::fprintf(stderr, "%zu calls written to %s\n", corpus.size(), argv[1]);
  return 0;
}
