#pragma once
// Engine math: vectors, quaternions and the component-engine conventions.
//   Vector2, Vector3, Vector4, Quaternion, Color  (GLM types)
//   Euler(x, y, z)         quaternion from Euler degrees, applied Z, then X, then Y
//   EulerAngles(q)         Euler degrees read back in [0, 360)
//   LookRotation(fwd, up)  rotation whose +z looks along fwd (left-handed, y up)
//   Mathf                  Clamp, Lerp, MoveTowards, Approximately, DeltaAngle, ...
// World: y up, +z forward, left-handed; angles in degrees.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace ml {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Matrix4 = glm::mat4;

/// Linear RGBA colour, components 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

namespace Vec3 {
inline constexpr Vector3 zero{0, 0, 0};
inline constexpr Vector3 one{1, 1, 1};
inline constexpr Vector3 up{0, 1, 0};
inline constexpr Vector3 down{0, -1, 0};
inline constexpr Vector3 forward{0, 0, 1};
inline constexpr Vector3 back{0, 0, -1};
inline constexpr Vector3 right{1, 0, 0};
inline constexpr Vector3 left{-1, 0, 0};
}  // namespace Vec3

inline const Quaternion kIdentity{1, 0, 0, 0};

/// Rotation from Euler angles in degrees, applied Z, then X, then Y (R = Ry * Rx * Rz).
/// Equal to the bit (so 0 and -0 differ, and a NaN equals itself): "nothing was written".
inline bool SameBits(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}
inline bool SameBits(const Vector3& a, const Vector3& b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}
inline bool SameBits(const Quaternion& a, const Quaternion& b) {
  return SameBits(a.w, b.w) && SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

Quaternion Euler(float x, float y, float z);
inline Quaternion Euler(const Vector3& e) {
  return Euler(e.x, e.y, e.z);
}
/// Euler through three axis rotations and two general quaternion products: the plain form
/// Euler must match, kept for tests.
Quaternion EulerReference(float x, float y, float z);
/// Euler angles in degrees of q, each in [0, 360), such that Euler(EulerAngles(q)) == q.
Vector3 EulerAngles(const Quaternion& q);
/// Rotation that turns +z onto `forward` with y as close to `up` as possible.
Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vec3::up);
/// Rotation of `degrees` around `axis` (left-handed: positive turns clockwise looking along the
/// axis).
Quaternion AngleAxis(float degrees, const Vector3& axis);
/// Angle in degrees between two rotations.
float Angle(const Quaternion& a, const Quaternion& b);

namespace Mathf {
inline constexpr float PI = 3.14159265358979f;
inline constexpr float Deg2Rad = PI / 180.f;
inline constexpr float Rad2Deg = 180.f / PI;
inline float Clamp(float v, float lo, float hi) {
  return std::min(std::max(v, lo), hi);
}
inline int Clamp(int v, int lo, int hi) {
  return std::min(std::max(v, lo), hi);
}
inline float Clamp01(float v) {
  return Clamp(v, 0.f, 1.f);
}
inline float Lerp(float a, float b, float t) {
  return a + (b - a) * Clamp01(t);
}
inline float LerpUnclamped(float a, float b, float t) {
  return a + (b - a) * t;
}
inline float MoveTowards(float cur, float target, float maxDelta) {
  if (std::fabs(target - cur) <= maxDelta) return target;
  return cur + (target > cur ? maxDelta : -maxDelta);
}
inline bool Approximately(float a, float b) {
  return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1e-6f);
}
/// Signed shortest difference between two angles in degrees, in [-180, 180].
inline float DeltaAngle(float current, float target) {
  float d = std::fmod(target - current, 360.f);
  if (d > 180.f) d -= 360.f;
  if (d < -180.f) d += 360.f;
  return d;
}
inline float Repeat(float t, float length) {
  return t - std::floor(t / length) * length;
}
inline float Sign(float v) {
  return v >= 0.f ? 1.f : -1.f;
}
}  // namespace Mathf

inline Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
  return a + (b - a) * Mathf::Clamp01(t);
}
inline float Distance(const Vector3& a, const Vector3& b) {
  return glm::length(a - b);
}

}  // namespace ml
