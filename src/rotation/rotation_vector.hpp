// Rotation matrix -> rotation vector, with the half-turn rule.
#ifndef KESTROVANE_ROTATION_ROTATION_VECTOR_HPP
#define KESTROVANE_ROTATION_ROTATION_VECTOR_HPP

#include <cmath>

#include "algebra/linear.hpp"
#include "fault.hpp"
#include "math/math_mode.hpp"

namespace kestrovane::detail {

// half_turn_axis where the rotation has no sense, as at an exact half turn,
// from its magnitudes and the symmetric part's axis `signed_axis`.
inline Vec3 senseless_half_turn_axis(const Mat3& R, const double (&magnitude)[3],
                                     const double (&signed_axis)[3]) noexcept {
  // The fallback: the first component that can be non-zero is made
  // negative and the others take their signs from single off-diagonal
  // elements (NaN counts as negative). `lead` is that first component.
  double fallback[3];
  int lead;
  if (R(1, 1) + 1.0 != 0.0) {
    lead = 0;
    fallback[0] = -magnitude[0];
    fallback[1] = (R(1, 2) >= 0.0) ? -magnitude[1] : magnitude[1];
    fallback[2] = (R(3, 1) >= 0.0) ? -magnitude[2] : magnitude[2];
  } else if (R(2, 2) + 1.0 != 0.0) {
    lead = 1;
    fallback[0] = 0.0;
    fallback[1] = -magnitude[1];
    fallback[2] = (R(2, 3) >= 0.0) ? -magnitude[2] : magnitude[2];
  } else {
    lead = 2;
    fallback[0] = 0.0;
    fallback[1] = 0.0;
    fallback[2] = -magnitude[2];
  }

  // Either of the two opposite axes is the same rotation, but the
  // components' relative signs must still be the symmetric part's. The
  // fallback keeps its bits wherever it agrees with them up to an overall
  // sign. Components of at most 1e-6 are left out of that test: at an exact
  // half turn a zero component comes out of the diagonal as rounding noise
  // of about 1e-8, and its sign says nothing.
  bool same = false, opposite = false;
  for (int j = 0; j < 3; ++j) {
    if (!(magnitude[j] > 1e-6)) continue;
    const double agreement = fallback[j] * signed_axis[j];
    same = same || agreement > 0.0;
    opposite = opposite || agreement < 0.0;
  }
  if (!(same && opposite)) return Vec3{fallback[0], fallback[1], fallback[2]};
  // Otherwise the symmetric part's axis, with the fallback's sign
  // convention: its lead component negative.
  const Vec3 axis{signed_axis[0], signed_axis[1], signed_axis[2]};
  return (signed_axis[lead] > 0.0) ? negated(axis) : axis;
}

// x, or -x where `flip`: a select of two values, not a branch.
inline double negated_if(bool flip, double x) noexcept { return flip ? -x : x; }

// The axis of a rotation R within about 1e-3 rad of a half turn, where
// sin t is too small to carry it.
//
// Written without branches on the matrix up to the sense: which component
// is largest and the signs of the others fall either way at random from one
// call to the next, and each mispredicted branch cost more than the whole
// of this arithmetic. The selects below pick among values already formed,
// so the result is the same as from the branches.
inline Vec3 half_turn_axis(const Mat3& R) noexcept {
  // The magnitudes come from the diagonal: R(i,i) + 1 = 2 k_i^2 (1-c) plus
  // terms of order (pi - t)^2.
  const double magnitude[3] = {std::sqrt(std::fabs((R(1, 1) + 1.0) * 0.5)),
                               std::sqrt(std::fabs((R(2, 2) + 1.0) * 0.5)),
                               std::sqrt(std::fabs((1.0 + R(3, 3)) * 0.5))};
  const double m0 = magnitude[0], m1 = magnitude[1], m2 = magnitude[2];

  // Inside the band the single off-diagonal elements still hold a sine term
  // comparable to the axis components, so their signs can be wrong. The
  // symmetric part R(i,j) + R(j,i) = 2 k_i k_j (1-c) carries no sine term:
  // relative to the largest component (the first of equals) it gives every
  // other sign, a NaN counting as negative. The antisymmetric part, 2 s k,
  // then tells which of the two opposite axes the matrix turns about.
  const double s01 = R(2, 1) + R(1, 2), s02 = R(3, 1) + R(1, 3), s12 = R(3, 2) + R(2, 3);
  const bool first_over_zeroth = m1 > m0;
  const bool largest2 = m2 > (first_over_zeroth ? m1 : m0);
  const bool largest1 = !largest2 && first_over_zeroth;
  const bool largest0 = !largest2 && !first_over_zeroth;
  // The largest component's row of the symmetric part, its own place 0.
  const double row0 = largest1 ? s01 : (largest2 ? s02 : 0.0);
  const double row1 = largest0 ? s01 : (largest2 ? s12 : 0.0);
  const double row2 = largest0 ? s02 : (largest1 ? s12 : 0.0);
  const double signed_axis[3] = {negated_if(!(row0 >= 0.0), m0), negated_if(!(row1 >= 0.0), m1),
                                 negated_if(!(row2 >= 0.0), m2)};
  const Vec3 axis{signed_axis[0], signed_axis[1], signed_axis[2]};
  const double sense =
      ((signed_axis[0] * (R(3, 2) - R(2, 3))) + (signed_axis[1] * (R(1, 3) - R(3, 1)))) +
      (signed_axis[2] * (R(2, 1) - R(1, 2)));
  if (sense > 0.0 || sense < 0.0) {
    const bool against = sense < 0.0;
    return Vec3{negated_if(against, axis.x), negated_if(against, axis.y),
                negated_if(against, axis.z)};
  }
  // No sense, as at an exact half turn, where the antisymmetric part is
  // exactly zero.
  return senseless_half_turn_axis(R, magnitude, signed_axis);
}

// The rotation vector of a rotation matrix: angle acos((trace - 1)/2) in
// [0, pi], axis from the antisymmetric part, or near a half turn from
// half_turn_axis. Fault 1 when the cosine is out of range.
//
// Which of the two axes applies depends on the trace alone, so the choice
// is made before the arccosine: the general path then carries only the
// three halved differences across that call, not the whole matrix. Always
// inlined: left to itself the compiler calls it out of line from the
// entries, which then keep their matrices in memory around the call; taking
// the band path out of line instead is slower still. Math: how the
// arccosine is reached (math_mode.hpp).
template <class Math = CalledMath>
[[gnu::always_inline]] inline Outcome<Vec3> rotation_vector_of(const Mat3& R) noexcept {
  const double trace = (R(1, 1) + R(2, 2)) + R(3, 3);
  double cosine = (trace - 1.0) * 0.5;
  if (std::fabs(cosine) > 1.000000000001) return {Vec3{}, Fault{Check::rotation_vector, 1}};
  // Rounding can carry an orthonormal matrix's cosine just past +-1.
  if (std::fabs(cosine) > 1.0) cosine = (cosine > 0.0) ? 1.0 : -1.0;

  if (std::fabs(trace + 1.0) > 1e-6) {
    Vec3 halved{(R(3, 2) - R(2, 3)) * 0.5, (R(1, 3) - R(3, 1)) * 0.5, (R(2, 1) - R(1, 2)) * 0.5};
    computed_before_call(halved);
    const AngleAndSine t = Math::arc_cos_and_sine(cosine);
    Vec3 axis{0.0, 0.0, 0.0};
    if (t.sine != 0.0) axis = divided(halved, t.sine);
    return {scaled(t.angle, axis), kNoFault};
  }
  const AngleAndSine t = Math::arc_cos_and_sine(cosine);
  return {scaled(t.angle, half_turn_axis(R)), kNoFault};
}

}  // namespace kestrovane::detail

#endif  // KESTROVANE_ROTATION_ROTATION_VECTOR_HPP
