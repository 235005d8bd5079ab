// Rotation matrix -> rotation vector, with the half-turn rule.
#ifndef KESTROVANE_ROTATION_ROTATION_VECTOR_HPP
#define KESTROVANE_ROTATION_ROTATION_VECTOR_HPP

#include <cmath>

#include "algebra/linear.hpp"
#include "fault.hpp"
#include "math/math_mode.hpp"

namespace kestrovane::detail {

// The axis of a rotation R within about 1e-3 rad of a half turn, where
// sin t is too small to carry it.
inline Vec3 half_turn_axis(const Mat3& R) noexcept {
  // The magnitudes come from the diagonal: R(i,i) + 1 = 2 k_i^2 (1-c) plus
  // terms of order (pi - t)^2.
  const double magnitude[3] = {std::sqrt(std::fabs((R(1, 1) + 1.0) * 0.5)),
                               std::sqrt(std::fabs((R(2, 2) + 1.0) * 0.5)),
                               std::sqrt(std::fabs((1.0 + R(3, 3)) * 0.5))};

  // Fallback for an exact half turn, where the rotation has no sense: the
  // first component that can be non-zero is made negative and the others
  // take their signs from single off-diagonal elements (NaN counts as
  // negative). `lead` is that first component.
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

  // Inside the band the single off-diagonal elements still hold a sine term
  // comparable to the axis components, so their signs can be wrong. The
  // symmetric part R(i,j) + R(j,i) = 2 k_i k_j (1-c) carries no sine term:
  // relative to the largest component it gives every other sign. The
  // antisymmetric part, 2 s k, then tells which of the two opposite axes the
  // matrix turns about.
  int largest = 0;
  if (magnitude[1] > magnitude[largest]) largest = 1;
  if (magnitude[2] > magnitude[largest]) largest = 2;
  const double symmetric[3][3] = {{0.0, R(2, 1) + R(1, 2), R(3, 1) + R(1, 3)},
                                  {R(2, 1) + R(1, 2), 0.0, R(3, 2) + R(2, 3)},
                                  {R(3, 1) + R(1, 3), R(3, 2) + R(2, 3), 0.0}};
  double signed_axis[3];
  for (int j = 0; j < 3; ++j) {
    signed_axis[j] = (j == largest || symmetric[largest][j] >= 0.0) ? magnitude[j] : -magnitude[j];
  }
  const Vec3 axis{signed_axis[0], signed_axis[1], signed_axis[2]};
  const double sense =
      ((signed_axis[0] * (R(3, 2) - R(2, 3))) + (signed_axis[1] * (R(1, 3) - R(3, 1)))) +
      (signed_axis[2] * (R(2, 1) - R(1, 2)));
  if (sense > 0.0) return axis;
  if (sense < 0.0) return negated(axis);

  // No sense, as at an exact half turn, where the antisymmetric part is
  // exactly zero: either of the two opposite axes is the same rotation, but
  // the components' relative signs must still be the symmetric part's. The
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
  return (signed_axis[lead] > 0.0) ? negated(axis) : axis;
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
