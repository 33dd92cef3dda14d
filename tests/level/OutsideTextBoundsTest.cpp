// Tracks and armies from outside (the store, the remote configuration) are held to what a
// level can play: a longer text is refused with a log line and the level is built as if it
// were absent, so a huge text can cost neither minutes nor gigabytes.
#include <string>
#include <vector>

#include "level/LevelFixture.h"
#include "level/LevelLimits.h"

namespace ml::testing {
namespace {

std::string TrackOf(int n, int code = 2001) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(code + i % 10);
  return s;
}

class BoundsTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    UseBareLevel(4);
    SetLists(Many(4), Many(16), Many(2));
    PlayerPrefsUtil::Level = 12;
    level->idxCastleCurr = 0;
  }
};

struct TrackCase {
  const char* name;
  std::string text;
  bool played;  // the text itself becomes the track
};

std::vector<TrackCase> TrackCases() {
  std::string padded = TrackOf(20);
  padded += std::string(kMaxTrackText, ' ');
  return {
      {"as many modules as a level takes", TrackOf(kMaxTrackModules), true},
      {"one module more", TrackOf(kMaxTrackModules + 1), false},
      {"10,000 modules", TrackOf(10000), false},
      {"a few modules in a text too long", padded, false},
  };
}

TEST_F(BoundsTest, ASavedOrRemoteTrackLongerThanALevelIsRefusedAndTheLevelGenerated) {
  for (const bool remote : {false, true}) {
    for (const TrackCase& c : TrackCases()) {
      SCOPED_TRACE(std::string(remote ? "remote: " : "saved: ") + c.name);
      log.Clear();
      level->listCurr.clear();
      PlayerPrefsUtil::MemMapgen = remote ? "" : c.text;
      PlayerPrefs::SetString(PlayerPrefsUtil::RemoteMapKey(12), remote ? c.text : "");
      level->LoadMapifHasGen(12);
      if (c.played) {
        EXPECT_EQ(level->listCurr.size(), static_cast<size_t>(kMaxTrackModules));
        EXPECT_EQ(level->TrackText(), c.text);
        continue;
      }
      EXPECT_TRUE(log.Contains(LogLevel::Warning, "longer than a level can play") ||
                  log.Contains(LogLevel::Warning, "more than a level can play"));
      EXPECT_GE(level->listCurr.size(), 4u) << "generated";
      EXPECT_LE(level->listCurr.size(), 23u);
      // What is saved is the generated track, so the next launch does not read the text again.
      EXPECT_EQ(PlayerPrefsUtil::MemMapgen.get(), level->TrackText());
    }
  }
}

TEST_F(BoundsTest, AnAppendedTrackIsTakenWholeOrNotAtAll) {
  level->listCurr.clear();
  level->addMappFromString(TrackOf(kMaxTrackModules + 1));
  EXPECT_TRUE(level->listCurr.empty());
}

std::string SavedArmy(int records, const std::string& padding = "") {
  std::string s = "{\"enemys\":[";
  for (int i = 0; i < records; ++i)
    s += std::string(i ? "," : "") +
         "{\"typeEnemy\":0,\"blood\":11,\"power\":11,\"armor\":1,\"originBlood\":11}" + padding;
  return s + "],\"allies\":{\"blood\":10,\"power\":10,\"armor\":1,\"originBlood\":0}}";
}

std::string LevelArmy(int count, bool boss) {
  std::string s =
      "{\"enemys\":{\"count\":" + std::to_string(count) + ",\"blood\":5,\"power\":5,\"armor\":1}";
  if (boss) s += ",\"boss\":{\"blood\":50,\"power\":50,\"armor\":2}";
  return s + "}";
}

struct ArmyCase {
  const char* name;
  bool saved;  // the saved army, else the level's remote army
  std::string text;
  size_t fighters;  // 0: refused, the level gets a generated army
};

TEST_F(BoundsTest, ASavedOrRemoteArmyLargerThanALevelIsRefusedAndTheArmyGenerated) {
  const ArmyCase cases[] = {
      {"saved, as many as a level takes", true, SavedArmy(kMaxArmyFighters), kMaxArmyFighters},
      {"saved, one more", true, SavedArmy(kMaxArmyFighters + 1), 0},
      {"saved, few records in a text too long", true, SavedArmy(3, std::string(6000, ' ')), 0},
      {"remote, as many as a level takes", false, LevelArmy(kMaxArmyFighters - 1, true),
       kMaxArmyFighters},
      {"remote, one more with the boss", false, LevelArmy(kMaxArmyFighters, true), 0},
      {"remote, 32767 soldiers", false, LevelArmy(32767, false), 0},
  };
  for (const ArmyCase& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    level->ListEnemys.clear();
    PlayerPrefsUtil::memdataenemy = c.saved ? c.text : "";
    PlayerPrefs::SetString(PlayerPrefsUtil::RemoteArmyKey(12), c.saved ? "" : c.text);
    level->LoadArmyIfHasGen(12);
    if (c.fighters) {
      EXPECT_EQ(level->ListEnemys.size(), c.fighters);
      continue;
    }
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "than a level can play"));
    EXPECT_GE(level->ListEnemys.size(), 1u) << "generated";
    EXPECT_LE(level->ListEnemys.size(), 41u);
    EXPECT_EQ(PlayerPrefsUtil::memdataenemy.get(), level->ArmyText());
  }
}

TEST_F(BoundsTest, RemoteTextsTooLongForALevelAreNotStored) {
  const std::string maps =
      "{\"level_12\":\"" + TrackOf(10000) + "\",\"level_13\":\"" + TrackOf(5) + "\"}";
  LevelController::parLevelMaps(maps);
  EXPECT_EQ(PlayerPrefs::GetString(PlayerPrefsUtil::RemoteMapKey(12), "none"), "none");
  EXPECT_EQ(PlayerPrefs::GetString(PlayerPrefsUtil::RemoteMapKey(13), "none"), TrackOf(5));

  // A remote value far longer than the levels of any game need is not read at all.
  std::string huge = "{";
  for (int n = 1; huge.size() <= kMaxRemoteLevelsText; ++n)
    huge += "\"level_" + std::to_string(100 + n) + "\":\"" + TrackOf(5) + "\",";
  huge += "\"level_99\":\"" + TrackOf(5) + "\"}";
  LevelController::parLevelMaps(huge);
  EXPECT_EQ(PlayerPrefs::GetString(PlayerPrefsUtil::RemoteMapKey(101), "none"), "none");
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "ignored"));

  // Remote armies are stored as they come; it is the loader that refuses a large one.
  LevelController::parInfoArmy("{\"level_15\":" + LevelArmy(32767, false) + "}");
  EXPECT_EQ(PlayerPrefs::GetString(PlayerPrefsUtil::RemoteArmyKey(15), "none"),
            R"({"enemys":{"count":32767,"blood":5,"power":5,"armor":1}})");
}

}  // namespace
}  // namespace ml::testing
