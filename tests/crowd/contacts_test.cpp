// Real contacts: the game's own track objects (built from level items as the track builder does)
// and the game's characters, run into each other by the steering, with physics doing the rest.
#include "content/LevelContent.h"
#include "content/TrackObjects.h"
#include "core/JsonDecoder.h"
#include "core/PlayerPrefsUtil.h"
#include "core/Utilities.h"
#include "crowd/AllyJumping.h"
#include "crowd/AllyStatus.h"
#include "crowd/ItemPickUp.h"
#include "crowd_fixture.h"
#include "economy/PlayerStats.h"
#include "level/LevelController.h"
#include "obstacles/Obstacles.h"

namespace ml::testing {
namespace {

namespace U = Utilities;

struct Item {
  std::string kind;
  std::string className;
  Vector3 pos;
  std::string fields = "{}";
};

class Contacts : public CrowdTest {
 protected:
  Contacts() { stats = &scene.CreateObject("Stats").AddComponent<PlayerStats>(); }

  /// A module holding `items` (positions relative to it), built into live track objects and
  /// placed with its origin at `at`.
  GameObject& Module(const std::vector<Item>& items, Vector3 at) {
    GameObject& t = scene.CreateTemplate("Module");
    for (const Item& it : items) {
      GameObject& o =
          scene.CreateObject(it.className.empty() ? it.kind : it.className, &t.transform());
      o.transform().SetLocalPosition(it.pos);
      auto& li = o.AddComponent<content::LevelItem>();
      li.kind = it.kind;
      li.className = it.className;
      JsonDecoder d;
      li.fields = d.DecodeText(it.fields);
      scene.CreateObject("Mesh", &o.transform());
    }
    GameObject& holder = scene.CreateTemplate("Level");
    auto& level = holder.AddComponent<LevelController>();
    level.mapItemModule.emplace_back(t);
    if (!keyTemplate) {
      keyTemplate = scene.CreateTemplate("Key");
      scene.CreateObject("Mesh", &keyTemplate->transform());
      giftTemplate = scene.CreateTemplate("Gift");
      scene.CreateObject("Mesh", &giftTemplate->transform());
    }
    level.keyItemPrefab = keyTemplate;
    level.giftItemPrefab = giftTemplate;
    content::BuildTrackObjects(scene, level, chars);
    return scene.Instantiate(t, at, kIdentity);
  }
  /// Holds the finger still, so the crowd runs straight ahead, for `seconds`.
  void Run(float seconds) {
    if (!Input::GetMouseButton(0)) Input::FeedDown(540, 900);
    Frames(headless::FramesFor(seconds));
  }
  bool InCrowd(const GameObject* c) const {
    for (auto& m : allies->AlliesCrowd())
      if (m.get() == c) return true;
    return false;
  }
  size_t Size() const { return allies->AlliesCrowd().size(); }

