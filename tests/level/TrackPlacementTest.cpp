// Placing a track: start pieces, module centres, castle or final bonus, wave-defence maps and
// the key and gift pick-ups.
#include <cmath>
#include "battle/BattleController.h"

#include "bonus/BonusLevelController.h"
#include "level/LevelFixture.h"

namespace ml::testing {
namespace {

using T = Map_item_type;

// The track runs along z, so this one coordinate is enough to compare places.
float Z(const GameObject* o) {
  return o->transform().position().z;
}

// One unit of track is 6.25 long and every z is a centre. The first module stands 2 + 4 / 2 = 4
// units out, at 25. Each next centre lies half of both neighbours further: 25 + 6.25 * (2 + 1) =
// 43.75, then 43.75 + 6.25 * (1 + 3) = 68.75. The castle follows half a module later, at 68.75 +
// 18.75 = 87.5. These multiples of 6.25 are exact in a float, so plain equality works.
TEST_F(LevelTest, ModulesOfLength4_2_6BehindPosStart2StandWhereTheRoadSaysAndTheCastleAtItsEnd) {
  UseBareLevel();
  ItemMapModel& a = Module(T::Module, 4);
  ItemMapModel& b = Module(T::Module, 2);
  ItemMapModel& c = Module(T::Module, 6);
  a.posStart = 2;
  SetTrack({&a, &b, &c});
  level->idxCastleCurr = 0;
  level->InstantiateMap();

  EXPECT_EQ(level->startPieceZ, (std::vector<float>{6.25f}));
  EXPECT_EQ(level->placedModuleZ, (std::vector<float>{25.f, 43.75f, 68.75f}));
  ASSERT_TRUE(level->castleZ.has_value());
  EXPECT_EQ(*level->castleZ, 87.5f);

  // The scene agrees: one start piece, three modules, the castle, in that order.
  const std::vector<GameObject*> placed = Placed();
  // Placed() leaves out the start area, which is child 0 of the level. The size is asserted
  // because the indices below depend on it.
  ASSERT_EQ(placed.size(), 5u);
  std::vector<float> zs;
  for (GameObject* o : placed) zs.push_back(Z(o));
  EXPECT_EQ(zs, (std::vector<float>{6.25f, 25.f, 43.75f, 68.75f, 87.5f}));
  EXPECT_NE(placed[0]->GetComponent<ItemMapModel>(), nullptr);
  EXPECT_EQ(placed[0]->GetComponent<ItemMapModel>()->type, T::Module_empty2);
  ASSERT_TRUE(level->currBattle);
  EXPECT_EQ(level->currBattle.get(), placed[4]);
  EXPECT_NE(placed[4]->GetComponent<BattleController>(), nullptr);
  EXPECT_TRUE(level->transform().GetChild(0).gameObject().activeSelf()) << "start area shown";
}

// A start piece covers two units, so posStart / 2 pieces fit, rounded down, while the module moves
// forward by the full posStart. For {5, 3} the pieces stand at 6.25 and 18.75 and the module at
// 6.25 * (5 + 1) = 37.5, since 3 / 2 is cut to 1.
TEST_F(LevelTest, TheStartAreaHoldsPosStartOver2PiecesAndPushesTheFirstModuleForward) {
  struct Case {
    int posStart, lenght;
    std::vector<float> pieces;
    float firstZ;
  };
  const Case cases[] = {
      {0, 4, {}, 12.5f},               // no start area
      {1, 5, {}, 18.75f},              // 1 / 2 = 0 pieces, 5 / 2 = 2 units of the module
      {2, 3, {6.25f}, 18.75f},         //
      {5, 3, {6.25f, 18.75f}, 37.5f},  // 5 / 2 = 2 pieces
      {6, 8, {6.25f, 18.75f, 31.25f}, 62.5f},
  };
  UseBareLevel();
  level->idxCastleCurr = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.posStart);
    ItemMapModel& m = Module(T::Module, c.lenght);
    m.posStart = c.posStart;
    SetTrack({&m});
    level->InstantiateMap();
    EXPECT_EQ(level->startPieceZ, c.pieces);
    ASSERT_EQ(level->placedModuleZ.size(), 1u);
    EXPECT_EQ(level->placedModuleZ[0], c.firstZ);
    // Half an odd length is rounded down in front of the centre but not behind it: length 5 at
    // 18.75 puts the castle at 18.75 + 15.625 = 34.375.
    EXPECT_EQ(*level->castleZ, c.firstZ + 6.25f * static_cast<float>(c.lenght) * 0.5f);
  }
}

