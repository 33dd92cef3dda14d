// Every level from 1 to 200 with the game's content, first visits and replays, under several
// seeds: no draw comes up empty and every track is whole, saved and placed.
// ML_LEVEL_SWEEP_SEEDS raises the number of seeds per level (10 by default).
#include <cmath>
#include <cstdlib>
#include <set>

#include "core/JsonDecoder.h"
#include "level/LevelFixture.h"

namespace ml::testing {
namespace {

// The least summed length a generated track must have, fillers not counted. Each band includes its
// upper bound: level 10 needs 22, level 11 needs 24, and from level 41 on it is 40.
int MinTrackLength(int lvl) {
  if (lvl <= 10) return 22;
  if (lvl <= 20) return 24;
  if (lvl <= 30) return 28;
  if (lvl <= 40) return 34;
  return 40;
}

int SeedsPerLevel() {
  // atoi gives 0 for text that does not begin with a number, so an unset, zero, negative or
  // non-numeric variable ends at the default of 10, while "25" gives 25.
  const char* env = std::getenv("ML_LEVEL_SWEEP_SEEDS");
  const int n = env ? std::atoi(env) : 0;
  return n > 0 ? n : 10;
}

class LevelSweepTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    UseGameContent();
  }

  void CheckTrack(int lvl, bool replay) {
    ASSERT_FALSE(level->listCurr.empty());
    const auto& track = level->listCurr;
    // The first visit of level n plays mapStart[n - 1] alone and must leave no saved text. A
    // replay of the same level goes through the generated branch.
    const bool handcrafted = !replay && lvl <= static_cast<int>(level->mapStart.size());
    if (handcrafted) {
      ASSERT_EQ(track.size(), 1u);
      EXPECT_EQ(track[0].get(), level->mapStart[lvl - 1]->GetComponent<ItemMapModel>());
      EXPECT_EQ(PlayerPrefsUtil::MemMapgen.get(), "");
    } else {
      // Saved, and the saved text names the same modules.
      const std::string text = level->TrackText();
      EXPECT_EQ(PlayerPrefsUtil::MemMapgen.get(), text);
      const std::vector<int> codes = Codes();
      // addMappFromString appends, so the list is emptied first. `track` refers to this same list,
      // which means the loops below examine the track as reloaded from its text.
      level->listCurr.clear();
      level->addMappFromString(text);
      EXPECT_EQ(Codes(), codes);

      std::set<const ItemMapModel*> seen;
      int total = 0;
      for (size_t i = 0; i < track.size(); ++i) {
        const ItemMapModel* m = track[i].get();
        ASSERT_NE(m, nullptr);
        if (m->type == Map_item_type::Module_empty2) {
          // The `continue` keeps the first position from reading track[i - 1], which would be out
          // of range.
          if (i == 0 || i + 1 == track.size()) {
            ADD_FAILURE() << "a filler at an end of the road: " << text;
            continue;
          }
          EXPECT_NE(track[i - 1]->type, Map_item_type::Module_empty2) << text;
          continue;
        }
        // Fillers never get here: they all share one code and may repeat, while any other module
        // may appear once.
        EXPECT_TRUE(seen.insert(m).second) << "module drawn twice: " << text;
        total += m->lenght;
      }
      EXPECT_GE(total, MinTrackLength(lvl)) << text;
    }
    ASSERT_GE(level->idxCastleCurr, 0);
    ASSERT_LT(level->idxCastleCurr, static_cast<int>(level->listCastle.size()));
    // There is one position per module, fillers included. Strictly rising values mean that no two
    // modules start at the same place, and the castle has to lie beyond the last start.
    ASSERT_EQ(level->placedModuleZ.size(), track.size());
    for (size_t i = 1; i < track.size(); ++i)
      EXPECT_GT(level->placedModuleZ[i], level->placedModuleZ[i - 1]);
    ASSERT_TRUE(level->castleZ.has_value());
    EXPECT_GT(*level->castleZ, level->placedModuleZ.back());
  }

