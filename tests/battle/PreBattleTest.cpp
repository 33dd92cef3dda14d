/*
 * Checks what happens as the crowd reaches the castle: the trigger that changes the phase and
 * spawns the enemies, the numbers both sides get, and the two passes that adjust them. The first
 * tests go through the booted game, from OnTriggerEnter or OnPreBattle to the phase and the
 * armies. The later ones put hand-made records into allyCrowd and enemyCrowd and call the balance,
 * the boss rescale or the crowd sums directly. Both lists and the stored level are shared state,
 * so a test with several cases clears the lists before it fills them again.
 */
#include <cfloat>
#include <cmath>

#include "battle/EndgameDetector.h"
#include "battle/castle_fixture.h"
#include "core/Utilities.h"
#include "crowd/AlliesController.h"
#include "game/GameMaster.h"
#include "platform/physics.h"

namespace ml::testing {
namespace {

using PreBattle = CastleTest;

// Searches inactive children too and tells the detectors apart by prebattleTrigger alone. With no
// match the test is marked failed and the first detector is returned, which needs at least one in
// the castle.
EndgameDetector& Detector(BattleController& castle, bool pre) {
  std::vector<EndgameDetector*> all;
  castle.gameObject().GetComponentsInChildren(all, true);
  for (EndgameDetector* d : all)
    if (d->prebattleTrigger == pre) return *d;
  ADD_FAILURE() << "castle without its trigger";
  return *all.front();
}

// Goes through three situations in order: before the run, a foreign tag during the run, then the
// crowd itself. A collider that stays enabled is still armed, so its state shows whether the entry
// was taken.
TEST_F(PreBattle, TheTriggerFiresOnceForCrowdBodiesOnly) {
  Ok("frames 1");
  EndgameDetector& pre = Detector(*castle, true);
  EndgameDetector& battle = Detector(*castle, false);
  GameObject& member = TheScene().CreateObject("Collider");
  member.SetTag(std::string(Utilities::NEUTRAL_STANDARD_COLLIDER_TAG));
  Collider& body = member.AddComponent<SphereCollider>();
  // In the menu the crowd may still stand where the last battle left it, inside the castle the
  // next level placed there: no arrival before the run.
  pre.OnTriggerEnter(body);
  battle.OnTriggerEnter(body);
  EXPECT_EQ(Phase(), 0) << "a crowd in the volume before the run starts nothing";
  EXPECT_TRUE(pre.GetComponent<BoxCollider>()->enabled());
  EXPECT_TRUE(battle.GetComponent<BoxCollider>()->enabled());

  Ok("down 540 600");
  Ok("frames 1");
  ASSERT_EQ(Phase(), static_cast<int>(EndgameStates::Ready4Play));
  GameObject& stranger = TheScene().CreateObject("Bullet");
  stranger.SetTag("Bullet");
  Collider& other = stranger.AddComponent<SphereCollider>();
  pre.OnTriggerEnter(other);
  EXPECT_EQ(Phase(), static_cast<int>(EndgameStates::Ready4Play))
      << "another tag leaves the volume armed";
  EXPECT_TRUE(pre.GetComponent<BoxCollider>()->enabled());

  pre.OnTriggerEnter(body);
  const size_t enemies = castle->enemyCrowd.size();
  EXPECT_EQ(Phase(), static_cast<int>(EndgameStates::Prebattle));
  EXPECT_FALSE(pre.GetComponent<BoxCollider>()->enabled());
  EXPECT_EQ(enemies, LevelController::Instance->ListEnemys.size());
  pre.OnTriggerEnter(body);  // a second member: nothing more spawns
  EXPECT_EQ(castle->enemyCrowd.size(), enemies);
}

// With memIdxbonusMap at -1 the phase still moves on to Prebattle, but the castle's armies stay
// unbuilt.
TEST_F(PreBattle, ALevelEndingAtAFinalBonusSetsThePhaseButSkipsTheCastle) {
  PlayerPrefsUtil::memIdxbonusMap = -1;
  EndgameController::Instance->OnPreBattle();
  EXPECT_EQ(Phase(), static_cast<int>(EndgameStates::Prebattle));
  EXPECT_FALSE(castle->ArmiesBuilt());
  EXPECT_TRUE(castle->enemyCrowd.empty());
}

// The soldier record is 12, 13, 2 and the hero must come out as 15, 10, 10, so a hero field filled
// from the soldier record fails here.
TEST_F(PreBattle, TheHeroFightsWithTheUpgradesAndTheTroopsWithTheSoldierRecord) {
  LevelController::Instance->alliesInfo = Rec(12, 13, 2);
  GameMaster::Instance->alliesController->UpdateAllCrowdData();  // as the start does
  castle->OnPreBattle();
  ASSERT_EQ(castle->allyCrowd.size(), 1u);
  const BaseEnemyObj& hero = castle->allyCrowd[0]->info;
  EXPECT_TRUE(BattleController::IsHero(castle->allyCrowd[0]->gameObject()));
  EXPECT_EQ(hero.blood, 15) << "10 x defence level 1 + 5";
  EXPECT_EQ(hero.power, 10);
  EXPECT_EQ(hero.armor, 10);
  EXPECT_EQ(castle->listIdx4fightingEnemy.size(), castle->enemyCrowd.size());
}

struct BalanceCase {
  const char* name;
  int level;
  bool secondPlay;
  std::vector<BaseEnemyObj> allies, enemies;
  float enemyBlood;  // each enemy's blood (and originBlood) afterwards
};

// B is the allies' summed blood times summed power, over the enemies' blood times Y, their power
// less the allied armour. Past 1.5 for several enemies, or 4 for one, blood is added: 620 / (20 x
// 1.25) - 20 = 4.8 gives two enemies 10 + 2.4 = 12.4. The last two cases would divide by zero or
// by a negative Y, and must leave the blood alone.
TEST_F(PreBattle, TheDifficultyBalanceRaisesEnemyBloodOnlyPastItsThresholds) {
  const BaseEnemyObj a15 = Rec(15, 10, 0), a155 = Rec(15.5f, 10, 0), e10 = Rec(10, 10, 0);
  const BaseEnemyObj a10p2 = Rec(10, 2, 0);
  const std::vector<BalanceCase> cases = {
      // X = 30 x 20 = 600, etb x Y = 20 x 20: B is exactly 1.5.
      {"several enemies, B = 1.5", 9, false, {a15, a15}, {e10, e10}, 10},
      // B = 1.55: C = 620 / 25 - 20 = 4.8, shared by two.
      {"several enemies, B > 1.5", 9, false, {a155, a155}, {e10, e10}, 12.4f},
      {"level 8 never balances", 8, false, {a155, a155}, {e10, e10}, 10},
      {"a retry never balances", 9, true, {a155, a155}, {e10, e10}, 10},
      // One boss, B = 500 / (10 x 10) = 5: C = 500 / 20 - 10 = 15, then B = 2.
      {"one boss, B = 5", 9, false, {a10p2, a10p2, a10p2, a10p2, a10p2}, {Rec(10, 10, 0, 1)}, 25},
      // B = 3.9 for a single enemy stays below its threshold of 4.
      {"one enemy, B = 3.9", 9, false, {Rec(39, 10, 0)}, {e10}, 10},
      {"enemies of no blood", 12, false, {a15}, {Rec(0, 10, 0), Rec(0, 10, 0)}, 0},
      {"enemies dealing no net damage", 12, false, {Rec(15, 10, 30)}, {e10, e10}, 10},
  };
  for (const BalanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    castle->allyCrowd.clear();
    castle->enemyCrowd.clear();
    SetLevel(c.level, c.secondPlay);
    for (const auto& a : c.allies) Ally(a);
    for (const auto& e : c.enemies) Enemy(e);
    if (!c.secondPlay) castle->BalanceDifficulty();
    for (const auto& e : castle->enemyCrowd) {
      EXPECT_NEAR(e->info.blood, c.enemyBlood, 1e-4);
      EXPECT_EQ(e->info.originBlood, e->info.blood);
    }
  }
}

TEST_F(PreBattle, TheBalanceReadsTheSecondMembersArmourBehindTheHero) {
  SetLevel(9);
  // The hero's armour 9 would leave the enemies no net damage; the troop's 0 does not.
  Ally(Rec(10, 2, 9), "Main Player");
  for (int i = 0; i < 4; ++i) Ally(Rec(10, 2, 0));
  Enemy(Rec(10, 10, 0, 1));
  castle->BalanceDifficulty();
  // Five allies give X = 50 x 10 = 500. The second member's armour of 0 leaves Y = 10, so B = 5
  // and 500 / 20 - 10 = 15 is added to 10.
  EXPECT_NEAR(castle->enemyCrowd[0]->info.blood, 25, 1e-4);

  castle->allyCrowd.clear();
  castle->enemyCrowd.clear();
  Ally(Rec(50, 10, 9), "Main Player");  // alone: its own armour counts, Y = 1
  Enemy(Rec(10, 10, 0, 1));
  castle->BalanceDifficulty();
  // X = 500, B = 500 / (10 x 1) = 50: C = 500 / 2 - 10 = 240.
  EXPECT_NEAR(castle->enemyCrowd[0]->info.blood, 250, 1e-3);
}

// With v = 100 a boss of 80 to 150, both ends included, keeps its numbers. Outside that, its blood
// must land in 120 to 150 and the other numbers are divided by the same factor k. A boss of 1000
// shown as 125 would give k = 8, so boss power 20 / 8 = 2.5 and ally blood 40 / 8 = 5.
TEST_F(PreBattle, TheBossRescaleKeepsNumbersInsideItsBandAndScalesBothSidesAlike) {
  SetLevel(6);  // v = 100
  for (float origin : {80.f, 150.f}) {
    SCOPED_TRACE(origin);
    castle->allyCrowd.clear();
    castle->enemyCrowd.clear();
    Ally(Rec(40, 8, 2));
    Enemy(Rec(origin, 20, 4, 1));
    castle->RescaleBossDisplay();
    EXPECT_EQ(castle->enemyCrowd[0]->info.originBlood, origin);
    EXPECT_EQ(castle->allyCrowd[0]->info.blood, 40);
  }
  for (float origin : {79.f, 151.f, 1000.f}) {
    SCOPED_TRACE(origin);
    castle->allyCrowd.clear();
    castle->enemyCrowd.clear();
    Ally(Rec(40, 8, 2));
    Enemy(Rec(origin, 20, 4, 1));
    castle->RescaleBossDisplay();
    const BaseEnemyObj& boss = castle->enemyCrowd[0]->info;
    const BaseEnemyObj& ally = castle->allyCrowd[0]->info;
    EXPECT_GE(boss.originBlood, 120 - 1e-3);
    EXPECT_LE(boss.originBlood, 150 + 1e-3);
    EXPECT_EQ(boss.blood, boss.originBlood);
    const float k = origin / boss.originBlood;
    EXPECT_NEAR(boss.power, 20 / k, 1e-3);
    EXPECT_NEAR(ally.blood, 40 / k, 1e-3);
    EXPECT_EQ(ally.originBlood, ally.blood);
    EXPECT_NEAR(ally.power / boss.power, 8.f / 20.f, 1e-5) << "the balance between sides stays";
  }
  // The stored army takes the shown numbers.
  EXPECT_NEAR(LevelController::Instance->ListEnemys.front().blood,
              castle->enemyCrowd[0]->info.blood, 1e-4);
}

// A boss at 0 lies below the band, but its factor would be 0 and dividing by it gives infinities,
// so the allies must keep their 40.
TEST_F(PreBattle, ABossOfNoBloodIsNotRescaledIntoInfinities) {
  SetLevel(6);
  Ally(Rec(40, 8, 2));
  Enemy(Rec(0, 20, 4, 1));
  castle->RescaleBossDisplay();
  for (const auto* list : {&castle->allyCrowd, &castle->enemyCrowd})
    for (const auto& f : *list)
      for (float v : {f->info.blood, f->info.power, f->info.armor, f->info.originBlood})
        EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(castle->allyCrowd[0]->info.blood, 40);
}

// Two FLT_MAX added as floats overflow to infinity, so the sums have to be held in the finite
// range.
TEST_F(PreBattle, SumsOfHugeRemoteValuesStayFinite) {
  Enemy(Rec(FLT_MAX, FLT_MAX, 0));
  Enemy(Rec(FLT_MAX, FLT_MAX, 0));
  EXPECT_TRUE(std::isfinite(castle->GetEnemyCrowdHP()));
  EXPECT_TRUE(std::isfinite(castle->GetEnemyCrowdDPS()));
}

}  // namespace
}  // namespace ml::testing
