// The crowd run in the real game, driven headless through the driver.
#include "core/Utilities.h"
#include "crowd/AlliesController.h"
#include "game/DriverFixture.h"
#include "game/GameMaster.h"
#include "platform/particles.h"
#include "platform/physics.h"

namespace ml::testing {
namespace {

// Plays the booted game by text commands and judges it by the JSON state it reports, along with
// objects looked up in the live scene. Each test starts from a fresh boot with the start panel
// already pressed, so a finger command steers at once. Commands only queue up effects that show
// after frames have run, so a check follows a "frames" or "wait" command.
class Run : public DriverTest {
 protected:
  void SetUp() override {
    Ok("boot");
    Ok("press panelStart");
  }
  // Returns a reference into the state passed in, so that state must outlive its use; the first
  // test keeps one in a local for this.
  static const JsonValue& Crowd(const JsonValue& s) { return *s.Find("crowd"); }
};

TEST_F(Run, TheStateFollowsTheSteeringAndTheMembers) {
  Ok("down 540 900");
  Ok("frames 10");
  Ok("move 300 900");
  Ok("frames 1");
  JsonValue s = State();
  EXPECT_FALSE(s.Find("boosting")->AsBool());
  EXPECT_LT(Num(s, "yaw"), 0);  // turning left
  const JsonValue& c = Crowd(s);
  // The arrays run in parallel, one entry per member, so index 0 means the same member in each.
  ASSERT_EQ(c.Find("anim")->AsArray().size(), c.Find("x")->AsArray().size());
  EXPECT_EQ(c.Find("anim")->AsArray()[0].AsString(), "Running_Straight");
  EXPECT_FALSE(c.Find("invulnerable")->AsArray()[0].AsBool());
  EXPECT_FALSE(c.Find("jumping")->AsArray()[0].AsBool());
  Ok("up");
  Ok("frames 1");
  EXPECT_EQ(Crowd(State()).Find("anim")->AsArray()[0].AsString(), "Idle");
}

TEST_F(Run, AHeroAloneRunningIntoAnObstacleEndsTheRunAndStillShowsItsDeath) {
  AlliesController* allies = GameMaster::Instance->alliesController.get();
  ASSERT_EQ(allies->AlliesCrowd().size(), 1u);
  Scene& scene = *driver.app().scene();
  // A harmful collider in the hero's way, short of anything the track puts there.
  GameObject& obstacle = scene.CreateObject("Saw");
  obstacle.transform().SetPosition({0, 0, 3});
  GameObject& hazard = scene.CreateObject("Hazard", &obstacle.transform());
  hazard.SetTag(std::string(Utilities::OBSTACLE_STANDARD_COLLIDER_TAG));
  auto& box = hazard.AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.size = {2, 2, 1};
  Ok("down 540 900");
  // At the normal 11 units a second this is about 4.4 units, enough to reach the hazard.
  Ok("wait 0.4");
  EXPECT_EQ(Num(State(), "gameStates"), 2);
  EXPECT_NE(scene.Find("DeathFX"), nullptr);
  Ok("up");
  Ok("wait 1.1");
  EXPECT_TRUE(HasPanel(State(), "losePanel"));
}

}  // namespace
}  // namespace ml::testing
