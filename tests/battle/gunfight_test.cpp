// The lone gunmen on the track: one crowd member for one gunman.
#include "battle/GunFight.h"
#include "battle/battle_fixture.h"
#include "crowd/CharacterAnimator.h"
#include "crowd/CrowdHooks.h"

namespace ml::testing {
namespace {

class GunFightTest : public BattleTest {
 protected:
  // Builds a crowd of four, the hero and three troops, which is why the tests expect three left
  // after the duel. The fighting handler is added before any member exists.
  GunFightTest() {
    handler = &crowd->AddComponent<AllyFightingHandler>();
    Hero();
    Troop({1.2f, 0, -1.5f});
    Troop({-1.2f, 0, -1.5f});
    Troop({0, 0, -3});
    // On the track, as the level places it: facing the oncoming crowd.
    GameObject& item = scene.CreateObject("gunman");
    item.transform().SetPosition({0, 0, 30});
    // EXPECT is used because gtest's ASSERT macros return from the function, which a constructor
    // does not allow.
    EXPECT_TRUE(content::BuildGunman(scene, item));
    gunman = &item.transform().GetChild(0).gameObject();
  }
  /// Walks the whole crowd forward `dz` a frame for `frames` frames.
  void Advance(int frames, float dz = 0.25f) {
    for (int i = 0; i < frames; ++i) {
      Vector3 p = crowd->transform().position();
      p.z += dz;
      crowd->transform().SetPosition(p);
      Frames(1);
    }
  }
  /// Walks the crowd on until the gunman's trigger fires; false when it never does.
  bool AdvanceUntilFired() {
    // The pointer stays usable because the loop stops in the frame in which ready drops, while the
    // trigger object lives on for another second. The limit of 200 steps of 0.25 covers 50 units,
    // well past the gunman at z = 30.
    auto* d = gunman->GetComponentInChildren<GunFightDetector>();
    for (int i = 0; i < 200 && d && d->ready; ++i) Advance(1);
    return d && !d->ready;
  }
  AllyFightingHandler* handler = nullptr;
  GameObject* gunman = nullptr;
};

TEST_F(GunFightTest, TheGunmanFacesTheCrowdWithHisTriggerAhead) {
  Transform* detector = gunman->transform().Find("GunFightDetector");
  ASSERT_NE(detector, nullptr);
  EXPECT_LT(detector->position().z, gunman->transform().position().z - 5.f);
  EXPECT_LT(gunman->transform().forward().z, -0.99f);
}

TEST_F(GunFightTest, OneMemberWalksOutAndBothFallAndNoSecondFightStarts) {
  const int pulses = CrowdHaptics::pulses;
  // Held as a Ref, since a plain pointer could not tell later that the object was destroyed.
  const Ref<GameObject> detector(gunman->transform().Find("GunFightDetector")->gameObject());
  const float gunmanZ = gunman->transform().position().z;
  ASSERT_TRUE(AdvanceUntilFired());
  // 62 frames are just over the second the trigger has left, and they carry the crowd another 15.5
  // units.
  Advance(62);  // the rest of the crowd crosses the trigger too
  EXPECT_EQ(allies->AlliesCrowd().size(), 3u) << "one member left the crowd";
  EXPECT_FALSE(detector) << "the trigger is gone a second after it fired";
  EXPECT_NEAR(gunman->transform().position().z, gunmanZ - 3.f, 1e-3) << "he stepped out";
  Frames(90);
  EXPECT_TRUE(handler->triggeredAllies.empty());
  EXPECT_TRUE(handler->triggeredEnemies.empty());
  EXPECT_FALSE(gunman->transform().GetChild(0).gameObject().activeSelf()) << "the gunman fell";
  EXPECT_EQ(Played("fx:Death"), 2) << "the trigger's end and the duel";
  EXPECT_EQ(CrowdHaptics::pulses, pulses + 1);
  EXPECT_EQ(allies->AlliesCrowd().size(), 3u);
  int dead = 0;
  // A member whose model, child 0, is hidden has fallen; merely being in the container does not
  // prove a death.
  for (GameObject* o : allies->deadCharsContainer->transform().children())
    if (!o->transform().GetChild(0).gameObject().activeSelf()) ++dead;
  EXPECT_EQ(dead, 1) << "one member for one gunman";
}

TEST_F(GunFightTest, TheChallengerStopsTenUnitsBeforeTheGunmanFacingHim) {
  ASSERT_TRUE(AdvanceUntilFired());
  ASSERT_FALSE(allies->deadCharsContainer->transform().children().empty());
  // The challenger is moved into this container as soon as the trigger fires, still alive, so he
  // can be picked up here before the duel ends.
  GameObject* ally = allies->deadCharsContainer->transform().children().front();
  Frames(20);
  const Vector3 at = ally->transform().position();
  // The gunman's item was placed at z = 30, so the challenger halts at 20; the gunman's own step
  // forward does not shift that point.
  EXPECT_NEAR(at.z, 30 - 10, 1e-3);
  EXPECT_NEAR(at.x, 0, 1e-3);
  EXPECT_GT(ally->transform().forward().z, 0.99f);
  EXPECT_EQ(ally->GetComponent<CharacterAnimator>()->CurrentState(), AnimationStates::Shooting_1);
  EXPECT_EQ(gunman->GetComponent<CharacterAnimator>()->CurrentState(), AnimationStates::Shooting_1);
}

}  // namespace
}  // namespace ml::testing
