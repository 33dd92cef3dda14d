// A video button the ad layer refuses says so, with a soft sound, and changes nothing else.
#include <gtest/gtest.h>

#include <functional>

#include "core/PlayerPrefsUtil.h"
#include "economy/PlayerStats.h"
#include "game/DriverFixture.h"
#include "game/UIController.h"
#include "services/AdsHelper.h"

namespace ml::testing {
namespace {

class VideoRefused : public DriverTest {
 protected:
  bool ToastShown() {
    const std::string a = driver.Execute("text videoToast");
    return a.find("\"shown\":true") != std::string::npos;
  }
  std::string ToastText() { return Ok("text videoToast").Find("text")->AsString(); }
  std::vector<std::string> Sounds() {
    std::vector<std::string> out;
    const JsonValue state = State();
    for (const JsonValue& s : state.Find("sounds")->AsArray()) out.push_back(s.AsString());
    return out;
  }
  // What a refusal must leave alone.
  struct Wealth {
    double coins, keys;
    std::string owned;
    bool operator==(const Wealth&) const = default;
  };
  Wealth Now() {
    const JsonValue s = State();
    return {Num(s, "coins"), Num(s, "keys"), PlayerPrefs::GetString("ItemOwned", "")};
  }
};

TEST_F(VideoRefused, EveryVideoButtonPastTheDaysQuotaShowsTheToastAndPaysNothing) {
  struct Case {
    const char* screen;
    std::function<void()> open;
    const char* button;
  };
  const Case cases[] = {
      {"reward screen", [this] { Ok("endpanel win"), Ok("wait 4.5"); }, "watchAdsButton"},
      {"FREE upgrade card",
       [this] {
         PlayerStats::Instance->currentCoins = 250;
         Ok("press upgradeATKbutton");  // bought: the card turns into the video offer
       },
       "upgradeATKbutton"},
      {"outfit shop", [this] { Ok("press outfitButton"); }, "watchAdbutton"},
      {"bonus gift",
       [this] {
         Ok("set ProcessGiftBonus 80");
         UIController::Instance->OpenBonusGift();
         Ok("wait 2");
       },
       "watchAdsButton"},
      {"surprise gift",
       [this] {
         PlayerStats::Instance->currentSurpriseGift = 1;
         UIController::Instance->OpenChestRewardUI();
       },
       "WatchAds"},
      {"chest room",
       [this] {
         PlayerStats::Instance->currentKeys = 3;
         UIController::Instance->OpenChestRewardUI();
         Ok("wait 2");
         for (const char* c : {"press chest1", "press chest2", "press chest3"}) Ok(c);
         Ok("wait 1");
       },
       "getMoreKeysButton"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    Ok("sets mem_set_lang fr");
    Ok("set halloween_gift 1");
    Ok(&c == cases ? "boot" : "restart");
    c.open();
    AdsHelper::Instance().countGiftShowOfDay = 0;  // the day's videos are used up
    State();                                       // forget the sounds so far
    EXPECT_FALSE(ToastShown());
    const Wealth before = Now();
    Ok("press " + std::string(c.button));
    Ok("frames 4");
    EXPECT_TRUE(ToastShown());
    EXPECT_EQ(ToastText(), "Pas de vidéo pour l'instant, réessayez plus tard");
    const std::vector<std::string> sounds = Sounds();
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "SkinSelect"), sounds.end());
    EXPECT_TRUE(Now() == before) << "a refused video pays nothing";
    EXPECT_TRUE(Ok("text " + std::string(c.button)).Find("shown")->AsBool())
        << "the button stays for a later try";
    Ok("wait 2.2");
    EXPECT_FALSE(ToastShown()) << "the toast goes by itself";
  }
}

// The case players met: a reward video just watched, then GET IT within the 30 s between
// videos. It used to do nothing silently; the costume then went to NO, THANKS.
TEST_F(VideoRefused, GetItTooSoonAfterAVideoSaysWhyAndGivesNothing) {
  Ok("set halloween_gift 1");
  Ok("set ProcessGiftBonus 80");
  Ok("boot");
  Ok("endpanel win");
  Ok("wait 4.5");
  Ok("ads next reward");
  Ok("press watchAdsButton");
  Ok("frames 4");
  ASSERT_TRUE(Ok("text continueBtn").Find("shown")->AsBool()) << "the reward video paid";
  Ok("press continueBtn");
  Ok("wait 2");
  ASSERT_TRUE(Ok("text watchAdsButton").Find("shown")->AsBool()) << "GET IT offered";
  const Wealth before = Now();
  Ok("press watchAdsButton");
  Ok("frames 4");
  EXPECT_TRUE(ToastShown());
  EXPECT_EQ(ToastText(), "No video right now, try again later");
  EXPECT_TRUE(Now() == before);
  // Once the interval has passed the same button plays the video and gives the costume.
  AdsHelper::Instance().tGiftShow -= 31'000;
  Ok("ads next reward");
  Ok("press watchAdsButton");
  Ok("frames 4");
  EXPECT_NE(PlayerPrefs::GetString("ItemOwned", ""), before.owned);
}

}  // namespace
}  // namespace ml::testing
