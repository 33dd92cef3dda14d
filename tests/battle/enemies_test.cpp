// The castle's enemies: troop and boss animation, the boss's gun, costume and bar, the king.
#include <set>

#include "battle/BossEquipment.h"
#include "battle/BossHealthBar.h"
#include "battle/EnemyAnimators.h"
#include "battle/KingDeathFX.h"
#include "battle/battle_fixture.h"
#include "core/PlayerPrefsUtil.h"
#include "crowd/CharactersDeathFX.h"
#include "level/PoolEnemy.h"
#include "platform/particles.h"
#include "platform/ui.h"

namespace ml::testing {
namespace {

using EnemiesTest = BattleTest;

// Battle bodies keep their Animator on the model, which must be the first child; the result is
// dereferenced unchecked, so a body built in another order crashes the test here.
Animator& AnimatorOf(GameObject& body) {
  return *body.transform().GetChild(0).gameObject().GetComponent<Animator>();
}

// No frame runs between reading t and the second request, so the clip time can change only through
// the request itself. A restart would put it back to 0, which the check t > 0.3 keeps
// distinguishable from a run that had barely begun.
TEST_F(EnemiesTest, ATroopStartsIdleAndASecondRunRequestDoesNotRestartItsRun) {
  GameObject& troop = Make(bodies.enemyTroop, {0, 0, 10}, 180);
  Frames(1);
  auto* a = troop.GetComponent<EnemyTroopAnimator>();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->CurrentState(), AnimationStates::Idle);
  a->OnRunTrigger(true);
  Frames(20);
  Animator& anim = AnimatorOf(troop);
  EXPECT_EQ(anim.CurrentStateName(), "Run");
  const float t = anim.CurrentNormalizedTime();
  EXPECT_GT(t, 0.3f);
  a->OnRunTrigger(false);
  EXPECT_FLOAT_EQ(anim.CurrentNormalizedTime(), t);
  EXPECT_EQ(a->CurrentState(), AnimationStates::Running_Straight);
}

TEST_F(EnemiesTest, ADeadTroopTakesItsShadowAlongAndThePoolHandsItOutWithOne) {
  PoolEnemy* enemies = PoolEnemy::Instance;
  ASSERT_NE(enemies, nullptr);
  GameObject* troop = enemies->spawnEnemy({0, 0, 10}, nullptr);
  ASSERT_NE(troop, nullptr);
  Frames(1);
  // The shadow is looked up on the troop and checked apart from child 0, the model, because both
  // have to vanish at the moment of death and both have to return on reuse.
  Transform* shadow = troop->transform().Find("Shadow");
  ASSERT_NE(shadow, nullptr);
  EXPECT_TRUE(shadow->gameObject().activeSelf());
  troop->GetComponent<CharactersDeathFX>()->DisplayDeathFX(CharactersDeathFX::CharType::Enemy);
  EXPECT_FALSE(shadow->gameObject().activeSelf()) << "with the death, not with the pool";
  EXPECT_FALSE(troop->transform().GetChild(0).gameObject().activeSelf());
  // Four seconds at 60 frames a second, with five frames to spare, for the death effect to finish
  // and the pool to take the body back.
  Frames(60 * 4 + 5);
  ASSERT_FALSE(troop->activeSelf()) << "back in the pool";
  // The pool hands out its oldest free body first: spawn until this one comes back.
  GameObject* again = nullptr;
  // The count is taken before the loop because spawning shortens listFree; testing the live size
  // against i would end the search about halfway.
  const size_t free = enemies->listFree.size();
  for (size_t i = 0; i < free && again != troop; ++i)
    again = enemies->spawnEnemy({0, 0, 12}, nullptr);
  ASSERT_EQ(again, troop);
  // activeInHierarchy also requires the parents to be active, so this shows that the shadow is
  // really visible again and not merely switched on under a hidden troop.
  EXPECT_TRUE(shadow->gameObject().activeInHierarchy());
  EXPECT_TRUE(troop->transform().GetChild(0).gameObject().activeInHierarchy());
}

TEST_F(EnemiesTest, TroopTriggersPlayTheirClipsAndStates) {
  GameObject& troop = Make(bodies.enemyTroop, {0, 0, 10}, 180);
  Frames(1);
  auto* a = troop.GetComponent<EnemyTroopAnimator>();
  struct Case {
    void (EnemyTroopAnimator::*trigger)(bool);
    const char* clip;
    AnimationStates state;
  } cases[] = {
      {&EnemyTroopAnimator::OnShoot1Trigger, "Shoot1", AnimationStates::Shooting_1},
      {&EnemyTroopAnimator::OnShoot2Trigger, "Shoot2", AnimationStates::Shooting_2},
      {&EnemyTroopAnimator::OnDanceTrigger, "Dance", AnimationStates::Dancing},
      {&EnemyTroopAnimator::OnRunTrigger, "Run", AnimationStates::Running_Straight},
      {&EnemyTroopAnimator::OnIdleTrigger, "Idle", AnimationStates::Idle},
  };
  // The order matters: the troop starts Idle and Idle comes last, so no case asks for the state
  // already playing. A repeated request might be ignored, as the run test shows, and would then
  // prove nothing about its trigger.
  for (const Case& c : cases) {
    (a->*c.trigger)(true);
    EXPECT_EQ(AnimatorOf(troop).CurrentStateName(), c.clip);
    EXPECT_EQ(a->CurrentState(), c.state);
    EXPECT_FLOAT_EQ(AnimatorOf(troop).CurrentNormalizedTime(), 0.f)
        << c.clip << ": instant, no offset";
  }
}

// Up to level 18 the gun index is level / 3 - 1, so level 3 gives gun 0 and level 18 gives gun 5;
// level 1 gets the dual pistols as well. Beyond that the gun is drawn, and memGunBoss keeps the
// draw for later attempts.
TEST_F(EnemiesTest, BossGunFollowsTheLevelAndIsKeptForRetries) {
  struct Case {
    int level;
    BossGuns gun;
  } cases[] = {{3, BossGuns::Dual_Pistol}, {6, BossGuns::AKM},      {9, BossGuns::Gatling},
               {12, BossGuns::Nova},       {15, BossGuns::Bazooka}, {18, BossGuns::Canon},
               {1, BossGuns::Dual_Pistol}};
  for (const Case& c : cases) {
    PlayerPrefsUtil::Level = c.level;
    // -1 stands for "no gun remembered". Left out, the gun stored by the previous case would be
    // reused and the level would have no say.
    PlayerPrefsUtil::memGunBoss = -1;
    GameObject& boss = Make(bodies.boss, {0, 0, 30}, 180);
    Frames(1);
    auto* eq = boss.GetComponent<BossEquipment>();
    EXPECT_EQ(eq->CurrentGun(), c.gun) << "level " << c.level;
    EXPECT_EQ(static_cast<int>(PlayerPrefsUtil::memGunBoss), static_cast<int>(c.gun));
    // The checks rely on the order of the model's children: child 2 carries the mesh of the gun in
    // hand and child 3 is the second pistol.
    Transform& model = boss.transform().GetChild(0);
    EXPECT_EQ(model.GetChild(2).gameObject().GetComponent<MeshRenderer>()->mesh,
              eq->luxuryGuns[static_cast<size_t>(c.gun)]);
    EXPECT_EQ(model.GetChild(3).gameObject().activeSelf(), c.gun == BossGuns::Dual_Pistol)
        << "the second pistol is held with the dual pistols only";
    auto* anim = boss.GetComponent<BossAnimator>();
    // Clip names are the weapon's prefix plus the pose, so this also proves that the animator took
    // its prefix from the gun just chosen.
    EXPECT_EQ(AnimatorOf(boss).CurrentStateName(),
              std::string(BossPrefixName(anim->currentPrefix)) + "Idle");
    scene.Destroy(boss);
  }

  // Level 21 would give index 6, one past the last gun, so a random one from 2 to 5 is used
  // instead; the two lightest guns no longer occur.
  PlayerPrefsUtil::Level = 21;
  std::set<int> seen;
  for (int attempt = 0; attempt < 12; ++attempt) {
    PlayerPrefsUtil::memGunBoss = -1;  // a won level clears it
    int first = -1;
    // memGunBoss is reset outside this loop, so the first boss draws and the next two must read
    // the stored value, although each is a new object.
    for (int retry = 0; retry < 3; ++retry) {
      GameObject& boss = Make(bodies.boss, {0, 0, 30}, 180);
      Frames(1);
      const int g = boss.GetComponent<BossEquipment>()->currentGunIndex;
      EXPECT_GE(g, 2);
      EXPECT_LT(g, 6);
      if (retry == 0) first = g;
      EXPECT_EQ(g, first) << "a retried level keeps its boss gun";
      scene.Destroy(boss);
    }
    seen.insert(first);
  }
  // With four guns drawn evenly, twelve equal draws have a chance of 1 in 4^11, about one in four
  // million, so a failure here points to the draw and not to bad luck.
  EXPECT_GT(seen.size(), 1u) << "drawn at random";
}

TEST_F(EnemiesTest, HeavyGunBossesShootWithTheSecondPose) {
  struct Case {
    int gun;
    const char* clip;
  } cases[] = {{0, "Dual_Pistol_Shoot1"}, {1, "Rifle_Shoot1"},   {2, "Gatling_Shoot1"},
               {3, "Nova_Shoot1"},        {4, "Bazooka_Shoot2"}, {5, "Canon_Shoot2"}};
  for (const Case& c : cases) {
    // Setting the remembered gun directly selects the weapon without going through the level. All
    // six get the same OnShoot1Trigger call, yet guns 4 and 5 must answer with their Shoot2 clip.
    PlayerPrefsUtil::memGunBoss = c.gun;
    GameObject& boss = Make(bodies.boss, {0, 0, 30}, 180);
    Frames(1);
    auto* anim = boss.GetComponent<BossAnimator>();
    anim->OnShoot1Trigger(false);
    EXPECT_EQ(AnimatorOf(boss).CurrentStateName(), c.clip);
    EXPECT_FLOAT_EQ(AnimatorOf(boss).CurrentNormalizedTime(), 0.f) << "the boss never offsets";
    scene.Destroy(boss);
  }
}

// Here the shots come from the events of the playing clip, not from direct calls, so animation,
// event and sound are tested as one chain.
TEST_F(EnemiesTest, EveryBossGunShootsFromItsClip) {
  Hero();
  endgame->SetCurrentState(EndgameStates::Fighting);
  GameObject& castle = scene.CreateObject("Castle");
  auto& battle = castle.AddComponent<BattleController>();
  BattleController::Instance = &battle;
  // The castle needs at least one ally in its crowd, because the rocket and canon shots are held
  // back while there is none; guns 4 and 5 would stay silent.
  battle.allyCrowd.emplace_back(
      crowd->transform().GetChild(0).gameObject().AddComponent<FighterRecord>());
  const char* sounds[] = {"PistolSound3", "RifleBurst1",   "MachineGunSound",
                          "ShotGunSound", "MissileLaunch", "MissileLaunch"};
  for (int gun = 0; gun < 6; ++gun) {
    // Guns 4 and 5 share the MissileLaunch sound, so without clearing the log the canon would pass
    // on the bazooka's shot.
    audio->played.clear();
    PlayerPrefsUtil::memGunBoss = gun;
    GameObject& boss = Make(bodies.boss, {0, 0, 30}, 180);
    Frames(1);
    boss.GetComponent<BossAnimator>()->OnShoot1Trigger(false);
    Frames(140);
    EXPECT_GE(FxCount(sounds[gun]), 1) << "gun " << gun;
    scene.Destroy(boss);
    Frames(1);
  }
}

TEST_F(EnemiesTest, BossCostumeFollowsTheLevel) {
  // Gives the index of the active costume under the head anchor, or -1 when none is shown. The
  // count is checked too, since two active costumes would otherwise go unnoticed behind the last
  // index.
  const auto shown = [](GameObject& boss) {
    auto* c = boss.GetComponent<BossCostumes>();
    Transform& head = c->headAnchor->transform();
    int index = -1, count = 0;
    for (int i = 0; i < head.childCount(); ++i)
      if (head.GetChild(i).gameObject().activeSelf()) {
        index = i;
        ++count;
      }
    EXPECT_EQ(count, 1) << "one costume at a time";
    return index;
  };
  // Costumes advance one per three levels: level 3 shows index 0 and level 24 shows index 7, the
  // last of the eight.
  for (int level = 3; level <= 24; level += 3) {
    PlayerPrefsUtil::Level = level;
    GameObject& boss = Make(bodies.boss, {0, 0, 30}, 180);
    Frames(1);
    EXPECT_EQ(shown(boss), level / 3 - 1) << "level " << level;
    scene.Destroy(boss);
  }
  // 27 / 3 - 1 is 8, past the last costume, so from here the choice is random within 0 to 7.
  PlayerPrefsUtil::Level = 27;
  std::set<int> seen;
  for (int i = 0; i < 16; ++i) {
    GameObject& boss = Make(bodies.boss, {0, 0, 30}, 180);
    Frames(1);
    const int c = shown(boss);
    EXPECT_GE(c, 0);
    EXPECT_LT(c, 8);
    seen.insert(c);
    scene.Destroy(boss);
  }
  EXPECT_GT(seen.size(), 1u);
}

TEST_F(EnemiesTest, TheBarShowsWholeNumbersFollowsTheBossAndGoesWithIt) {
  GameObject& boss = Make(bodies.boss, {2, 0, 30}, 180);
  auto* bar = boss.GetComponent<BossHealthBar>();
  Frames(1);
  EXPECT_EQ(BossHealthBar::Instance, bar);
  ASSERT_TRUE(bar->hpBar) << "made on its first frame";
  EXPECT_FALSE(bar->hpBar->activeSelf()) << "hidden until the battle shows it";
  bar->SetActiveHPbar();
  EXPECT_TRUE(bar->hpBar->activeSelf());
  Transform& display = bar->hpBar->transform();
  auto* fill = display.GetChild(0).GetChild(0).gameObject().GetComponent<Image>();
  auto* text = display.GetChild(1).gameObject().GetComponent<Text>();
  // The fill is computed from the truncated number, not from the exact health: 57.9 of 100 fills
  // 0.57, and 0.6 of 10 shows "0" with an empty bar instead of 0.06. A maximum of 0 must give an
  // empty bar too, where a plain division would yield infinity.
  struct Case {
    float health, max;
    const char* text;
    float fill;
  } cases[] = {{57.9f, 100, "57", 0.57f}, {0.6f, 10, "0", 0}, {10, 10, "10", 1}, {5, 0, "5", 0}};
  for (const Case& c : cases) {
    bar->currentHealth = c.health;
    bar->maxHealth = c.max;
    Frames(1);
    EXPECT_EQ(text->text, c.text);
    EXPECT_NEAR(fill->fillAmount, c.fill, 1e-5) << c.health << " / " << c.max;
  }
  boss.transform().SetPosition({-3, 0, 40});
  Frames(1);
  // The display hangs 8 units above the boss's position and has to be there one frame after the
  // move.
  EXPECT_NEAR(glm::length(display.position() - Vector3{-3, 8, 40}), 0.f, 1e-4);
  // A Ref turns false once its object is destroyed, so this copy shows that the display itself is
  // gone, whatever the component does with its own hpBar.
  const Ref<GameObject> shownBar = bar->hpBar;
  boss.SetActive(false);
  Frames(1);
  EXPECT_FALSE(shownBar) << "the display goes with the boss";
}

// A king over a ground tagged "Terrain".
class KingTest : public BattleTest {
 protected:
  KingTest() {
    GameObject& ground = scene.CreateObject("Ground");
    ground.SetTag("Terrain");
    ground.transform().SetPosition({0, -0.5f, 0});
    // The box is 1 high and centred at -0.5, which puts its upper face at y = 0, the height the
    // king falls to.
    ground.AddComponent<BoxCollider>().size = {100, 1, 100};
    terrain = ground.GetComponent<BoxCollider>();
  }
  // Counts landing effects among the scene's root objects; those already destroyed but still
  // listed are left out.
  int Puffs() const {
    int n = 0;
    for (GameObject* r : scene.roots())
      if (r->name() == "KingLandFX" && !r->isDestroyed()) ++n;
    return n;
  }
  BoxCollider* terrain = nullptr;
};

TEST_F(KingTest, TheKingIsPushedOutAndLandsWithItsEffect) {
  GameObject& king = Make(bodies.king, {0, 3, 0});
  auto* fx = king.GetComponent<KingDeathFX>();
  // The flying part is a grandchild of the king, so its own position is read; the king object is
  // not what the test follows.
  Transform& body = king.transform().GetChild(0).GetChild(0);
  const float startZ = body.position().z;
  Frames(10);
  EXPECT_LT(body.position().z, startZ - 0.5f) << "flies out towards the crowd";
  Frames(180);
  // How often the body touches down depends on the physics, so the test accepts a range, from one
  // landing to the limit in playTimes.
  EXPECT_GE(fx->playedTimes, 1);
  EXPECT_LE(fx->playedTimes, fx->playTimes);
  EXPECT_GE(Puffs(), 1);
  EXPECT_LT(body.position().y, 2.f);
}

// Calls OnTriggerEnter directly and runs no frame until the counts are checked, so the four
// touches are exactly those made here. With force at 0 the king gets no push that could matter
// later.
TEST_F(KingTest, PlayTimesTwoShowsTheLandingEffectOnTheFirstTwoTouchesOnly) {
  GameObject& king = Make(bodies.king, {0, 3, 0});
  auto* fx = king.GetComponent<KingDeathFX>();
  fx->playTimes = 2;
  fx->force = 0;
  GameObject& other = scene.CreateObject("Wall");
  auto& wall = other.AddComponent<BoxCollider>();
  fx->OnTriggerEnter(wall);
  EXPECT_EQ(fx->playedTimes, 0) << "only the terrain counts";
  for (int touch = 0; touch < 4; ++touch) fx->OnTriggerEnter(*terrain);
  EXPECT_EQ(fx->playedTimes, 2);
  EXPECT_EQ(Puffs(), 2);
  // Three seconds are 180 frames, plus five to spare. Should the falling king touch the ground
  // meanwhile, no new puff appears, because playedTimes has already reached playTimes.
  Frames(185);
  EXPECT_EQ(Puffs(), 0) << "each puff is gone 3 s later";
}

}  // namespace
}  // namespace ml::testing
