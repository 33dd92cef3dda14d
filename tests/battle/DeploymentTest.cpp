/*
 * Checks the castle's deployment: the slot grid, the draw of fighters from the waiting lists into
 * the engaged ones, the targets and the start of the battle. Slots come from a pure function of
 * anchor, half width, count and row step, so those tests need no scene. The others run on the
 * castle fixture and fill its lists by hand, since a draw depends on what waits, what is engaged,
 * the level and the hero. The last test drives a real crowd through the battle start and reads
 * where its members stand.
 */
#include <set>

#include "battle/castle_fixture.h"
#include "crowd/AlliesController.h"
#include "economy/PlayerStats.h"
#include "game/GameMaster.h"

namespace ml::testing {
namespace {

using Deployment = CastleTest;

// The order of the slots matters as well as their places: the anchor first, then right and left in
// turn, 1.5 further out each time. Slot 9 is the fifth to the right, 5 * 1.5 = 7.5.
TEST(Slots, TenAlliesFillTheFrontRowOutwardsFromTheAnchor) {
  const auto slots = BattleController::GenSlots({0, 0, 50}, 12.5f, 10, -1.5f);
  const float xs[] = {0, 1.5f, -1.5f, 3, -3, 4.5f, -4.5f, 6, -6, 7.5f};
  ASSERT_EQ(slots.size(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_FLOAT_EQ(slots[i].x, xs[i]) << i;
    EXPECT_FLOAT_EQ(slots[i].z, 50) << i;
    EXPECT_FLOAT_EQ(slots[i].y, 0) << i;
  }
}

TEST(Slots, RowsHold17And16AndOddRowsSitHalfASlotInwards) {
  const auto allies = BattleController::GenSlots({0, 0, 50}, 12.5f, 18, -1.5f);
  ASSERT_EQ(allies.size(), 18u);
  for (size_t i = 0; i < 17; ++i) EXPECT_FLOAT_EQ(allies[i].z, 50) << i;
  EXPECT_FLOAT_EQ(allies[17].x, 0.75f);
  EXPECT_FLOAT_EQ(allies[17].z, 48.5f) << "allies' rows grow backwards";

  // 33 slots fill the rows of 17 and 16; the 2 extra ones open a third row at 80 + 2 * 1.5 = 83.
  const auto enemies = BattleController::GenSlots({0, 0, 80}, 12.5f, 33 + 2, 1.5f);
  size_t row1 = 0;
  for (const Vector3& s : enemies) {
    EXPECT_LE(std::fabs(s.x), 12.5f);
    if (s.z == 81.5f) ++row1;
  }
  EXPECT_FLOAT_EQ(enemies.back().z, 83) << "enemies' rows grow forwards";
  EXPECT_EQ(row1, 16u);
}

// x = 20 lies beyond the half width of 12.5, so a search for slots within the rows could find
// none. Only the count is promised here, not the places.
TEST(Slots, AnAnchorOutsideTheRowsStillGivesEverySlotAndNoEndlessLoop) {
  const auto slots = BattleController::GenSlots({20, 0, 5}, 12.5f, 4, -1.5f);
  EXPECT_EQ(slots.size(), 4u);
}

TEST_F(Deployment, TheAlliesCapFollowsTheLevel) {
  struct Case {
    int level;
    int enemiesWaiting;
    size_t engagedAtMost;
  };
  // Level 6: refused once 3 are engaged. Level 4: once more are engaged than enemies wait.
  const Case cases[] = {{6, 10, 3}, {9, 10, 4}, {3, 10, 2}, {12, 10, 10}, {4, 2, 3}, {5, 0, 1}};
  // The waiting enemies are compared with "more than", so one ally beyond their number gets in:
  // with 2 waiting the third is taken at 2 engaged, and with 0 waiting the first still is. Level
  // 12 has no cap of its own, so all ten go.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    SetLevel(c.level);
    castle->allyCrowd.clear();
    castle->listIdx4fightingAlly.clear();
    castle->listAllyfighted.clear();
    castle->listIdx4fightingEnemy.clear();
    for (int i = 0; i < 10; ++i) castle->listIdx4fightingAlly.emplace_back(Ally(Rec(10, 1, 0)));
    for (int i = 0; i < c.enemiesWaiting; ++i)
      castle->listIdx4fightingEnemy.emplace_back(Make("Enemy", Rec(10, 1, 0)));
    // Twice as many draws as fighters, so the cap and not the number of calls decides where the
    // list stops.
    for (int i = 0; i < 20; ++i) castle->AddListAllyfighted(1);
    EXPECT_EQ(castle->listAllyfighted.size(), c.engagedAtMost);
    EXPECT_EQ(castle->listAllyfighted.size() + castle->listIdx4fightingAlly.size(), 10u)
        << "a fighter is in one list only";
  }
}

// Both passes use the same attack level; only the name of the first crowd member differs. With the
// hero in front the limit is 1 waiting + 2 extra = 3, and the fourth enemy enters while 3 are
// engaged. Without him the limit is 1 and two enter.
TEST_F(Deployment, AStrongHeroLetsMoreEnemiesEngage) {
  for (bool heroFirst : {true, false}) {
    SCOPED_TRACE(heroFirst);
    castle->allyCrowd.clear();
    castle->listIdx4fightingAlly.clear();
    castle->listEnemyfighted.clear();
    castle->listIdx4fightingEnemy.clear();
    PlayerStats::Instance->playerATK.level = 25;  // extra = 2
    Ally(Rec(10, 1, 0), heroFirst ? "Main Player" : "Ally");
    castle->listIdx4fightingAlly.emplace_back(Ally(Rec(10, 1, 0)));  // one waiting
    for (int i = 0; i < 10; ++i) castle->listIdx4fightingEnemy.emplace_back(Enemy(Rec(10, 1, 0)));
    for (int i = 0; i < 20; ++i) castle->AddListEnemyfighted(1);
    // Refused once more are engaged than waiting allies + extra.
    EXPECT_EQ(castle->listEnemyfighted.size(), heroFirst ? 4u : 2u);
  }
}

TEST_F(Deployment, TheHeroIsHeldBackWhileMoreThanFourWait) {
  SetLevel(12);  // no cap
  for (int waiting : {5, 4}) {
    SCOPED_TRACE(waiting);
    bool heroDrawn = false;
    // The draw is random, so it is repeated on fresh lists. With five waiting, one draw of the
    // hero fails the test; with four, one is enough, and an even draw would miss him 200 times
    // with a chance of 0.75^200, about 1e-25.
    for (int attempt = 0; attempt < 200; ++attempt) {
      castle->listIdx4fightingAlly.clear();
      castle->listAllyfighted.clear();
      FighterRecord& hero = Make("Main Player", Rec(10, 1, 0));
      castle->listIdx4fightingAlly.emplace_back(hero);
      for (int i = 1; i < waiting; ++i)
        castle->listIdx4fightingAlly.emplace_back(Make("Ally", Rec(10, 1, 0)));
      castle->AddListAllyfighted(1);
      ASSERT_EQ(castle->listAllyfighted.size(), 1u);
      heroDrawn |= castle->listAllyfighted[0].get() == &hero;
    }
    EXPECT_EQ(heroDrawn, waiting == 4);
  }
}

TEST_F(Deployment, TargetsPointAtTheOtherSideAndNobodyTurnsWithoutEnemies) {
  for (int i = 0; i < 3; ++i) Ally(Rec(10, 1, 0));
  castle->UpdateTargetsAlly();
  EXPECT_TRUE(castle->targetsMapAlly.empty());
  Enemy(Rec(10, 1, 0));
  Enemy(Rec(10, 1, 0));
  castle->UpdateTargetsAlly();
  castle->UpdateTargetsEnemy();
  ASSERT_EQ(castle->targetsMapAlly.size(), 3u);
  ASSERT_EQ(castle->targetsMapEnemy.size(), 2u);
  std::set<GameObject*> enemies;
  for (const auto& e : castle->enemyCrowd) enemies.insert(&e->gameObject());
  for (const auto& [ally, target] : castle->targetsMapAlly)
    EXPECT_TRUE(enemies.count(target.get()));
}

// The second call brings another anchor, so slots laid out again would show in both comparisons.
TEST_F(Deployment, ASecondBattleStartChangesNothing) {
  Ally(Rec(10, 1, 0));
  castle->OnBattleStart({0, 0, 100});
  const auto slots = castle->deployingPositionsAlly;
  castle->OnBattleStart({5, 0, 200});
  EXPECT_EQ(castle->deployingPositionsAlly, slots);
  EXPECT_FLOAT_EQ(castle->deployingAnchorAlly.z, 100);
}

}  // namespace
}  // namespace ml::testing

