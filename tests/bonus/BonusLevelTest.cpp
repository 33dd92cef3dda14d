// The wave-defence bonus level and its fighters, played by the real game headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "battle/BulletController.h"
#include "battle/PoolingBullet.h"
#include "bonus/BonusLevelController.h"
#include "bonus/EnemyController.h"
#include "bonus/ThemesController.h"
#include "crowd/AlliesController.h"
#include "crowd/AllyCollidingHandler.h"
#include "crowd/NeutralController.h"
#include "game/CameraController.h"
#include "game/GameMaster.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "tests/game/DriverFixture.h"

namespace ml {
namespace {

// The rolls sit on the edges of the ranges: 0 and 32 give formation 0, 33 gives 1, 34 and 65 give
// 2, 66 and 99 give 1 again. Moving a bound by one changes the result for one of them.
TEST(Formations, RollsPickTheirFormationAndEachHasItsShape) {
  struct Case {
    int roll, formation;
  };
  for (const Case c :
       {Case{0, 0}, Case{32, 0}, Case{33, 1}, Case{34, 2}, Case{65, 2}, Case{66, 1}, Case{99, 1}})
    EXPECT_EQ(BonusLevelController::FormationOf(c.roll), c.formation) << c.roll;

  struct Shape {
    int formation;
    size_t count;
    std::vector<int> depthsPerColumn;  // how many enemies stand in columns 0..4
    int nearest;                       // enemies at depth 0
  };
  // The column counts add up to the size of the formation: 3 + 1 + 1 + 1 + 3 = 9 for formation 1,
  // with 2 of the 9 in front at depth 0.
  for (const Shape& s : {Shape{0, 8, {2, 2, 2, 2, 0}, 4}, Shape{1, 9, {3, 1, 1, 1, 3}, 2},
                         Shape{2, 8, {1, 2, 2, 2, 1}, 1}}) {
    SCOPED_TRACE(s.formation);
    const auto cells = BonusLevelController::FormationCells(s.formation);
    EXPECT_EQ(cells.size(), s.count);
    std::vector<int> perColumn(5, 0);
    int nearest = 0;
    for (const auto& [column, depth] : cells) {
      ASSERT_GE(column, 0);
      ASSERT_LE(column, 4);
      ASSERT_GE(depth, 0);
      ASSERT_LE(depth, 2);
      ++perColumn[static_cast<size_t>(column)];
      nearest += depth == 0;
    }
    EXPECT_EQ(perColumn, s.depthsPerColumn);
    EXPECT_EQ(nearest, s.nearest);
    std::sort(perColumn.begin(), perColumn.end());
    // Equal cells stand next to each other once sorted, which adjacent_find needs to find a cell
    // used twice.
    auto sorted = cells;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a cell twice";
  }
}

// Boots straight into the wave level and lets tests look at it both through the state JSON and
// directly through b. b belongs to the running level, so it has to be fetched again after a
// restart.
class WaveDefence : public testing::DriverTest {
 protected:
  void SetUp() override {
    Ok("seed 11");
    Ok("set play_level 4");
    Ok("set play_level_bonus 2");
    Ok("set first_play_bonus_level 5");  // no hint at start
    Ok("boot");
    // The wave level starts by itself; its start panel is gone.
    EXPECT_NE(Fails("press panelStart"), "");
    Ok("frames 2");
    b = BonusLevelController::Instance;
    ASSERT_NE(b, nullptr);
  }
  JsonValue Bonus() {
    JsonValue s = State();
    const JsonValue* v = s.Find("bonus");
    EXPECT_TRUE(v && v->IsObject());
    return v ? *v : JsonValue();
  }
  /// Taps the spawn button and waits out its cooldown.
  void Spawn() {
    // The button answers again after about two seconds; 2.05 leaves a small margin so that the
    // next press is not ignored.
    Ok("press btnSpawnAlly");
    Ok("wait 2.05");
  }
  // Index 0 is the hero while he is listed, and soldiers follow in the order they were sent. Gives
  // null past the end of the list and for a fighter whose object is gone.
  NeutralController* Fighter(size_t i) {
    GameObject* o = i < b->listAllies.size() ? b->listAllies[i].get() : nullptr;
    return o ? o->GetComponent<NeutralController>() : nullptr;
  }
  EnemyController* Enemy(size_t i) {
    GameObject* o = i < b->listAllEnemies.size() ? b->listAllEnemies[i].get() : nullptr;
    return o ? o->GetComponent<EnemyController>() : nullptr;
  }
  // Sets the hit count and lets the enemies die in the frames that follow, so the deaths count as
  // gunfire. No frame runs inside the loop, so the indices hold until it is over.
  void KillAllEnemies() {
    for (size_t i = 0; i < b->listAllEnemies.size(); ++i)
      if (EnemyController* e = Enemy(i)) e->damageCount = EnemyController::kDeathHits;
    Ok("frames 2");
  }
  BonusLevelController* b = nullptr;
};

// SetUp has already run two frames, so the checks fall at about 3.83 s and 4.13 s, on both sides
// of the four second mark. The long wait then shows that time alone sends no wave: all 5 are still
// to come.
TEST_F(WaveDefence, WithoutATapNothingHappensButTheHintEveryFourSeconds) {
  Ok("wait 3.8");
  EXPECT_FALSE(HasPanel(State(), "tutorialBonusLevel"));
  Ok("wait 0.3");
  EXPECT_TRUE(HasPanel(State(), "tutorialBonusLevel"));
  Ok("wait 20");
  const JsonValue bonus = Bonus();
  EXPECT_EQ(Num(bonus, "currentEnemy"), 0);
  EXPECT_EQ(Num(bonus, "turnCount"), 5);
  EXPECT_EQ(Num(bonus, "allyCount"), 0);
  EXPECT_EQ(Num(State(), "gameStates"), 1);
  // The hero stands 4.5 into the map and is the first fighter.
  ASSERT_FALSE(b->listAllies.empty());
  EXPECT_EQ(b->listAllies.front(), b->hero);
  EXPECT_FLOAT_EQ(b->hero->transform().position().z, 4.5f);
}

// The waves left drop from 5 to 4, and the first wave has 8 or 9 enemies, the sizes of the three
// formations.
TEST_F(WaveDefence, TheFirstTapSendsASoldierAndTheFirstWaveAtOnceAndTapsInTheCooldownAreIgnored) {
  Ok("press btnSpawnAlly");
  JsonValue bonus = Bonus();
  EXPECT_EQ(Num(bonus, "allyCount"), 1);
  EXPECT_EQ(Num(bonus, "turnCount"), 4);
  EXPECT_GE(Num(bonus, "currentEnemy"), 8);
  EXPECT_LE(Num(bonus, "currentEnemy"), 9);
  EXPECT_FALSE(bonus.Find("canSpawn")->AsBool());
  // One second is half the cooldown, so the press after it is ignored. With the 62 frames further
  // down 122 have passed, a little over two seconds.
  Ok("frames 60");
  Ok("press btnSpawnAlly");
  EXPECT_EQ(Num(Bonus(), "allyCount"), 1);
  Ok("frames 62");
  EXPECT_TRUE(Bonus().Find("canSpawn")->AsBool());
  Ok("press btnSpawnAlly");
  EXPECT_EQ(Num(Bonus(), "allyCount"), 2);
}

// listAllies[0] is the hero, so soldiers 1 to 5 take columns 0 to 4, from x0 to x0 + 8. Soldier 6
// is back in column 0, 1.5 behind the first row.
TEST_F(WaveDefence, ARowHoldsFiveSoldiersTwoApartAndTheSixthStartsARowFurtherBack) {
  for (int i = 0; i < 6; ++i) Spawn();
  Ok("wait 3");
  ASSERT_EQ(b->listAllies.size(), 7u);
  const float z0 = b->allyPosition[0]->transform().position().z;
  const float x0 = b->allyPosition[0]->transform().position().x;
  for (size_t i = 1; i <= 6; ++i) {
    SCOPED_TRACE(i);
    const Vector3 p = b->listAllies[i]->transform().position();
    const float row = i <= 5 ? 0.f : 1.f;
    const float col = static_cast<float>(i <= 5 ? i - 1 : 0);
    EXPECT_NEAR(p.x, x0 + 2 * col, 1e-3f);
    EXPECT_NEAR(p.z, z0 - 1.5f * row, 1e-3f);
  }
}

// The freed place waits in posAllies and is used before posXally and row move on. Of four fighters
// the one at index 2 dies and the list closes up to three; the next soldier joins at the back of
// the list but walks to the old place.
TEST_F(WaveDefence, ADeadSoldiersPlaceGoesToTheNextOneAndTheRowDoesNotAdvance) {
  for (int i = 0; i < 3; ++i) Spawn();
  Ok("wait 3");
  ASSERT_EQ(b->listAllies.size(), 4u);
  const Vector3 freed = b->listAllies[2]->transform().position();
  const float posX = b->posXally;
  const int row = b->row;
  Fighter(2)->damageCount = BonusSoldier::kDeathHits;  // the 30th hit, whatever it was doing
  Ok("frames 2");
  EXPECT_EQ(b->listAllies.size(), 3u);
  EXPECT_EQ(Num(Bonus(), "allyCount"), 2);
  ASSERT_EQ(b->posAllies.size(), 1u);
  Spawn();
  Ok("wait 3");
  ASSERT_EQ(b->listAllies.size(), 4u);
  const Vector3 p = b->listAllies.back()->transform().position();
  EXPECT_NEAR(p.x, freed.x, 1e-3f);
  EXPECT_NEAR(p.z, freed.z, 1e-3f);
  EXPECT_EQ(b->posXally, posX);
  EXPECT_EQ(b->row, row);
  EXPECT_TRUE(b->posAllies.empty());
}

// The count is set by hand to spare the cooldowns of a full wall. canSpawn staying true shows that
// a refused press starts no cooldown, so the second press is refused for the count and not for the
// wait.
TEST_F(WaveDefence, AtFourteenSoldiersTheButtonShowsFullAndSendsNoMore) {
  Spawn();
  b->allyCount = BonusLevelController::kMaxAllies;
  const size_t fighters = b->listAllies.size();
  Ok("press btnSpawnAlly");
  EXPECT_EQ(b->listAllies.size(), fighters);
  EXPECT_TRUE(b->canSpawn);
  Ok("press btnSpawnAlly");
  EXPECT_EQ(b->listAllies.size(), fighters);
}

TEST_F(WaveDefence, TheLevelIsWonOnlyOnceTheFifthWaveIsOutAndEveryEnemyDiedByGunfire) {
  Spawn();
  const int coins = static_cast<int>(Num(State(), "coins"));
  KillAllEnemies();
  const JsonValue first = Bonus();
  EXPECT_EQ(Num(first, "enemyDeathCount"), Num(first, "currentEnemy"));
  Ok("wait 3");
  EXPECT_EQ(Num(State(), "coins") - coins, Num(first, "enemyDeathCount") * 30) << "3 coins of 10";
  // Eighty rounds of half a second and two frames make about 43 s, enough for four gaps of 10 s
  // between waves. The bound keeps the test from hanging if a wave does not come.
  for (int i = 0; i < 80 && Num(Bonus(), "turnCount") > 0; ++i) {
    EXPECT_EQ(Num(State(), "gameStates"), 1) << "won with waves still to come";
    KillAllEnemies();
    Ok("wait 0.5");
  }
  EXPECT_EQ(Num(Bonus(), "turnCount"), 0);
  // The last wave may have come out during the final wait, so its enemies still have to be killed.
  KillAllEnemies();
  const JsonValue bonus = Bonus();
  EXPECT_EQ(Num(bonus, "enemyCount"), Num(bonus, "currentEnemy"));
  EXPECT_EQ(Num(bonus, "enemyDeathCount"), Num(bonus, "currentEnemy"));
  EXPECT_EQ(Num(State(), "gameStates"), 2);
}

// Die takes the enemy off the list at once and pays, while the body stays for its death effect.
// The second call must not pay again: 5 coins in all. enemyDeathCount stays at 0, so such an enemy
// does not help towards a win.
TEST_F(WaveDefence, AnEnemyOfTheDeadZonePaysFiveShakesTheCastleAndIsNotCounted) {
  Spawn();
  EnemyController* e = Enemy(0);
  ASSERT_NE(e, nullptr);
  const Ref<GameObject> body = e->gameObject();
  const int coins = static_cast<int>(Num(State(), "coins"));
  e->Die();
  e->Die();  // a second touch of the zone changes nothing
  EXPECT_EQ(std::count(b->listAllEnemies.begin(), b->listAllEnemies.end(), body), 0);
  Ok("frames 3");
  EXPECT_NE(b->castle->transform().eulerAngles(), Vector3(0, 180, 0)) << "the castle shakes";
  EXPECT_EQ(Num(State(), "coins") - coins, 5);
  EXPECT_EQ(Num(Bonus(), "enemyDeathCount"), 0);
  Ok("wait 1");
  EXPECT_NEAR(b->castle->transform().eulerAngles().y, 180.f, 1e-3f);
  EXPECT_TRUE(body) << "the death effect removes the body later";
  Ok("wait 3.5");
  EXPECT_FALSE(body);
}

// The win is settled at once, with the bonus index at -2, but the screen comes about 8 s later:
// not yet after 7.9 s, there after 8.1 s.
TEST_F(WaveDefence, WinningOpensTheWinScreenAndFinishesTheBonus) {
  Spawn();
  for (int i = 0; i < 80 && Num(Bonus(), "turnCount") > 0; ++i) {
    KillAllEnemies();
    Ok("wait 0.5");
  }
  KillAllEnemies();
  JsonValue s = State();
  EXPECT_EQ(Num(s, "gameStates"), 2);
  EXPECT_EQ(Num(s, "bonusIndex"), -2);
  EXPECT_FALSE(s.Find("isBonusLevel")->AsBool());
  Ok("wait 7.9");
  EXPECT_FALSE(HasPanel(State(), "winPanel"));
  Ok("wait 0.2");
  EXPECT_TRUE(HasPanel(State(), "winPanel"));
}

TEST_F(WaveDefence, TheStartPanelGoesAtTheStartAndTheSpawnButtonAtTheEnd) {
  JsonValue s = State();
  EXPECT_FALSE(HasPanel(s, "panelStart"));
  EXPECT_TRUE(HasPanel(s, "btnSpawnAlly"));
  struct Case {
    const char* what;
    bool win;
  };
  for (const Case& c : {Case{"won", true}, Case{"lost", false}}) {
    SCOPED_TRACE(c.what);
    if (!c.win) {
      // A new wave level, lost by the hero's death.
      Ok("set play_level_bonus 2");
      Ok("restart");
      Ok("frames 2");
      b = BonusLevelController::Instance;
      ASSERT_NE(b, nullptr);
      EXPECT_FALSE(HasPanel(State(), "panelStart"));
    }
    Spawn();
    if (c.win) {
      for (int i = 0; i < 80 && Num(Bonus(), "turnCount") > 0; ++i) {
        KillAllEnemies();
        Ok("wait 0.5");
      }
      KillAllEnemies();
    } else {
      Ok("wait 3");
      // The comparison comes before the decrement, so the loop runs from the last fighter down to
      // index 1 and leaves the hero out. Once the soldiers are off the list, Fighter(0) is still
      // the hero.
      for (size_t i = b->listAllies.size(); i-- > 1;)
        Fighter(i)->damageCount = BonusSoldier::kDeathHits;
      Ok("frames 2");
      Fighter(0)->damageCount = BonusSoldier::kHeroDeathHits;
      Ok("frames 2");
    }
    ASSERT_EQ(Num(State(), "gameStates"), 2);
    EXPECT_FALSE(HasPanel(State(), "btnSpawnAlly"));
    EXPECT_NE(Fails("press btnSpawnAlly"), "");
    Ok("wait 8.2");
    s = State();
    ASSERT_TRUE(HasPanel(s, "winPanel"));
    EXPECT_FALSE(HasPanel(s, "btnSpawnAlly"));
    EXPECT_FALSE(HasPanel(s, "panelStart"));
  }
}

// Goes on in stages: no soldiers left, then the hero at the soldiers' limit of hits, then at his
// own. gameStates must stay at 1 until the last stage.
TEST_F(WaveDefence, LosingTheSoldiersWhileTheHeroStandsGoesOnAndLosingHimEndsTheLevel) {
  Spawn();
  Spawn();
  Ok("wait 3");
  for (size_t i = b->listAllies.size(); i-- > 1;)
    Fighter(i)->damageCount = BonusSoldier::kDeathHits;
  Ok("frames 2");
  ASSERT_EQ(b->listAllies.size(), 1u);
  EXPECT_EQ(b->listAllies.front(), b->hero);
  EXPECT_EQ(Num(State(), "gameStates"), 1);
  EXPECT_EQ(Num(Bonus(), "allyCount"), 0);
  Fighter(0)->damageCount = BonusSoldier::kDeathHits;
  Ok("frames 2");
  EXPECT_EQ(Num(State(), "gameStates"), 1) << "the hero dies at 200 hits, not 30";
  Fighter(0)->damageCount = BonusSoldier::kHeroDeathHits;
  Ok("frames 2");
  JsonValue s = State();
  EXPECT_EQ(Num(s, "gameStates"), 2);
  EXPECT_EQ(Num(s, "bonusIndex"), -2) << "a lost bonus is not offered again";
  EXPECT_FALSE(HasPanel(s, "tutorialBonusLevel"));
  // No enemy starts a new shot after the end.
  for (size_t i = 0; i < b->listAllEnemies.size(); ++i)
    if (EnemyController* e = Enemy(i)) {
      // A shot uses up canShoot, so the flag still being set after Attack means that none was
      // fired.
      e->canShoot = true;
      e->Attack();
      EXPECT_TRUE(e->canShoot);
    }
  Ok("wait 7.1");
  s = State();
  EXPECT_TRUE(HasPanel(s, "winPanel"));
  Ok("wait 4.1");  // the skip caption shows once the reward screen has faded in
  GameObject* caption = driver.app().scene()->Find("noThanksBtn");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->transform().GetChild(0).gameObject().GetComponent<Text>()->text, "CONTINUE");
}

// An even choice between the two fighters would send about 100 of 200 shots at the hero, so a
// count of 0 is no luck. No frame runs between the shots: the fighters stay where they are, and
// the round just fired is the last entry of listUse.
TEST_F(WaveDefence, EnemiesNeverAimAtTheHeroWhileASoldierLives) {
  Spawn();
  Ok("wait 1");
  EnemyController* e = Enemy(0);
  ASSERT_NE(e, nullptr);
  NeutralController* hero = Fighter(0);
  NeutralController* soldier = Fighter(1);
  ASSERT_TRUE(hero && soldier);
  PoolingBullet* pool = PoolingBullet::Instance;
  ASSERT_NE(pool, nullptr);
  // Which of the two the newest bullet flies at: the one its direction points at more closely.
  const auto aimsAtHero = [&] {
    const GameObject& bullet = *pool->listUse.back().get();
    const Vector3 from = bullet.transform().position();
    const Vector3 dir = glm::normalize(bullet.GetComponent<BulletController>()->dir);
    const auto towards = [&](const NeutralController& f) {
      // The aim point is one unit above the feet. Both directions have length one, so the larger
      // dot product means the smaller angle.
      return glm::dot(dir, glm::normalize(f.transform().position() + Vector3{0, 1, 0} - from));
    };
    return towards(*hero) > towards(*soldier);
  };
  int atHero = 0;
  for (int i = 0; i < 200; ++i) {
    e->canShoot = true;
    e->Attack();
    ASSERT_FALSE(pool->listUse.empty());
    if (aimsAtHero()) ++atHero;
  }
  EXPECT_EQ(atHero, 0);
  // With the hero out of the list, the last fighter is the only target.
  b->listAllies.erase(b->listAllies.begin());
  int atSoldier = 0;
  for (int i = 0; i < 50; ++i) {
    e->canShoot = true;
    e->Attack();
    if (!aimsAtHero()) ++atSoldier;
  }
  EXPECT_EQ(atSoldier, 50);
}

// Compares the hits the enemies took in the same short time: the first listed one must gain the
// most. Targets come from listEnemies, which fills as a wave reaches the line, while
// listAllEnemies also has those still on their way.
TEST_F(WaveDefence, EverySoldierShootsTheFirstListedEnemyUntilItDies) {
  for (int i = 0; i < 3; ++i) Spawn();
  // Wait for the first wave to reach the line and be listed.
  for (int i = 0; i < 40 && b->listEnemies.size() < 2; ++i) Ok("wait 0.5");
  ASSERT_GE(b->listEnemies.size(), 2u);
  // Matched with listAllEnemies by index, which holds as long as no enemy leaves that list during
  // the wait.
  std::vector<int> before;
  for (const auto& r : b->listAllEnemies)
    before.push_back(r->GetComponent<EnemyController>()->damageCount);
  const Ref<GameObject> first = b->listEnemies.front();
  // Long enough for aimed bullets to land, short of the 20 hits that kill.
  Ok("wait 0.6");
  ASSERT_TRUE(first);
  int firstGrown = 0, mostOther = 0;
  for (size_t i = 0; i < b->listAllEnemies.size(); ++i) {
    const int grown = Enemy(i)->damageCount - before[i];
    if (b->listAllEnemies[i] == first)
      firstGrown = grown;
    else
      mostOther = std::max(mostOther, grown);
  }
  // Bullets fly, so one may stop in an enemy standing in the way; the aim is the first one.
  EXPECT_GT(firstGrown, 0);
  EXPECT_GT(firstGrown, mostOther);
  for (size_t i = 2; i < b->listAllies.size(); ++i) {
    const Vector3 f = b->listAllies[i]->transform().forward();
    const Vector3 to = first->transform().position() - b->listAllies[i]->transform().position();
    EXPECT_GT(f.x * to.x + f.z * to.z, 0.f) << "soldier " << i << " looks away";
  }
  // From the wall the soldiers fire down; the hero keeps his own trigger.
  int firingDown = 0;
  for (size_t i = 0; i < b->listAllies.size(); ++i) {
    const NeutralController* s = Fighter(i);
    if (!s || s->isMainChar) continue;
    const Animator* a = s->anim.get();
    ASSERT_NE(a, nullptr);
    firingDown += a->CurrentStateName() == "ShootDown";
  }
  EXPECT_GT(firingDown, 0);
}

// Blood has to follow the palette in use at the hit, so the palette is reset three times, and the
// hero at index 0 and a soldier at index 1 are hit under each.
TEST_F(WaveDefence, HitSoldiersAndTheHeroBleedTheCrowdColour) {
  Spawn();
  Ok("wait 3");
  ThemesController* themes = GameMaster::Instance->GetComponent<ThemesController>();
  ASSERT_TRUE(themes && themes->baseAllyMaterial);
  PoolingBullet* pool = PoolingBullet::Instance;
  ASSERT_NE(pool, nullptr);
  static const int enemyBullet = LayerMask::NameToLayer(ENEMY_BULLET_LAYER);
  for (int palette = 0; palette < 3; ++palette) {
    themes->ResetColorPalette();
    const Color crowd = themes->baseAllyMaterial->color;
    for (size_t i : {size_t{0}, size_t{1}}) {
      SCOPED_TRACE(::testing::Message() << "palette " << palette << ", fighter " << i);
      NeutralController* f = Fighter(i);
      ASSERT_NE(f, nullptr);
      auto* hit = f->GetComponentInChildren<AllyCollidingHandler>();
      ASSERT_TRUE(hit && hit->bloodFx);
      auto* blood = hit->bloodFx->GetComponent<ParticleSystem>();
      ASSERT_NE(blood, nullptr);
      // Before the first wave comes near: only this test's rounds hit anyone.
      blood->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
      Ok("wait 0.25");  // the limiter lets one spurt through every 0.2 s
      // An enemy round from just in front, at the chest.
      const Vector3 chest = f->transform().position() + Vector3{0, 1, 0};
      // A count exactly one higher shows that this round hit and no other did. The old drops were
      // cleared before, so those read below come from it.
      const int before = f->damageCount;
      pool->spawnEnemy(chest + Vector3{0, 0, 2}, nullptr, enemyBullet, {0, 0, -1}, 1);
      Ok("frames 3");
      ASSERT_EQ(f->damageCount, before + 1) << "the round did not hit";
      std::vector<WorldParticle> drops;
      blood->GetWorldParticles(drops);
      ASSERT_FALSE(drops.empty()) << "no blood";
      for (const WorldParticle& d : drops) {
        EXPECT_NEAR(d.color.r, crowd.r, 1e-3f);
        EXPECT_NEAR(d.color.g, crowd.g, 1e-3f);
        EXPECT_NEAR(d.color.b, crowd.b, 1e-3f);
      }
    }
  }
}

// The sequence takes about 8 s to reach the win screen. Losing the camera right after the win must
// not stop it on the way.
TEST_F(WaveDefence, TheWinSequenceOutlivesTheCamera) {
  Spawn();
  for (int i = 0; i < 80 && Num(Bonus(), "turnCount") > 0; ++i) {
    KillAllEnemies();
    Ok("wait 0.5");
  }
  KillAllEnemies();
  ASSERT_EQ(Num(State(), "gameStates"), 2);
  // The camera goes while the sequence waits to turn it.
  CameraController* cam = GameMaster::Instance->cameraController.get();
  ASSERT_NE(cam, nullptr);
  driver.app().scene()->Destroy(*cam);
  Ok("wait 8.2");
  EXPECT_TRUE(HasPanel(State(), "winPanel"));
}

// Whole wave levels, played as a player would.
class WavePlayed : public testing::DriverTest {
 protected:
  // The fifth wave leaves its castle at most four gaps of 10 s after the first tap and reaches
  // the line 15 s later: no fight has anything left to wait for after that.
  static constexpr float kWavesTime = (BonusLevelController::kWaves - 1) * 10.f + 15.f;

