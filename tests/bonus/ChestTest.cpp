// The chest track's final bonus: deployment rows, move times, the chest's timing and its coins.
#include <gtest/gtest.h>

#include "battle/PoolingBullet.h"
#include "bonus/FinalBonusCtr.h"
#include "crowd/AlliesController.h"
#include "game/GameMaster.h"
#include "platform/device.h"
#include "tests/game/DriverFixture.h"

namespace ml {
namespace {

// Places are 1.5 apart and alternate left and right of the anchor. With a row size of 8 the widest
// pair is at 7.5, since 9 would not fit, which makes 1 + 2 * 5 = 11 places. The twelfth goes back
// to the anchor's x, one spacing nearer the start: 20 - 1.5 = 18.5.
TEST(DeploymentRows, RowsFillFromTheCentreOutwardsAndTheTwelfthStartsTheNextRow) {
  const auto p = FinalBonusCtr::GenAllyPositions({0, 0, 20}, 12, 8);
  ASSERT_EQ(p.size(), 12u);
  const float xs[] = {0, -1.5f, 1.5f, -3, 3, -4.5f, 4.5f, -6, 6, -7.5f, 7.5f};
  for (size_t i = 0; i < 11; ++i) {
    EXPECT_FLOAT_EQ(p[i].x, xs[i]) << i;
    EXPECT_FLOAT_EQ(p[i].z, 20) << i;
  }
  EXPECT_FLOAT_EQ(p[11].x, 0);
  EXPECT_FLOAT_EQ(p[11].z, 18.5f);

  struct Case {
    Vector3 anchor;
    int count;
    float rowSize;
    size_t firstRow;  // positions at the anchor's z
  };
  // In turn: more than one row, a row left part empty, a row size below the spacing so that each
  // row holds one member, and an anchor off the middle. The limit applies to x itself and not to
  // the distance from the anchor, so an anchor at 2 gets 10 places in its row instead of 11.
  for (const Case c : {Case{{0, 0, 0}, 30, 8, 11}, Case{{0, 0, 0}, 5, 8, 5},
                       Case{{0, 0, 0}, 4, 1, 1}, Case{{2, 0, 0}, 20, 8, 10}}) {
    const auto q = FinalBonusCtr::GenAllyPositions(c.anchor, c.count, c.rowSize);
    ASSERT_EQ(q.size(), static_cast<size_t>(c.count));
    size_t first = 0;
    for (const Vector3& v : q) {
      EXPECT_LE(std::fabs(v.x), c.rowSize);
      // The comparison adds 1 for a match. Exact equality works because the first row takes the
      // anchor's z unchanged.
      first += v.z == c.anchor.z;
    }
    EXPECT_EQ(first, c.firstRow) << c.count << " at " << c.anchor.x;
  }
  // An anchor beyond the row size still gives every member a place instead of never ending.
  EXPECT_EQ(FinalBonusCtr::GenAllyPositions({9, 0, 0}, 3, 8).size(), 3u);
}

// The second check fixes the speed: 13.2 units in one second. The first accepts zero or less, so a
// caller must not count on exactly 0 for a member already in place.
TEST(DeploymentRows, AMemberOnItsPlaceIsThereAtOnceAnd132UnitsTakeOneSecond) {
  EXPECT_LE(FinalBonusCtr::MoveTime({1, 0, 1}, {1, 0, 1}), 0.f);
  EXPECT_NEAR(FinalBonusCtr::MoveTime({0, 0, 0}, {0, 0, 13.2f}), 1.f, 1e-5f);
}

class ChestTrack : public testing::DriverTest {
 protected:
  // The seed and both level settings come before the boot, so the scene is built from them. Each
  // test then starts on the first frame seen in state 4, and its waits count from there.
  void SetUp() override {
    Ok("seed 5");
    Ok("set play_level 7");
    Ok("set play_level_bonus 0");
    Ok("boot");
    Device::ClearVibrations();
    // A crowd of twelve: the hero and the eleven neutrals of the track.
    Ok("down 540 1000");  // on the track, clear of the menu buttons
    // Run until the line is crossed: the end game jumps to Fighting at once.
    for (int i = 0; i < 1200 && Num(State(), "endgameState") != 4; ++i) Ok("frames 1");
    // The loop also ends after 1200 frames without a crossing, so this tells the two endings
    // apart.
    ASSERT_EQ(Num(State(), "endgameState"), 4);
    fb = FinalBonusCtr::Instance;
    ASSERT_NE(fb, nullptr);
    ASSERT_EQ(fb->alliesCrowd.size(), static_cast<size_t>(kCrowd));
  }
  static constexpr int kCrowd = 12;
  FinalBonusCtr* fb = nullptr;
};

TEST_F(ChestTrack, TheChestBurstsFourSecondsAfterTheLineAndPaysExactly300BeforeTheWinScreen) {
  // Read after the crossing, so coins picked up along the track don't count towards the 300.
  const int coins = static_cast<int>(Num(State(), "coins"));
  const Ref<GameObject> chest = fb->chest;
  ASSERT_TRUE(chest && chest->activeInHierarchy());
  // 3.95 s and then 0.1 s more bracket the burst between 3.95 and 4.05 s.
  Ok("wait 3.95");
  EXPECT_TRUE(chest->activeInHierarchy());
  EXPECT_EQ(Num(State(), "coins"), coins);
  Ok("wait 0.1");
  EXPECT_FALSE(chest->activeInHierarchy());
  Ok("wait 4.8");  // 8.9 s after the line
  JsonValue s = State();
  EXPECT_FALSE(HasPanel(s, "winPanel"));
  EXPECT_EQ(Num(s, "coins") - coins, 300);
  EXPECT_EQ(Num(s, "bonusIndex"), -2) << "the bonus is over before the screen opens";
  Ok("wait 0.2");
  EXPECT_TRUE(HasPanel(State(), "winPanel"));
}

TEST_F(ChestTrack, TheCrowdOfTwelveFillsTheFirstRowAndPutsTheLastBehindItsCentreFacingTheChest) {
  // Long enough for the members to reach their places, yet a second short of the burst, so the
  // chest still stands.
  Ok("wait 3");
  ASSERT_EQ(fb->alliesCrowd.size(), static_cast<size_t>(kCrowd));
  ASSERT_EQ(fb->deployingPositionsAlly.size(), static_cast<size_t>(kCrowd));
  const Vector3 anchor = fb->deployingAnchorAlly->transform().position();
  int firstRow = 0;
  for (const Vector3& p : fb->deployingPositionsAlly) firstRow += p.z == anchor.z;
  EXPECT_EQ(firstRow, 11);
  EXPECT_FLOAT_EQ(fb->deployingPositionsAlly.back().x, anchor.x);
  EXPECT_FLOAT_EQ(fb->deployingPositionsAlly.back().z, anchor.z - 1.5f);
  for (size_t i = 0; i < fb->alliesCrowd.size(); ++i) {
    GameObject* m = fb->alliesCrowd[i].get();
    ASSERT_NE(m, nullptr);
    const Vector3 p = m->transform().position();
    // Member i belongs to place i, so both lists must keep the same order.
    EXPECT_NEAR(p.x, fb->deployingPositionsAlly[i].x, 1e-3f);
    EXPECT_NEAR(p.z, fb->deployingPositionsAlly[i].z, 1e-3f);
    const Vector3 to = fb->chest->transform().position() - p;
    const Vector3 f = m->transform().forward();
    // A positive dot product on the ground plane means the chest is less than 90 degrees off the
    // member's forward direction; height is ignored.
    EXPECT_GT(f.x * to.x + f.z * to.z, 0.f);
  }
}

TEST_F(ChestTrack, EveryShotHitsTheChestWithASparkAndTheBurstIsTheStrongestPulse) {
  GameObject* chest = fb->chest.get();
  ASSERT_NE(chest, nullptr);
  const float chestZ = chest->transform().position().z;
  // Sparks are counted as children added to the chest, so those it already has are subtracted.
  const int before = chest->transform().childCount();
  int passed = 0;
  for (int f = 0; f < 235; ++f) {  // until just before the burst, 4 s after the line
    Ok("frames 1");
    for (const Ref<GameObject>& b : PoolingBullet::Instance->listUse)
      if (const GameObject* o = b.get(); o && o->transform().position().z > chestZ + 2) ++passed;
  }
  ASSERT_TRUE(chest->activeInHierarchy());
  EXPECT_EQ(passed, 0) << "bullet-frames beyond the chest: shots that missed it";
  EXPECT_GE(chest->transform().childCount() - before, kCrowd) << "a spark for each hit";
  // The emptiness test comes first because back() on an empty list is undefined.
  EXPECT_TRUE(Device::Vibrations().empty() ||
              Device::Vibrations().back().lengthMs != 200);  // nothing at full strength yet
  Ok("wait 0.2");
  ASSERT_FALSE(chest->activeInHierarchy());
  const auto pulses = Device::Vibrations();
  ASSERT_FALSE(pulses.empty());
  EXPECT_EQ(pulses.back().amplitude, 100);
  EXPECT_EQ(pulses.back().lengthMs, 200);
}

// Both chest tracks stand neutrals on the road: a hero who runs straight brings a crowd.
TEST(ChestTracks, ARunStraightDownTheMiddleRescuesTheNeutralsOfEitherTrack) {
  for (int map : {0, 1}) {
    // A new driver for each map, so no crowd or settings carry over from the previous one.
    Driver driver{GameOptions{}};
    driver.Execute("seed 5");
    driver.Execute("set play_level 7");
    driver.Execute("set play_level_bonus " + std::to_string(map));
    driver.Execute("boot");
    driver.Execute("down 540 1000");
    for (int i = 0;
         i < 1800 && FinalBonusCtr::Instance && FinalBonusCtr::Instance->alliesCrowd.empty(); ++i)
      driver.Execute("frames 1");
    // The loop above also stops when there is no instance, so this must precede the dereference
    // below.
    ASSERT_NE(FinalBonusCtr::Instance, nullptr) << "map " << map;
    EXPECT_GE(FinalBonusCtr::Instance->alliesCrowd.size(), 12u) << "map " << map;
  }
}

}  // namespace
}  // namespace ml
