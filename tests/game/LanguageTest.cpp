/*
 * Checks the game's texts from three sides: capitalisation, the key sets of the language files,
 * and the words the running screens show. KeysOf loads one language's JSON file into a set of
 * keys, and the completeness tests compare such sets with each other, with keys found in the
 * sources by regular expression, or with the keys the game asked for during play. The driver tests
 * store a language in mem_set_lang first and then boot or restart, because the screens are built
 * after that.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "core/JsonDecoder.h"
#include "core/MutilLanguage.h"
#include "economy/PlayerStats.h"
#include "game/DriverFixture.h"
#include "platform/resources.h"

namespace ml::testing {
namespace {

// "default" comes first on purpose: the screen walk compares against element 0 to tell the first
// round, which boots, from later rounds, which restart.
const char* const kLanguages[] = {"default", "fr", "ru"};

// A missing file or a parse error is recorded with EXPECT, since ASSERT cannot be used in a
// function that returns a value. The caller goes on with whatever was read, and a missing file
// gives an empty set, so its comparison fails as well.
std::set<std::string> KeysOf(const std::string& lang) {
  std::set<std::string> out;
  auto text = Resources::LoadText("Langs/" + lang);
  EXPECT_TRUE(text) << lang;
  if (!text) return out;
  JsonDecoder d;
  JsonValue v = d.DecodeText(*text);
  EXPECT_EQ(d.errorMessage, "") << lang;
  // A value that is not a string fails the test, but its key is still collected, so one bad entry
  // is not reported a second time as a missing key.
  for (const auto& [k, val] : v.AsObject()) {
    EXPECT_TRUE(val.IsString()) << lang << " " << k;
    out.insert(k);
  }
  return out;
}

TEST(MutilLanguage, CapitalisationWorksBeyondAscii) {
  struct Case {
    const char* in;
    StateCapText cap;
    const char* out;
  };
  // The rows pin down multi-byte UTF-8. FirstCapOnly also lowers the rest, so "xÉÇÀ" gives "Xéçà".
  // "ÿ" has its capital outside Latin-1, and the final sigma "ς" shares the capital "Σ" with the
  // ordinary one. The literal with the stray byte is split in two because "\xffb" would be read as
  // a single, longer hex escape.
  const Case cases[] = {
      {"équipe rouge", StateCapText::FirstCap, "Équipe rouge"},
      {"уровень", StateCapText::FirstCap, "Уровень"},
      {"нет, спасибо", StateCapText::AllCap, "НЕТ, СПАСИБО"},
      {"ёжик", StateCapText::AllCap, "ЁЖИК"},
      {"ÉCOLE ÜBER ŁÓDŹ", StateCapText::AllLow, "école über łódź"},
      {"xÉÇÀ", StateCapText::FirstCapOnly, "Xéçà"},
      {"ÿ", StateCapText::AllCap, "Ÿ"},
      {"é", StateCapText::FirstCapOnly, "É"},
      {"αβγ ς", StateCapText::AllCap, "ΑΒΓ Σ"},
      {"ПРИВЕТ", StateCapText::FirstCapOnly, "Привет"},
      {"a\xff"
       "b",
       StateCapText::AllCap,
       "A\xff"
       "B"},  // a stray byte is kept as it was
      {"", StateCapText::FirstCap, ""},
      {"Level ", StateCapText::None, "Level "},
  };
  for (const Case& c : cases) EXPECT_EQ(MutilLanguage::Capitalise(c.in, c.cap), c.out) << c.in;
}

TEST(MutilLanguage, EveryLanguageFileHoldsTheSameKeys) {
  const std::set<std::string> base = KeysOf("default");
  // Without a lower bound, files that all failed to yield keys would count as equal.
  EXPECT_GT(base.size(), 20u);
  for (const char* lang : kLanguages) EXPECT_EQ(KeysOf(lang), base) << lang;
}

// Every key the code names, read from the sources: nothing asked for can be missing.
TEST(MutilLanguage, EveryKeyInTheSourcesIsInEveryLanguage) {
  // The sources are found two levels above the test data directory. The src, content and app
  // folders must exist there, because the directory iterator throws on a missing one.
  const std::filesystem::path root = std::filesystem::path(ML_TEST_DATA_DIR) / ".." / "..";
  // Group 1 is the function name, so the key is group 2. The optional "on ? " part accepts a call
  // whose argument is a choice between two keys and takes the first of them. Only literal keys
  // that start with an underscore are seen.
  const std::regex call(R"((getStringWithKey|Tr)\(\s*(?:on \? )?"(_[A-Za-z0-9]+)\")");
  // Catches both keys of a choice, so the second one, which the call pattern misses, is covered
  // too. The raw string needs the xx delimiter because the pattern itself contains a closing
  // parenthesis followed by a quote.
  const std::regex ternary(R"xx("(_[A-Za-z0-9]+)" : "(_[A-Za-z0-9]+)")xx");
  std::set<std::string> keys;
  for (const char* dir : {"src", "content", "app"})
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / dir)) {
      if (!e.is_regular_file() || e.path().extension() != ".cpp") continue;
      std::ifstream in(e.path());
      std::stringstream ss;
      ss << in.rdbuf();
      // The text needs a named variable: the regex iterators point into it for as long as the
      // loops run.
      const std::string text = ss.str();
      for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it)
        keys.insert((*it)[2]);
      for (std::sregex_iterator it(text.begin(), text.end(), ternary), end; it != end; ++it) {
        keys.insert((*it)[1]);
        keys.insert((*it)[2]);
      }
    }
  EXPECT_GT(keys.size(), 20u);
  for (const char* lang : kLanguages) {
    const std::set<std::string> have = KeysOf(lang);
    for (const std::string& k : keys) EXPECT_TRUE(have.count(k)) << lang << " lacks " << k;
  }
}

class Languages : public DriverTest {};

// Plays through every screen in each language; each key looked up is in every file.
TEST_F(Languages, EveryKeyTheScreensAskForIsInEveryLanguage) {
  // Order matters here. Level 15 is set before the start, so that the rating prompt is part of the
  // walk, and audioButton is pressed twice to show both captions and end in the old state. Level 9
  // with halloween_gift cleared brings up the seasonal popup after the restart; without the
  // clearing, the gift given in the first language would suppress it in the next ones.
  const std::vector<std::string> walk = {"set play_level 15",
                                         "boot",
                                         "coins",
                                         "press upgradeATKbutton",
                                         "press settingButton",
                                         "press audioButton",
                                         "press audioButton",
                                         "press backBtn",
                                         "press outfitButton",
                                         "press backBtn",
                                         "endpanel win",
                                         "wait 4.5",
                                         "endpanel lose bonus",
                                         "endpanel lose",
                                         "press panelStart",
                                         "set play_level 9",
                                         "set halloween_gift 0",
                                         "restart",
                                         "frames 2"};
  for (const char* lang : kLanguages) {
    SCOPED_TRACE(lang);
    Ok(std::string("sets mem_set_lang ") + lang);
    for (const std::string& line : walk) {
      // "coins" is a marker of this list and is handled here, not sent to the driver.
      if (line == "coins") {  // enough for one upgrade, then the video offer
        PlayerStats::Instance->AddCoins(250);
        PlayerStats::Instance->UpdateDisplay();
      } else if (line == "boot" && lang != kLanguages[0]) {
        Ok("restart");
      } else {
        Ok(line);
      }
    }
    // With "default" stored, the language in use is the device's own; the other two are used as
    // stored.
    EXPECT_EQ(MutilLanguage::CurrentLanguage(),
              lang == std::string("default") ? MutilLanguage::DeviceLanguage() : lang);
  }
  // Read once after the three walks, so a key asked for in one language is required of the others
  // too.
  const std::vector<std::string> asked = MutilLanguage::AskedKeys();
  EXPECT_GT(asked.size(), 20u);
  for (const char* lang : kLanguages) {
    const std::set<std::string> have = KeysOf(lang);
    for (const std::string& k : asked) EXPECT_TRUE(have.count(k)) << lang << " lacks " << k;
  }
}

TEST_F(Languages, TextsFollowTheChosenLanguage) {
  struct Case {
    const char* lang;
    const char* level;
    const char* skip;
  };
  const Case cases[] = {{"fr", "Niveau 1", "RÉESSAYER"}, {"ru", "Уровень 1", "ЕЩЁ РАЗ"}};
  for (const Case& c : cases) {
    Ok(std::string("sets mem_set_lang ") + c.lang);
    // The loop variable is a reference, so its address equals the start of the array only for the
    // first row. That row boots the game and the later one restarts it.
    Ok(&c == cases ? "boot" : "restart");
    EXPECT_EQ(Ok("text levelDisplay").Find("text")->AsString(), c.level);
    Ok("endpanel lose");
    EXPECT_EQ(Ok("text noThanksBtn").Find("text")->AsString(), c.skip);
  }
}

}  // namespace
}  // namespace ml::testing