  struct Result {
    bool ended = false, won = false;
    float at = 0;  // seconds from the first tap to the end
  };

  // The driver boots once and later calls restart the same game, so one test can go through many
  // seeds. The seed and the stored values are set first, because the level is made by the command
  // after them.
  void Boot(int seed) {
    Ok("seed " + std::to_string(seed));
    Ok("set play_level 4");
    Ok("set play_level_bonus 2");
    Ok("set first_play_bonus_level 5");
    Ok(booted_ ? "restart" : "boot");
    booted_ = true;
    Ok("frames 2");
    b = BonusLevelController::Instance;
    ASSERT_NE(b, nullptr);
  }

  /// Sends the first soldier, then (when `keepTapping`) taps on every frame the button is ready,
  /// for at most `seconds`; `each` runs once a frame.
  Result Play(bool keepTapping, float seconds, const std::function<void()>& each = {}) {
    Result r;
    Ok("press btnSpawnAlly");
    const double start = Num(State(), "time");
    // At 60 frames a second 55 s are 3300 frames; the extra round sees an end that comes in the
    // last of them.
    for (int frame = 0; frame < static_cast<int>(seconds * 60.f) + 1; ++frame) {
      // Looked at before the press, because the spawn button is gone once the level has ended and
      // Ok would fail.
      if (GameMaster::gameStates == GameStates::ENDGAME) {
        r.ended = true;
        r.won = b->turnCount == 0 && b->enemyDeathCount == b->currentEnemy;
        r.at = static_cast<float>(Num(State(), "time") - start);
        break;
      }
      if (keepTapping && b->canSpawn) Ok("press btnSpawnAlly");
      if (each) each();
      Ok("frames 1");
    }
    return r;
  }

