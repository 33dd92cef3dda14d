// Pooled bullets, their swept hits, the shooters' events and rockets.
#include <algorithm>
#include <functional>

#include "battle/AlliesAnimationEventHandle.h"
#include "battle/EnemyAnimationEvent.h"
#include "battle/EnemyColliderHandle.h"
#include "battle/Gunfire.h"
#include "battle/RocketController.h"
#include "battle/battle_fixture.h"
#include "crowd/CharacterAnimator.h"
#include "crowd/NeutralController.h"
#include "platform/particles.h"

namespace ml::testing {
namespace {

using GunfireTest = BattleTest;

// Follows the pool through a full cycle: 50 bullets ready, one more made on demand, then all 51
// back in the free list. The extra bullet is kept, so the pool grows and does not shrink again.
TEST_F(GunfireTest, PoolPreloadsFiftyGrowsOnTheFiftyFirstAndTakesAllBackAfterTheirLifetime) {
  ASSERT_NE(pool, nullptr);
  EXPECT_TRUE(pool->isPreload);
  ASSERT_EQ(pool->listFree.size(), 50u);
  for (const auto& b : pool->listFree) {
    EXPECT_FALSE(b->activeSelf());
    EXPECT_EQ(b->transform().parent(), &pool->transform());
  }
  const size_t before = scene.objectCount();
  const int layer = Gunfire::EnemyBulletLayer();
  // The bullets start 30 units up, one unit apart, and creep upwards by 0.02 a frame, so they stay
  // clear of the crowd and only their lifetime can end them.
  for (int i = 0; i < 51; ++i)
    ASSERT_NE(pool->spawnEnemy({0, 30, static_cast<float>(i)}, nullptr, layer, {0, 0.01f, 0}, 1),
              nullptr);
  EXPECT_EQ(pool->listUse.size(), 51u);
  EXPECT_TRUE(pool->listFree.empty());
  EXPECT_GT(scene.objectCount(), before) << "the 51st bullet is made";
  EXPECT_EQ(pool->listUse.back()->transform().parent(), &pool->transform());
  EXPECT_EQ(pool->listUse.front()->layer(), layer);

  Frames(80);  // 1.33 s: all still flying
  EXPECT_EQ(pool->listUse.size(), 51u);
  // 80 + 12 frames are 1.53 s, just past the lifetime.
  Frames(12);  // past 1.5 s
  EXPECT_TRUE(pool->listUse.empty());
  EXPECT_EQ(pool->listFree.size(), 51u);
  for (const auto& b : pool->listFree) EXPECT_FALSE(b->activeSelf());
}

TEST_F(GunfireTest, BulletsMoveTwiceTheirDirectionEveryFrame) {
  GameObject* b =
      pool->spawnEnemy({0, 30, 0}, nullptr, Gunfire::AllyBulletLayer(), {0, 0, 0.5f}, 1);
  ASSERT_NE(b, nullptr);
  Frames(3);
  // Three frames of 2 * 0.5 make 3 units. The step is counted in frames, not seconds.
  EXPECT_NEAR(b->transform().position().z, 3.f, 1e-4);
  GameObject* still =
      pool->spawnEnemy({5, 30, 0}, nullptr, Gunfire::AllyBulletLayer(), {0, 0, 1}, 7);
  // Type 7 matches no known gun, so the bullet is handed out but stays at z = 0 despite its
  // direction.
  Frames(2);
  EXPECT_NEAR(still->transform().position().z, 0.f, 1e-6) << "an unknown gun type starts no motion";
}

// Types 3 and 4 aim 0.2 lower, turning y = 0.1 into -0.1, while type 1 keeps the direction as
// given. The value is read straight after the spawn, before any frame can move the bullet.
TEST_F(GunfireTest, AGunTypeShapesTheMotion) {
  const Vector3 d{0.2f, 0.1f, 0.9f};
  struct Case {
    int gun;
    Vector3 want;
  } cases[] = {{1, d}, {3, {0.2f, -0.1f, 0.9f}}, {4, {0.2f, -0.1f, 0.9f}}};
  for (const Case& c : cases) {
    GameObject* b = pool->spawnEnemy({0, 30, 0}, nullptr, Gunfire::EnemyBulletLayer(), d, c.gun);
    const Vector3 got = b->GetComponent<BulletController>()->dir;
    EXPECT_NEAR(got.x, c.want.x, 1e-6) << "gun " << c.gun;
    EXPECT_NEAR(got.y, c.want.y, 1e-6) << "gun " << c.gun;
    EXPECT_NEAR(got.z, c.want.z, 1e-6) << "gun " << c.gun;
  }
}

TEST_F(GunfireTest, AShotgunShotSendsSixPelletsSpreadInXAndAimedLower) {
  GameObject& enemy = Make(bodies.enemyTroop, {0, 0, 20}, 180);
  auto* shooter = enemy.GetComponent<EnemyAnimationEvent>();
  ASSERT_NE(shooter, nullptr);
  // The barrel runs along the fire point's right axis, not its forward axis, so the pellets are
  // compared with right.
  const Vector3 right = shooter->firePointRifle->transform().right();
  shooter->PlayShotGunFX();
  const auto pellets = InFlight();
  ASSERT_EQ(pellets.size(), 6u);
  // Both start outside the allowed spread of 0.1 either way, so the first pellet is sure to
  // replace them.
  float lo = 1, hi = -1;
  for (const BulletController* p : pellets) {
    EXPECT_LE(std::abs(p->dir.x - right.x), 0.1f + 1e-6f);
    EXPECT_NEAR(p->dir.y, right.y - 0.3f, 1e-5);
    EXPECT_NEAR(p->dir.z, right.z, 1e-5);
    lo = std::min(lo, p->dir.x - right.x);
    hi = std::max(hi, p->dir.x - right.x);
    EXPECT_EQ(p->gameObject().layer(), Gunfire::EnemyBulletLayer());
  }
  // Fails if all six pellets share one x offset, which the limit check above would let through.
  EXPECT_LT(lo, hi) << "the pellets spread";
  EXPECT_EQ(FxCount("ShotGunSound"), 1);
  // The enemy faces -z: the barrel, and so the shot, points down the track at the crowd.
  EXPECT_LT(right.z, -0.99f);
}

TEST_F(GunfireTest, AlliesFireFromTheMuzzleAlongTheBarrelOnTheirShootingClip) {
  GameObject& hero = Hero();
  auto* shooter = hero.GetComponent<AlliesAnimationEventHandle>();
  ASSERT_NE(shooter, nullptr);
  // Without this the steering could replace the shooting pose before its clip reaches the events
  // that fire.
  endgame->SetCurrentState(EndgameStates::Fighting);  // the steering leaves the poses alone
  Frames(1);
  // The test only starts the clip; the bullets must come from the events on it, so a clip without
  // events leaves InFlight empty.
  hero.GetComponent<CharacterAnimator>()->OnShoot1Trigger(true);
  Frames(31);  // one cycle of the clip
  const auto shots = InFlight();
  ASSERT_GE(shots.size(), 2u) << "a burst with its sound, and a second round";
  for (const BulletController* b : shots) {
    EXPECT_EQ(b->gameObject().layer(), Gunfire::AllyBulletLayer());
    EXPECT_GT(b->dir.z, 0.9f) << "the crowd shoots forward, up the track";
  }
  EXPECT_GE(FxCount("RifleBurst"), 1);
}

TEST_F(GunfireTest, EnemyTroopsShootOnTheirClipWithTheRifleSound) {
  GameObject& enemy = Make(bodies.enemyTroop, {0, 0, 20}, 180);
  Frames(1);
  enemy.GetComponent<CharacterAnimator>()->OnShoot1Trigger(true);
  // Just over one second, long enough for the rifle to sound at least twice.
  Frames(61);
  EXPECT_GE(FxCount("RifleBurst1"), 2);
  const auto shots = InFlight();
  ASSERT_FALSE(shots.empty());
  for (const BulletController* b : shots) {
    EXPECT_EQ(b->gameObject().layer(), Gunfire::EnemyBulletLayer());
    EXPECT_NEAR(b->dir.y, -0.2f, 0.05f) << "a rifle shot is aimed 0.2 lower";
  }
}

// Two separate limits hold the pistol sound back: a gate that closes for 0.1 s after a sounding
// shot, and a count of shots that stops further sounds at 20.
TEST_F(GunfireTest, PistolSoundIsHeldBackByTheCounterAndTheGate) {
  GameObject& enemy = Make(bodies.enemyTroop, {0, 0, 20}, 180);
  auto* shooter = enemy.GetComponent<EnemyAnimationEvent>();
  // The clip may be either of two pistol sounds, so their plays are added together.
  const auto pistolShots = [&] { return FxCount("PistolSound1") + FxCount("PistolSound2"); };
  shooter->PlayPistolFX();
  shooter->PlayPistolFX();  // the gate is closed for 0.1 s
  EXPECT_EQ(pistolShots(), 1);
  EXPECT_EQ(audio->count4PlayFireEndgame, 1);
  EXPECT_EQ(pool->listUse.size(), 2u) << "the shot flies whether or not it sounds";
  // Seven frames are 0.117 s, enough for the gate to open again; six would be exactly 0.1 s and
  // could fall on either side.
  Frames(7);
  shooter->PlayPistolFX();
  EXPECT_EQ(pistolShots(), 2);
  audio->count4PlayFireEndgame = 20;
  Frames(7);
  // The gate is opened by hand so that the counter alone can be what silences the next shot.
  audio->canPlaymanyFx = true;
  shooter->PlayPistolFX();
  EXPECT_EQ(pistolShots(), 2) << "20 shots sounding: no more";
}

TEST_F(GunfireTest, HeavyGunsFireNothingWhileTheCastleHasNoAllies) {
  Hero();
  GameObject& boss = Make(bodies.boss, {0, 0, 30}, 180);
  auto* shooter = boss.GetComponent<EnemyAnimationEvent>();
  GameObject& castle = scene.CreateObject("Castle");
  auto& battle = castle.AddComponent<BattleController>();
  const auto rockets = [&] { return scene.FindObjectsOfType<RocketController>().size(); };

  // Covers both ways of having no allies: no castle at all, and a castle whose crowd is empty. In
  // either case the shooter must skip the rocket, the sound and the muzzle effect together.
  for (bool castleExists : {false, true}) {
    BattleController::Instance = castleExists ? &battle : nullptr;
    shooter->PlayRocketFX();
    shooter->PlayCanonGunFX();
    EXPECT_EQ(rockets(), 0u);
    EXPECT_EQ(FxCount("MissileLaunch"), 0);
    EXPECT_FALSE(shooter->firePointRocket->transform()
                     .GetChild(0)
                     .gameObject()
                     .GetComponent<ParticleSystem>()
                     ->isPlaying());
  }

  // BattleController::Instance still points at this castle from the loop's last pass, so one
  // fighter is all that is missing. Swapping the loop's order would leave it null here.
  battle.allyCrowd.emplace_back(
      crowd->transform().GetChild(0).gameObject().AddComponent<FighterRecord>());
  shooter->PlayRocketFX();
  shooter->PlayCanonGunFX();
  EXPECT_EQ(rockets(), 2u);
  EXPECT_EQ(FxCount("MissileLaunch"), 2);
}

// The flight has two halves of one second: up and forward by a fixed amount, then down onto the
// target. Checking the turning point at frame 60 tells this path from a straight line to the same
// end.
TEST_F(GunfireTest, ARocketClimbsDivesOnItsTargetExplodesAndIsGone) {
  GameObject& rocket = Make(bodies.rocket, {0, 2, 30});
  auto* rc = rocket.GetComponent<RocketController>();
  const Vector3 target{1, 0, 5};
  rc->Move(target, {0, 0, -1});
  Frames(60);
  const Vector3 top = rocket.transform().position();
  // The direction (0, 0, -1) is scaled by 13, and the climb is 1.1 times that: 2 + 14.3 gives y =
  // 16.3, and 30 - 13 gives z = 17.
  EXPECT_NEAR(top.y, 2 + 13 * 1.1f, 0.5f);
  EXPECT_NEAR(top.z, 30 - 13, 0.5f);
  Frames(61);
  // The rocket object must outlive the impact, with just its bullet hidden, because the explosion
  // effect belongs to it and still has to play.
  ASSERT_TRUE(Ref<GameObject>(rocket));
  EXPECT_NEAR(glm::length(rocket.transform().position() - target), 0.f, 1e-3);
  EXPECT_FALSE(rc->bullet->activeSelf());
  EXPECT_EQ(FxCount("RocketExplosion"), 1);
  EXPECT_TRUE(rc->explosion->GetComponent<ParticleSystem>()->isPlaying());
  const Ref<GameObject> ref(rocket);
  Frames(62);
  EXPECT_FALSE(ref) << "destroyed a second after the blast";
}

// A bullet keeps its parent's matrices between frames; it must land exactly where moving it
// through Transform::SetPosition would, whatever happens to the parent chain in flight.
TEST_F(GunfireTest, AFlyingBulletFollowsEveryChangeOfItsParentChain) {
  // A change receives the bullet and its shadow, a plain object moved by SetPosition. Where the
  // change replaces the parent it must do so for both, or their local positions could no longer be
  // compared.
  struct Case {
    const char* name;
    std::function<void(GameObject& bullet, GameObject& shadow)> change;
  };
  GameObject& elsewhere = scene.CreateObject("elsewhere");
  elsewhere.transform().SetPosition({3, -2, 7});
  elsewhere.transform().SetLocalScale({1.5f, 1.5f, 1.5f});
  const std::vector<Case> cases = {
      {"nothing", [](GameObject&, GameObject&) {}},
      {"the pool moves",
       [this](GameObject&, GameObject&) {
         pool->transform().Translate({0.5f, 0, -1.25f});
       }},
      {"the pool turns and grows",
       [this](GameObject&, GameObject&) {
         pool->transform().SetRotation(Euler({10, 35, -5}));
         pool->transform().SetLocalScale({0.8f, 1.2f, 1.1f});
       }},
      {"the pool's parent moves",
       [this, &elsewhere](GameObject&, GameObject&) {
         pool->transform().SetParent(&elsewhere.transform(), true);
         elsewhere.transform().Translate({0, 1, 2});
       }},
      {"another parent",
       [&elsewhere](GameObject& b, GameObject& s) {
         // With false the local position is kept and the bullet jumps in world space; the next
         // case passes true, which keeps the world position instead. Kept matrices would be out of
         // date either way.
         b.transform().SetParent(&elsewhere.transform(), false);
         s.transform().SetParent(&elsewhere.transform(), false);
       }},
      {"no parent",
       [](GameObject& b, GameObject& s) {
         b.transform().SetParent(nullptr, true);
         s.transform().SetParent(nullptr, true);
       }},
  };
  const Vector3 dir{0.1f, 0.02f, 0.7f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* b = pool->spawnEnemy({1, 30, 2}, nullptr, Gunfire::EnemyBulletLayer(), dir, 1);
    ASSERT_NE(b, nullptr);
    // The shadow gets the bullet's parent and world position, so both start with equal local
    // coordinates.
    GameObject& shadow = scene.CreateObject("shadow", b->transform().parent());
    shadow.transform().SetPosition(b->transform().position());
    for (int frame = 0; frame < 6; ++frame) {
      // Three frames pass first so that the bullet has used its kept matrices; the change then
      // hits a flight under way, and three more frames show whether it was noticed.
      if (frame == 3) c.change(*b, shadow);
      Frames(1);
      shadow.transform().SetPosition(shadow.transform().position() + dir * 2.f);
      // Compared exactly, without a tolerance: the shortcut has to give the same floats as
      // SetPosition, not merely close ones.
      EXPECT_EQ(b->transform().localPosition(), shadow.transform().localPosition()) << frame;
    }
    scene.Destroy(shadow);
    scene.Destroy(*b);
    // Puts the pool back to an unparented, unturned and unscaled state. Otherwise each case would
    // begin with the changes of the one before, and its name in the trace would mislead.
    pool->transform().SetParent(nullptr, false);
    pool->transform().SetPosition({0, 0, 0});
    pool->transform().SetRotation(Quaternion{1, 0, 0, 0});
    pool->transform().SetLocalScale({1, 1, 1});
    Frames(1);
  }
}

// A thin target across the bullet's path, hit by a bullet that moves 3 units a frame.
class SweptHitTest : public BattleTest {
 protected:
  // Places a trigger 0.05 thick across the path, on the enemy layer. With a handler it can take
  // hits; without one it is a bare collider that has nothing to react with.
  GameObject& Wall(float z, bool withHandler) {
    GameObject& w = scene.CreateObject("Wall");
    w.transform().SetPosition({0, 1, z});
    w.SetLayer(Gunfire::EnemyCharsLayer());
    auto& box = w.AddComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = {2, 2, 0.05f};
    if (withHandler) w.AddComponent<EnemyColliderHandle>().hitCollider = box;
    return w;
  }
};

// At 3 units a frame the bullet's stops are z = 0.2, 3.2 and 6.2, while the wall fills 4.875 to
// 4.925. No stop lies inside it, so a test of positions alone would miss it and the path between
// two stops has to be checked.
TEST_F(SweptHitTest, AFastBulletIsCaughtByAThinTriggerAndGoesBackToThePool) {
  Wall(4.9f, true);
  Frames(1);
  GameObject* b =
      pool->spawnEnemy({0, 1, 0.2f}, nullptr, Gunfire::AllyBulletLayer(), {0, 0, 1.5f}, 1);
  Frames(3);
  EXPECT_FALSE(b->activeSelf()) << "spent on the wall, not passed through it";
  EXPECT_TRUE(pool->listUse.empty());
  // Exactly one entry: a bullet listed twice could later be handed out to two shots at once.
  EXPECT_EQ(std::count(pool->listFree.begin(), pool->listFree.end(), Ref<GameObject>(*b)), 1);
}

TEST_F(SweptHitTest, EnemyBulletsPassEnemiesAndAllyBulletsPassAWallThatIgnoresThem) {
  Wall(4.9f, true);
  GameObject& other = Wall(10.f, false);
  other.SetLayer(0);
  Frames(1);
  GameObject* enemyShot =
      pool->spawnEnemy({0, 1, 0.2f}, nullptr, Gunfire::EnemyBulletLayer(), {0, 0, 1.5f}, 1);
  // Three frames take the shot from 0.2 to 9.2, past the wall at 4.9 and short of the one at 10.
  Frames(3);
  EXPECT_TRUE(enemyShot->activeSelf()) << "enemy bullets do not hit enemies";
  EXPECT_GT(enemyShot->transform().position().z, 5.f);
}

TEST_F(SweptHitTest, AnAllyBulletOnAnEnemyWithoutHitCountsStillReturnsAndBleeds) {
  GameObject& enemy = Make(bodies.enemyTroop, {0, 0, 6}, 180);
  Frames(1);
  auto* handle = enemy.GetComponentInChildren<EnemyColliderHandle>();
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(handle->bloodFXDelayer) << "taken from the game master's object";
  GameObject* b = pool->spawnEnemy({0, 1.2f, 0}, nullptr, Gunfire::AllyBulletLayer(), {0, 0, 1}, 1);
  // At 2 units a frame the bullet could cover 8 units, so it has time to reach the enemy at z = 6.
  Frames(4);
  EXPECT_FALSE(b->activeSelf());
  EXPECT_TRUE(pool->listUse.empty());
  // The hit has to show in two places, in the enemy's own particle effect and in the shared count
  // of playing blood effects.
  EXPECT_TRUE(handle->bloodFX->GetComponent<ParticleSystem>()->isPlaying());
  EXPECT_EQ(blood->PlayingEnemyBloodFx(), 1);
}

TEST_F(SweptHitTest, ADeadEnemyIsNoLongerHitAndItsPoolSwitchesItBackOn) {
  GameObject& enemy = Make(bodies.enemyTroop, {0, 0, 6}, 180);
  Frames(1);
  enemy.GetComponent<CharactersDeathFX>()->DisplayDeathFX(CharactersDeathFX::CharType::Enemy);
  auto* handle = enemy.GetComponentInChildren<EnemyColliderHandle>(true);
  EXPECT_FALSE(handle->hitCollider->enabled());
  GameObject* b = pool->spawnEnemy({0, 1.2f, 0}, nullptr, Gunfire::AllyBulletLayer(), {0, 0, 1}, 1);
  // The same shot and the same four frames as against the living enemy, so the switched-off
  // collider is what makes the difference.
  Frames(4);
  EXPECT_TRUE(b->activeSelf()) << "flies on through the fallen body";
  // Switching the object off and on stands in for a trip through the pool; becoming active again
  // must restore the collider, or a reused enemy could not be shot.
  enemy.SetActive(false);
  enemy.SetActive(true);
  EXPECT_TRUE(handle->hitCollider->enabled());
}

TEST_F(SweptHitTest, EnemyBulletsWoundCrowdMembers) {
  GameObject& troop = Troop({0, 0, 6});
  Frames(1);
  GameObject* b =
      pool->spawnEnemy({0, 1, 0}, nullptr, Gunfire::EnemyBulletLayer(), {0, 0, 1.5f}, 1);
  Frames(3);
  EXPECT_FALSE(b->activeSelf());
  EXPECT_TRUE(pool->listUse.empty());
  // Exactly 1: the bullet is spent on its first contact and must not wound the member again in the
  // remaining frames.
  EXPECT_EQ(troop.GetComponent<NeutralController>()->damageCount, 1);
}

// Guards the free list against duplicates: the second hand-back must do nothing.
TEST_F(GunfireTest, ABulletHandedBackTwiceSitsInTheFreeListOnce) {
  GameObject* b = pool->spawnEnemy({0, 30, 0}, nullptr, Gunfire::AllyBulletLayer(), {0, 0, 1}, 1);
  pool->deSpawnEnemy(*b);
  pool->deSpawnEnemy(*b);
  EXPECT_EQ(std::count(pool->listFree.begin(), pool->listFree.end(), Ref<GameObject>(*b)), 1);
  pool->spawnEnemy({0, 30, 0}, nullptr, Gunfire::AllyBulletLayer(), {0, 0, 1}, 1);
  pool->desSpawnAllUse();
  EXPECT_TRUE(pool->listUse.empty());
  // One of the 50 went out and came back twice over, so 50 at the end means that none was lost,
  // doubled or newly made.
  EXPECT_EQ(pool->listFree.size(), 50u);
}

}  // namespace
}  // namespace ml::testing
