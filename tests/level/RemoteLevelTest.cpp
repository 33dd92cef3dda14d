// Per-level tracks and armies from the remote configuration, copied into the store.
#include "level/LevelFixture.h"

namespace ml::testing {
namespace {

using RemoteLevelTest = LevelTest;

std::string Stored(const std::string& key) {
  return PlayerPrefs::KindOf(key) == StoreKind::Text ? PlayerPrefs::GetString(key, "") : "<none>";
}

TEST_F(RemoteLevelTest, TracksAreStoredUnderTheLevelNumberOfTheirMember) {
  // The key is rebuilt from the parsed number, so "level_+7" lands under 7. Trailing characters
  // disqualify a name: "level_3 " comes last, and its "h" would replace the track of level 3 if
  // the blank were accepted.
  LevelController::parLevelMaps(
      R"({"level_3":"2005,0,1000,2012","level_":"a","level_abc":"b","level_4x":"c","level_-2":"d",)"
      R"("level_+7":"e","other":"f","Level_8":"g","level_12":"1000,1001","level_3 ":"h"})");
  EXPECT_EQ(Stored("cf_map_level_3"), "2005,0,1000,2012");
  EXPECT_EQ(Stored("cf_map_level_12"), "1000,1001") << "stored as is; the loader judges it";
  EXPECT_EQ(Stored("cf_map_level_-2"), "d");
  EXPECT_EQ(Stored("cf_map_level_7"), "e");
  for (const char* key : {"cf_map_level_", "cf_map_level_abc", "cf_map_level_4", "cf_map_level_8",
                          "cf_map_level_+7", "cf_map_level_4x"})
    EXPECT_EQ(Stored(key), "<none>") << key;
}

// Members are handled in order, so what precedes the wrong one stays stored and what follows is
// not reached.
TEST_F(RemoteLevelTest, AMemberOfTheWrongKindStopsTheIngestionThere) {
  LevelController::parLevelMaps(
      R"({"level_1":"1000,1001,1002","level_2":5,"level_3":"1000,1001"})");
  EXPECT_EQ(Stored("cf_map_level_1"), "1000,1001,1002");
  EXPECT_EQ(Stored("cf_map_level_3"), "<none>");

  // An object without any known member is normally stored as "{}", so the missing key of level 3
  // shows that reading stopped at level 2.
  LevelController::parInfoArmy(
      R"({"level_1":{"allies":{"blood":1,"power":2,"armor":3}},"level_2":"x","level_3":{}})");
  EXPECT_EQ(Stored("cf_army_level_1"), R"({"allies":{"blood":1,"power":2,"armor":3}})");
  EXPECT_EQ(Stored("cf_army_level_3"), "<none>");

  // The boss of level 4 is valid and read first, yet nothing is stored for that level: an army is
  // written only after all its members have been read.
  LevelController::parInfoArmy(
      R"({"level_4":{"boss":{"blood":1,"power":2,"armor":3},"enemys":7},"level_5":{}})");
  EXPECT_EQ(Stored("cf_army_level_4"), "<none>");
  EXPECT_EQ(Stored("cf_army_level_5"), "<none>");
}

TEST_F(RemoteLevelTest, ShortOrBrokenTextsChangeNothing) {
  // Both parsers get the same texts: empty, without members, a name without a value, an array, an
  // unclosed object and plain words.
  for (const char* text : {"", "{}", "{\"level_1\"}", "[\"level_1\",\"2000,2001,2002\"]",
                           "{\"level_1\":\"2000,2001,2002\"", "not json, but long"}) {
    SCOPED_TRACE(text);
    LevelController::parLevelMaps(text);
    LevelController::parInfoArmy(text);
    EXPECT_EQ(Stored("cf_map_level_1"), "<none>");
    EXPECT_EQ(Stored("cf_army_level_1"), "<none>");
  }
}

TEST_F(RemoteLevelTest, ArmiesAreRebuiltAsOneLineInTheOrderOfTheirMembers) {
  // Groups keep the order in which they arrive, but the numbers inside a group come out in a fixed
  // order. Unknown members are dropped, missing numbers become 0, and a count of 6.0 is written as
  // 6.
  LevelController::parInfoArmy(
      R"({"level_3": {"enemys": {"count": 6.0, "blood": 11, "power": 11, "armor": 1},)"
      R"( "boss": {"blood": 88, "power": 88, "armor": 1.5}},)"
      R"("level_4": {"note": "x", "allies": {"armor": 0.1, "blood": 24.428572, "power": 1e8},)"
      R"( "boss": {"power": 2}},)"
      R"("level_5": {"colour": {"r": 1}},)"
      R"("level_6": {"enemys": {"count": 70000, "blood": 1, "power": 1, "armor": 1}}})");
  EXPECT_EQ(
      Stored("cf_army_level_3"),
      R"({"enemys":{"count":6,"blood":11,"power":11,"armor":1},"boss":{"blood":88,"power":88,"armor":1.5}})");
  // Numbers are written with at most seven significant digits, so 24.428572 becomes 24.42857, and
  // 1e8 takes the exponent form 1E+08.
  EXPECT_EQ(
      Stored("cf_army_level_4"),
      R"({"allies":{"blood":24.42857,"power":1E+08,"armor":0.1},"boss":{"blood":0,"power":2,"armor":0}})");
  EXPECT_EQ(Stored("cf_army_level_5"), "{}");
  // A count of 70000 is held to 32767, the largest signed 16-bit value.
  EXPECT_EQ(Stored("cf_army_level_6"),
            R"({"enemys":{"count":32767,"blood":1,"power":1,"armor":1}})");
}

TEST_F(RemoteLevelTest, ASecondDeliveryOverwritesTheLevelsItNamesOnly) {
  LevelController::parInfoArmy(
      R"({"level_1":{"boss":{"blood":1,"power":1,"armor":1}},"level_2":{"boss":{"blood":2,"power":2,"armor":2}}})");
  // Level 1 is not named in the second text and must keep its army.
  LevelController::parInfoArmy(R"({"level_2":{"boss":{"blood":5,"power":5,"armor":5}}})");
  EXPECT_EQ(Stored("cf_army_level_1"), R"({"boss":{"blood":1,"power":1,"armor":1}})");
  EXPECT_EQ(Stored("cf_army_level_2"), R"({"boss":{"blood":5,"power":5,"armor":5}})");
}

TEST_F(RemoteLevelTest, TheNextGeneratedLevelUsesWhatArrived) {
  UseGameContent();
  LevelController::parLevelMaps(R"({"level_12":"2003,2004,0,1002,2009"})");
  LevelController::parInfoArmy(
      R"({"level_12":{"enemys":{"count":3,"blood":40,"power":41,"armor":2},"allies":{"blood":20,"power":21,"armor":1}},)"
      R"("level_13":{"weather":"rain"}})");
  PlayerPrefsUtil::Level = 12;
  // The store holds no saved track or army yet, so the loader gets as far as the remote texts. A
  // count of 3 becomes three separate records.
  level->TryLevel(12, false);
  EXPECT_EQ(Codes(), (std::vector<int>{2003, 2004, 0, 1002, 2009}));
  ASSERT_EQ(level->ListEnemys.size(), 3u);
  EXPECT_EQ(level->ListEnemys[0].blood, 40);
  EXPECT_EQ(level->alliesInfo.power, 21);

  // "{}" is no army: level 13 is generated.
  PlayerPrefsUtil::Level = 13;
  // The saved army and the track in memory are cleared so that neither stands in for level 13,
  // whose remote text then has to be judged.
  PlayerPrefsUtil::memdataenemy = "";
  level->listCurr.clear();
  level->TryLevel(13, false);
  EXPECT_EQ(Stored("cf_army_level_13"), "{}");
  // Eighteen fighters can only come from the generator; the remote army of level 12 had three.
  EXPECT_EQ(level->ListEnemys.size(), 18u);
}

}  // namespace
}  // namespace ml::testing
