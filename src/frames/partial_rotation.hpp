// A fraction of a rotation, about the rotation's own axis.
#ifndef KESTROVANE_FRAMES_PARTIAL_ROTATION_HPP
#define KESTROVANE_FRAMES_PARTIAL_ROTATION_HPP

#include "algebra/linear.hpp"
#include "rotation/rotation_matrix.hpp"

namespace kestrovane::detail {

struct PartialRotation {
  Mat3 matrix;        // the rotation by ratio * full_angle
  double full_angle;  // the length of the rotation vector
};

// The rotation vector is split into unit axis and angle, and the axis scaled
// back up by ratio * angle. Normalising and rescaling is not an identity in
// floating point; the relative-rotation matrix goes through it at ratio 1 so
// it is exactly the rotation that interpolation applies at ratio 1.
template <class Math = CalledMath>
[[gnu::always_inline]] inline PartialRotation partial_rotation(const Vec3& rotation_vector,
                                                               double ratio) noexcept {
  const double angle = length(rotation_vector);
  // Without a rotation any axis will do; ratio * 0 keeps it idle. A NaN
  // angle is "not positive" and also lands here.
  Vec3 axis{0.0, 0.0, 1.0};
  if (angle > 0.0) axis = divided(rotation_vector, angle);
  return {rotation_matrix<Math>(scaled(ratio * angle, axis)), angle};
}

}  // namespace kestrovane::detail

#endif  // KESTROVANE_FRAMES_PARTIAL_ROTATION_HPP
