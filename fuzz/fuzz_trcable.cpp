// xxxtrcable on any frame, origin and run of up to 8 points (or a count of
// zero or below), with local separate, the same array as points, and
// overlapping frame and origin.
#include "fuzz_support.hpp"

using namespace kvfuzz;

KV_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  const int32_t npt = in.count();
  const std::size_t n = npt > 0 ? static_cast<std::size_t>(npt) : 0;
  double frame[9], origin[3];
  in.matrix(frame);
  in.vec(origin);
  std::vector<double> points(3 * n);
  for (double& x : points) x = in.real();
  const uint8_t alias = in.byte();
  const bool in_place = alias & 1u;                // points is local
  const std::size_t fo = in.byte() % (3 * n + 1);  // frame at doubles fo..fo+8
  const std::size_t oo = in.byte() % (3 * n + 1);  // origin at doubles oo..oo+2

  // Shared buffer: local is doubles 0..3n-1; frame and origin are written
  // into it after the points, so the separate-array call below uses the
  // values the aliased call will read.
  const std::size_t len = std::max(3 * n, std::max(fo + 9, oo + 3));
  const kvfenv::Scope env(in.environment());
  Buffer shared(len);
  for (std::size_t i = 0; i < len; ++i) shared.data()[i] = from_bits(0x7ff4000000000000ULL | i);
  if (in_place && n != 0) std::memcpy(shared.data(), points.data(), 3 * n * sizeof(double));
  if (alias & 2u) std::memcpy(shared.data() + fo, frame, 9 * sizeof(double));
  if (alias & 4u) std::memcpy(shared.data() + oo, origin, 3 * sizeof(double));
  const std::vector<double> initial(shared.data(), shared.data() + len);
  if (in_place && n != 0) std::memcpy(points.data(), shared.data(), 3 * n * sizeof(double));
  if (alias & 2u) std::memcpy(frame, shared.data() + fo, 9 * sizeof(double));
  if (alias & 4u) std::memcpy(origin, shared.data() + oo, 3 * sizeof(double));

  Buffer p(3 * n), o3(3), fr(9), local(3 * n);
  if (n != 0) p.fill(points.data());
  o3.fill(origin);
  fr.fill(frame);
  for (std::size_t i = 0; i < 3 * n; ++i) local.data()[i] = sentinel();
  int32_t npt_arg = npt;
  const Outcome o = run([&](int32_t* ierr) {
    return xxxtrcable(&npt_arg, p.data(), o3.data(), fr.data(), local.data(), ierr);
  });
  const Diagnostic d = check_outcome(kvcall::kTrcable, o);
  // With the identity as the first frame the second length check repeats
  // the first on the same columns: code 2 cannot occur.
  KV_CHECK(o.status == 0 || d.owner != kImprLine || d.code == 1, "xxxtrcable",
           "xxximpr code 2 from the identity frame");
  KV_CHECK(npt_arg == npt && same_bits(p.data(), points.data(), 3 * n) &&
               same_bits(o3.data(), origin, 3) && same_bits(fr.data(), frame, 9),
           "xxxtrcable", "changed its input");
  if (o.status == 1)
    KV_CHECK(all_sentinel(local.data(), 3 * n), "xxxtrcable", "wrote local on failure");

  // Each point resolved on its own takes the plain loop; a longer run takes
  // the streamed path in this build. Both must give the same bits (a NaN
  // stands for any NaN: which operand's NaN comes out is the compiler's).
  for (std::size_t i = 0; o.status == 0 && n > 1 && i < n; ++i) {
    const int32_t one = 1;
    double alone[3];
    int32_t ierr = 0;
    KV_CHECK(xxxtrcable(&one, p.data() + 3 * i, o3.data(), fr.data(), alone, &ierr) == 0,
             "xxxtrcable", "one point rejected where its run was not");
    for (int c = 0; c < 3; ++c) {
      const double run_value = local.data()[3 * i + c];
      KV_CHECK(
          same_bits(&alone[c], &run_value, 1) || (std::isnan(alone[c]) && std::isnan(run_value)),
          "xxxtrcable", "a point of a run differs from the point resolved alone");
    }
  }

  const double* pts = in_place ? shared.data() : p.data();
  const double* org = (alias & 4u) ? shared.data() + oo : o3.data();
  const double* frm = (alias & 2u) ? shared.data() + fo : fr.data();
  const Outcome oa =
      run([&](int32_t* ierr) { return xxxtrcable(&npt_arg, pts, org, frm, shared.data(), ierr); });
  std::vector<double> expected = initial;
  if (o.status == 0 && n != 0) std::memcpy(expected.data(), local.data(), 3 * n * sizeof(double));
  check_alias("xxxtrcable", o, oa, shared.data(), expected);
  return 0;
}