  BonusLevelController* b = nullptr;

 private:
  bool booted_ = false;
};

// All 20 seeds must end within kWavesTime, 4 x 10 + 15 = 55 s, and at least 11 of them must be
// wins, so single losses are allowed.
TEST_F(WavePlayed, TappingWheneverReadyWinsMostSeeds) {
  constexpr int kSeeds = 20;
  int won = 0;
  for (int seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    Boot(seed);
    const Result r = Play(true, kWavesTime);
    EXPECT_TRUE(r.ended) << "still fighting " << kWavesTime << " s after the first tap";
    if (r.won) ++won;
  }
  EXPECT_GT(won, kSeeds / 2);
}

// The hero is in listAllies too, so an empty list means that the fighters died and the level did
// not just run out of time.
TEST_F(WavePlayed, OneSoldierAndTheHeroLoseToTheWaves) {
  for (int seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    Boot(seed);
    const Result r = Play(false, kWavesTime);
    ASSERT_TRUE(r.ended) << "still fighting " << kWavesTime << " s after the first tap";
    EXPECT_FALSE(r.won);
    EXPECT_TRUE(b->listAllies.empty()) << "lost with a fighter standing";
    EXPECT_LT(b->enemyDeathCount, b->currentEnemy);
  }
}

// Both cases rule out a win while fighters still stand, so the level has to end because nothing
// can change any more. The case is applied again before each frame, as the tapping keeps adding
// soldiers.
TEST_F(WavePlayed, AFightThatCanNoLongerChangeEndsAsALoss) {
  struct Case {
    const char* what;
    std::function<void(BonusLevelController&)> each;
  };
  const Case cases[] = {
      // No enemy ever stands where the soldiers take it as a target, and their rounds do no
      // harm: soldiers neither kill nor die.
      {"nobody can hit anybody",
       [](BonusLevelController& b) {
         for (AttackZoneAlly* z : b.scene().FindObjectsOfType<AttackZoneAlly>(true))
           z->gameObject().SetActive(false);
         for (const Ref<GameObject>& r : b.listAllies)
           if (GameObject* o = r.get())
             if (auto* n = o->GetComponent<NeutralController>()) n->damageCount = 0;
       }},
      // Every wave out, and the last enemies gone without being shot: the count is never met.
      {"the last enemies left uncounted",
       [](BonusLevelController& b) {
         if (b.turnCount > 0) return;
         // Goes over a copy, because Die takes the enemy out of listAllEnemies and would upset a
         // loop over the list itself.
         for (const Ref<GameObject>& r : std::vector<Ref<GameObject>>(b.listAllEnemies))
           if (GameObject* o = r.get())
             if (auto* e = o->GetComponent<EnemyController>()) e->Die();
       }},
  };
  int seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Boot(seed++);
    // The player keeps tapping: soldiers keep coming, and still the level must end.
    const Result r = Play(true, kWavesTime + 5.f, [&] { c.each(*b); });
    ASSERT_TRUE(r.ended);
    EXPECT_FALSE(r.won);
    // Play was given 60 s, so an end by 55.1 s comes from the level's own rule and not from the
    // test's time running out.
    EXPECT_LE(r.at, kWavesTime + 0.1f);
    EXPECT_FALSE(b->listAllies.empty()) << "it ended because nothing could change, not by deaths";
    Ok("wait 8.2");
    EXPECT_TRUE(HasPanel(State(), "winPanel")) << "the end screen";
  }
}

