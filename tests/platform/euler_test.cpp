// The written-out Euler rotation against the plain one (three axis rotations, two products):
// every posed bone and turned member goes through it, so any difference in a single bit would
// move a replay. Signed zeros count: they reach positions and read-back angles.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/math.h"
#include "platform/random.h"

namespace ml {
namespace {

void ExpectSame(float x, float y, float z) {
  const Quaternion got = Euler(x, y, z), want = EulerReference(x, y, z);
  EXPECT_TRUE(SameBits(got, want))
      << "euler (" << x << ", " << y << ", " << z << "): got (" << got.w << ", " << got.x << ", "
      << got.y << ", " << got.z << ") want (" << want.w << ", " << want.x << ", " << want.y << ", "
      << want.z << ")";
}

TEST(EulerWrittenOut, MatchesTheProductOfAxisRotationsBitForBit) {
  // Angles the game poses (bone bases, swings, turns, yaws), both zeros, wrap points, angles
  // whose half lands near a multiple of 90 degrees, and tiny and huge ones.
  const float angles[] = {0.f,    -0.f,   1e-30f, -1e-30f, 1e-7f, 0.5f,  -2.f,   4.f,   8.f,
                          -10.f,  10.f,   12.f,   15.f,    20.f,  -20.f, 25.f,   30.f,  -45.f,
                          45.f,   -60.f,  70.f,   -75.f,   -80.f, 82.5f, 90.f,   -90.f, 135.f,
                          -160.f, -170.f, 180.f,  -180.f,  270.f, 350.f, 359.9f, 360.f, -360.f,
                          540.f,  720.f,  1e4f,   -3e5f,   1e20f};
  for (float x : angles)
    for (float y : angles)
      for (float z : angles) ExpectSame(x, y, z);
}

TEST(EulerWrittenOut, MatchesOnRandomAnglesAndKeepsNonFiniteInputsNonFinite) {
  Random::InitState(7);
  for (int i = 0; i < 20000; ++i) {
    const float x = Random::Range(-400.f, 400.f), y = Random::Range(-400.f, 400.f),
                z = Random::Range(-400.f, 400.f);
    ExpectSame(x, y, z);
    ExpectSame(x, 0.f, 0.f);
    ExpectSame(0.f, y, -0.f);
    ExpectSame(-0.f, y, z);
  }
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float bad : {inf, -inf, nan}) {
    const Quaternion q = Euler(bad, 10.f, 0.f);
    EXPECT_TRUE(std::isnan(q.w)) << bad;
  }
}

}  // namespace
}  // namespace ml