  void CheckArmy(int lvl) {
    ASSERT_FALSE(level->ListEnemys.empty());
    int bosses = 0;
    for (const BaseEnemyObj& r : level->ListEnemys) {
      EXPECT_TRUE(std::isfinite(r.blood) && r.blood > 0);
      EXPECT_TRUE(std::isfinite(r.power) && r.power > 0);
      EXPECT_TRUE(std::isfinite(r.armor) && r.armor > 0);
      bosses += r.typeEnemy == 1;
    }
    // Type 1 marks a boss, and exactly one is due on every third level: level 6 has one, level 7
    // none.
    EXPECT_EQ(bosses, lvl % 3 == 0 ? 1 : 0);
    EXPECT_LE(level->ListEnemys.size(), 41u);
    EXPECT_TRUE(std::isfinite(level->alliesInfo.blood) && std::isfinite(level->alliesInfo.power));
    JsonDecoder decoder;
    EXPECT_TRUE(decoder.DecodeText(PlayerPrefsUtil::memdataenemy.get()).IsObject());
  }
};

TEST_F(LevelSweepTest, EveryLevelFindsEnoughModulesAndGetsAWholeTrack) {
  const int seeds = SeedsPerLevel();
  for (int lvl = 1; lvl <= 200; ++lvl) {
    for (int seed = 1; seed <= seeds; ++seed) {
      for (bool replay : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << "level " << lvl << " seed " << seed << (replay ? " replay" : ""));
        // Level 12 with seed 3 runs on 12003. The first visit and the replay share the value, and
        // no two pairs collide while there are at most 1000 seeds.
        Random::SetReplaySeed(static_cast<uint64_t>(lvl * 1000 + seed));
        PlayerPrefsUtil::Level = lvl;
        // Saved state from the previous round is wiped, else TryLevel could reload it instead of
        // generating. The -2 says that no bonus map is due.
        PlayerPrefsUtil::MemMapgen = "";
        PlayerPrefsUtil::memdataenemy = "";
        PlayerPrefsUtil::memCastleCurr = -1;
        PlayerPrefsUtil::memIdxbonusMap = -2;
        PlayerPrefsUtil::IsSecondPlay = replay ? 1 : 0;
        // Both hard-end counters cycle through 0 to 4, shifted by two so that they differ within a
        // round.
        PlayerPrefsUtil::Count4Hard3 = seed % 5;
        PlayerPrefsUtil::Count4Hard4 = (seed + 2) % 5;
        PlayerPrefsUtil::enemyLvPower = 1 + lvl / 4;
        PlayerPrefsUtil::enemyLvArmor = 1 + lvl / 5;
        level->listCurr.clear();
        level->idxCastleCurr = -1;
        level->TryLevel(lvl, false);
        // The count is not reset between rounds, so the first empty draw ends the whole test.
        ASSERT_EQ(level->emptyDraws, 0);
        CheckTrack(lvl, replay);
        CheckArmy(lvl);
      }
    }
    Flush();
  }
}

TEST_F(LevelSweepTest, EveryBonusLevelHasItsMap) {
  // Levels 4, 7, 10 and so on up to 199 are those preceded by a bonus map; -1 marks one as due but
  // not yet chosen.
  for (int lvl = 4; lvl <= 200; lvl += 3) {
    SCOPED_TRACE(lvl);
    PlayerPrefsUtil::Level = lvl;
    PlayerPrefsUtil::memIdxbonusMap = -1;
    level->TryLevel(lvl, false);
    ASSERT_EQ(level->listCurr.size(), 1u);
    const int b = PlayerPrefsUtil::memIdxbonusMap;
    ASSERT_GE(b, 0);
    ASSERT_LT(b, static_cast<int>(level->mapItemBonus.size()));
    EXPECT_EQ(&level->listCurr[0]->gameObject(), level->mapItemBonus[b].get());
    EXPECT_FALSE(level->castleZ.has_value());
    Flush();
  }
}

}  // namespace
}  // namespace ml::testing