namespace ml::testing {
namespace {

// Slots are handed out from the back of the crowd: the last of the ten members gets slot 0 at the
// anchor, and the hero, first in the crowd, gets slot 9 at x = 7.5.
TEST_F(Deployment, TheLastMemberTakesTheMiddleOfTheFrontRowAndTheHeroTheLastSlot) {
  AlliesController& allies = *GameMaster::Instance->alliesController.get();
  for (int i = 0; i < 9; ++i) {
    GameObject& troop = TheScene().Instantiate(*allies.heroPrefab.get(), Vector3{0.5f * i, 0, -2},
                                               kIdentity, &allies.transform());
    troop.SetName("Troop");
  }
  allies.UpdateAllCrowdData();
  ASSERT_EQ(allies.AlliesCrowd().size(), 10u);
  castle->OnBattleStart({0, 0, 10});
  Ok("wait 1.5");  // every walk is over; the fight starts at 2.1 s
  const auto& crowd = allies.AlliesCrowd();
  const Vector3 hero = crowd.front()->transform().position();
  const Vector3 last = crowd.back()->transform().position();
  EXPECT_NEAR(hero.x, 7.5f, 1e-3);
  EXPECT_NEAR(last.x, 0, 1e-3);
  EXPECT_NEAR(last.z, 10, 1e-3);
  // Walking into place engages nobody: all ten are still waiting.
  EXPECT_EQ(castle->listIdx4fightingAlly.size(), 10u);
}

}  // namespace
}  // namespace ml::testing