TEST_F(LevelTest, PlacingAgainReplacesTheLastTrackAndKeepsTheStartArea) {
  UseBareLevel();
  ItemMapModel& a = Module(T::Module, 4);
  ItemMapModel& b = Module(T::Module, 6);
  level->idxCastleCurr = 0;
  SetTrack({&a, &b});
  level->InstantiateMap();
  GameObject* startArea = &level->transform().GetChild(0).gameObject();
  // One start piece, two modules and the castle make 4. The second track has one module fewer,
  // hence 3.
  const size_t first = Placed().size();
  SetTrack({&b});
  level->InstantiateMap();
  EXPECT_EQ(Placed().size(), first - 1);
  // Compares addresses, so a rebuilt start area would fail even if it looked the same.
  EXPECT_EQ(&level->transform().GetChild(0).gameObject(), startArea);
  // The child count is read only after the flush, so that replaced objects no longer count. The
  // start area plus 3 placed objects gives 4 again.
  Flush();
  EXPECT_EQ(level->transform().childCount(),
            static_cast<int>(first));  // 1 + piece + module + castle
}

// memIdxbonusMap picks the entry of mapItemBonus, and GenBonusMap has to run before InstantiateMap
// for the new choice to be placed. The BonusLevelController component is what makes the second
// entry a wave-defence map.
TEST_F(LevelTest, AChestTrackEndsAtTheFinalBonusAndAWaveDefenceMapStandsAtItsOwnPlace) {
  UseBareLevel();
  ItemMapModel& chest = Module(T::Module, 12);
  ItemMapModel& wave = Module(T::Module, 8);
  wave.gameObject().AddComponent<BonusLevelController>();
  wave.transform().SetLocalPosition({0, 0, 25});
  level->mapItemBonus = {chest.gameObject(), wave.gameObject()};
  // The same castle index as in the castle tests, so the missing castle below is due to the bonus
  // map and not to the index.
  level->idxCastleCurr = 0;

  PlayerPrefsUtil::memIdxbonusMap = 0;
  level->GenBonusMap();
  level->InstantiateMap();
  EXPECT_FALSE(level->castleZ.has_value());
  EXPECT_FALSE(level->currBattle);
  GameObject* last = Placed().back();
  EXPECT_NE(last->GetComponent<FinalBonusSlot>(), nullptr);
  // Two units of start area and half of 12 put the module at 50. Its other half leads to the bonus
  // at 87.5.
  EXPECT_EQ(Z(last), 6.25f * (2 + 6) + 6.25f * 6);
  EXPECT_FALSE(gameMaster->isBonusLevel);

  PlayerPrefsUtil::memIdxbonusMap = 1;
  level->GenBonusMap();
  level->InstantiateMap();
  EXPECT_TRUE(gameMaster->isBonusLevel);
  EXPECT_FALSE(level->transform().GetChild(0).gameObject().activeSelf()) << "start area hidden";
  // The whole list is searched, so the test doesn't depend on where the map stands in it.
  bool finalBonus = false, waveAt25 = false;
  for (GameObject* o : Placed()) {
    finalBonus |= o->GetComponent<FinalBonusSlot>() != nullptr;
    waveAt25 |= o->GetComponent<BonusLevelController>() && Z(o) == 25.f;
  }
  EXPECT_FALSE(finalBonus);
  EXPECT_TRUE(waveAt25);

  level->FinishBonus();
  EXPECT_FALSE(gameMaster->isBonusLevel);
}

// ---------------------------------------------------------------------------------------------
// Pick-ups

class PickupTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    UseBareLevel();
    level->idxCastleCurr = 0;
    // Only the last two modules get an anchor, an offset from the module centre. They are entries
    // 1 and 2 of placedModuleZ, which FirstZ and SecondZ rely on.
    plain = &Module(T::Module, 4);
    first = &Module(T::Module, 6, 1, false, true, Vector3{1, 0.5f, 10});
    second = &Module(T::Module, 6, 1, false, true, Vector3{-1, 0.5f, -5});
    SetTrack({plain, first, second});
  }
  // Places the track `n` times, each time after `countBefore` tracks without a pick-up.
  std::vector<std::vector<LevelController::PlacedPickup>> PlaceMany(int n, int countBefore) {
    std::vector<std::vector<LevelController::PlacedPickup>> out;
    for (int i = 0; i < n; ++i) {
      // Set anew in every round, because a placement changes the counter: up by one without a
      // pick-up, back to 0 with one.
      PlayerPrefsUtil::countKeyGift = countBefore;
      level->InstantiateMap();
      out.push_back(level->placedPickups);
      if (i % 50 == 49) Flush();
    }
    return out;
  }
  // z of a pick-up on each anchored module: module centre plus anchor.
  float FirstZ() const { return level->placedModuleZ[1] + 10; }
  // Valid only after a placement. The two centres are 37.5 apart, so this lies 37.5 - 10 - 5 =
  // 22.5 behind FirstZ.
  float SecondZ() const { return level->placedModuleZ[2] - 5; }

  ItemMapModel *plain = nullptr, *first = nullptr, *second = nullptr;
};

