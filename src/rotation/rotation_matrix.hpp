// Rotation vector -> rotation matrix.
#ifndef KESTROVANE_ROTATION_ROTATION_MATRIX_HPP
#define KESTROVANE_ROTATION_ROTATION_MATRIX_HPP

#include "algebra/linear.hpp"
#include "math/math_mode.hpp"

namespace kestrovane::detail {

// Rodrigues' matrix cos t I + (1 - cos t) k k^T + sin t [k]x of the unit
// axis k (or k = 0, which gives cos t I), from sin t and cos t.
inline Mat3 rodrigues_matrix(const Vec3& k, double sin_t, double cos_t) noexcept {
  const double q = 1.0 - cos_t;
  return Mat3{{((k.x * k.x) * q) + cos_t, ((k.x * k.y) * q) + (k.z * sin_t),
               ((k.x * k.z) * q) - (k.y * sin_t), ((k.x * k.y) * q) - (k.z * sin_t),
               ((k.y * k.y) * q) + cos_t, ((k.y * k.z) * q) + (k.x * sin_t),
               ((k.x * k.z) * q) + (k.y * sin_t), ((k.y * k.z) * q) - (k.x * sin_t),
               ((k.z * k.z) * q) + cos_t}};
}

// What Rodrigues' matrix is made of: the unit axis (or 0) and the sine and
// cosine of the angle.
struct Turn {
  Vec3 axis;
  double sine, cosine;
};

// The rotation matrix of a rotation vector. The angle is not reduced: sine
// and cosine see it as it is. A NaN length is "non-zero", so NaN propagates;
// the zero vector gives the identity exactly. Math: how sine and cosine are
// reached (math_mode.hpp); always inlined, so an entry's FMA build compiles
// it as its own.
template <class Math = CalledMath>
[[gnu::always_inline]] inline Turn turn_of(const Vec3& rotation_vector) noexcept {
  const double angle = length(rotation_vector);
  Vec3 axis{0.0, 0.0, 0.0};
  if (angle != 0.0) axis = divided(rotation_vector, angle);
  const SineAndCosine sc = Math::sin_cos(angle);
  return {axis, sc.sine, sc.cosine};
}

template <class Math = CalledMath>
[[gnu::always_inline]] inline Mat3 rotation_matrix(const Vec3& rotation_vector) noexcept {
  const Turn t = turn_of<Math>(rotation_vector);
  return rodrigues_matrix(t.axis, t.sine, t.cosine);
}

}  // namespace kestrovane::detail

#endif  // KESTROVANE_ROTATION_ROTATION_MATRIX_HPP
