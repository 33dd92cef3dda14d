/*
 * Tests the coin economy by driving a running game: buying upgrades, end-of-level rewards, video
 * offers, the rating prompt and some interface pieces. Most steps are text commands given to Ok,
 * and results are read from the State JSON, from the texts on screen or straight from the game's
 * objects. Saved values are set before a boot or restart, which is when they are expected to take
 * effect. A press that starts a video is followed by a few frames before its outcome is checked.
 * Where a test needs an unusual moment, such as a late or repeated reward, it calls the callback
 * directly.
 */
#include <gtest/gtest.h>

#include <climits>

#include "economy/ButtonController.h"
#include "economy/CheckReward.h"
#include "economy/LosePanel.h"
#include "economy/ParticlesRenderer.h"
#include "economy/PlayerStats.h"
#include "economy/RattingPanel.h"
#include "economy/SwipeMenu.h"
#include "game/DriverFixture.h"
#include "game/UIController.h"
#include "platform/input.h"
#include "services/AdsHelper.h"
#include "services/AnalyticCommonParam.h"

namespace ml::testing {
namespace {

// The helpers look up the game's objects on each call instead of storing them, so they can be used
// on both sides of a restart.
class Economy : public DriverTest {
 protected:
  UIController& Ui() { return *UIController::Instance; }
  PlayerStats& Stats() { return *PlayerStats::Instance; }
  std::string TextOf(const std::string& name) {
    return Ok("text " + name).Find("text")->AsString();
  }
  bool Shown(const std::string& name) { return Ok("text " + name).Find("shown")->AsBool(); }
  // Returns level, value and price, in that order, for "atk" or "coin".
  std::vector<int> Stat(const char* which) {
    std::vector<int> out;
    // Kept in a local because Find returns a pointer into this value; the loop below would
    // otherwise walk through a destroyed temporary.
    const JsonValue state = State();
    for (const JsonValue& v : state.Find("stats")->Find(which)->AsArray())
      out.push_back(static_cast<int>(v.AsDouble()));
    return out;
  }
  // The price line and icon of an upgrade button (children 4 and 3).
  std::string PriceOf(const Ref<GameObject>& button) {
    return button->transform().GetChild(4).gameObject().GetComponentInChildren<Text>()->text;
  }
  std::string IconOf(const Ref<GameObject>& button) {
    return button->transform().GetChild(3).gameObject().GetComponent<Image>()->sprite;
  }
  CheckReward& Reward() { return *Ui().winPanel->GetComponent<CheckReward>(); }
};

TEST_F(Economy, ValuesAndPricesFollowTheLevelAndHoldAtTheIntLimit) {
  struct Case {
    int level;
    std::vector<int> atk, coin;  // level, value, price
  };
  // Attack is worth 10 per level, coin harvest 100 per level, and either costs 200 per level:
  // level 10 gives 100, 1000 and a price of 2000.
  const Case cases[] = {
      {1, {1, 10, 200}, {1, 100, 200}},
      {2, {2, 20, 400}, {2, 200, 400}},
      {10, {10, 100, 2000}, {10, 1000, 2000}},
      {10'000, {10'000, 100'000, 2'000'000}, {10'000, 1'000'000, 2'000'000}},
      {-5, {1, 10, 200}, {1, 100, 200}},  // a damaged save reads as level 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Ok("set ATK_Level " + std::to_string(c.level));
    Ok("set CoinHavestLevel " + std::to_string(c.level));
    // The first row boots the game and later rows restart it, so that each newly set level is read
    // from the save.
    Ok(&c == cases ? "boot" : "restart");
    EXPECT_EQ(Stat("atk"), c.atk);
    EXPECT_EQ(Stat("coin"), c.coin);
  }
  // Levels beyond anything stored: prices and values hold at the int limit, never wrap.
  for (int level : {30'000'000, INT_MAX}) {
    // At 30,000,000 the price would be 6,000,000,000 and the harvest 3,000,000,000, both past the
    // int limit of 2,147,483,647. Attack would be 300,000,000, which still fits, so it is only
    // required to stay positive.
    Stats().playerATK.level = Stats().playerCoinHavest.level = level;
    Stats().UpdateStatsInfo();
    EXPECT_EQ(Stats().playerATK.goldRequire, INT_MAX) << level;
    EXPECT_EQ(Stats().playerCoinHavest.value, INT_MAX) << level;
    EXPECT_GT(Stats().playerATK.value, 0) << level;
  }
  // Buying at the top level does not wrap the level around.
  Stats().currentCoins = INT_MAX;
  // The loop left the price at INT_MAX, so a purse of INT_MAX pays it exactly and ends at 0. The
  // purchase goes through, but the level has nowhere higher to go.
  Stats().UpgradeATK();
  EXPECT_EQ(Stats().playerATK.level, INT_MAX);
  EXPECT_EQ(Stats().currentCoins, 0);
}

TEST_F(Economy, ANewPlayerSeesDisabledButtonsAndNoVideoOffer) {
  Ok("boot");
  EXPECT_EQ(Num(State(), "coins"), 0);
  // Each upgrade has two buttons, a usable one and a disabled twin, and with no coins only the
  // twin may show.
  for (auto* b : {&Ui().upgradeATKbutton, &Ui().upgradeDEFbutton, &Ui().upgradeCoinHavest})
    EXPECT_FALSE((*b)->activeSelf());
  for (auto* b : {&Ui().upgradeATKbuttonDisable, &Ui().upgradeDEFbuttonDisable,
                  &Ui().upgradeCoinbuttonDisable})
    EXPECT_TRUE((*b)->activeSelf());
  EXPECT_EQ(Stats().currentStatUpgrade, 0);
  EXPECT_TRUE(Stats().canWatchVideoToUpgrade);
  Ok("press upgradeATKbuttonDisable");  // refused: nothing changes
  EXPECT_EQ(Stat("atk"), (std::vector<int>{1, 10, 200}));
  EXPECT_EQ(Num(State(), "coins"), 0);
}

TEST_F(Economy, ABoughtUpgradeIsOfferedOnceForAVideoThenNotAgain) {
  // Enough for one upgrade only: 250 - 200 leaves 50, and level 2 asks 400. The attack button
  // stays up just because of the video offer, while the defence button is hidden.
  Ok("set Current_Coin_Player 250");
  Ok("boot");
  Ok("press upgradeATKbutton");
  EXPECT_EQ(Num(State(), "coins"), 50);
  EXPECT_EQ(Stat("atk"), (std::vector<int>{2, 20, 400}));
  EXPECT_TRUE(Ui().upgradeATKbutton->activeSelf()) << "turned into the video button";
  EXPECT_EQ(PriceOf(Ui().upgradeATKbutton), "FREE");
  EXPECT_EQ(IconOf(Ui().upgradeATKbutton), Stats().iconVideo);
  EXPECT_FALSE(Ui().upgradeDEFbutton->activeSelf());

  // A video closed early: nothing changes, the offer stays.
  Ok("ads next early");
  Ok("press upgradeATKbutton");
  Ok("frames 4");
  EXPECT_EQ(Stat("atk"), (std::vector<int>{2, 20, 400}));
  EXPECT_EQ(PriceOf(Ui().upgradeATKbutton), "FREE");

  // Too soon for the next video: refused, still nothing.
  Ok("press upgradeATKbutton");
  Ok("frames 4");
  EXPECT_EQ(Stat("atk")[0], 2);

  // Moves the time of the last video back instead of waiting for the interval to pass. Without
  // this the press below would be refused like the one before it.
  AdsHelper::Instance().tGiftShow -= 31'000;  // the interval has passed
  // The counter is static and may already have counted earlier videos, so the test compares with
  // its value before the press.
  const int counted = AnalyticCommonParam::countGiftUpgrade;
  Ok("press upgradeATKbutton");
  Ok("frames 4");
  EXPECT_EQ(Stat("atk"), (std::vector<int>{3, 30, 600}));
  EXPECT_EQ(Num(State(), "coins"), 50) << "no coins spent";
  EXPECT_EQ(AnalyticCommonParam::countGiftUpgrade, counted + 1);
  // The offer is cleared when it pays out, so the repeated reward further down arrives with
  // nothing on offer.
  EXPECT_EQ(Stats().currentStatUpgrade, 0);
  EXPECT_FALSE(Ui().upgradeATKbutton->activeSelf()) << "no further video offer";
  EXPECT_NE(PriceOf(Ui().upgradeATKbuttonDisable), "FREE");

  // A duplicated reward for the same video pays nothing more.
  Stats().OnUpgradeVideo(1, static_cast<int>(AD_State::AD_REWARD_OK));
  EXPECT_EQ(Stat("atk")[0], 3);
}

TEST_F(Economy, CoinsNeverGoNegativeNorWrap) {
  // A negative balance in the save is read as 0.
  Ok("set Current_Coin_Player -40");
  Ok("boot");
  EXPECT_EQ(Stats().currentCoins, 0);
  Stats().AddCoins(INT_MAX);
  // The second addition would overflow, so the balance must stop at INT_MAX, and the saved copy
  // must hold the same value.
  Stats().AddCoins(INT_MAX);
  EXPECT_EQ(Stats().currentCoins, INT_MAX);
  EXPECT_EQ(PlayerPrefs::GetInt("Current_Coin_Player", 0), INT_MAX);
  // A negative price has to be refused, since subtracting it would add coins.
  EXPECT_FALSE(Stats().SpendCoins(-1));
  Stats().currentCoins = 10;
  EXPECT_FALSE(Stats().SpendCoins(11)) << "a purchase that cannot be paid";
  EXPECT_EQ(Stats().currentCoins, 10);
  EXPECT_TRUE(Stats().SpendCoins(10));
  EXPECT_EQ(Stats().currentCoins, 0);
  // Both the sum of the two parts and its triple for the video overflow here, and each is held at
  // the limit.
  Reward().SetReward(INT_MAX, INT_MAX);
  EXPECT_EQ(Reward().totalCoin, INT_MAX);
  EXPECT_EQ(Reward().adRewardBonus, INT_MAX);
}

TEST_F(Economy, TheRewardScreenCountsUpThenAWatchedVideoPaysThreeTimesMoreOnce) {
  Ok("boot");
  Stats().currentCoins = 0;
  CheckReward& r = Reward();
  // The total is 0 + 200, and the video offers three times that, 600, on top of the 200 already
  // credited.
  r.SetReward(0, 200);  // a win with a harvest value of 0
  SetShown(Ui().winPanel, true);
  EXPECT_EQ(TextOf("bonusCoinDisplay"), "+200");
  EXPECT_EQ(TextOf("totalCoinDisplay"), "+ 0");
  EXPECT_EQ(TextOf("watchAdsButton"), "+600");
  EXPECT_EQ(Stats().currentCoins, 200) << "credited at once";
  Ok("wait 1.9");
  EXPECT_EQ(TextOf("totalCoinDisplay"), "+ 0") << "still fading in";
  // The waits add up to 3.1 s here and 4.1 s after the next one. The fade ends at about 2 s and
  // the skip caption comes 2 s later, so the checks fall on either side of 4 s.
  Ok("wait 1.2");  // a second into the counting
  EXPECT_EQ(TextOf("totalCoinDisplay"), "+200");
  EXPECT_FALSE(Shown("noThanksBtn")) << "the skip caption waits 2 s after the fade";
  Ok("wait 1.0");
  EXPECT_TRUE(Shown("noThanksBtn"));

  Ok("press watchAdsButton");
  Ok("frames 4");
  EXPECT_EQ(Stats().currentCoins, 800);
  EXPECT_TRUE(Shown("continueBtn"));
  EXPECT_FALSE(Shown("noThanksBtn"));
  EXPECT_FALSE(Shown("watchAdsButton"));
  Ok("wait 0.6");
  EXPECT_EQ(TextOf("totalCoinDisplay"), "+800");

  // The same reward again, or one for an earlier showing: nothing more.
  r.OnVideo(static_cast<int>(AD_State::AD_REWARD_OK), r.showing());
  // Each showing of the screen has its own number. The call above carries the current one but has
  // already been paid; this one carries an older number and must be ignored for that reason.
  r.OnVideo(static_cast<int>(AD_State::AD_REWARD_OK), r.showing() - 1);
  EXPECT_EQ(Stats().currentCoins, 800);
}

TEST_F(Economy, AVideoClosedEarlyPaysNothingAndChangesNoButton) {
  Ok("boot");
  Ui().OpenEndGamePanel(true, true);  // bonus win: harvest 100 + 400
  // Read after the panel has opened, so the 500 for the win is already in it and any later change
  // could only come from the video.
  const int coins = Stats().currentCoins;
  EXPECT_EQ(TextOf("watchAdsButton"), "+1500");
  const int counted = AnalyticCommonParam::countGiftGetMoneyEndgame;
  Ok("ads next early");
  Ok("press watchAdsButton");
  Ok("frames 4");
  EXPECT_EQ(Stats().currentCoins, coins);
  EXPECT_EQ(AnalyticCommonParam::countGiftGetMoneyEndgame, counted + 1) << "counted at the start";
  EXPECT_TRUE(Shown("watchAdsButton"));
  EXPECT_FALSE(Shown("continueBtn"));
  Ok("wait 4.1");
  EXPECT_TRUE(Shown("noThanksBtn")) << "the skip timer still shows it";

  // A video that pays after its screen was shown again pays that later screen nothing.
  const uint32_t old = Reward().showing();
  // Hiding and showing the panel starts a new showing, which makes the number saved above out of
  // date. The late reward must neither pay nor mark the new screen's video as watched.
  SetShown(Ui().winPanel, false);
  SetShown(Ui().winPanel, true);
  Reward().OnVideo(static_cast<int>(AD_State::AD_REWARD_OK), old);
  EXPECT_EQ(Stats().currentCoins, coins);
  EXPECT_FALSE(Reward().isWatchAd);
}

TEST_F(Economy, NoVideoReadyLeavesTheScreenAsItWas) {
  Ok("boot");
  // Set before the panel opens, so the press below finds no video and must leave the offer in
  // place.
  Ok("ads nofill");  // the ready video is gone and no load finds another
  Ok("frames 2");
  Ui().OpenEndGamePanel(false, false);
  const int coins = Stats().currentCoins;
  Ok("press watchAdsButton");
  Ok("frames 4");
  EXPECT_EQ(Stats().currentCoins, coins);
  EXPECT_TRUE(Shown("watchAdsButton"));
}

TEST_F(Economy, TheLosePanelCountsTheWholeAmountDown) {
  Ok("boot");
  auto& lose = *Ui().losePanel->GetComponent<LosePanel>();
  const int coins = Stats().currentCoins;
  // The coins are credited by SetReward itself, before the panel is shown. The counting on screen
  // is display only.
  lose.SetReward(0, 100);
  EXPECT_EQ(Stats().currentCoins, coins + 100);
  SetShown(Ui().losePanel, true);
  EXPECT_EQ(TextOf("bonusCoinsText"), "+100");
  EXPECT_EQ(TextOf("totalCoinsText"), "+0");
  Ok("wait 2.5");
  // Drops the leading '+' before reading the number.
  const int upper = std::stoi(TextOf("bonusCoinsText").substr(1));
  const int lower = std::stoi(TextOf("totalCoinsText").substr(1));
  EXPECT_GT(upper, 0);
  EXPECT_LT(upper, 100);
  // Each line is cut to a whole number, so a split such as 49.5 and 50.5 shows 49 and 50. The sum
  // may therefore be one short but must not exceed 100.
  EXPECT_GE(upper + lower, 99) << "the two lines share the amount";
  EXPECT_LE(upper + lower, 100);
  Ok("wait 0.6");
  EXPECT_EQ(TextOf("bonusCoinsText"), "+0");
  EXPECT_EQ(TextOf("totalCoinsText"), "+100");
}

TEST_F(Economy, TheRatingPromptLightsStarsAndSubmitsOnlyAChoice) {
  // With these two values saved, the prompt is already open after boot, and the test needs it
  // open.
  Ok("set halloween_gift 1");
  Ok("set play_level 15");
  Ok("boot");
  auto& rating = *Ui().ratingPanel->GetComponent<RattingPanel>();
  ASSERT_TRUE(Ui().ratingPanel->activeSelf());
  Ok("press submitBtn");
  EXPECT_TRUE(Ui().ratingPanel->activeSelf()) << "no star chosen: nothing";
  Ok("press star5");
  // Choosing a lower star after a higher one must put out the extra stars: two stay lit, not five.
  Ok("press star2");
  int lit = 0;
  for (auto& s : rating.stars) lit += s->transform().GetChild(0).gameObject().activeSelf();
  EXPECT_EQ(lit, 2);
  Ok("press star3");
  Ok("press submitBtn");
  // Three stars only close the prompt, while the four chosen after the restart also open the store
  // page.
  EXPECT_EQ(rating.storePagesOpened, 0);
  EXPECT_FALSE(Ui().ratingPanel->activeSelf());
  EXPECT_TRUE(HasPanel(State(), "menuUI"));

  // Submitting uses the prompt up, so the flag is cleared to make it appear again. The panel is
  // then fetched anew, because the earlier reference belongs to the run before the restart.
  Ok("set is_show_rate 0");
  Ok("restart");
  auto& again = *Ui().ratingPanel->GetComponent<RattingPanel>();
  Ok("press star4");
  Ok("press submitBtn");
  EXPECT_EQ(again.storePagesOpened, 1);
}

TEST_F(Economy, PressButtonsSwipesAndInterfaceParticles) {
  Ok("boot");
  Scene& scene = Scene::Active();
  // A press button without an image still fires, with no tint.
  GameObject& bare = scene.CreateObject("bare");
  auto& bc = bare.AddComponent<ButtonController>();
  int fired = 0;
  bc.CallFunc = UIAction<>([&fired] { ++fired; });
  Ok("frames 1");
  EXPECT_TRUE(UISystem::Press(bare));
  EXPECT_EQ(fired, 1);

  // An ad button pulses between 1 and 1.1.
  GameObject& watch = *Ui().winPanel->GetComponent<CheckReward>()->watchAdsButton.get();
  Ui().OpenEndGamePanel(true, false);
  // Both start outside the expected range on the wrong side, so the first sample replaces them.
  // The 180 frames must cover a full pulse for both ends to be seen.
  float lo = 2, hi = 0;
  for (int i = 0; i < 180; ++i) {
    Ok("frames 1");
    const float s = watch.transform().localScale().x;
    lo = std::min(lo, s);
    hi = std::max(hi, s);
  }
  EXPECT_NEAR(lo, 1.f, 0.02f);
  EXPECT_NEAR(hi, 1.1f, 0.02f);

  // A renderer without a particle system switches itself off.
  GameObject& empty = scene.CreateObject("noParticles");
  auto& pr = empty.AddComponent<ParticlesRenderer>();
  EXPECT_FALSE(pr.enabled());
  Ui().upgradeATKbutton->SetActive(true);
  GameObject& fx = *Ui().upgradeATKFX.get();
  fx.SetActive(true);
  Ok("frames 3");
  // Each particle adds four entries to quads, so the size must be a multiple of four.
  EXPECT_EQ(fx.GetComponent<ParticlesRenderer>()->quads.size() % 4, 0u);
  EXPECT_GT(fx.GetComponent<ParticlesRenderer>()->quads.size(), 0u);

  // The swipe menu: under 20 % of the width changes nothing; past the last page snaps back.
  // A strip of three pages of its own, on the canvas, with its two buttons.
  Transform& canvas = Ui().menuUI->transform();
  GameObject& strip = scene.CreateObject("swipeStrip", &canvas);
  strip.AddComponent<RectTransform>();
  GameObject& left = scene.CreateObject("pageLeft", &canvas);
  left.AddComponent<RectTransform>();
  left.AddComponent<UIEvents>();
  GameObject& right = scene.CreateObject("pageRight", &canvas);
  right.AddComponent<RectTransform>();
  right.AddComponent<UIEvents>();
  SwipeMenu& swipe = strip.AddComponent<SwipeMenu>();
  swipe.totalPages = 3;
  swipe.leftButton = left;
  swipe.rightButton = right;
  Ok("frames 2");
  // currentPage is static and shared by every swipe menu, so it is set here and put back to 1 at
  // the end for the tests that follow.
  SwipeMenu::currentPage = 1;
  const float w = static_cast<float>(Input::screenWidth());
  // From 0.6 to 0.45 is 15 % of the width, under the threshold. The later swipes from 0.8 to 0.3
  // cover 50 % and move one page each.
  swipe.OnPress(w * 0.6f);
  swipe.OnDrag(w * 0.45f);
  swipe.OnEndDrag(w * 0.45f);
  EXPECT_EQ(SwipeMenu::currentPage, 1);
  for (int page = 2; page <= 3; ++page) {
    swipe.OnPress(w * 0.8f);
    swipe.OnEndDrag(w * 0.3f);
    Ok("wait 0.6");
    EXPECT_EQ(SwipeMenu::currentPage, page);
  }
  // Where the strip rests on the last page. After a swipe past the end it must slide back to this
  // same place.
  const float rest = swipe.transform().localPosition().x;
  swipe.OnPress(w * 0.8f);
  swipe.OnDrag(w * 0.3f);
  swipe.OnEndDrag(w * 0.3f);
  Ok("wait 0.6");
  EXPECT_EQ(SwipeMenu::currentPage, 3);
  EXPECT_NEAR(swipe.transform().localPosition().x, rest, 0.5f);
  // Find does not return an inactive object, so getting nothing shows that the button was hidden.
  EXPECT_FALSE(scene.Find("pageRight")) << "hidden on the last page";
  SwipeMenu::currentPage = 1;
}

TEST_F(Economy, TheDailyQuotaCountSurvivesARestart) {
  Ok("boot");
  Ui().OpenEndGamePanel(true, false);
  Ok("press watchAdsButton");
  Ok("frames 4");
  JsonValue state = State();
  const JsonValue* ads = state.Find("ads");
  EXPECT_EQ(ads->Find("giftShownToday")->AsDouble(), 1);
  EXPECT_TRUE(ads->Find("lastGiftTime")->IsNumber());
  Ok("restart");
  // Assigning a new state destroys what ads pointed to, so the pointer has to be looked up again
  // before it is used.
  state = State();
  ads = state.Find("ads");
  EXPECT_EQ(ads->Find("giftShownToday")->AsDouble(), 1);
  EXPECT_TRUE(ads->Find("lastGiftTime")->IsNull()) << "a new run has shown nothing yet";
}

}  // namespace
}  // namespace ml::testing
