// Every screen in every language and screen shape: no text that does not fit, no widgets that
// lie on each other undeclared, and no English shown where the language has its own text.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "core/MutilLanguage.h"
#include "economy/PlayerStats.h"
#include "game/DriverFixture.h"
#include "game/SaveNotice.h"
#include "game/UIController.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/ui_text.h"
#include "services/AdsHelper.h"

namespace ml::testing {
namespace {

// One stop of the walk. The commands run first, then the action if there is one, and the layout is
// read last.
struct Step {
  const char* screen;
  std::vector<std::string> commands;
  std::function<void()> action;  // what no command reaches, run after the commands
};

// A screen in pixels, with `inset` the height taken from its top by a status bar or the like. With
// 1080 x 1920 and an inset of 60, the safe area starts at y = 60 and is 1860 high.
struct Shape {
  int w, h, inset;
};

// Holds the walk that both layout tests share. Walk drives one game through a fixed chain of
// screens and passes each layout to the caller's check, so a screen added to its list is covered
// by the overflow, overlap and language tests at once.
class ScreensLayout : public ::testing::Test {
 protected:
  // Skips only when no metrics are loaded and no font file is found either, since text sizes would
  // then mean nothing.
  void SetUp() override {
    if (!TextMetrics::Instance().loaded() && FindUiFont("").empty())
      GTEST_SKIP() << "no system font (fonts-dejavu-core): texts cannot be measured";
  }
  // The safe area is static state of Input and outlives the Driver, so it would leak into later
  // tests.
  void TearDown() override { Input::ClearSafeArea(); }

