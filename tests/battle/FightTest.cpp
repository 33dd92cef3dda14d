/*
 * Checks the fight one step at a time and the small rules around its end. A test puts fighters
 * into the crowds and the engaged or waiting lists, sets the power totals and the fight type, then
 * calls Fight and compares the blood lost with power times frame time. Fight also removes the dead
 * and draws replacements, while CheckLosing turns the state of the crowds into a win and so has to
 * come after it. The closing tests cover the delay of the win panel and the shortest fight time,
 * which need no scene.
 */
#include <cmath>
#include <set>

#include "battle/BossHealthBar.h"
#include "battle/castle_fixture.h"

namespace ml::testing {
namespace {

// Puts the castle straight into the fighting phase, without a run or a deployment, at a pace that
// leaves the damage unscaled.
class FightStep : public CastleTest {
 protected:
  void SetUp() override {
    CastleTest::SetUp();
    // With this and both pace bounds at 1, a fighter loses exactly the power that reaches him
    // times the frame time, which the expected values below rely on.
    LevelController::Instance->kSubBlood = 1;
    castle->minkCurr4Fight = castle->maxkCurr4Fight = 1;  // pace 1
    // CheckLosing acts only in this phase.
    EndgameController::Instance->SetCurrentState(EndgameStates::Fighting);
  }
  // An engaged fighter has to be in two lists: the crowd, which holds the whole army, and the
  // engaged list, whose members take the damage. The returned record is the one the lists refer
  // to, so a test can read its blood after Fight.
  FighterRecord& Engaged(bool ally, const BaseEnemyObj& info) {
    FighterRecord& f = ally ? Ally(info) : Enemy(info);
    (ally ? castle->listAllyfighted : castle->listEnemyfighted).emplace_back(f);
    return f;
  }
};

// The allies' 100 is split over two engaged enemies, 50 each, while the single engaged ally takes
// the enemies' whole 100. The fighters' own powers of 25, 50 and 99 play no part, since this type
// reads the totals stored at the start.
TEST_F(FightStep, TypeOneSharesTheStartPowerAmongTheEngagedOnly) {
  PlayerPrefsUtil::TypeBattleFight = 1;
  castle->totalPowerAllies = castle->totalPowerEnemies = 100;
  FighterRecord& ally = Engaged(true, Rec(1000, 50, 0));
  FighterRecord& e1 = Engaged(false, Rec(1000, 25, 0));
  FighterRecord& e2 = Engaged(false, Rec(1000, 25, 0));
  // Waiting fighters change nothing.
  castle->listIdx4fightingAlly.emplace_back(Ally(Rec(1000, 50, 0)));
  castle->listIdx4fightingEnemy.emplace_back(Enemy(Rec(1000, 99, 0)));
  const float dt = Time::deltaTime();
  castle->Fight();
  EXPECT_NEAR(1000 - ally.info.blood, 100 * dt, 1e-3);
  EXPECT_NEAR(1000 - e1.info.blood, 50 * dt, 1e-3);
  EXPECT_NEAR(1000 - e2.info.blood, 50 * dt, 1e-3);
  EXPECT_NEAR(castle->totalTimeBattle, dt, 1e-6);
}

// Armour is subtracted from the hit, up to 60% of it: 1000 armour against 100 still lets 40
// through, and 30 armour lets 70 through.
TEST_F(FightStep, ArmourAbsorbsAtMostSixtyPercent) {
  PlayerPrefsUtil::TypeBattleFight = 1;
  castle->totalPowerAllies = castle->totalPowerEnemies = 100;
  FighterRecord& tank = Engaged(true, Rec(1000, 1, 1000));
  FighterRecord& light = Engaged(false, Rec(1000, 1, 30));
  const float dt = Time::deltaTime();
  castle->Fight();
  EXPECT_NEAR(1000 - tank.info.blood, 0.4f * 100 * dt, 1e-3);
  EXPECT_NEAR(1000 - light.info.blood, (100 - 30) * dt, 1e-3);
}

// The stored totals are left unset because this type adds up the crowds anew: 40 + 40 = 80 falls
// on the one engaged enemy and 30 on the engaged ally. A pace of 0.1 would show as a tenth of
// these losses.
TEST_F(FightStep, ThePlainFightUsesTheCurrentSumsAtPaceOne) {
  PlayerPrefsUtil::TypeBattleFight = 0;
  castle->minkCurr4Fight = castle->maxkCurr4Fight = 0.1f;  // unused in this type
  FighterRecord& ally = Engaged(true, Rec(1000, 40, 0));
  Ally(Rec(1000, 40, 0));  // waiting, still counted in the sum
  FighterRecord& enemy = Engaged(false, Rec(1000, 30, 0));
  const float dt = Time::deltaTime();
  castle->Fight();
  EXPECT_NEAR(1000 - ally.info.blood, 30 * dt, 1e-3);
  EXPECT_NEAR(1000 - enemy.info.blood, 80 * dt, 1e-3);
}

// At a power of 100, any frame longer than 0.1 ms takes the 0.01 blood of both. The last ally
// stays in the crowd with no blood left, so CheckLosing finds an empty enemy side and a standing
// ally side.
TEST_F(FightStep, BothArmiesFallingInOneFrameIsAWinAndTheLastAllyStands) {
  PlayerPrefsUtil::TypeBattleFight = 1;
  castle->totalPowerAllies = castle->totalPowerEnemies = 100;
  FighterRecord& ally = Engaged(true, Rec(0.01f, 10, 0));
  Engaged(false, Rec(0.01f, 10, 0));
  castle->Fight();
  EXPECT_TRUE(castle->enemyCrowd.empty());
  ASSERT_EQ(castle->allyCrowd.size(), 1u);
  EXPECT_LE(ally.info.blood, 0);
  castle->CheckLosing();
  EXPECT_EQ(Phase(), static_cast<int>(EndgameStates::Win));
  EXPECT_EQ(PlayerPrefsUtil::Level, 2) << "OnWinning advanced the level";
  castle->CheckLosing();  // the phase left Fighting, nothing is taken twice
  EXPECT_EQ(PlayerPrefsUtil::Level, 2);
}

// The replacement is drawn within the same Fight call that removes the dead enemy, so the engaged
// side is not left empty for a frame.
TEST_F(FightStep, TheDeadAreReplacedFromTheWaitingQueue) {
  SetLevel(12);
  PlayerPrefsUtil::TypeBattleFight = 1;
  castle->totalPowerAllies = castle->totalPowerEnemies = 100;
  Engaged(true, Rec(1000, 10, 0));
  castle->listIdx4fightingAlly.emplace_back(Ally(Rec(1000, 10, 0)));
  Engaged(false, Rec(0.01f, 10, 0));
  FighterRecord& next = Enemy(Rec(1000, 10, 0));
  castle->listIdx4fightingEnemy.emplace_back(next);
  castle->Fight();
  ASSERT_EQ(castle->listEnemyfighted.size(), 1u);
  EXPECT_EQ(castle->listEnemyfighted[0].get(), &next);
  EXPECT_EQ(castle->enemyCrowd.size(), 1u);
}

TEST_F(FightStep, TheBossBarShowsWholeNumbersAndGoesWithTheBoss) {
  GameObject& barObj = TheScene().CreateObject("BossBar");
  BossHealthBar& bar = barObj.AddComponent<BossHealthBar>();
  GameObject& display = TheScene().CreateObject("HpBarDisplay", &barObj.transform());
  bar.hpBar = display;
  castle->hpBoss = bar;
  PlayerPrefsUtil::TypeBattleFight = 1;
  castle->totalPowerAllies = castle->totalPowerEnemies = 1;
  Engaged(true, Rec(1000, 1, 0));
  // At a total power of 1 the boss loses one frame time of blood, so 37.9 stays above 37, and the
  // bar must cut the fraction off; rounding would give 38.
  FighterRecord& boss = Engaged(false, {1, 37.9f, 1, 0, 120});
  castle->Fight();
  EXPECT_EQ(bar.currentHealth, 37) << "blood " << boss.info.blood << " without decimals";
  EXPECT_EQ(bar.maxHealth, 120);
  EXPECT_EQ(bar.currentHealth, std::trunc(bar.currentHealth));
  boss.info.blood = 0.001f;
  castle->Fight();
  Ok("frames 1");
  EXPECT_FALSE(bar.hpBar) << "the display is destroyed when the boss falls";
  EXPECT_TRUE(castle->enemyCrowd.empty());
}

// Each case brings a zero or negative span or sum into the pace formula, where a division could
// yield infinity or NaN. NaN blood would never compare as zero or less, so such a fighter could
// not fall.
TEST_F(FightStep, ZeroSumsAndDegenerateScenesGiveNoNaNAndAMovingPace) {
  struct Case {
    const char* name;
    float maxp, minp, mink, maxk;
    BaseEnemyObj ally, enemy;
  };
  const Case cases[] = {
      {"maxp = minp", 300, 300, 0.45f, 0.75f, Rec(100, 100, 0), Rec(100, 100, 0)},
      {"enemies of no blood", 800, 50, 0.45f, 0.75f, Rec(100, 100, 0), Rec(0, 100, 0)},
      {"enemies of no power", 800, 50, 0.45f, 0.75f, Rec(100, 100, 0), Rec(100, 0, 0)},
      {"allies of no power or blood", 800, 50, 0.45f, 0.75f, Rec(0, 0, 0), Rec(100, 100, 0)},
      {"no pace configured", 800, 50, 0, 0, Rec(100, 100, 0), Rec(100, 100, 0)},
      {"inverted range", 50, 800, 0.45f, 0.75f, Rec(100, 100, 0), Rec(100, 100, 0)},
  };
  PlayerPrefsUtil::TypeBattleFight = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    castle->allyCrowd.clear();
    castle->enemyCrowd.clear();
    castle->listAllyfighted.clear();
    castle->listEnemyfighted.clear();
    castle->maxp4Fight = c.maxp;
    castle->minp4Fight = c.minp;
    castle->mink4Fight = c.mink;
    castle->maxk4Fight = c.maxk;
    Engaged(true, c.ally);
    Engaged(false, c.enemy);
    // The totals are taken from this case's fighters before the pace is tuned; otherwise those of
    // the case before would still be in place.
    castle->totalPowerAllies = castle->GetAllyCrowdDPS();
    castle->totalPowerEnemies = castle->GetEnemyCrowdDPS();
    castle->TunePace();
    EXPECT_TRUE(std::isfinite(castle->maxkCurr4Fight));
    EXPECT_TRUE(std::isfinite(castle->minkCurr4Fight));
    // The powers run from zero to far past the configured range. The pace must stay above zero
    // even with none configured, because at zero nobody loses blood and the fight cannot end.
    for (float p : {0.f, 50.f, 300.f, 800.f, 1e9f}) {
      const float k = castle->PaceAt(p);
      EXPECT_TRUE(std::isfinite(k) && k > 0) << p << " -> " << k;
    }
    castle->Fight();
    for (const auto* list : {&castle->allyCrowd, &castle->enemyCrowd})
      for (const auto& f : *list) EXPECT_TRUE(std::isfinite(f->info.blood));
  }
}

// From level 15 the delay is drawn at random, so 400 draws are collected: the set must hold both
// values and no third one.
TEST(WinPanel, UpToLevel14TheKingStands7SecondsFrom15On5Or7) {
  for (int i = 0; i < 50; ++i) EXPECT_EQ(BattleController::WinPanelDelay(14), 7);
  std::set<float> seen;
  for (int i = 0; i < 400; ++i) seen.insert(BattleController::WinPanelDelay(15));
  EXPECT_EQ(seen, (std::set<float>{5, 7}));
}

TEST(Retry, TheShortestFightIsShorterOnARetry) {
  struct Case {
    int level;
    bool retry;
    float firstBlood;
    size_t left;
    float tmin;
  };
  // A first attempt gives 5. On a retry level 7 goes by the enemies left: 6 give 4.5, 5 and 3 give
  // 3, and 2 give 1.5. Level 6 goes by the first enemy's blood instead, 4.5 from 60 upwards and 3
  // below, so a single enemy left does not shorten it further.
  const Case cases[] = {
      {7, false, 10, 10, 5},  {7, true, 10, 6, 4.5f}, {7, true, 10, 5, 3},    {7, true, 10, 3, 3},
      {7, true, 10, 2, 1.5f}, {6, true, 60, 1, 4.5f}, {6, true, 59.9f, 1, 3}, {6, false, 10, 1, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BattleController::FightTimeMin(c.level, c.retry, c.firstBlood, c.left), c.tmin)
        << c.level << " " << c.retry << " " << c.firstBlood << " " << c.left;
}

}  // namespace
}  // namespace ml::testing
