/*
 * Checks what a crowd character shows and what it collects: animation states, the hero's gun and
 * hats, the pumpkin hat, and items taken from the track. Settings such as the attack level go into
 * the stored preferences; the components then read them, and the tests look at the result in
 * meshes, active flags, counters and recorded sounds. Two of the fixtures switch the end-game
 * state to None, so steering asks for no animation of its own. Pick-up contacts are made by
 * calling the trigger handler directly, which lets two of them fall in the same step.
 */
#include "core/PlayerPrefsUtil.h"
#include "crowd/AllyStatus.h"
#include "crowd/CharacterAnimator.h"
#include "crowd/HeroEquipment.h"
#include "crowd/ItemPickUp.h"
#include "crowd_fixture.h"
#include "economy/PlayerStats.h"

namespace ml::testing {
namespace {

class Animation : public CrowdTest {
 protected:
  // No steering requests in between: only the test asks for animations.
  Animation() { endgame->SetCurrentState(EndgameStates::None); }
  // The Animator sits on the model, child 0, while the CharacterAnimator that drives it sits on
  // the character's root.
  Animator& ModelAnimator(GameObject& c) {
    return *c.transform().GetChild(0).gameObject().GetComponent<Animator>();
  }
};

TEST_F(Animation, RunRequestedEveryFrameCrossFadesOnceOnTheFirstFrame) {
  GameObject& t = Troop({0, 0, 0});
  Frames(1);
  auto* anim = t.GetComponent<CharacterAnimator>();
  Animator& a = ModelAnimator(t);
  // The cross-fade begins inside the call, so the new state name and the transition can be read
  // before another frame runs.
  anim->OnRunTrigger(false);
  EXPECT_EQ(a.CurrentStateName(), "Run");
  EXPECT_TRUE(a.IsInTransition());
  float last = a.CurrentNormalizedTime();
  for (int i = 0; i < 30; ++i) {
    anim->OnRunTrigger(false);
    Frames(1);
    // A restarted clip would throw the normalized time back, so strict growth shows that repeated
    // requests are ignored.
    EXPECT_GT(a.CurrentNormalizedTime(), last);  // never restarted
    last = a.CurrentNormalizedTime();
  }
  // The 30 frames last half a second, enough for one blend to finish; a blend begun anew by each
  // request would still be running.
  EXPECT_FALSE(a.IsInTransition());
}

TEST_F(Animation, ATroopInTheAirIgnoresIdleAndRunUntilItLands) {
  GameObject& t = Troop({0, 0, 0});
  Frames(1);
  auto* anim = t.GetComponent<CharacterAnimator>();
  // The flag is raised before the flip is requested: it blocks idle and run but lets the flip
  // through.
  t.GetComponent<AllyStatus>()->SetJumping(true);
  anim->OnFlipTrigger(false);
  anim->OnRunTrigger(false);
  anim->OnIdleTrigger(false);
  EXPECT_EQ(anim->CurrentState(), AnimationStates::Flipping);
  EXPECT_EQ(ModelAnimator(t).CurrentStateName(), "Flip");
  // No frame passes here, so it is the flag that ends the block, not the end of the flip clip.
  t.GetComponent<AllyStatus>()->SetJumping(false);
  anim->OnIdleTrigger(false);
  EXPECT_EQ(ModelAnimator(t).CurrentStateName(), "Idle");
}

TEST_F(Animation, TheRunSpeedParameterScalesOnlyTheRun) {
  GameObject& t = Troop({0, 0, 0});
  Frames(1);
  auto* anim = t.GetComponent<CharacterAnimator>();
  anim->OnRunTrigger(true);
  anim->ChangeAnimationSpeedMultiplier(AnimationSpeedMultiplier::Running_Straight_Multiplier, 2);
  Animator& a = ModelAnimator(t);
  EXPECT_FLOAT_EQ(a.GetFloat("Running_Straight_Multiplier"), 2);
  // Read after the multiplier is set, so the difference covers double speed only: 0.1 x 2 / 0.6 =
  // 0.333 of the clip, against 0.167 at normal speed.
  const float t0 = a.CurrentNormalizedTime();
  Frames(6);  // 0.1 s of a 0.6 s clip at double speed
  EXPECT_NEAR(a.CurrentNormalizedTime() - t0, 0.1f * 2 / 0.6f, 1e-3f);
}

class Equipment : public CrowdTest {
 protected:
  Equipment() { endgame->SetCurrentState(EndgameStates::None); }
};

TEST_F(Equipment, TheGunFollowsTheAttackLevel) {
  // Odd levels pick a classic gun at (level - 1) / 2 and even levels a luxury gun at level / 2 -
  // 1: level 5 gives classic 2, level 6 luxury 2. Level 40 would give 19 and is held at 3, the
  // last luxury gun.
  struct Case {
    int level;
    bool luxury;
    int index;
    const char* prefix;
  };
  // With 4 luxury guns; stored levels below 1 read as level 1, the first classic gun.
  const Case cases[] = {{1, false, 0, "Rifle_"}, {2, true, 0, "Rifle_"},  {3, false, 1, "Rifle_"},
                        {5, false, 2, "AUG_"},   {6, true, 2, "AUG_"},    {8, true, 3, "Rifle_"},
                        {40, true, 3, "Rifle_"}, {0, false, 0, "Rifle_"}, {-3, false, 0, "Rifle_"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    GameObject& hero = Hero();
    Frames(1);
    // The level changes after the hero has started, so ResetData has to read it again and swap the
    // gun already in the hand.
    PlayerPrefsUtil::ATKLevel = c.level;
    auto* eq = hero.GetComponent<HeroEquipment>();
    eq->ResetData();
    EXPECT_EQ(eq->isLuxury, c.luxury);
    EXPECT_EQ(eq->currentGunIndex, c.index);
    auto* holder =
        hero.transform().GetChild(0).GetChild(2).gameObject().GetComponent<MeshRenderer>();
    EXPECT_EQ(holder->mesh,
              (c.luxury ? eq->luxuryGuns : eq->classicGuns)[static_cast<size_t>(c.index)]);
    // A luxury gun is gold in the hand, a classic one is not.
    const Color v = holder->mesh->colors.at(0), m = holder->material->color;
    // The visible colour is the vertex colour times the material colour. Comparing the gold test
    // with the flag checks both ways: luxury must be gold and classic must not.
    EXPECT_EQ(v.r * m.r > 0.9f && v.b * m.b < 0.4f, c.luxury);
    auto* anim = hero.GetComponent<HeroAnimator>();
    EXPECT_EQ(anim->Prefix(), c.prefix);
    // The prefix selects the state by name, so a level 6 hero runs in "AUG_Run".
    anim->OnRunTrigger(false);
    EXPECT_EQ(
        hero.transform().GetChild(0).gameObject().GetComponent<Animator>()->CurrentStateName(),
        std::string(c.prefix) + "Run");
    scene.Destroy(hero);
    Frames(1);
  }
}

TEST_F(Equipment, ANewCostumeHidesTheLastAndTheSameOneTwiceStaysShown) {
  // Stored before the hero is built, so the hat is already on after the first frame.
  PlayerPrefsUtil::CurrentItemOutfit = "head3";
  GameObject& hero = Hero();
  Frames(1);
  HeadHolderSlot& slot = *hero.GetComponent<HeroEquipment>()->headHolder;
  auto shown = [&](const char* name) {
    return slot.transform().Find(name)->gameObject().activeSelf();
  };
  EXPECT_TRUE(shown("head3"));
  slot.EquipItem("head5");
  EXPECT_FALSE(shown("head3"));
  EXPECT_TRUE(shown("head5"));
  // Hiding the previous hat after showing the new one would switch off this very hat, as both are
  // the same object.
  slot.EquipItem("head5");
  EXPECT_TRUE(shown("head5"));
  // An unknown name still takes off the last hat and puts nothing in its place.
  slot.EquipItem("no such hat");
  EXPECT_FALSE(shown("head5"));
  slot.EquipItem("head28");
  slot.DeSelect();
  EXPECT_FALSE(shown("head28"));
  EXPECT_TRUE(slot.transform().GetChild(0).gameObject().activeSelf());
}

TEST_F(Equipment, ThePumpkinHatShowsFromLevelSix) {
  for (int level : {5, 6}) {
    // Set before the troop is made, because the hat is checked after the troop's first frame;
    // level 6 itself counts.
    PlayerPrefsUtil::Level = level;
    GameObject& t = Troop({0, 0, 0});
    Frames(1);
    EXPECT_EQ(t.GetComponent<AllyStatus>()->pumpkinHat->activeSelf(), level >= 6);
  }
}

class PickUps : public CrowdTest {
 protected:
  PickUps() { stats = &scene.CreateObject("Stats").AddComponent<PlayerStats>(); }
  // The item gets no collider, so only the direct calls can collect it. Its mesh is a separate
  // child, which can be hidden while the item lives on.
  ItemPickUp& Item(ItemType type) {
    GameObject& o = scene.CreateObject("Item");
    auto& p = o.AddComponent<ItemPickUp>();
    p.itemType = type;
    p.mesh = scene.CreateObject("Mesh", &o.transform());
    return p;
  }
  PlayerStats* stats = nullptr;
};

TEST_F(PickUps, TwoMembersEnteringACoinInOneStepCollectItOnce) {
  GameObject& a = Troop({0, 0, 0});
  GameObject& b = Troop({1, 0, 0});
  ItemPickUp& coin = Item(ItemType::Coin);
  coin.OnTriggerEnter(BodyCollider(a));
  // No frame has passed since the first contact, so the item still exists and must itself remember
  // that it was taken.
  coin.OnTriggerEnter(BodyCollider(b));
  EXPECT_EQ(stats->currentCoins, 1);
  EXPECT_EQ(PlayerPrefsUtil::CurrentCoinPlayer, 1);
  EXPECT_EQ(Played("fx:CoinUP"), 1);
  EXPECT_FALSE(coin.mesh->activeSelf());
  // The handle turns false once the object is destroyed, which must have happened after 61 frames,
  // just over a second.
  Ref<GameObject> gone(coin.gameObject());
  Frames(61);
  EXPECT_FALSE(gone);
}

TEST_F(PickUps, AFourthKeyLeavesThreeButStillSoundsAndGiftsCountOnce) {
  GameObject& a = Troop({0, 0, 0});
  // Each key is a new item, so the limit of three lies in the count and not in the item's own
  // once-only mark.
  for (int i = 0; i < 4; ++i) Item(ItemType::Key).OnTriggerEnter(BodyCollider(a));
  EXPECT_EQ(stats->currentKeys, 3);
  EXPECT_EQ(Played("fx:KeyUP"), 4);
  for (int i = 0; i < 2; ++i) Item(ItemType::Gift).OnTriggerEnter(BodyCollider(a));
  EXPECT_EQ(stats->currentSurpriseGift, 1);
  GameObject& other = scene.CreateObject("NotACharacter");
  auto& col = other.AddComponent<SphereCollider>();
  ItemPickUp& coin = Item(ItemType::Coin);
  coin.OnTriggerEnter(col);
  // A refused contact must not mark the coin as taken, or no member could collect it afterwards.
  EXPECT_FALSE(coin.hasEnter);
}

}  // namespace
}  // namespace ml::testing
