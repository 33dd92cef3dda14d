// A neutral has nothing to do off a bonus level and leaves the update phase; starting a bonus
// level must bring back every neutral that already exists.
#include <gtest/gtest.h>

#include "crowd/NeutralController.h"
#include "game/GameMaster.h"
#include "platform/scene.h"

namespace ml {
namespace {

int g_steps = 0;

class NeutralPause : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = NeutralController::bonusBehaviour;
    NeutralController::bonusBehaviour = [](NeutralController&) { ++g_steps; };
    g_steps = 0;
    gm = &scene.CreateObject("GameMaster").AddComponent<GameMaster>();
    scene.CreateObject("neutral").AddComponent<NeutralController>();
  }
  void TearDown() override { NeutralController::bonusBehaviour = previous; }
  int Steps(int frames) {
    g_steps = 0;
    for (int i = 0; i < frames; ++i) scene.Frame(1.f / 60.f);
    return g_steps;
  }
  Scene scene;
  GameMaster* gm = nullptr;
  void (*previous)(NeutralController&) = nullptr;
};

TEST_F(NeutralPause, ABonusLevelWakesTheNeutralsThatRestedOnANormalOne) {
  EXPECT_EQ(Steps(5), 0);
  gm->isBonusLevel = true;
  EXPECT_EQ(Steps(3), 0) << "a resting neutral is not called until woken";
  NeutralController::WakeAll(scene);
  EXPECT_EQ(Steps(3), 3);
  gm->isBonusLevel = false;
  EXPECT_EQ(Steps(3), 0);
}

TEST_F(NeutralPause, OneMadeDuringABonusLevelStepsFromItsFirstFrame) {
  gm->isBonusLevel = true;
  NeutralController::WakeAll(scene);
  scene.CreateObject("soldier").AddComponent<NeutralController>();
  EXPECT_EQ(Steps(2), 4);
}

}  // namespace
}  // namespace ml
