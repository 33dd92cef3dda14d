// The first level of a fresh install teaches: a player who holds the finger, and maybe steers a
// little, wins it; its hazard takes a few soldiers, never most of the crowd. The moving box's
// phase depends on how long the player waits in the menu, so the waits cover its whole cycle.
#include <algorithm>
#include <string>

#include "battle/EndgameController.h"
#include "crowd/AlliesController.h"
#include "game/DriverFixture.h"
#include "game/GameMaster.h"

namespace ml::testing {
namespace {

struct FirstPlay {
  float menuWait;  // seconds in the menu before the first touch
  int dragPx;      // one small drag once the crowd has its neutrals (negative: left)
};

class FirstLevel : public DriverTest, public ::testing::WithParamInterface<FirstPlay> {};

TEST_P(FirstLevel, IsWonByAPlayerWhoHoldsAndSteersALittle) {
  const FirstPlay& p = GetParam();
  Ok("boot");
  driver.Execute("press closeHalloweenGiftBtn");  // shown in some seasons only
  if (p.menuWait > 0) Ok("wait " + std::to_string(p.menuWait));
  Ok("down 540 900");
  AlliesController& allies = *GameMaster::Instance->alliesController.get();
  const EndgameController& eg = *EndgameController::Instance;
  int most = 0, lost = 0, prev = 0, arrived = -1;
  for (int frame = 0; frame < 60 * 60; ++frame) {
    if (frame == 6 * 60 + 10 && p.dragPx != 0)  // past the second group, before the hazard
      Ok("move " + std::to_string(540 + p.dragPx) + " 900");
    Ok("frames 1");
    const EndgameStates phase = eg.CurrentState();
    if (phase == EndgameStates::Win || phase == EndgameStates::Lose) break;
    const int n = static_cast<int>(allies.AlliesCrowd().size());
    if (phase == EndgameStates::Ready4Play) {
      lost += std::max(0, prev - n);
      most = std::max(most, n);
    } else if (arrived < 0) {
      arrived = n;
    }
    prev = n;
  }
  EXPECT_EQ(eg.CurrentState(), EndgameStates::Win)
      << "arrived with " << arrived << " after losing " << lost << " of " << most;
  // Steering toward the box's side costs more, still under half of the twelve.
  EXPECT_LE(lost, p.dragPx > 0 ? 5 : 4) << "a few soldiers, not most of the crowd";
  EXPECT_GE(arrived, 12);
  EXPECT_EQ(Num(State(), "level"), 2);
}

// Waits half a second apart span the box's 4.2 s cycle; the drags are a unit or two.
INSTANTIATE_TEST_SUITE_P(MenuWaits, FirstLevel,
                         ::testing::Values(FirstPlay{0, 0}, FirstPlay{0.5f, 0}, FirstPlay{1, 0},
                                           FirstPlay{1.5f, 0}, FirstPlay{2, 0}, FirstPlay{2.5f, 0},
                                           FirstPlay{3, 0}, FirstPlay{3.5f, 0}, FirstPlay{4, 0},
                                           FirstPlay{0, -45}, FirstPlay{1, 45}, FirstPlay{2, -90},
                                           FirstPlay{3, 90}, FirstPlay{0.5f, 45}));

TEST(FirstLevelHazard, TakesSoldiersFromACrowdThatRunsStraightAtSomeWait) {
  int hurt = 0;
  for (float wait : {0.f, 1.f, 2.f, 3.f}) {
    Driver driver{GameOptions{}};
    driver.Execute("boot");
    driver.Execute("press closeHalloweenGiftBtn");
    if (wait > 0) driver.Execute("wait " + std::to_string(wait));
    driver.Execute("down 540 900");
    AlliesController& allies = *GameMaster::Instance->alliesController.get();
    int prev = 0, lost = 0;
    for (int frame = 0; frame < 60 * 20; ++frame) {
      driver.Execute("frames 1");
      if (EndgameController::Instance->CurrentState() != EndgameStates::Ready4Play) break;
      const int n = static_cast<int>(allies.AlliesCrowd().size());
      lost += std::max(0, prev - n);
      prev = n;
    }
    hurt += lost > 0;
  }
  EXPECT_GT(hurt, 0) << "the hazard shows its danger to a crowd that does not steer";
}

}  // namespace
}  // namespace ml::testing
