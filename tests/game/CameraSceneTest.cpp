/*
 * Boots the game through the text driver and checks the camera scenes by their results: where the
 * follow target ends, how the virtual camera is turned and how wide it sees. Scenes start by
 * direct calls on the controller, while time passes only through driver commands such as "wait"
 * and "frames", so a test decides how far a tween has run before it reads the values. Three more
 * tests watch the tweens under way, and the last checks that the follow target tracks the
 * commander once a run has begun.
 */
#include <gtest/gtest.h>

#include <functional>

#include "crowd/AlliesController.h"
#include "game/CameraController.h"
#include "game/DriverFixture.h"
#include "game/GameMaster.h"

namespace ml::testing {
namespace {

class CameraScenes : public DriverTest {
 protected:
  void SetUp() override { Ok("boot"); }
  CameraController& Cam() { return *GameMaster::Instance->cameraController.get(); }
  Transform& Target() { return Cam().followingTarget->transform(); }
  VirtualCamera& VCam() { return *Cam().virtualCamera.get(); }
  static void ExpectNear(const Vector3& got, const Vector3& want, float tol, const char* what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
  }
};

TEST_F(CameraScenes, EachSceneEndsAtItsTargetTurnAndZoom) {
  struct Case {
    const char* name;
    std::function<void(CameraController&)> play;
    Vector3 target;  // from a start at (3, 0, 40)
    // A turn of -10 degrees reads back as 350, as in the "win" row.
    Vector3 euler;   // read back in [0, 360)
    float fov;
  };
  const Case cases[] = {
      {"battle", [](CameraController& c) { c.RecordBattleScene(); }, {0, 10, 55}, {23, 0, 0}, 60},
      {"gate", [](CameraController& c) { c.ShottingGateScene(); }, {0, 0, 65}, {20, 0, 0}, 60},
      {"win", [](CameraController& c) { c.RecordWinningScene(); }, {0, -10, 32}, {350, 0, 0}, 60},
      {"lose", [](CameraController& c) { c.RecordLoseScene(); }, {0, -5, 52}, {10, 0, 0}, 60},
      {"bonus win", [](CameraController& c) { c.BonusWinningScene(); }, {0, -5, 7}, {5, 0, 0}, 90},
      {"bonus lose", [](CameraController& c) { c.BonusLosingScene(); }, {0, 12, 0}, {10, 0, 0}, 90},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp has already booted for the first case. Later ones restart, because the scene before
    // has left its own turn and zoom behind.
    if (!first) Ok("restart");
    first = false;
    ASSERT_NEAR(VCam().transform().eulerAngles().x, 10, 1e-3) << "the waiting view";
    // The start is off centre at x = 3, so the 0 expected in each row shows that the scene also
    // moves the target sideways.
    Target().SetPosition({3, 0, 40});
    c.play(Cam());
    Ok("wait 4.2");
    ExpectNear(Target().position(), c.target, 1e-3f, "follow target");
    // The battle turn is written on physics steps, so it stops a hair before its end value.
    ExpectNear(VCam().transform().eulerAngles(), c.euler, 0.05f, "camera turn");
    EXPECT_NEAR(VCam().fieldOfView, c.fov, 1e-3);
    EXPECT_FALSE(Cam().rotating);
  }
}

TEST_F(CameraScenes, TheZoomWidensFrom75To90InOneSecond) {
  Cam().BonusLosingScene();
  Ok("wait 0.5");
  // Halfway from 75 to 90 is 75 + 15 * 0.5 = 82.5. At 15 degrees a second, the 0.3 tolerance
  // allows 0.02 s of drift.
  EXPECT_NEAR(VCam().fieldOfView, 82.5f, 0.3f);
  Ok("wait 0.6");
  EXPECT_NEAR(VCam().fieldOfView, 90.f, 1e-3);
}

TEST_F(CameraScenes, TheBattleTurnMovesOnlyOnPhysicsSteps) {
  driver.app().scene()->clock().fixedDeltaTime = 0.05f;  // one step every third frame
  Cam().RecordBattleScene();
  ASSERT_TRUE(Cam().rotating);
  int changes = 0;
  float last = VCam().transform().eulerAngles().x;
  for (int i = 0; i < 30; ++i) {
    Ok("frames 1");
    const float now = VCam().transform().eulerAngles().x;
    if (now != last) ++changes;
    last = now;
  }
  EXPECT_GT(last, 10.5f);
  // Thirty frames with a step every third frame give about ten changes, and one either way is
  // allowed for where the first step falls.
  EXPECT_GE(changes, 9);
  EXPECT_LE(changes, 11);
}

TEST_F(CameraScenes, TheBattleTurnDiesWithTheController) {
  Cam().RecordBattleScene();
  Ok("frames 10");
  TweenManager& tweens = driver.app().scene()->tweens();
  // Other tweens may be running too, so the end compares with this count and not with zero.
  const int running = tweens.ActiveCount();
  ASSERT_GE(running, 1) << "the turn runs";
  // The component goes, its object stays: the turn plays out and writes into nothing freed
  // (under ASan a captured controller is a use-after-free here).
  driver.app().scene()->Destroy(Cam());
  Ok("frames 1");
  Ok("wait 2");
  EXPECT_LT(tweens.ActiveCount(), running) << "the turn ended with its duration";
}

TEST_F(CameraScenes, ResetPutsTheFollowTargetAtTheOriginAndTheRunFollowsTheCommander) {
  Target().SetPosition({4, 2, 30});
  Cam().Reset();
  ExpectNear(Target().position(), {0, 0, 0}, 0, "after Reset");
  Ok("press panelStart");
  Ok("down 540 900");
  Ok("frames 20");
  GameObject* commander = GameMaster::Instance->alliesController->CenterChar();
  ASSERT_NE(commander, nullptr);
  const Vector3 p = commander->transform().position();
  // Reset left the target at the origin, so without real progress by the commander the check below
  // could pass with no following at all.
  EXPECT_GT(p.z, 1.f);
  ExpectNear(Target().position(), {p.x, 0, p.z}, 1e-4f, "on the commander");
}

}  // namespace
}  // namespace ml::testing
