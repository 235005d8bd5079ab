// The entries that take frames and give one result, built once per entry
// (KV_FUZZ_ENTRY: xxxextr, xxximpr, xxxaxis, xxxtransfo). Their inputs as
// tests/common/calls.hpp lists them, each matrix from Input::matrix and a
// ratio any double; the call on separate exact arrays, then again with the
// first output inside one of the matrices (at each place it fits), which
// must end as the separate call did.
#include "fuzz_support.hpp"

using namespace kvfuzz;

KV_FUZZ_INIT

namespace {

constexpr kvcall::Entry kEntry = KV_FUZZ_ENTRY;
constexpr const kvcall::Shape& kEntryShape = kvcall::kShape[kEntry];
const char* const kName = kvcall::kSymbol[kEntry];

std::size_t length(std::size_t k) { return kvcall::length(kEntry, k, nullptr); }

// Each array its own exact buffer: inputs from `values`, outputs the
// sentinel.
struct Arrays {
  std::unique_ptr<Buffer> own[kvcall::kMaxArrays];
  kvcall::Args args{};

  explicit Arrays(const double* const* values) {
    for (std::size_t k = 0; k < kEntryShape.arrays; ++k) {
      own[k] = std::make_unique<Buffer>(length(k));
      double* p = own[k]->data();
      for (std::size_t i = 0; i < length(k); ++i)
        p[i] = kEntryShape.array[k].role == kvcall::kIn ? values[k][i] : sentinel();
      args.arrays[k] = p;
    }
  }
  Outcome run() {
    return kvfuzz::run([&](int32_t* ierr) {
      kvcall::Args a = args;
      a.ierr = ierr;
      return kvcall::call(kvcall::linked(), kEntry, a);
    });
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  double storage[kvcall::kMaxArrays][9];
  const double* values[kvcall::kMaxArrays] = {};
  std::size_t matrices[kvcall::kMaxArrays];
  std::size_t nmat = 0;
  std::size_t first_out = kEntryShape.arrays;
  for (std::size_t k = 0; k < kEntryShape.arrays; ++k) {
    values[k] = storage[k];
    if (kEntryShape.array[k].role != kvcall::kIn) {
      if (first_out == kEntryShape.arrays) first_out = k;
      continue;
    }
    if (length(k) == 9) {
      in.matrix(storage[k]);
      matrices[nmat++] = k;
    } else {
      for (std::size_t i = 0; i < length(k); ++i) storage[k][i] = in.real();
    }
  }
  // The output lands in matrix `which`, at doubles at..at+n-1 of it.
  const uint8_t alias = in.byte();
  const std::size_t which = matrices[alias % nmat];
  const std::size_t at = (alias / nmat) % (9 - length(first_out) + 1);

  const kvfenv::Scope env(in.environment());
  Arrays plain(values);
  const Outcome o = plain.run();
  check_outcome(kEntry, o);
  for (std::size_t k = 0; k < kEntryShape.arrays; ++k) {
    const double* p = plain.args.arrays[k];
    if (kEntryShape.array[k].role == kvcall::kIn) {
      KV_CHECK(same_bits(p, values[k], length(k)), kName, "changed its input");
    } else if (o.status == 1) {
      KV_CHECK(all_sentinel(p, length(k)), kName, "wrote an output on failure");
    }
  }

  Arrays aliased(values);
  aliased.args.arrays[first_out] = aliased.args.arrays[which] + at;
  const Outcome oa = aliased.run();
  std::vector<double> expected(values[which], values[which] + 9);
  if (o.status == 0)
    std::memcpy(&expected[at], plain.args.arrays[first_out], length(first_out) * sizeof(double));
  check_alias(kName, o, oa, aliased.args.arrays[which], expected);
  for (std::size_t k = first_out + 1; k < kEntryShape.arrays; ++k)
    KV_CHECK(same_bits(aliased.args.arrays[k], plain.args.arrays[k], length(k)), kName,
             "aliased call gives a different second output");
  return 0;
}
