// A boosting crowd smashes a destroyable obstacle that a trap button animates: the obstacle and
// the animator that posed it go together, and the run goes on (under the address sanitizer a
// pose through the gone obstacle is a fault).
#include <string>
#include <vector>

#include "content/LevelContent.h"
#include "game/DriverFixture.h"
#include "level/LevelController.h"
#include "platform/animation.h"

namespace ml::testing {
namespace {

class Smash : public DriverTest {};

TEST_F(Smash, ABoostThroughAnAnimatedTrapTakesItsAnimatorWithItAndRunsOn) {
  Ok("set play_level 5");
  Ok("sets mem_map_genlv 0,3000,2017");  // a boost pad, then a button-driven moving box
  Ok("set mem_castle_curr 0");
  Ok("boot");
  std::vector<content::LevelItem*> items;
  LevelController::Instance->gameObject().GetComponentsInChildren(items, true);
  Ref<GameObject> trap;
  for (content::LevelItem* li : items)
    if (li->className == "Obstacle1_MovingLongBox" && li->GetComponent<Animator>())
      trap = li->gameObject();
  ASSERT_TRUE(trap) << "the module's box is the button's trap";
  Ok("down 540 900");
  bool smashed = false;
  for (int f = 0; f < 60 * 12 && !smashed; ++f) {
    Ok("frames 1");
    smashed = !trap->transform().Find("Obstacle");
  }
  ASSERT_TRUE(smashed) << "the boosted crowd runs through the box";
  Ok("frames 2");
  EXPECT_EQ(trap->GetComponent<Animator>(), nullptr);
  Ok("wait 3");  // the trap's button and the rest of the run
  EXPECT_GE(Num(State(), "endgameState"), 1);
}

}  // namespace
}  // namespace ml::testing