  // Boots a fresh game in `lang` at `shape` and walks every screen; `check` sees each layout.
  void Walk(const std::string& lang, const Shape& shape,
            const std::function<void(const char*, const JsonValue&)>& check) {
    Driver d{GameOptions{}};
    // A refused command is reported with its answer, but the walk goes on, so one broken step does
    // not hide the layouts after it. The decoded answer is returned, which is how the "layout"
    // result reaches the check.
    auto run = [&d](const std::string& line) {
      const std::string answer = d.Execute(line);
      JsonDecoder decoder;
      JsonValue v = decoder.DecodeText(answer);
      const JsonValue* ok = v.Find("ok");
      EXPECT_TRUE(ok && ok->IsBool() && ok->AsBool()) << line << " -> " << answer;
      return v;
    };
    run("screen " + std::to_string(shape.w) + " " + std::to_string(shape.h));
    // One test makes many walks and TearDown runs only after the last, so the inset of the walk
    // before must be cleared here.
    Input::ClearSafeArea();
    if (shape.inset > 0)
      Input::SetSafeArea({0, static_cast<float>(shape.inset), static_cast<float>(shape.w),
                          static_cast<float>(shape.h - shape.inset)});
    // The language and the player's progress go into the store before "boot", so that the game
    // starts up with them.
    run("sets mem_set_lang " + lang);
    run("set play_level 14");
    run("set Current_Coin_Player 9999999");
    run("set halloween_gift 1");     // the seasonal popup has its own step
    run("set ProcessGiftBonus 80");  // the bonus gift fills up and offers its costume
    run("boot");
    // Fetches the controller at the moment of use. The step list is built once but spans several
    // restarts, so no step may hold on to an instance.
    auto ui = [] { return UIController::Instance; };
    // The order matters: each step starts from the screen the one before left open. "outfit shop",
    // for instance, first presses backBtn to leave the settings. A step put in, moved or taken out
    // must leave the next one's buttons reachable.
    const std::vector<Step> steps = {
        {"menu", {"frames 2"}, nullptr},
        {"settings", {"press settingButton", "frames 2"}, nullptr},
        {"outfit shop", {"press backBtn", "press outfitButton", "frames 2"}, nullptr},
        {"outfit roulette", {"press buttonUnlock", "frames 40"}, nullptr},
        {"outfit roulette landed", {"wait 1.3"}, nullptr},
        {"outfit page 2", {"wait 3", "press outfitNextPage", "wait 1"}, nullptr},
        {"upgrades with FREE cards",
         {"press backBtn", "press upgradeATKbutton", "frames 2"},
         [] {
           // The coins drop from the stored 9999999 to 0 with the upgrade screen already open, so
           // UpdateDisplay has to redraw it. The zero comes after the outfit steps, which run with
           // the full purse.
           PlayerStats::Instance->currentCoins = 0;
           PlayerStats::Instance->UpdateDisplay();
         }},
        {"reward", {"press panelStart", "frames 2", "endpanel win", "wait 4.5"}, nullptr},
        {"lost battle", {"endpanel lose", "wait 4.5"}, nullptr},
        {"bonus gift",
         {"press noThanksBtn", "wait 3"},
         [] { AdsHelper::Instance().countGiftShowOfDay = 0; }},  // for the next step
        {"bonus gift, no video: the toast", {"press watchAdsButton", "frames 2"}, nullptr},
        {"surprise gift",
         {"frames 1"},
         [ui] {
           // This step and the next open their screens through the same OpenChestRewardUI call.
           // The gift or key count set just before it is what differs.
           PlayerStats::Instance->currentSurpriseGift = 1;
           ui()->OpenChestRewardUI();
         }},
        {"chest room",
         {"frames 1"},
         [ui] {
           PlayerStats::Instance->currentKeys = 3;
           ui()->OpenChestRewardUI();
         }},
        {"chest opened", {"wait 2", "press chest1", "wait 1"}, nullptr},
        {"menu after the chests", {"frames 1"}, [ui] { ui()->OpenMenuUI(false); }},
        {"save notice",
         {"frames 1"},
         [&d] {
           // The `true` lets the search find the notice while it is inactive. Its text and panel
           // are set by hand, so no damaged save is needed to see it.
           auto* notice = d.app().scene()->FindObjectOfType<SaveNotice>(true);
           StoreNotice n;
           // A file name of full length, as a short one could fit where a real one does not.
           n.setAside = "marchlight-save.damaged-20270103-101010.db";
           n.kept = 12;
           notice->message->GetComponent<Text>()->text = SaveNotice::TextOf(n);
           notice->panel->SetActive(true);
         }},
        {"lose", {"press closeSaveNoticeBtn", "frames 1"}, [ui] { ui()->OnGameOver(); }},
        {"rating", {"set play_level 15", "set is_show_rate 0", "restart", "frames 2"}, nullptr},
        {"seasonal popup",
         {"set play_level 9", "set halloween_gift 0", "restart", "frames 2"},
         nullptr},
        {"run", {"set play_level 14", "restart", "press panelStart", "frames 60"}, nullptr},
        {"wave-defence level",
         {"set play_level 3", "set play_level_bonus 2", "restart", "frames 30"},
         nullptr},
    };
    for (const Step& s : steps) {
      for (const std::string& c : s.commands) run(c);
      if (s.action) {
        s.action();
        // Gives the interface a frame to take in what the action changed before its layout is
        // read. Steps without an action bring their own "frames" or "wait".
        run("frames 1");
      }
      check(s.screen, run("layout"));
    }
  }
};

// Every text of a language file, in each capitalisation the screens use.
const std::set<std::string>& Own(const std::string& lang) {
  // Each language file is decoded once and kept for the rest of the process. The returned
  // reference stays good when other languages are added, because std::map does not move its
  // elements.
  static std::map<std::string, std::set<std::string>> cache;
  auto [it, fresh] = cache.try_emplace(lang);
  if (!fresh) return it->second;
  // A language without a file yields an empty set, so none of its labels is excused.
  const std::string file = Resources::LoadText("Langs/" + lang).value_or("{}");
  JsonDecoder d;
  const JsonValue v = d.DecodeText(file);
  // A label on screen may be capitalised in any of these ways, so each text goes in three times:
  // as written, with a first capital and all in capitals.
  for (const auto& [k, text] : v.AsObject())
    for (StateCapText cap : {StateCapText::None, StateCapText::FirstCap, StateCapText::AllCap})
      it->second.insert(MutilLanguage::Capitalise(text.AsString(), cap));
  return it->second;
}

// Turns either list of a layout answer into lines for a failure message. An overlap entry is an
// array with the names of two widgets, while an overflow entry is an object with a name and its
// text.
std::string Describe(const JsonValue& list) {
  std::string out;
  for (const JsonValue& e : list.AsArray()) {
    if (e.IsArray())
      out += "  " + e.AsArray()[0].AsString() + " <> " + e.AsArray()[1].AsString() + "\n";
    else
      out += "  " + e.Find("name")->AsString() + " \"" + e.Find("text")->AsString() + "\"\n";
  }
  return out;
}

TEST_F(ScreensLayout, NoOverflowNoUndeclaredOverlapOnAnyScreen) {
  // The sizes players meet, a tall phone, a status bar, and a phone's browser.
  const Shape shapes[] = {
      {540, 960, 0}, {1080, 1920, 0}, {1080, 2400, 0}, {1080, 1920, 60}, {390, 844, 0}};
  // Three languages on five shapes make fifteen full walks, each with a freshly booted game.
  for (const char* lang : {"default", "fr", "ru"})
    for (const Shape& shape : shapes) {
      Walk(lang, shape, [&](const char* screen, const JsonValue& layout) {
        const JsonValue& overflow = *layout.Find("overflow");
        const JsonValue& overlap = *layout.Find("overlap");
        EXPECT_TRUE(overflow.AsArray().empty())
            << lang << " " << shape.w << "x" << shape.h << " inset " << shape.inset << ", "
            << screen << ": texts that do not fit\n"
            << Describe(overflow);
        EXPECT_TRUE(overlap.AsArray().empty())
            << lang << " " << shape.w << "x" << shape.h << " inset " << shape.inset << ", "
            << screen << ": overlapping widgets\n"
            << Describe(overlap);
        // A layout that lists no texts would pass both checks above without having tested
        // anything.
        EXPECT_FALSE(layout.Find("texts")->AsArray().empty()) << screen;
        // Only the step with "toast" in its name gets this check, so renaming that step would
        // silently drop it. Without the toast on screen, its fit would go untested.
        if (std::string(screen).find("toast") != std::string::npos) {
          bool toast = false;
          for (const JsonValue& t : layout.Find("texts")->AsArray())
            toast = toast || t.Find("name")->AsString() == "videoToast/Text";
          EXPECT_TRUE(toast) << lang << " " << screen << ": the toast is up";
        }
      });
    }
}

// A label that shows the English text of a key the language translates is a text that was
// not looked up (or looked up once, before the language was known).
TEST_F(ScreensLayout, NoEnglishOnAFrenchOrRussianScreen) {
  // The "default" walk supplies the English side. If two labels on a screen share a name, the
  // later one overwrites the earlier.
  std::map<std::string, std::map<std::string, std::string>> shown;  // lang -> name+screen -> text
  for (const char* lang : {"default", "fr", "ru"}) {
    Walk(lang, {1080, 1920, 0}, [&](const char* screen, const JsonValue& layout) {
      for (const JsonValue& t : layout.Find("texts")->AsArray())
        shown[lang][std::string(screen) + ": " + t.Find("name")->AsString()] =
            t.Find("text")->AsString();
    });
  }
  size_t compared = 0;
  for (const char* lang : {"fr", "ru"})
    for (const auto& [where, english] : shown["default"]) {
      auto it = shown[lang].find(where);
      // A widget may be listed in one language only, and then there is nothing to compare.
      if (it == shown[lang].end()) continue;
      // Counted before the filters below, so the total says how many labels were matched between
      // languages, not how many were tested for English.
      ++compared;
      // Numbers, glyphs and names read the same in every language.
      bool hasWord = false;
      // Two ASCII letters in a row count as a word, so "x2" and "1/3" are passed over and "OK" is
      // not. Writing i + 1 < size keeps an empty text from wrapping round, and the cast is needed
      // because isalpha is undefined for negative char values, which UTF-8 bytes can be.
      for (size_t i = 0; i + 1 < english.size(); ++i)
        hasWord = hasWord || (std::isalpha(static_cast<unsigned char>(english[i])) &&
                              std::isalpha(static_cast<unsigned char>(english[i + 1])));
      // If the French file itself contains the same string as the English label, equal texts are
      // correct there and prove nothing.
      if (!hasWord || Own(lang).count(english)) continue;  // the language's own word too
      EXPECT_NE(it->second, english) << lang << " shows English at " << where;
    }
  // Guards against a hollow pass: if label names stopped matching between languages, the loop
  // would skip them all and report no failure.
  EXPECT_GT(compared, 50u);
}

TEST(MutilLanguageFallback, AMissingKeyShowsItsFallbackAndIsLoggedOnce) {
  // The capture has to exist before the first lookup, as that is the one expected to log.
  LogCapture log;
  const std::string first =
      MutilLanguage::getStringWithKey("_noSuchKeyAnywhere", StateCapText::AllCap, "spare text");
  // The same key again with another capitalisation: the fallback is shown each time in the form
  // asked for, while the log line is not repeated.
  const std::string second =
      MutilLanguage::getStringWithKey("_noSuchKeyAnywhere", StateCapText::None, "spare text");
  EXPECT_EQ(first, "SPARE TEXT");
  EXPECT_EQ(second, "spare text");
  size_t lines = 0;
  for (const auto& l : log.Lines())
    if (l.text.find("_noSuchKeyAnywhere") != std::string::npos) ++lines;
  EXPECT_EQ(lines, 1u);
}

}  // namespace
}  // namespace ml::testing