// Reached from the menu after level 3, not booted into: everything on the wall must take part,
// including what was made while a normal level was on.
class WaveDefenceFromTheMenu : public testing::DriverTest {};

// Winning level 3 leads into the wave level, so the controller is fetched after the win and not
// after the boot.
TEST_F(WaveDefenceFromTheMenu, EveryFighterFightsAsOnABootedWaveLevel) {
  Ok("seed 11");
  Ok("set play_level 3");
  Ok("set first_play_bonus_level 5");
  Ok("boot");
  Ok("frames 30");
  Ok("win");
  Ok("frames 2");
  BonusLevelController* b = BonusLevelController::Instance;
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(GameMaster::Instance && GameMaster::Instance->isBonusLevel);
  for (int i = 0; i < 3; ++i) {
    Ok("press btnSpawnAlly");
    Ok("wait 2.05");
  }
  bool everyoneFired = false;
  for (int i = 0; i < 40 && !everyoneFired; ++i) {
    Ok("wait 0.25");
    // Starts from the size, the hero and three soldiers, and turns false at the first fighter not
    // in Shooting_1. All of them must be in that state in the same sample, within 40 samples a
    // quarter of a second apart.
    everyoneFired = b->listAllies.size() >= 4;
    for (const Ref<GameObject>& a : b->listAllies) {
      const NeutralController* n = a ? a->GetComponent<NeutralController>() : nullptr;
      everyoneFired = everyoneFired && n && n->animationStates == AnimationStates::Shooting_1;
    }
  }
  EXPECT_TRUE(everyoneFired) << b->listAllies.size() << " fighters";
}

}  // namespace
}  // namespace ml
