#pragma once
// A scene stepped in frames of 1/8 s (sums stay exact, so a tween ends on a known frame) and
// a log that callbacks write into.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "platform/scene.h"
#include "platform/tween.h"

namespace glm {
inline void PrintTo(const vec3& v, std::ostream* os) {
  *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
}  // namespace glm

namespace ml::testing {

inline constexpr float kDt = 0.125f;

class TweenTest : public ::testing::Test {
 protected:
  /// Runs `n` frames of `dt` seconds.
  void Frames(int n, float dt = kDt) {
    for (int i = 0; i < n; ++i) scene.Frame(dt);
  }
  /// A callback that appends `what` to the log.
  TweenRef::Callback Note(std::string what) {
    return [this, what] { log.push_back(what); };
  }
  int Count(const std::string& what) const {
    return static_cast<int>(std::count(log.begin(), log.end(), what));
  }
  Vector3 Pos(const GameObject& g) const { return g.transform().position(); }

  std::vector<std::string> log;
  Scene scene;
  GameObject& o = scene.CreateObject("o");
};

/// Degrees between two rotations, finer than the engine's Angle near zero.
inline float Degrees(const Quaternion& a, const Quaternion& b) {
  const double d = std::min(1.0, std::fabs(static_cast<double>(glm::dot(a, b))));
  return static_cast<float>(2.0 * std::acos(d) * 180.0 / 3.14159265358979);
}

}  // namespace ml::testing
