/*
 * Checks the typed preference entries against an in-memory store, the fixed-width text that holds
 * owned items, and the capitalisation forms of localised text. The Prefs fixture points the global
 * PlayerPrefs at its own store before each test, so a value set through PlayerPrefsUtil can be
 * looked up in that store under its raw key. The encoding and capitalisation tests work on plain
 * strings and need no store.
 */
#include <gtest/gtest.h>

#include "core/MutilLanguage.h"
#include "core/PlayerPrefsUtil.h"

namespace ml {
namespace {

class Prefs : public ::testing::Test {
 protected:
  void SetUp() override { PlayerPrefs::Use(&store); }
  // Detaches the fixture's store before it is destroyed; otherwise the global PlayerPrefs would
  // keep a pointer to a dead object for the next test.
  void TearDown() override { PlayerPrefs::Use(nullptr); }
  MemoryStore store;
};

TEST_F(Prefs, AFreshInstallReadsTheDefaults) {
  EXPECT_EQ(PlayerPrefsUtil::Level, 1);
  EXPECT_EQ(PlayerPrefsUtil::memIdxbonusMap, -2);
  EXPECT_EQ(PlayerPrefsUtil::CurrentCoinPlayer, 0);
  EXPECT_EQ(PlayerPrefsUtil::CurrentKeyPlayer, 0);
  EXPECT_EQ(PlayerPrefsUtil::ATKLevel, 1);
  EXPECT_EQ(PlayerPrefsUtil::DEFLevel, 1);
  EXPECT_EQ(PlayerPrefsUtil::CoinHavestLevel, 1);
  EXPECT_EQ(PlayerPrefsUtil::enemyLvPower, 1);
  EXPECT_EQ(PlayerPrefsUtil::enemyLvArmor, 1);
  EXPECT_EQ(PlayerPrefsUtil::MusicSetting, 0);
  EXPECT_EQ(PlayerPrefs::GetInt("key_config_vibrate", 1), 1);
  EXPECT_FLOAT_EQ(PlayerPrefsUtil::maxMoveWhen1, 0.8f);
  EXPECT_EQ(PlayerPrefsUtil::CurrentBonusGift.get(), "head1");
  EXPECT_EQ(PlayerPrefsUtil::MemMapgen.get(), "");
  EXPECT_EQ(store.KindOf("play_level"), StoreKind::None) << "reading must not write";
}

TEST_F(Prefs, WritesAreStoredUnderTheExactKey) {
  PlayerPrefsUtil::Level = 7;
  PlayerPrefsUtil::sensitivity = 60;
  PlayerPrefsUtil::maxMoveWhen1 = 1.5f;
  PlayerPrefsUtil::MemMapgen = "2005,0";
  EXPECT_EQ(store.GetInt("play_level", 0), 7);
  EXPECT_EQ(store.GetInt("cf_sensitivity", 0), 60);
  EXPECT_FLOAT_EQ(store.GetFloat("maxMoveWhen1", 0), 1.5f);
  EXPECT_EQ(store.GetString("mem_map_genlv", ""), "2005,0");
  EXPECT_EQ(PlayerPrefsUtil::RemoteMapKey(12), "cf_map_level_12");
}

TEST(ItemOwned, RecordsAreSixCharactersPaddedWithPlus) {
  // "head1" has five characters and gets one "+", while "head28" already fills its six and gets
  // none.
  EXPECT_EQ(PlayerPrefsUtil::EncodeItemOwned({"head1", "head28"}), "head1+head28");
  struct Case {
    const char* text;
    std::vector<std::string> names;
  };
  // A full record of padding decodes to one empty name, whereas empty text holds no record and
  // decodes to no names.
  const Case cases[] = {
      {"head1+head28", {"head1", "head28"}},
      {"head1+head28hea", {"head1", "head28"}},  // trailing piece under 6 ignored
      {"", {}},
      {"ab++++", {"ab"}},
      {"++++++", {""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlayerPrefsUtil::DecodeItemOwned(c.text), c.names) << c.text;
}

TEST_F(Prefs, ItemOwnedAppendsInUnlockOrderAndRefusesNamesThatWouldReadBackWrong) {
  PlayerPrefsUtil::AddItemOwned("head1");
  PlayerPrefsUtil::AddItemOwned("head28");
  EXPECT_EQ(store.GetString("ItemOwned", ""), "head1+head28");
  // Cut to 6 or split at "+", these would come back as other costumes.
  for (const char* bad : {"head123", "a+b", ""}) PlayerPrefsUtil::AddItemOwned(bad);
  EXPECT_EQ(store.GetString("ItemOwned", ""), "head1+head28");
  EXPECT_EQ(PlayerPrefsUtil::ItemsOwned(), (std::vector<std::string>{"head1", "head28"}));
}

TEST(Localisation, CapitalisationForms) {
  struct Case {
    const char* in;
    StateCapText cap;
    const char* out;
  };
  // FirstCapOnly also lowers the rest, so "lEVEL" becomes "Level". Empty text must come back
  // empty, although it has no first letter to raise.
  const Case cases[] = {
      {"level ", StateCapText::FirstCap, "Level "},
      {"lEVEL", StateCapText::FirstCapOnly, "Level"},
      {"no,thanks", StateCapText::AllCap, "NO,THANKS"},
      {"MiXeD", StateCapText::AllLow, "mixed"},
      {"As Is", StateCapText::None, "As Is"},
      {"x", StateCapText::FirstCapOnly, "X"},
      {"", StateCapText::FirstCap, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MutilLanguage::Capitalise(c.in, c.cap), c.out) << c.in;
}

}  // namespace
}  // namespace ml
