#include "platform/math.h"

namespace ml {

namespace {
float Wrap360(float deg) {
  float w = std::fmod(deg, 360.f);
  if (w < 0.f) w += 360.f;
  if (w >= 360.f) w -= 360.f;  // fmod of a tiny negative can round up to 360
  return w;
}

// Half-angle sine and cosine of one axis. A zero angle (most bone axes) skips the library call:
// sin(+-0) is +-0 and cos(+-0) is 1 exactly, so the result is the same bits.
struct HalfTurn {
  float s, c;
};
inline HalfTurn Half(float degrees) {
  const float h = degrees * Mathf::Deg2Rad * 0.5f;
  if (h == 0.f) return {h, 1.f};
  return {std::sin(h), std::cos(h)};
}
}  // namespace

Quaternion EulerReference(float x, float y, float z) {
  const Quaternion qx = glm::angleAxis(x * Mathf::Deg2Rad, Vector3(1, 0, 0));
  const Quaternion qy = glm::angleAxis(y * Mathf::Deg2Rad, Vector3(0, 1, 0));
  const Quaternion qz = glm::angleAxis(z * Mathf::Deg2Rad, Vector3(0, 0, 1));
  return qy * qx * qz;
}

Quaternion Euler(float x, float y, float z) {
  // Ry * Rx * Rz of the axis rotations, written out. The zero parts of each axis rotation are
  // kept as 0 * sine (a signed zero) and every product and sum is done in the same order as the
  // general quaternion product, so the result matches it bit for bit, signs of zero included.
  const HalfTurn hx = Half(x), hy = Half(y), hz = Half(z);
  const float zx = 0.f * hx.s, zy = 0.f * hy.s, zz = 0.f * hz.s;
  // p = qy * qx, with qy = (cy; zy, sy, zy) and qx = (cx; sx, zx, zx)
  const float pw = hy.c * hx.c - zy * hx.s - hy.s * zx - zy * zx;
  const float px = hy.c * hx.s + zy * hx.c + hy.s * zx - zy * zx;
  const float py = hy.c * zx + hy.s * hx.c + zy * hx.s - zy * zx;
  const float pz = hy.c * zx + zy * hx.c + zy * zx - hy.s * hx.s;
  // p * qz, with qz = (cz; zz, zz, sz)
  Quaternion q;
  q.w = pw * hz.c - px * zz - py * zz - pz * hz.s;
  q.x = pw * zz + px * hz.c + py * hz.s - pz * zz;
  q.y = pw * zz + py * hz.c + pz * zz - px * hz.s;
  q.z = pw * hz.s + pz * hz.c + px * zz - py * zz;
  return q;
}

Vector3 EulerAngles(const Quaternion& q) {
  // Decompose R = Ry * Rx * Rz. glm matrices are column-major: m[col][row].
  const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  const float r12 = m[2][1];
  const float sx = Mathf::Clamp(-r12, -1.f, 1.f);
  float x = std::asin(sx);
  float y, z;
  if (std::fabs(sx) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);  // r02, r22
    z = std::atan2(m[0][1], m[1][1]);  // r10, r11
  } else {
    // Gimbal lock: fold the roll into the yaw.
    z = 0.f;
    y = std::atan2(-m[0][2], m[0][0]);  // -r20, r00
  }
  return {Wrap360(x * Mathf::Rad2Deg), Wrap360(y * Mathf::Rad2Deg), Wrap360(z * Mathf::Rad2Deg)};
}

Quaternion LookRotation(const Vector3& forward, const Vector3& up) {
  if (glm::dot(forward, forward) < 1e-12f) return kIdentity;
  const Vector3 f = glm::normalize(forward);
  Vector3 r = glm::cross(up, f);
  if (glm::dot(r, r) < 1e-12f) {
    // forward parallel to up: pick any perpendicular right vector
    r = glm::cross(std::fabs(f.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 0, 1), f);
  }
  r = glm::normalize(r);
  const Vector3 u = glm::cross(f, r);
  glm::mat3 m;
  m[0] = r;
  m[1] = u;
  m[2] = f;
  return glm::normalize(glm::quat_cast(m));
}

Quaternion AngleAxis(float degrees, const Vector3& axis) {
  return glm::angleAxis(degrees * Mathf::Deg2Rad, glm::normalize(axis));
}

float Angle(const Quaternion& a, const Quaternion& b) {
  const float d = std::min(std::fabs(glm::dot(a, b)), 1.f);
  return d > 1.f - 1e-6f ? 0.f : std::acos(d) * 2.f * Mathf::Rad2Deg;
}

}  // namespace ml
