// The army of a level: the generator, its sources, the saved text and the enemy-level catch-up.
#include <cmath>
#include <filesystem>

#include "core/JsonDecoder.h"
#include "level/LevelFixture.h"
#include "platform/resources.h"

namespace ml::testing {
namespace {

using ArmyTest = LevelTest;

// Checks the army of a level from creation to reuse, by calling the level object directly and
// comparing its records, its allies' values and its saved text. The tests share one pattern: put
// player values or army texts into the stored preferences, generate or load, then compare
// ListEnemys, alliesInfo and memdataenemy. Loading tries the saved army, then the remote one, then
// a built-in file, and falls back to the generator. Whatever it finds outside the save is written
// back, so a test that loads twice must clear memdataenemy to reach a later source again.
struct Stats {
  float blood, power, armor;
};

// originBlood is compared with s.blood, so this fits only records at full blood. A hurt fighter,
// with blood below originBlood, has to be compared field by field.
void ExpectRecord(const BaseEnemyObj& r, int type, Stats s) {
  EXPECT_EQ(r.typeEnemy, type);
  EXPECT_FLOAT_EQ(r.blood, s.blood);
  EXPECT_FLOAT_EQ(r.power, s.power);
  EXPECT_FLOAT_EQ(r.armor, s.armor);
  EXPECT_FLOAT_EQ(r.originBlood, s.blood);
}

// originBlood is left out on purpose of the comparison: loading keeps whatever value the allies
// had before, so tests that care about it check it themselves.
void ExpectAllies(const BaseEnemyObj& a, Stats s) {
  EXPECT_FLOAT_EQ(a.blood, s.blood);
  EXPECT_FLOAT_EQ(a.power, s.power);
  EXPECT_FLOAT_EQ(a.armor, s.armor);
}

// Generates level `lvl` under successive seeds until the army has `size` records.
bool GenerateWithSize(LevelController& level, int lvl, size_t size) {
  // Each pass reseeds before generating, so a given seed repeats its army. The search stops at the
  // first match and leaves that army in the level, which is what callers go on to examine. The
  // player values must be stored before the call, because GenEnemy runs under them.
  for (int seed = 1; seed < 500; ++seed) {
    Random::SetReplaySeed(static_cast<uint64_t>(seed));
    level.GenEnemy(lvl);
    if (level.ListEnemys.size() == size) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// The generator

TEST_F(ArmyTest, Level1IsSixSoldiersOf11AgainstAlliesOf10) {
  PlayerPrefsUtil::Level = 1;
  level->GenEnemy(1);
  // The soldier count follows level + 5, here 1 + 5 = 6. The same sum gives 21 at level 16 and 25
  // at level 20.
  ASSERT_EQ(level->ListEnemys.size(), 6u);
  for (const BaseEnemyObj& r : level->ListEnemys) ExpectRecord(r, 0, {11, 11, 1});
  ExpectAllies(level->alliesInfo, {10, 10, 1});
}

TEST_F(ArmyTest, TheEnemyLevelsRaiseEverySoldier) {
  PlayerPrefsUtil::enemyLvPower = 3;
  PlayerPrefsUtil::enemyLvArmor = 2;
  level->GenEnemy(1);
  // Against the plain level 1 soldier of 11, 11, 1, an enemy power level of 3 gives 13 and an
  // armor level of 2 gives blood 12 and armor 2: each level above the first adds one.
  for (const BaseEnemyObj& r : level->ListEnemys) ExpectRecord(r, 0, {12, 13, 2});
}

TEST_F(ArmyTest, Level3IsOneBossOf88) {
  struct Case {
    int typeBattleFight;
    float power;
  };
  // The boss carries the blood of the 3 + 5 = 8 soldiers it stands for, 8 x 11 = 88. Its power is
  // the full 88 only for fight type 1; types 0 and 2 take 80 % of it, 88 x 0.8 = 70.4.
  for (const Case c : {Case{1, 88}, Case{0, 70.4f}, Case{2, 70.4f}}) {
    PlayerPrefsUtil::TypeBattleFight = c.typeBattleFight;
    level->GenEnemy(3);
    ASSERT_EQ(level->ListEnemys.size(), 1u);
    ExpectRecord(level->ListEnemys[0], 1, {88, c.power, 1.5f});
    ExpectAllies(level->alliesInfo, {10, 10, 1});
  }
}

TEST_F(ArmyTest, FromLevel36AtMost41BodiesHoldTheStrengthOfLevelPlus5Soldiers) {
  PlayerPrefsUtil::Level = 40;
  // The body count is drawn at random, so the seed search fixes it at 35 before exact values can
  // be compared.
  ASSERT_TRUE(GenerateWithSize(*level, 40, 35));
  float total = 0;
  for (const BaseEnemyObj& r : level->ListEnemys) {
    // Level 40 stands for 45 soldiers of 19. With 35 bodies, the strength of the 10 missing ones
    // is shared out: 19 + 190 / 35 = 24.43 each, which keeps the total at 45 x 19 = 855.
    ExpectRecord(r, 0, {19 + 10.f * 19 / 35, 19 + 10.f * 19 / 35, 5});
    total += r.blood;
  }
  EXPECT_NEAR(total, 45 * 19, 0.01);
  EXPECT_NEAR(level->ListEnemys[0].blood, 24.43, 0.005);
  // E = 28 x 10; n = 35; the ratios stay under 1.65, so nothing is raised.
  ExpectAllies(level->alliesInfo, {(855.f - 280 + 5) / 35, (855.f - 280) / 35, 5});

  // Over many draws: 35 to 41 bodies, or two thirds of that for 30 % of the levels.
  int reduced = 0;
  for (int seed = 1; seed <= 600; ++seed) {
    Random::SetReplaySeed(static_cast<uint64_t>(seed));
    level->GenEnemy(40);
    const size_t n = level->ListEnemys.size();
    // Two thirds of 35 to 41, cut to whole numbers, is 23 to 27. The two ranges do not meet, so n
    // < 35 is enough to tell a reduced army from a full one.
    EXPECT_TRUE((n >= 35 && n <= 41) || (n >= 23 && n <= 27)) << n;
    reduced += n < 35;
  }
  // The seeds are fixed, so the measured share is the same on every run. The margin allows for the
  // spread of 600 draws; changing the order or number of random draws in the generator can move
  // the result within it.
  EXPECT_NEAR(reduced / 600.0, 0.30, 0.05);
}

TEST_F(ArmyTest, Levels15To24LoseAThirdOfTheirSoldiersOneTimeInFive) {
  int reduced = 0;
  for (int seed = 1; seed <= 600; ++seed) {
    Random::SetReplaySeed(static_cast<uint64_t>(seed));
    level->GenEnemy(16);  // 21 soldiers, or 14
    const size_t n = level->ListEnemys.size();
    // Two thirds of 21 is exactly 14, so no other size is possible and counting the 14s gives the
    // share of reduced levels.
    EXPECT_TRUE(n == 21 || n == 14) << n;
    reduced += n == 14;
  }
  EXPECT_NEAR(reduced / 600.0, 0.20, 0.05);
  // Level 14 is just below the range, so its 14 + 5 = 19 soldiers must appear for each seed, not
  // merely on average.
  for (int seed = 1; seed <= 100; ++seed) {
    Random::SetReplaySeed(static_cast<uint64_t>(seed));
    level->GenEnemy(14);
    EXPECT_EQ(level->ListEnemys.size(), 19u) << "never below level 15";
  }
}

// The allies get the enemies' total strength minus E, which is ten times the expected upgrade
// level, divided by the number of soldiers; blood gets 5 more. At level 20 that is (375 - 160 + 5)
// / 25 = 8.8 blood and 215 / 25 = 8.6 power. With IsUpInfoAlly set, allies too weak for the ratio
// are raised: 15 / 8.8 is above 1.4, so they become 15 / 1.4 = 10.71.
TEST_F(ArmyTest, AlliesAboveLevel15FollowWhatThePlayerIsExpectedToHaveUpgraded) {
  struct Case {
    const char* what;
    int level, storedLevel, upInfoAlly, typeBattleFight;
    size_t soldiers;
    Stats allies;
  };
  const Case cases[] = {
      // Level 20: 25 soldiers of 15; E = 16 x 10.
      {"soldiers", 20, 20, 0, 1, 25, {(375.f - 160 + 5) / 25, (375.f - 160) / 25, 3}},
      {"soldiers raised to 1 / 1.4", 20, 20, 1, 1, 25, {15 / 1.4f, 15 / 1.4f, 3}},
      {"a third fewer soldiers", 20, 20, 0, 1, 16, {(240.f - 160 + 5) / 16, (240.f - 160) / 16, 3}},
      {"early player", 20, 5, 1, 1, 25, {0.9f * 14, 0.9f * 14, 0.9f * 3}},
      // Level 21: a boss of 26 x 15 = 390; n = 26; armour 21 / 10 + 1.
      {"boss", 21, 21, 0, 1, 1, {(390.f - 160 + 5) / 26, (390.f - 160) / 26, 3}},
      {"boss raised", 21, 21, 1, 1, 1, {15 / 1.4f, 15 / 1.4f, 3}},
      {"boss, free fight",
       21,
       21,
       0,
       0,
       1,
       {(390.f - 160 + 5) / 26, (312.f - 160) * 1.25f / 26, 3}},
      // From level 25 the ratio is capped at 1.65: 30 soldiers of 15, E = 200.
      {"cap 1.65", 25, 25, 1, 1, 30, {15 / 1.65f, 15 / 1.65f, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The stored player level and the generated level are separate inputs. The "early player" case
    // generates level 20 while level 5 is stored, and gets nine tenths of 14, 14 and 3 instead of
    // the usual sum.
    PlayerPrefsUtil::Level = c.storedLevel;
    PlayerPrefsUtil::IsUpInfoAlly = c.upInfoAlly;
    PlayerPrefsUtil::TypeBattleFight = c.typeBattleFight;
    // The wanted size also picks the branch: 25 is the full army of level 20 and 16 the reduced
    // one, two thirds of 25 cut down. For a boss level the size is 1, though the sums still divide
    // by 26.
    ASSERT_TRUE(GenerateWithSize(*level, c.level, c.soldiers));
    ExpectAllies(level->alliesInfo, c.allies);
  }
}

TEST_F(ArmyTest, TheExpectedUpgradeLevelIsFourPiecesThatJoin) {
  // The results are whole numbers that never fall as the level rises. They feed the sums of the
  // other tests: level 25 gives 20, hence E = 200, and level 40 gives 28, hence E = 280.
  const std::pair<int, int> cases[] = {{1, 0},   {2, 1},   {10, 8},  {24, 19}, {25, 20},
                                       {30, 24}, {31, 24}, {40, 28}, {50, 33}, {51, 34},
                                       {80, 42}, {81, 43}, {84, 44}, {100, 48}};
  for (auto [lvl, expected] : cases)
    EXPECT_EQ(LevelController::getRequireLvPlayer(lvl), expected) << "level " << lvl;
}

// ---------------------------------------------------------------------------------------------
// Texts and sources

TEST_F(ArmyTest, TheSavedArmyTextHasItsMembersInOrderWithNoSpaces) {
  PlayerPrefsUtil::Level = 1;
  level->GenEnemy(1);
  // Two records are enough to show the comma between them and keep the expected text short.
  level->ListEnemys.resize(2);
  // A fraction that differs from the blood of 10 shows that originBlood is written from its own
  // field.
  level->alliesInfo.originBlood = 12.5f;
  level->SaveListInfo4Battle();
  EXPECT_EQ(
      PlayerPrefsUtil::memdataenemy.get(),
      "{\"enemys\":[{\"typeEnemy\":0,\"blood\":11,\"power\":11,\"armor\":1,\"originBlood\":11},"
      "{\"typeEnemy\":0,\"blood\":11,\"power\":11,\"armor\":1,\"originBlood\":11}],"
      "\"allies\":{\"blood\":10,\"power\":10,\"armor\":1,\"originBlood\":12.5}}");
  // An empty army still writes its "enemys" member, as an empty array.
  level->ListEnemys.clear();
  EXPECT_EQ(
      level->ArmyText(),
      "{\"enemys\":[],\"allies\":{\"blood\":10,\"power\":10,\"armor\":1,\"originBlood\":12.5}}");
  // Numbers are written with at most seven significant digits, so 24.428572 becomes 24.42857,
  // whole values carry no decimal point and large ones take the E+07 form. Saved texts are
  // compared as strings, so a change of number format breaks these tests.
  EXPECT_EQ(
      BaseEnemyObj({1, 24.428572f, 0.1f, 1.5f, 1e7f}).toString(),
      "{\"typeEnemy\":1,\"blood\":24.42857,\"power\":0.1,\"armor\":1.5,\"originBlood\":1E+07}");
}

TEST_F(ArmyTest, SavingAndLoadingGivesBackTheSameArmy) {
  PlayerPrefsUtil::Level = 40;
  ASSERT_TRUE(GenerateWithSize(*level, 40, 35));
  // An extra boss with uneven fractions and blood below its originBlood makes the loaded army
  // differ from anything the generator would give, so a fall back to the generator could not pass
  // unseen.
  level->ListEnemys.push_back({1, 333.3333f, 1.0f / 3, 2, 400});
  level->ListEnemys[3].blood = 7.25f;  // a fighter hurt in an earlier battle
  level->alliesInfo.originBlood = 3;
  const std::vector<BaseEnemyObj> before = level->ListEnemys;
  const BaseEnemyObj allies = level->alliesInfo;
  level->SaveListInfo4Battle();
  const std::string text = PlayerPrefsUtil::memdataenemy;

  level->ListEnemys.clear();
  // The old values are wiped so that the ones found later must come from the text. originBlood is
  // set to 3 again by hand, since loading leaves it alone and the final text comparison needs it.
  level->alliesInfo = {0, 0, 0, 0, 3};  // the allies' originBlood is not part of loading
  level->LoadArmyIfHasGen(40);
  ASSERT_EQ(level->ListEnemys.size(), before.size());
  // Seven significant digits: the values come back to within a float's last bits.
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(level->ListEnemys[i].typeEnemy, before[i].typeEnemy);
    EXPECT_FLOAT_EQ(level->ListEnemys[i].blood, before[i].blood);
    EXPECT_FLOAT_EQ(level->ListEnemys[i].power, before[i].power);
    EXPECT_FLOAT_EQ(level->ListEnemys[i].armor, before[i].armor);
    EXPECT_FLOAT_EQ(level->ListEnemys[i].originBlood, before[i].originBlood);
  }
  EXPECT_FLOAT_EQ(level->alliesInfo.blood, allies.blood);
  EXPECT_FLOAT_EQ(level->alliesInfo.power, allies.power);
  EXPECT_FLOAT_EQ(level->alliesInfo.armor, allies.armor);
  // Loading from the save must not rewrite it; only an army taken from another source is stored.
  EXPECT_EQ(PlayerPrefsUtil::memdataenemy.get(), text) << "loading saves nothing";
  EXPECT_EQ(level->ArmyText(), text) << "and saving again writes the same text";
}

TEST_F(ArmyTest, ASavedRecordWithoutOriginBloodStartsAtFullBlood) {
  PlayerPrefsUtil::memdataenemy =
      R"({"enemys":[{"typeEnemy":1,"blood":50,"power":6,"armor":2},{"blood":4}],"allies":{"blood":9}})";
  level->alliesInfo = {0, 1, 2, 3, 44};
  level->LoadArmyIfHasGen(5);
  ASSERT_EQ(level->ListEnemys.size(), 2u);
  ExpectRecord(level->ListEnemys[0], 1, {50, 6, 2});
  // Members missing from a record read as zero, and a missing originBlood takes the record's
  // blood, here 4.
  ExpectRecord(level->ListEnemys[1], 0, {4, 0, 0});
  EXPECT_EQ(level->alliesInfo.blood, 9);
  // The text names only the allies' blood. Their originBlood keeps the 44 it had before loading.
  EXPECT_EQ(level->alliesInfo.originBlood, 44);
}

TEST_F(ArmyTest, TheFirstSourceThatAppliesWins) {
  const std::string remote =
      R"({"boss":{"blood":100,"power":20,"armor":3},"enemys":{"count":3,"blood":5,"power":6,"armor":7},)"
      R"("allies":{"blood":8,"power":9,"armor":1.5},"other":{"count":50}})";
  PlayerPrefs::SetString(PlayerPrefsUtil::RemoteArmyKey(4), remote);
  level->LoadArmyIfHasGen(4);
  // In this form each member describes a group: "boss" without a count gives one record of type 1,
  // and "enemys" gives its count of type 0. The "other" member is ignored, or its 50 would show up
  // here.
  ASSERT_EQ(level->ListEnemys.size(), 4u);
  ExpectRecord(level->ListEnemys[0], 1, {100, 20, 3});  // in the order of the members
  for (int i = 1; i <= 3; ++i) ExpectRecord(level->ListEnemys[i], 0, {5, 6, 7});
  ExpectAllies(level->alliesInfo, {8, 9, 1.5f});
  const std::string saved = PlayerPrefsUtil::memdataenemy;
  EXPECT_EQ(saved, level->ArmyText());

  // Once saved, the saved army wins over the remote one, whatever the remote says now.
  PlayerPrefs::SetString(PlayerPrefsUtil::RemoteArmyKey(4),
                         R"({"enemys":{"count":9,"blood":1,"power":1,"armor":1}})");
  // The remote text now asks for 9 enemies, so finding 4 proves that the saved army was read
  // first.
  level->LoadArmyIfHasGen(4);
  EXPECT_EQ(level->ListEnemys.size(), 4u);
  EXPECT_EQ(PlayerPrefsUtil::memdataenemy.get(), saved);
}

TEST_F(ArmyTest, TextsShorterThan11CharactersCountAsAbsent) {
  // The longest of these texts has 10 characters, one short of the limit. It is valid JSON, so its
  // length alone rules it out.
  for (const char* shortText : {"{}", "", "{\"boss\":1}"}) {
    SCOPED_TRACE(shortText);
    // Set again on every pass, because the load before it stored the generated army, which would
    // otherwise be found first.
    PlayerPrefsUtil::memdataenemy = shortText;
    PlayerPrefs::SetString(PlayerPrefsUtil::RemoteArmyKey(1), shortText);
    level->LoadArmyIfHasGen(1);
    EXPECT_EQ(level->ListEnemys.size(), 6u) << "generated";
    EXPECT_EQ(PlayerPrefsUtil::memdataenemy.get(), level->ArmyText());
  }
}

TEST_F(ArmyTest, ALevelArmyWithOnlyAlliesHasNoEnemies) {
  PlayerPrefs::SetString(PlayerPrefsUtil::RemoteArmyKey(2),
                         R"({"allies":{"blood":30,"power":20,"armor":2}})");
  level->LoadArmyIfHasGen(2);
  // A readable army without enemies is accepted as it is and does not fall through to the
  // generator.
  EXPECT_TRUE(level->ListEnemys.empty());
  ExpectAllies(level->alliesInfo, {30, 20, 2});
  EXPECT_EQ(PlayerPrefsUtil::memdataenemy.get(),
            R"({"enemys":[],"allies":{"blood":30,"power":20,"armor":2,"originBlood":0}})");
}

TEST_F(ArmyTest, CountsAreRoundedAndHeldToSixteenBits) {
  // Halves go to the even neighbour: 2.5 gives 2 but 3.5 gives 4. Negative counts and counts
  // written as strings give no soldiers.
  const std::pair<const char*, size_t> cases[] = {{"6.0", 6}, {"2.5", 2},   {"3.5", 4},
                                                  {"-4", 0},  {"\"6\"", 0}, {"0", 0}};
  for (auto [count, expected] : cases) {
    SCOPED_TRACE(count);
    // Without this the army saved by the previous pass would win, and every case would see the
    // first count.
    PlayerPrefsUtil::memdataenemy = "";
    PlayerPrefs::SetString(
        PlayerPrefsUtil::RemoteArmyKey(2),
        std::string(R"({"enemys":{"count":)") + count + R"(,"blood":1,"power":1,"armor":1}})");
    level->LoadArmyIfHasGen(2);
    EXPECT_EQ(level->ListEnemys.size(), expected);
  }
}

TEST_F(ArmyTest, AnArmyTextThatIsNotJsonFallsBackAndIsReplaced) {
  // Both texts are longer than 10 characters, so they reach the JSON reader and fail there. Each
  // logs its own warning before the generator's six soldiers replace the broken save.
  PlayerPrefsUtil::memdataenemy = "{\"enemys\":[{\"typeEnemy\":0,";
  PlayerPrefs::SetString(PlayerPrefsUtil::RemoteArmyKey(1), "not json at all");
  level->LoadArmyIfHasGen(1);
  EXPECT_EQ(level->ListEnemys.size(), 6u);
  EXPECT_EQ(PlayerPrefsUtil::memdataenemy.get(), level->ArmyText());
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "saved army is not readable"));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "level army is not readable"));
}

// The built-in army files, from a folder of the tests' own.
class BuiltInArmyTest : public ArmyTest {
 protected:
  void SetUp() override {
    ArmyTest::SetUp();
    // The resource root is shared by the whole process, so it is remembered here and put back in
    // TearDown, or later tests would read this folder.
    previousRoot = Resources::Root();
    Resources::SetRoot(std::filesystem::path(ML_TEST_DATA_DIR) / "level");
  }
  void TearDown() override {
    Resources::SetRoot(previousRoot);
    ArmyTest::TearDown();
  }
  std::filesystem::path previousRoot;
};

TEST_F(BuiltInArmyTest, ALevelFileIsReadWhenThereIsOneAndNothingNewerIsStored) {
  level->LoadArmyIfHasGen(7);
  ASSERT_EQ(level->ListEnemys.size(), 5u);
  // The soldiers come before the boss here, while the remote army of another test has its boss
  // first: the order of the members in the text decides.
  for (int i = 0; i < 4; ++i) ExpectRecord(level->ListEnemys[i], 0, {9, 8, 2});
  ExpectRecord(level->ListEnemys[4], 1, {120.5f, 30, 4});
  ExpectAllies(level->alliesInfo, {11, 12, 1.25f});
  EXPECT_EQ(PlayerPrefsUtil::memdataenemy.get(), level->ArmyText());

  // A remote army for the level comes first.
  PlayerPrefsUtil::memdataenemy = "";
  PlayerPrefs::SetString(PlayerPrefsUtil::RemoteArmyKey(7),
                         R"({"enemys":{"count":2,"blood":1,"power":1,"armor":1}})");
  level->LoadArmyIfHasGen(7);
  EXPECT_EQ(level->ListEnemys.size(), 2u);
}

TEST_F(BuiltInArmyTest, AnEmptyBrokenOrMissingFileLeavesTheLevelToTheGenerator) {
  // Level8: "{}"; Level10: not JSON; Level11: none.
  const std::pair<int, size_t> cases[] = {{8, 13}, {10, 15}, {11, 16}};
  // The expected sizes are level + 5, the generator's count, so each of them shows that the file
  // supplied nothing.
  for (auto [lvl, soldiers] : cases) {
    SCOPED_TRACE(lvl);
    PlayerPrefsUtil::memdataenemy = "";
    level->LoadArmyIfHasGen(lvl);
    EXPECT_EQ(level->ListEnemys.size(), soldiers);
    EXPECT_EQ(PlayerPrefsUtil::memdataenemy.get(), level->ArmyText());
  }
}

// ---------------------------------------------------------------------------------------------
// After the battle

TEST_F(ArmyTest, TheBalancedValuesOfTheBattleReplaceEveryRecord) {
  level->GenEnemy(5);
  // The arguments run blood, armor, power, first for the allies and then for the enemies. Swapping
  // the last two of a group would show up, as all six numbers differ.
  level->afterEditInfo4Display(20, 3, 21, 30, 4, 31);
  for (const BaseEnemyObj& r : level->ListEnemys) ExpectRecord(r, 0, {30, 31, 4});
  ExpectAllies(level->alliesInfo, {20, 21, 3});
  EXPECT_EQ(level->alliesInfo.originBlood, 20);
  EXPECT_EQ(PlayerPrefsUtil::memdataenemy.get(), level->ArmyText());
}

TEST_F(ArmyTest, TheSurvivorsOfALostBattleAreTheNextArmy) {
  level->GenEnemy(5);
  // The first survivor has 2.5 blood left of 15. Both values must survive the save, so a lost
  // battle keeps the damage already done.
  const std::vector<BaseEnemyObj> survivors = {{0, 2.5f, 15, 1, 15}, {1, 40, 50, 3, 90}};
  level->ChangeEnemyListWhenLose(survivors);
  // The list is emptied so that the survivors can only come back from the saved text.
  level->ListEnemys.clear();
  level->LoadArmyIfHasGen(5);
  EXPECT_EQ(level->ListEnemys, survivors);
}

TEST_F(ArmyTest, TheEnemyLevelsCatchUpAQuarterOfTheGapPerWinOneWinLate) {
  PlayerPrefsUtil::ATKLevel = 9;
  PlayerPrefsUtil::DEFLevel = 4;
  struct Step {
    int power, powerStep, armor, armorStep;
  };
  // Each row is the state after one win. A win adds the step left by the win before it, so the
  // first one only sets the step: a gap of 9 - 1 = 8 gives 2. That step is kept at 5 and 7, where
  // a quarter of the remaining gap would be less, and drops to 0 when 9 is reached. The armor gap
  // of 3 gives a step of 1.
  const Step expected[] = {{1, 2, 1, 1}, {3, 2, 2, 1}, {5, 2, 3, 1},
                           {7, 2, 4, 0}, {9, 0, 4, 0}, {9, 0, 4, 0}};
  for (const Step& e : expected) {
    // Stored again before each win so that all six are won at the same level.
    PlayerPrefsUtil::Level = 5;
    level->OnWinning();
    EXPECT_EQ(PlayerPrefsUtil::enemyLvPower.get(), e.power);
    EXPECT_EQ(PlayerPrefsUtil::enemyLvPowerDeltaic.get(), e.powerStep);
    EXPECT_EQ(PlayerPrefsUtil::enemyLvArmor.get(), e.armor);
    EXPECT_EQ(PlayerPrefsUtil::enemyLvArmorDeltaic.get(), e.armorStep);
  }
  // The player pulls ahead again: the chase starts one win later, from where it stopped.
  PlayerPrefsUtil::ATKLevel = 30;
  // With the step at 0, this win adds nothing and sets a new step: the gap 30 - 9 = 21 gives 5.
  // The next win then moves the level to 14.
  level->OnWinning();
  EXPECT_EQ(PlayerPrefsUtil::enemyLvPower.get(), 9);
  EXPECT_EQ(PlayerPrefsUtil::enemyLvPowerDeltaic.get(), 5);
  level->OnWinning();
  EXPECT_EQ(PlayerPrefsUtil::enemyLvPower.get(), 14);
}

}  // namespace
}  // namespace ml::testing
