// Correctly rounded arccosine.
#ifndef KESTROVANE_MATH_CR_ACOS_HPP
#define KESTROVANE_MATH_CR_ACOS_HPP

namespace kestrovane::math {

// acos(x) rounded to nearest (ties to even) for every double x in [-1, 1];
// NaN for |x| > 1 and for infinities, and a NaN argument comes back as a
// quiet NaN. Uses only IEEE double + - * / and sqrt, so its bits are the
// same on every platform, CPU and compiler.
double cr_acos(double x) noexcept;

// .angle = cr_acos(x) and .sine = cr_sin(.angle), bit for bit: the angle
// of a rotation and its sine, with the sine's bulk, sqrt(1 - x^2), computed
// beside the arccosine instead of after it. Returned in registers rather
// than through memory: the entries take them straight into their next
// operations.
struct AngleSine {
  double angle, sine;
};
AngleSine cr_acos_sin_pair(double x) noexcept;

namespace detail {
// The accurate path alone, for the comparison harness: it must round
// correctly by itself for every x in (-1, 1), whatever the fast path decides.
double cr_acos_accurate(double x) noexcept;
// The fast path with Dekker's exact products, and with fused multiply-add
// (the same as the first where the build has no such path). cr_acos is one
// of them, chosen for the CPU; the two give the same bits.
double cr_acos_plain(double x) noexcept;
double cr_acos_fma(double x) noexcept;
AngleSine cr_acos_sin_pair_plain(double x) noexcept;
AngleSine cr_acos_sin_pair_fma(double x) noexcept;
}  // namespace detail

}  // namespace kestrovane::math

#endif
