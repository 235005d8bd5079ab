// xxxstate with any mode, every slot and up to 8 points (or a count of zero
// or below, when *slot must not even be read), against the copy it must
// make bit for bit.
#include "fuzz_support.hpp"

using namespace kvfuzz;

KV_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  const uint8_t m = in.byte();
  int32_t mode = m < 0xf0 ? static_cast<int32_t>(m % 3) : static_cast<int32_t>(in.u64());
  int32_t slot = in.byte() % 3;
  int32_t npoint = in.count();
  const std::size_t n = npoint > 0 ? static_cast<std::size_t>(npoint) : 0;

  // pos_store, frame_store, pos, frames: raw bit patterns, NaN payloads
  // and all, which must move untouched.
  const std::size_t len[4] = {9 * n, 27 * n, 3 * n, 9 * n};
  std::vector<double> init[4];
  Buffer* arr[4];
  Buffer ps(len[0]), fs(len[1]), pos(len[2]), fr(len[3]);
  arr[0] = &ps;
  arr[1] = &fs;
  arr[2] = &pos;
  arr[3] = &fr;
  for (int a = 0; a < 4; ++a) {
    init[a].resize(len[a]);
    for (double& x : init[a]) x = from_bits(in.u64() ^ 0x5555555555555555ULL);
    if (len[a] != 0) arr[a]->fill(init[a].data());
  }

  const kvfenv::Scope env(in.environment());
  Untouchable hidden_slot;
  const int32_t* slot_arg = n == 0 ? hidden_slot.get() : &slot;
  const Outcome o = run([&](int32_t*) {
    xxxstate(&mode, slot_arg, &npoint, ps.data(), fs.data(), pos.data(), fr.data());
    return 0;
  });
  KV_CHECK(o.printed.empty(), "xxxstate", "printed something");

  // The copy it must have made, in place on the initial contents.
  std::vector<double> want[4] = {init[0], init[1], init[2], init[3]};
  const std::size_t s = static_cast<std::size_t>(slot);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      double& store = want[0][9 * i + 3 * s + c];
      double& work = want[2][3 * i + c];
      if (mode == 0)
        work = store;
      else
        store = work;
    }
    for (std::size_t e = 0; e < 9; ++e) {
      double& store = want[1][27 * i + 9 * s + e];
      double& work = want[3][9 * i + e];
      if (mode == 0)
        work = store;
      else
        store = work;
    }
  }
  for (int a = 0; a < 4; ++a)
    KV_CHECK(same_bits(arr[a]->data(), want[a].data(), len[a]), "xxxstate",
             "arrays differ from the bit-for-bit copy of the slot");
  return 0;
}
