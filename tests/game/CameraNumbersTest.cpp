/*
 * Checks that the camera's distance and tilt follow from the screen's height divided by its width,
 * held between two limits. Each case sets a screen size, boots the game and compares the reported
 * state and the waiting camera's position.
 */
#include <gtest/gtest.h>

#include "game/DriverFixture.h"

namespace ml::testing {
namespace {

struct Screen {
  int w, h;
  float camZ, camAngle;
};

// DriverTest already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class CameraNumbers : public DriverTest, public ::testing::WithParamInterface<Screen> {};

TEST_P(CameraNumbers, FollowTheScreenShapeWithinTheClamp) {
  const Screen sc = GetParam();
  Ok("screen " + std::to_string(sc.w) + " " + std::to_string(sc.h));
  Ok("boot");
  JsonValue s = State();
  EXPECT_NEAR(Num(s, "camZ"), sc.camZ, 5e-3);
  EXPECT_NEAR(Num(s, "camAngle"), sc.camAngle, 5e-3);
  // The waiting view uses camZ as the follow distance.
  const JsonValue v = Ok("find CM vcam1");
  EXPECT_NEAR(v.Find("position")->AsArray()[2].AsDouble(), sc.camZ, 5e-3);
  EXPECT_NEAR(v.Find("position")->AsArray()[1].AsDouble(), 5, 1e-3);
}

// 2048 / 1536 = 1.333 gives the same numbers as 16:9, the lower limit. 1971 / 1000 = 1.971 gives
// the middle of -16 and -20 and of 26 and 28.
INSTANTIATE_TEST_SUITE_P(
    Screens, CameraNumbers,
    ::testing::Values(Screen{1080, 1920, -16, 26},        // 16:9
                      Screen{1536, 2048, -16, 26},        // 4:3 tablet, below the clamp
                      Screen{1080, 2400, -20, 28},        // 20:9, above the clamp
                      Screen{1000, 1971, -18.f, 27.f}));  // halfway: ratio 1.971

}  // namespace
}  // namespace ml::testing
