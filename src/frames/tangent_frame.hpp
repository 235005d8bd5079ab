// A right-handed orthonormal frame from a tangent and a reference vector.
#ifndef KESTROVANE_FRAMES_TANGENT_FRAME_HPP
#define KESTROVANE_FRAMES_TANGENT_FRAME_HPP

#include <cmath>

#include "algebra/linear.hpp"
#include "fault.hpp"

namespace kestrovane::detail {

// How much of the frame a caller receives. A rejected frame still shows what
// was computed up to the check that failed.
enum class Built : unsigned char {
  nothing,             // a zero input: nothing is written
  tangent_and_normal,  // columns 1 and 3 only; column 2 keeps what it held
  whole_frame,
};

struct TangentFrame {
  Mat3 frame;
  Built built;
  Fault fault;
};

inline constexpr Fault tangent_fault(int32_t code) noexcept {
  return Fault{Check::tangent_frame, code};
}

// Column 1 the unit tangent t, column 3 the unit normal n = t x u / |t x u|
// of t and the unit reference u, column 2 = n x t. Faults: 1 a zero
// reference, 2 a zero tangent, 3 no normal (parallel inputs), 4 a frame
// whose columns came out further from unit length or from square to each
// other than rounding explains.
inline TangentFrame tangent_frame(const Vec3& tangent, const Vec3& reference) noexcept {
  // The reference is examined before the tangent, so two zero vectors are
  // fault 1.
  const double reference_length = length(reference);
  if (reference_length == 0.0) return {Mat3{}, Built::nothing, tangent_fault(1)};
  const Vec3 u = divided(reference, reference_length);
  const double tangent_length = length(tangent);
  if (tangent_length == 0.0) return {Mat3{}, Built::nothing, tangent_fault(2)};
  const Vec3 t = divided(tangent, tangent_length);

  const Vec3 normal = cross(t, u);
  const double normal_length = length(normal);
  if (normal_length == 0.0) {
    // Parallel inputs, or a unit vector that came out zero. Column 3 shows
    // the cross product as computed; column 2 is not handed out.
    const Mat3 partial{{t.x, t.y, t.z, 0.0, 0.0, 0.0, normal.x, normal.y, normal.z}};
    return {partial, Built::tangent_and_normal, tangent_fault(3)};
  }
  const Vec3 b = divided(normal, normal_length);
  // Column 2 = b x t, written as the negation of t x b.
  const Vec3 s = negated(cross(t, b));
  const Mat3 frame{{t.x, t.y, t.z, s.x, s.y, s.z, b.x, b.y, b.z}};

  // Orthonormality of the frame as built. In exact arithmetic the column and
  // row sums agree, the second factor is 1, and q measures how far the mean
  // squared column length is from 1; it is still evaluated term by term.
  const Mat3& F = frame;
  const double c1 = squared_length(F(1, 1), F(2, 1), F(3, 1));
  const double c2 = squared_length(F(1, 2), F(2, 2), F(3, 2));
  const double c3 = squared_length(F(1, 3), F(2, 3), F(3, 3));
  const double r1 = squared_length(F(1, 1), F(1, 2), F(1, 3));
  const double r2 = squared_length(F(2, 1), F(2, 2), F(2, 3));
  const double r3 = squared_length(F(3, 1), F(3, 2), F(3, 3));
  const double q = ((((((c1 + c2) + c3) + r1) + r2) + r3) / 6.0) *
                       ((((((c1 + 1.0) + c2) + c3) - r1) - r2) - r3) -
                   1.0;
  if (std::fabs(q) > 1e-8) return {frame, Built::whole_frame, tangent_fault(4)};

  // The test above sees only squared lengths. For a tangent and reference
  // within about 1e-8 rad of each other, the normal is mostly rounding
  // residue and comes out with unit length but not square to t, so the
  // columns must also be mutually square within the same 1e-8. A NaN passes
  // here as it does everywhere.
  if (std::fabs(dot(t, s)) > 1e-8 || std::fabs(dot(t, b)) > 1e-8 || std::fabs(dot(s, b)) > 1e-8)
    return {frame, Built::whole_frame, tangent_fault(4)};
  return {frame, Built::whole_frame, kNoFault};
}

// Writes what tangent_frame built into the caller's frame: all of it, or on
// fault 3 columns 1 and 3 only (column 2 keeps what it held), or nothing.
inline void store_tangent_frame(const TangentFrame& r, double* frame) noexcept {
  switch (r.built) {
    case Built::whole_frame:
      store_matrix(r.frame, frame);
      break;
    case Built::tangent_and_normal:
      store_vector(column(r.frame, 0), frame);
      store_vector(column(r.frame, 2), frame + 6);
      break;
    case Built::nothing:
      break;
  }
}

}  // namespace kestrovane::detail

#endif  // KESTROVANE_FRAMES_TANGENT_FRAME_HPP