  PlayerStats* stats = nullptr;
  Ref<GameObject> keyTemplate, giftTemplate;
};

TEST_F(Contacts, AMemberRunningIntoAnObstacleDiesAndOneBesideItRunsOn) {
  GameObject& hit = Troop({-3, 0, 0});
  GameObject& safe = Troop({5, 0, 0});
  const Ref<GameObject> hitRef(hit);
  // A standing spike pit 7.5 wide on the left half of the path, 10 units ahead.
  Module({{"obstacle", "Obstacle13_SpikePit", {-7.5f, 0, 10}, R"({"movingTime": 1000})"}},
         Vec3::zero);
  Run(1.5f);
  EXPECT_FALSE(InCrowd(&hit));
  EXPECT_TRUE(InCrowd(&safe));
  EXPECT_EQ(hit.transform().parent(), &allies->deadCharsContainer->transform());
  EXPECT_FALSE(hit.transform().GetChild(0).gameObject().activeSelf());  // the model is hidden
  EXPECT_EQ(Played("fx:Death"), 1);
  EXPECT_NE(scene.Find("DeathFX"), nullptr);
  Run(4.1f);
  EXPECT_FALSE(hitRef) << "the dead are removed 4 s after their death";
}

TEST_F(Contacts, ABoostingCrowdSmashesADestroyableObstacleAndPassesAnotherUnharmed) {
  GameObject& a = Troop({-4, 0, 0});
  GameObject& b = Troop({4, 0, 0});
  // A long box (destroyable) in a's lane, a standing pit (not destroyable) in b's.
  GameObject& m =
      Module({{"obstacle", "Obstacle1_MovingLongBox", {-6.5f, 0, 20}},
              {"obstacle", "Obstacle13_SpikePit", {0.25f, 0, 20}, R"({"movingTime": 1000})"}},
             Vec3::zero);
  const Ref<GameObject> box(m.transform().GetChild(0).Find("Obstacle")->gameObject());
  Frames(1);
  movement->StartBoosting();
  Run(1.f);  // 35 units
  EXPECT_TRUE(InCrowd(&a));
  EXPECT_TRUE(InCrowd(&b));
  EXPECT_FALSE(box);
  EXPECT_EQ(Played("fx:Explosion"), 1);
  EXPECT_EQ(Played("fx:Death"), 0);
}

TEST_F(Contacts, AFragileWallKillsTheBoostingMembersThatTouchItAndItsPiecesVanish) {
  GameObject& a = Troop({-2, 0, 0});
  GameObject& b = Troop({2, 0, 0});
  GameObject& m = Module({{"obstacle", "Obstacle17_FragileObstacle", {0, 0, 12}}}, Vec3::zero);
  Frames(1);
  movement->StartBoosting();
  Run(0.8f);
  EXPECT_FALSE(InCrowd(&a));
  EXPECT_FALSE(InCrowd(&b));
  int hidden = 0;
  std::vector<Obstacle17_FragileObstacle*> pieces;
  m.GetComponentsInChildren(pieces, true);
  for (auto* p : pieces) hidden += p->gameObject().activeSelf() ? 0 : 1;
  EXPECT_GE(hidden, 2);
  EXPECT_LT(hidden, static_cast<int>(pieces.size())) << "only the pieces that were touched";
}

TEST_F(Contacts, ARowOfNeutralsJoinsAsAChainFromOneTouchAndNeutralsNeverRescueEachOther) {
  Troop({0, 0, 0});
  // The track's own spacing: neutrals stand 1.5 apart.
  std::vector<Item> row;
  for (float x : {-3.f, -1.5f, 0.f, 1.5f, 3.f}) row.push_back({"neutral", "", {x, 0, 8}});
  // Two neutrals touching each other, far off the crowd's lane: they stay where they are.
  row.push_back({"neutral", "", {-6, 0, 30}});
  row.push_back({"neutral", "", {-6, 0, 31.5f}});
  Module(row, Vec3::zero);
  Run(1.f);
  EXPECT_EQ(Size(), 6u);
  EXPECT_EQ(Played("fx:ConnectAllies"), 5);
  // A joined neutral keeps its place beside the others.
  float minX = 1e9f, maxX = -1e9f;
  for (auto& r : allies->AlliesCrowd()) {
    minX = std::min(minX, X(*r.get()));
    maxX = std::max(maxX, X(*r.get()));
  }
  EXPECT_FLOAT_EQ(minX, -3);
  EXPECT_FLOAT_EQ(maxX, 3);
}

TEST_F(Contacts, AWaitingNeutralInAnObstaclesWayDiesAsANeutral) {
  GameObject& member = Troop({5, 0, 0});
  // A neutral standing inside a spike pit's reach, away from the crowd.
  GameObject& m =
      Module({{"neutral", "", {-4, 0, 20}},
              {"obstacle", "Obstacle13_SpikePit", {-7.5f, 0, 20}, R"({"movingTime": 1000})"}},
             Vec3::zero);
  GameObject& neutral = m.transform().GetChild(0).GetChild(1).gameObject();
  Frames(5);
  EXPECT_FALSE(neutral.transform().GetChild(0).gameObject().activeSelf());
  EXPECT_EQ(Size(), 1u);
  EXPECT_TRUE(InCrowd(&member));
  EXPECT_EQ(Played("fx:Death"), 0);
}

TEST_F(Contacts, ANeutralKilledOnTheTrackCannotBeRescuedAfterwards) {
  Troop({0.5f, 0, 0});
  // The neutral dies in the pit at once; the crowd later passes close enough to touch its
  // rescue trigger, but not the pit.
  Module({{"neutral", "", {-1, 0, 10}},
          {"obstacle", "Obstacle13_SpikePit", {-7.5f, 0, 10}, R"({"movingTime": 1000})"}},
         Vec3::zero);
  Run(1.5f);
  EXPECT_EQ(Size(), 1u);
  EXPECT_EQ(Played("fx:ConnectAllies"), 0);
  Run(4.f);  // the dead neutral is removed meanwhile
  EXPECT_EQ(Size(), 1u);
  for (auto& m : allies->AlliesCrowd()) EXPECT_TRUE(m);
}

TEST_F(Contacts, ATrapWaitingForAButtonItsModuleLacksGetsOneAndTheCrowdStepsOnItInTime) {
  // A barrier across the whole path that only a button opens, in a module without a button.
  std::vector<GameObject*> members;
  for (float x : {-6.f, -0.5f, 0.5f, 6.f}) members.push_back(&Troop({x, 0, 0}));
  GameObject& m = Module({{"obstacle",
                           "Obstacle15_SpikeBarrier_Open",
                           {0, 0, 25},
                           R"({"startRotateCloclwise": false})"}},
                         Vec3::zero);
  Transform* button = m.transform().Find("TrapButton");
  ASSERT_NE(button, nullptr);
  EXPECT_LT(button->position().z, 25 - 12.8f) << "far enough ahead to open in time";
  Run(3.5f);
  EXPECT_EQ(Played("fx:ButtonTrigger"), 1);
  EXPECT_EQ(Size(), members.size());
  // A waiting trap that the data points a button's animation at is started by script instead.
  GameObject& m2 =
      Module({{"obstacle", "Obstacle12_StabbingSpikes_Stab", {0, 0, 60}, R"({"stabbing": false})"},
              {"trapButton", "", {0, 0, 45}, R"({"trapAnimatorIndex": 0, "usingScript": false})"}},
             Vec3::zero);
  GameObject& spikes = m2.transform().GetChild(0).Find("Obstacle")->gameObject();
  const float y0 = spikes.transform().position().y;
  Run(1.f);
  EXPECT_EQ(Played("fx:ButtonTrigger"), 2);
  EXPECT_GT(spikes.transform().position().y, y0 + 0.5f) << "the spikes stab";
}

TEST_F(Contacts, PadsActOnEveryMemberThatRunsOverThem) {
  std::vector<GameObject*> members;
  for (float x : {-1.f, 0.f, 1.f}) members.push_back(&Troop({x, 0, 0}));
  GameObject& m = Module({{"jumpPad", "", {0, 0, 5}}, {"boostPad", "", {0, 0, 30}}}, Vec3::zero);
  Run(0.55f);
  for (GameObject* g : members) EXPECT_TRUE(g->GetComponent<AllyStatus>()->Jumping());
  EXPECT_EQ(Played("fx:Jump"), 1);
  Run(2.5f);
  EXPECT_TRUE(movement->Boosting());
  EXPECT_EQ(Played("fx:Boost"), 3);
  EXPECT_FALSE(m.transform().GetChild(1).GetChild(0).gameObject().activeSelf()) << "the pad's look";
  for (GameObject* g : members) EXPECT_TRUE(g->GetComponent<AllyStatus>()->Invulnerable());
}

TEST_F(Contacts, PickUpsAreCollectedOnceByTheFirstMemberAndNeverByAWaitingNeutral) {
  for (float x : {-0.5f, 0.5f}) Troop({x, 0, 0});
  GameObject& m = Module({{"coin", "", {0, 1, 5}},
                          {"coin", "", {-5, 1, 5}},  // a waiting neutral stands in this one
                          {"neutral", "", {-5, 0, 5}}},
                         Vec3::zero);
  // Keys and gifts are placed by the track generator from their templates.
  GameObject& key = scene.Instantiate(*keyTemplate.get(), {0, 0, 10}, kIdentity);
  GameObject& gift = scene.Instantiate(*giftTemplate.get(), {0, 0, 15}, kIdentity);
  const Ref<GameObject> coinRef(m.transform().GetChild(0).gameObject());
  ItemPickUp& besideNeutral = *m.transform().GetChild(1).gameObject().GetComponent<ItemPickUp>();
  Run(1.6f);
  EXPECT_EQ(stats->currentCoins, 1);
  EXPECT_EQ(stats->currentKeys, 1);
  EXPECT_EQ(stats->currentSurpriseGift, 1);
  EXPECT_EQ(Played("fx:CoinUP"), 1);
  EXPECT_EQ(Played("fx:KeyUP"), 1);
  EXPECT_EQ(Played("fx:SurpriseBoxUP"), 1);
  EXPECT_TRUE(key.GetComponent<ItemPickUp>()->hasEnter);
  EXPECT_TRUE(gift.GetComponent<ItemPickUp>()->hasEnter);
  EXPECT_FALSE(besideNeutral.hasEnter);
  EXPECT_FALSE(coinRef) << "a collected coin is gone a second later";
}

TEST_F(Contacts, ATrapButtonRunOverByTheCrowdFiresItsTrapOnce) {
  for (float x : {-0.5f, 0.f, 0.5f}) Troop({x, 0, 0});
  GameObject& m =
      Module({{"trapButton", "", {0, 0, 5}, R"({"usingScript": true})"},
              {"obstacle", "Obstacle12_StabbingSpikes_Stab", {0, 0, 40}, R"({"stabbing": false})"}},
             Vec3::zero);
  GameObject& spikes = m.transform().GetChild(1).Find("Obstacle")->gameObject();
  const float y0 = spikes.transform().position().y;
  Run(0.8f);
  EXPECT_EQ(Played("fx:ButtonTrigger"), 1);
  EXPECT_GT(spikes.transform().position().y, y0 + 0.5f) << "the spikes stab";
}

}  // namespace
}  // namespace ml::testing