TEST_F(PickupTest, BelowLevel9NothingIsPlacedAndEveryPlacementRaisesTheCounter) {
  PlayerPrefsUtil::Level = 8;
  // From level 9 on, a count of 3 already forces a pick-up, so 5 shows that the level alone holds
  // it back.
  PlayerPrefsUtil::countKeyGift = 5;
  for (int i = 1; i <= 3; ++i) {
    level->InstantiateMap();
    EXPECT_TRUE(level->placedPickups.empty());
    EXPECT_EQ(PlayerPrefsUtil::countKeyGift.get(), 5 + i);
  }
}

TEST_F(PickupTest, AfterThreeTracksWithoutAnyTheFirstAnchorAlwaysGetsOne) {
  PlayerPrefsUtil::Level = 9;
  // Repeated because a single lucky draw would also pass.
  for (int i = 0; i < 200; ++i) {
    PlayerPrefsUtil::countKeyGift = 3;
    level->InstantiateMap();
    const auto& placed = level->placedPickups;
    ASSERT_FALSE(placed.empty());
    EXPECT_EQ(placed[0].z, FirstZ());
    ASSERT_TRUE(placed[0].obj);
    EXPECT_EQ(placed[0].obj->transform().parent(), &level->transform());
    EXPECT_EQ(Z(placed[0].obj.get()), FirstZ());
    EXPECT_EQ(placed[0].obj->transform().position().x, 1.f);
    const TrackPickup* tp = placed[0].obj->GetComponent<TrackPickup>();
    ASSERT_NE(tp, nullptr);
    EXPECT_EQ(tp->isKey, placed[0].isKey);
    EXPECT_EQ(PlayerPrefsUtil::countKeyGift.get(), 0);
  }
}

TEST_F(PickupTest, TheFirstPickupChanceGrowsWithTracksWithoutAny) {
  PlayerPrefsUtil::Level = 20;
  struct Case {
    int count, perGetKeyAndGift;
    double chance;  // per anchor
  };
  // The expected chances follow (perGetKeyAndGift - 20 + 7 * count) percent: 30 with count 2 gives
  // 10 + 14 = 24, and 20 with count 0 gives nothing.
  for (const Case c : {Case{0, 30, 0.10}, Case{1, 30, 0.17}, Case{2, 30, 0.24}, Case{0, 60, 0.40},
                       Case{0, 20, 0.0}}) {
    SCOPED_TRACE(::testing::Message() << "count " << c.count << " per " << c.perGetKeyAndGift);
    PlayerPrefsUtil::PerGetKeyAndGift = c.perGetKeyAndGift;
    int onFirst = 0;
    const int n = 2000;
    // Only a pick-up on the first anchor counts; one that appears first on the second anchor is
    // left out. FirstZ() holds for all rounds, as the same track is placed each time.
    for (const auto& placed : PlaceMany(n, c.count))
      onFirst += !placed.empty() && placed[0].z == FirstZ();
    // With 2000 rounds the standard deviation is at most about 0.011, so 0.03 leaves room for
    // chance.
    EXPECT_NEAR(onFirst / double(n), c.chance, 0.03);
  }
}

TEST_F(PickupTest, AtMostAKeyThenAGiftAndNothingAfterAGift) {
  PlayerPrefsUtil::Level = 30;
  int giftFirst = 0, keyFirst = 0, giftAfterKey = 0;
  // A count of 3 forces a pick-up on the first anchor, so no round is empty and placed[0] can be
  // read.
  for (const auto& placed : PlaceMany(3000, 3)) {
    ASSERT_GE(placed.size(), 1u);
    ASSERT_LE(placed.size(), 2u);
    if (!placed[0].isKey) {
      ++giftFirst;
      EXPECT_EQ(placed.size(), 1u) << "nothing after a gift";
      continue;
    }
    ++keyFirst;
    if (placed.size() == 2) {
      EXPECT_FALSE(placed[1].isKey);
      EXPECT_EQ(placed[1].z, SecondZ());
      ++giftAfterKey;
    }
  }
  EXPECT_NEAR(giftFirst / 3000.0, 0.51, 0.03);
  // After a key the counter is 0: r <= 10 + 0 - 6.
  EXPECT_NEAR(giftAfterKey / double(keyFirst), 0.05, 0.02);
}

}  // namespace
}  // namespace ml::testing
