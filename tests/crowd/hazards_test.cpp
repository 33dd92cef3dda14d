/*
 * Checks what kills, rescues, throws or protects a crowd member: obstacles, neutrals waiting on
 * the track, jumps, pads and bullets. Most contacts are made by calling the trigger handlers
 * directly, so each test picks the contact and its order, and frames are then run to let flights,
 * boosts and delayed removals play out. The parts meet in the member's AllyStatus: a boost makes
 * members invulnerable, obstacle contact depends on that, and landing from a jump clears it.
 * Objects that may disappear are watched through Ref handles, which turn false once the object is
 * destroyed.
 */
#include "core/PlayerPrefsUtil.h"
#include "core/Utilities.h"
#include "crowd/AlliesGatherer.h"
#include "crowd/AllyCollidingHandler.h"
#include "crowd/AllyJumping.h"
#include "crowd/AllyStatus.h"
#include "crowd/CharacterAnimator.h"
#include "crowd/NeutralController.h"
#include "crowd/PadTriggers.h"
#include "crowd_fixture.h"
#include "platform/particles.h"

namespace ml::testing {
namespace {

namespace U = Utilities;

class Hazards : public CrowdTest {
 protected:
  // An obstacle collider as the track builds them: a tagged child of the obstacle object.
  Collider& Obstacle(std::string_view tag, bool destroyable) {
    // Two tags on two levels: the root says whether a boost can smash the obstacle, the child with
    // the collider says what kind of contact it is. The handler receives only the child's
    // collider.
    GameObject& o = scene.CreateObject("Obstacle");
    if (destroyable) o.SetTag(std::string(U::DESTROYABLE_OBSTACLE_TAG));
    GameObject& h = scene.CreateObject("Hazard", &o.transform());
    h.SetTag(std::string(tag));
    auto& box = h.AddComponent<BoxCollider>();
    box.isTrigger = true;
    return box;
  }
  // The handler sits on the body, child 1, while status, jumping and animation sit on the
  // character's root.
  AllyCollidingHandler& Handler(GameObject& c) {
    return *Body(c).GetComponent<AllyCollidingHandler>();
  }
  // Compares addresses in the crowd's own list, so it also shows that a death or a rescue updated
  // that list at once.
  bool InCrowd(GameObject& c) {
    for (auto& m : allies->AlliesCrowd())
      if (m.get() == &c) return true;
    return false;
  }
};

TEST_F(Hazards, ObstacleContactDependsOnInvulnerabilityBoostAndTag) {
  // The stay flag picks the callback: true for a contact that lasts, false for its first step.
  // This matters for the fragile tag, which kills on entering and is ignored while staying.
  struct Case {
    const char* what;
    std::string_view tag;
    bool invulnerable, boosting, destroyable, stay;
    bool dies, smashed;
  };
  // Smashing needs both a boost and a destroyable root: the second row is destroyable without a
  // boost, the fourth boosts into a plain obstacle, and neither is smashed.
  const Case cases[] = {
      {"plain obstacle kills", U::OBSTACLE_STANDARD_COLLIDER_TAG, false, false, false, true, true,
       false},
      {"invulnerable survives", U::OBSTACLE_STANDARD_COLLIDER_TAG, true, false, true, true, false,
       false},
      {"boost smashes destroyable", U::OBSTACLE_STANDARD_COLLIDER_TAG, true, true, true, true,
       false, true},
      {"boost passes plain", U::OBSTACLE_STANDARD_COLLIDER_TAG, true, true, false, true, false,
       false},
      {"fragile kills through a boost", U::FRAGILE_OBSTACLE_STANDARD_COLLIDER, true, true, false,
       false, true, false},
      {"fragile ignored while staying", U::FRAGILE_OBSTACLE_STANDARD_COLLIDER, false, false, false,
       true, false, false},
      {"untagged ignored", "Untagged", false, false, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A second member, out of the way, keeps the crowd from becoming empty when the tested one
    // dies.
    GameObject& keeper = Troop({-3, 0, 0});
    GameObject& t = Troop({0, 0, 0});
    const Ref<GameObject> keeperRef(keeper), troopRef(t);
    Frames(1);
    if (c.boosting) movement->StartBoosting();
    // Set after the boost has started, because a boost makes members invulnerable itself; this way
    // the row's value has the last word.
    t.GetComponent<AllyStatus>()->SetInvulnerable(c.invulnerable);
    Collider& obstacle = Obstacle(c.tag, c.destroyable);
    GameObject& obstacleObj = obstacle.transform().parent()->gameObject();
    if (c.stay)
      Handler(t).OnTriggerStay(obstacle);
    else
      Handler(t).OnTriggerEnter(obstacle);
    // Checked before any frame runs: leaving the crowd, hiding the model and switching off the
    // collider all happen inside the contact call.
    EXPECT_EQ(!InCrowd(t), c.dies);
    EXPECT_EQ(!t.transform().GetChild(0).gameObject().activeSelf(), c.dies);  // model hidden
    EXPECT_EQ(!BodyCollider(t).enabled(), c.dies);
    const Ref<GameObject> obstacleRef(obstacleObj);  // taken while it surely exists
    // Only the contact above counts: out of reach, physics cannot add one of its own.
    obstacleObj.transform().SetPosition({50, 0, -50});
    Frames(1);
    EXPECT_EQ(!obstacleRef, c.smashed);
    EXPECT_EQ(!troopRef, false) << "a dead member is kept for its death effect";
    // 250 frames are about 4.17 s, just past the 4 s for which a dead member is kept.
    Frames(250);  // the dead are gone after 4 s, the boost is over
    EXPECT_EQ(!troopRef, c.dies);
    allies->UpdateAllCrowdData();
    // Clean up through handles: whatever died or was smashed is already gone.
    for (const Ref<GameObject>& r : {keeperRef, troopRef, obstacleRef})
      if (GameObject* o = r.get()) scene.Destroy(*o);
    Frames(1);
  }
}

TEST_F(Hazards, AnInvulnerableMemberInsideAnObstacleDiesOnTheFirstStepAfterItEnds) {
  Troop({-3, 0, 0});
  GameObject& t = Troop({0, 0, 0});
  Collider& obstacle = Obstacle(U::OBSTACLE_STANDARD_COLLIDER_TAG, false);
  t.GetComponent<AllyStatus>()->SetInvulnerable(true);
  // The contact is reported again on each step while the member stays inside, so the handler can
  // react to the end of the protection without a new entry.
  Handler(t).OnTriggerStay(obstacle);
  EXPECT_TRUE(InCrowd(t));
  allies->UpdateCrowdImmortalityStatus(false);
  Handler(t).OnTriggerStay(obstacle);
  EXPECT_FALSE(InCrowd(t));
  // The dead member moves under the container for the dead, so it no longer hangs below the
  // crowd's transform.
  EXPECT_EQ(t.transform().parent(), &allies->deadCharsContainer->transform());
  EXPECT_EQ(Played("fx:Death"), 1);
  Handler(t).OnTriggerStay(obstacle);  // switched off: no second death
  EXPECT_EQ(Played("fx:Death"), 1);
}

TEST_F(Hazards, AWaitingNeutralKilledOnTheTrackLeavesTheCrowdAlone) {
  GameObject& member = Troop({0, 0, 0});
  // Not joined: it has no place under the crowd and keeps its template's layer.
  GameObject& neutral = Troop({5, 0, 20}, false);
  Handler(neutral).OnTriggerStay(Obstacle(U::OBSTACLE_STANDARD_COLLIDER_TAG, false));
  EXPECT_EQ(allies->AlliesCrowd().size(), 1u);
  EXPECT_TRUE(InCrowd(member));
  EXPECT_FALSE(neutral.transform().GetChild(0).gameObject().activeSelf());
  // The model is hidden as for a member, but no death sound plays for a neutral that was never
  // rescued.
  EXPECT_EQ(Played("fx:Death"), 0);
  const Ref<GameObject> neutralRef(neutral);
  Frames(250);
  EXPECT_FALSE(neutralRef);
}

TEST_F(Hazards, ANeutralJoinsOnceKeepingItsPlaceAndTakesTheCrowdsColourAndBoost) {
  GameObject& member = Troop({0, 0, 0});
  GameObject& neutral = Troop({6, 0, 1}, false);
  Frames(1);
  // Started before the rescue, so the newcomer was not there when the boost protected the members
  // and must receive the protection on joining.
  movement->StartBoosting();
  auto* gatherer = neutral.transform().GetChild(3).gameObject().GetComponent<AlliesGatherer>();
  gatherer->OnTriggerEnter(BodyCollider(member));
  gatherer->OnTriggerEnter(BodyCollider(member));  // a second contact in the same step
  ASSERT_EQ(allies->AlliesCrowd().size(), 2u);
  // At x = 6 against the member's 0 the newcomer is now the rightmost, so the rescue must also
  // refresh the crowd's edges.
  EXPECT_EQ(allies->RightChar(), &neutral);
  // The neutral moves under the crowd's transform but must keep its world position, or it would
  // jump sideways when rescued.
  EXPECT_FLOAT_EQ(X(neutral), 6);
  EXPECT_EQ(Body(neutral).layer(), LayerMask::NameToLayer(U::ALLY_CHARACTER_LAYER));
  EXPECT_EQ(Played("fx:ConnectAllies"), 1);
  auto* shirt =
      neutral.transform().GetChild(0).GetChild(0).gameObject().GetComponent<MeshRenderer>();
  EXPECT_EQ(shirt->material, allies->allyMaterial);
  EXPECT_TRUE(neutral.GetComponent<AllyStatus>()->Invulnerable());
  // 260 frames are about 4.33 s, longer than the boost, whose end must reach the newcomer as well.
  Frames(260);
  EXPECT_FALSE(neutral.GetComponent<AllyStatus>()->Invulnerable());
}

TEST_F(Hazards, ANeutralsOwnRecolouringGivesItTheCrowdsColour) {
  // The wave-defence level recolours its soldiers through their own component.
  GameObject& neutral = Troop({0, 0, 5}, false);
  auto* shirt =
      neutral.transform().GetChild(0).GetChild(0).gameObject().GetComponent<MeshRenderer>();
  // Without this the last check would prove nothing, as the shirt might have had the crowd's
  // material from the start.
  ASSERT_NE(shirt->material, allies->allyMaterial);
  neutral.GetComponent<NeutralController>()->SetColorAllyMaterial();
  EXPECT_EQ(shirt->material, allies->allyMaterial);
}

TEST_F(Hazards, AJumpFlipsLandsAndClearsInvulnerabilityEvenDuringABoost) {
  GameObject& a = Troop({0, 0, 0});
  GameObject& b = Troop({2, 0, 0});
  Frames(1);
  // Protects both members, so that b, who does not jump, can show what the boost alone leaves in
  // place.
  movement->StartBoosting();
  auto* jump = a.GetComponent<AllyJumping>();
  jump->Jump();
  auto* status = a.GetComponent<AllyStatus>();
  EXPECT_TRUE(status->Jumping());
  EXPECT_EQ(a.GetComponent<CharacterAnimator>()->CurrentState(), AnimationStates::Flipping);
  // 20 frames are 0.333 s, close to the top of the flight: 30 x 0.333 - 85.37 x 0.333² / 2 is
  // about 5.3, well above the 3 asked for.
  Frames(20);
  EXPECT_GT(a.transform().position().y, 3);
  EXPECT_EQ(a.GetComponent<CharacterAnimator>()->CurrentState(),
            AnimationStates::Flipping);  // run blocked
  // Take-off speed 30: back on the surface after 2 x 30 / 85.37 = 0.703 s.
  Frames(23);
  // 43 frames in all are 0.717 s, just past the landing at 0.703 s.
  EXPECT_FALSE(status->Jumping());
  EXPECT_FALSE(status->Invulnerable());
  EXPECT_FLOAT_EQ(a.transform().position().y, 0);
  // The landing clears only the jumper's own protection; the boost and the other member keep
  // theirs.
  EXPECT_TRUE(b.GetComponent<AllyStatus>()->Invulnerable());
  EXPECT_TRUE(movement->Boosting());
}

TEST_F(Hazards, AShortJumpSinksBelowTheSurfaceUntilSixTenthsOfASecond) {
  GameObject& a = Troop({0, 0, 0});
  auto* jump = a.GetComponent<AllyJumping>();
  jump->startJumpingSpeed = 10;  // flight ends at 0.234 s
  jump->Jump();
  // The fall goes on below the surface: 10 x 0.5 - 85.37 x 0.5² / 2 is about -5.7.
  Frames(30);  // 0.5 s
  EXPECT_LT(a.transform().position().y, 0);
  EXPECT_TRUE(jump->isJumping);
  // 37 frames in all are 0.617 s, just past the shortest time a jump may last; ending it puts the
  // member back at height 0.
  Frames(7);
  EXPECT_FALSE(jump->isJumping);
  EXPECT_FLOAT_EQ(a.transform().position().y, 0);
}

TEST_F(Hazards, AJumpPadTakenByTwentyMembersThrowsEveryOneAndSoundsOnce) {
  std::vector<GameObject*> members;
  for (int i = 0; i < 20; ++i)
    members.push_back(&Troop({-5.f + 0.5f * static_cast<float>(i), 0, 0}));
  GameObject& pad = scene.CreateObject("JumpTrigger");
  auto& trigger = pad.AddComponent<JumperTrigger>();
  // All twenty contacts come without a frame between them, so the pad must keep throwing after the
  // first while playing its sound once.
  for (GameObject* m : members) trigger.OnTriggerEnter(BodyCollider(*m));
  for (GameObject* m : members) EXPECT_TRUE(m->GetComponent<AllyJumping>()->isJumping);
  EXPECT_EQ(Played("fx:Jump"), 1);
}

TEST_F(Hazards, ABoostPadStartsTheBoostOnlyForCrowdBodies) {
  GameObject& member = Troop({0, 0, 0});
  GameObject& waiting = Troop({3, 0, 5}, false);
  GameObject& pad = scene.CreateObject("BoostPad");
  GameObject& look = scene.CreateObject("Mesh", &pad.transform());
  // The collider object and the look are siblings under the pad: a boost hides the look and leaves
  // the trigger object alone.
  GameObject& trigger = scene.CreateObject("BoostTrigger", &pad.transform());
  auto& boost = trigger.AddComponent<BoostingTrigger>();
  Frames(1);
  // A body outside the crowd must not use up the pad; the member's contact right after still has
  // to start the boost.
  boost.OnTriggerEnter(BodyCollider(waiting));
  EXPECT_FALSE(movement->Boosting());
  EXPECT_TRUE(look.activeSelf());
  boost.OnTriggerEnter(BodyCollider(member));
  EXPECT_TRUE(movement->Boosting());
  EXPECT_FALSE(look.activeSelf());
  EXPECT_EQ(Played("fx:Boost"), 1);
}

TEST_F(Hazards, TheBloodLimiterStartsOneSpurtPerFifthOfASecond) {
  int allowed = 0;
  for (int i = 0; i < 8; ++i) allowed += blood->IncreasePlayingAllyBloodFx() ? 1 : 0;  // one frame
  EXPECT_EQ(allowed, 1);
  // Asked in the same frame in which the ally channel has just refused, so the two cannot share a
  // timer.
  EXPECT_TRUE(blood->IncreasePlayingEnemyBloodFx());  // the enemy channel is its own
  // A steady stream, one hit per frame for 2 s.
  std::vector<int> frames;
  for (int f = 0; f < 120; ++f) {
    Frames(1);
    if (blood->IncreasePlayingAllyBloodFx()) frames.push_back(f);
  }
  // With fewer than two spurts the loop below would compare nothing and pass.
  ASSERT_GE(frames.size(), 2u);
  // 12 frames are the fifth of a second at 60 frames a second.
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_GE(frames[i] - frames[i - 1], 12);
  EXPECT_LE(blood->PlayingAllyBloodFx(), 4);
  blood->maxAllyBloodFx = 0;
  // A full second passes first, so the refusal comes from the limit of zero and not from the
  // spacing.
  Frames(60);
  EXPECT_FALSE(blood->IncreasePlayingAllyBloodFx());
  Frames(60);
  EXPECT_EQ(blood->PlayingAllyBloodFx(), 0);
}

TEST_F(Hazards, AnEnemyBulletCountsOnTheSoldierBleedsWithinTheLimitAndIsSpent) {
  GameObject& t = Troop({0, 0, 0});
  Frames(1);
  auto& handler = Handler(t);
  handler.bloodFXDelayer = *blood;
  GameObject& bullet = scene.CreateObject("Bullet");
  // The layer alone marks the object as an enemy bullet; it has no tag or bullet component.
  bullet.SetLayer(LayerMask::NameToLayer("EnemyBullet"));
  auto& col = bullet.AddComponent<SphereCollider>();
  handler.OnTriggerEnter(col);
  EXPECT_EQ(t.GetComponent<NeutralController>()->damageCount, 1);
  // The bullet is switched off within the call, so it cannot hit a second member.
  EXPECT_FALSE(bullet.activeSelf());
  EXPECT_EQ(blood->PlayingAllyBloodFx(), 1);
  EXPECT_TRUE(handler.bloodFx->GetComponent<ParticleSystem>()->isPlaying());
}

}  // namespace
}  // namespace ml::testing
