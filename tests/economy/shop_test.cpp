/*
 * Checks the costume shop, from the bare roulette rule up to the panel on screen. JackPotLanding
 * is first tried alone on masks of nine positions; the other tests boot the game, open a page and
 * compare the panel with the stored preferences and the state. A purchase is decided and recorded
 * when the button is pressed, and the roulette merely plays it out, so several tests look at the
 * record before they wait. Coins and owned costumes are set before Open, because Open boots the
 * game.
 */
#include <gtest/gtest.h>

#include <array>

#include "economy/ItemOutfit.h"
#include "economy/OutfitPanel.h"
#include "economy/SwipeMenu.h"
#include "outfits_fixture.h"
#include "services/AdsHelper.h"

namespace ml::testing {
namespace {

using Mask = std::array<bool, OutfitPanel::kItemsPerPage>;

// Positions count from 0 to 8, and true means locked; those not listed stay false.
Mask Locked(std::initializer_list<int> positions) {
  Mask m{};
  for (int p : positions) m[static_cast<size_t>(p)] = true;
  return m;
}

TEST(JackPot, LightsTheLockedPositionsInTurnAndStopsAfterTheLastLight) {
  struct Case {
    const char* what;
    Mask locked;
    int b;
    std::vector<int> lights;
    int landing;
  };
  // With several locked, b lights run through the locked positions in a circle. The landing is the
  // position right after the last light if that is locked, else the first locked one: with {1, 4,
  // 7} and b = 5 the last light is 4, 5 is not locked, so it lands on 1; with {0, 1, 2} the last
  // light is 1 and it lands on 2.
  const Case cases[] = {
      {"one locked: lit once and bought", Locked({4}), 7, {4}, 4},
      {"three locked, b = 5, the next one unlocked: the first locked",
       Locked({1, 4, 7}),
       5,
       {1, 4, 7, 1, 4},
       1},
      {"three locked, b = 5, the next one locked", Locked({0, 1, 2}), 5, {0, 1, 2, 0, 1}, 2},
      {"all locked", Locked({0, 1, 2, 3, 4, 5, 6, 7, 8}), 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0},
      {"nothing locked", Locked({}), 5, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> lights;
    EXPECT_EQ(OutfitPanel::JackPotLanding(c.locked, c.b, &lights), c.landing);
    EXPECT_EQ(lights, c.lights);
  }
}

TEST(JackPot, NeverStopsOnAnOwnedCostumeWhileALockedOneIsLeft) {
  // Masks 1 to 511 are all the ways to have at least one of nine positions locked; the empty mask
  // gives -1 and is covered above.
  for (int mask = 1; mask < 512; ++mask)
    for (int b = 5; b <= 9; ++b) {
      Mask locked{};
      for (int i = 0; i < 9; ++i) locked[static_cast<size_t>(i)] = (mask >> i) & 1;
      std::vector<int> lights;
      const int at = OutfitPanel::JackPotLanding(locked, b, &lights);
      ASSERT_GE(at, 0) << mask;
      EXPECT_TRUE(locked[static_cast<size_t>(at)]) << "mask " << mask << " b " << b;
      for (int p : lights) EXPECT_TRUE(locked[static_cast<size_t>(p)]);
      // A single set bit means a single locked costume, which is lit once whatever b is.
      EXPECT_EQ(lights.size(), __builtin_popcount(mask) == 1 ? 1u : static_cast<size_t>(b));
    }
}

class Shop : public OutfitsTest {
 protected:
  OutfitPanel& Panel() { return Find<OutfitPanel>(); }
  void Open(int page = 1) {
    Ok("boot");
    Ok("press outfitButton");
    for (int p = 1; p < page; ++p) Ok("press outfitNextPage");
    Ok("frames 1");
  }
  std::string Label(const std::string& name) { return Ok("text " + name).Find("text")->AsString(); }
  float StripX() { return Find<SwipeMenu>().transform().localPosition().x; }
  // The finger from (x0, y) to (x1, y) over three frames, then lifted.
  void Swipe(float x0, float x1, float y) {
    Ok("down " + std::to_string(x0) + " " + std::to_string(y));
    Ok("frames 1");
    Ok("move " + std::to_string((x0 + x1) / 2) + " " + std::to_string(y));
    Ok("frames 1");
    Ok("move " + std::to_string(x1) + " " + std::to_string(y));
    Ok("frames 1");
    Ok("up");
    Ok("frames 1");
  }
  // Placeholders are passed over even if the name matches. A name on no page gives null, and the
  // callers here use the result unchecked.
  ItemOutfit* Item(const std::string& name) {
    for (int p = 1; p <= Panel().PageCount(); ++p)
      for (ItemOutfit* i : Panel().PageItems(p))
        if (i->GetItemName() == name && !i->placeholder) return i;
    return nullptr;
  }
};

TEST_F(Shop, TheLastLockedCostumeOfPage2IsBoughtAtOnceForThePagePrice) {
  // Page 2 holds head9..head17: all but head12 owned.
  Ok("sets ItemOwned " + Owned({9, 10, 11, 13, 14, 15, 16, 17}));
  Ok("set Current_Coin_Player 2000");
  Open(2);
  EXPECT_EQ(Panel().coinRequire, 2000);
  Ok("press buttonUnlock");
  // On record before a single highlight has shown.
  EXPECT_TRUE(OwnedHas("head12"));
  EXPECT_EQ(PlayerPrefs::GetInt("Current_Coin_Player", -1), 0);
  EXPECT_EQ(PlayerPrefs::GetString("CurrentItemOutfit", ""), "head12");
  // Positions start at 0 with head9, so head12 is number 3, lit once as the only locked one.
  EXPECT_EQ(Panel().lastHighlights, (std::vector<int>{3}));
  EXPECT_TRUE(Panel().isRolling);
  Ok("wait 1");
  EXPECT_FALSE(Panel().isRolling);
  EXPECT_EQ(Coins(), 0);
  EXPECT_EQ(Worn(), "head12");
  EXPECT_TRUE(Item("head12")->isUnlocked);
  EXPECT_TRUE(Item("head12")->isSelecting) << "shown selected";
  EXPECT_EQ(HeroCostume(), "head12") << "the hero wears it in the run";
  EXPECT_EQ(PlayerPrefs::GetInt("analy_pr_spendMoneyBuySkin", 0), 2000);
  // The page has nothing left: both buy buttons go.
  EXPECT_FALSE(Panel().buttonUnlock->activeSelf());
  EXPECT_FALSE(Panel().buttonUnlockDisable->activeSelf());
}

TEST_F(Shop, ACostumeBoughtSurvivesARelaunchBeforeTheRouletteEnds) {
  Ok("set Current_Coin_Player 1500");
  Open();
  Ok("press buttonUnlock");
  // The landing is known as soon as the button is pressed. It is checked first because -1 cast to
  // size_t would index far outside the page.
  ASSERT_GE(Panel().lastLanding, 0);
  const std::string won =
      Panel().PageItems(1)[static_cast<size_t>(Panel().lastLanding)]->GetItemName();
  Ok("frames 3");  // mid-roulette
  Ok("restart");
  EXPECT_TRUE(OwnedHas(won));
  EXPECT_EQ(Worn(), won);
  // 1500 less the page 1 price of 1000.
  EXPECT_EQ(Coins(), 500) << "one page price, once";
  Ok("press outfitButton");
  Ok("frames 1");
  EXPECT_TRUE(Item(won)->isUnlocked);
  EXPECT_TRUE(Item(won)->isSelecting);
}

TEST_F(Shop, ARouletteStopsOnlyOnCostumesNotOwnedAndCostsOnePrice) {
  Ok("seed 7");
  // Page 1 holds the bare head and head1 to head8, so five costumes are still locked and the five
  // rounds below buy exactly those.
  Ok("sets ItemOwned " + Owned({2, 4, 6}));
  Ok("set Current_Coin_Player 10000");
  Open();
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const std::vector<std::string> before = OwnedNames();
    const int coins = Coins();
    Ok("press buttonUnlock");
    const int at = Panel().lastLanding;
    ASSERT_GE(at, 0);
    const std::string won = Panel().PageItems(1)[static_cast<size_t>(at)]->GetItemName();
    EXPECT_EQ(std::count(before.begin(), before.end(), won), 0) << won << " was owned already";
    // If this second press were accepted, the round would cost 2000 and add two costumes, and both
    // checks after the wait would fail.
    Ok("press buttonUnlock");  // ignored while it rolls
    Ok("wait 3");
    EXPECT_EQ(Coins(), coins - 1000);
    EXPECT_EQ(OwnedNames().size(), before.size() + 1);
  }
}

TEST_F(Shop, TheRouletteLandsWithAFlashABurstAndANewTagOnTheWonCostumeOnly) {
  Ok("sets ItemOwned " + Owned({2, 4, 6}));
  Ok("set Current_Coin_Player 10000");
  Open();
  Ok("press buttonUnlock");
  const int at = Panel().lastLanding;
  ASSERT_GE(at, 0);
  ItemOutfit* won = Panel().PageItems(1)[static_cast<size_t>(at)];
  EXPECT_FALSE(Panel().newTag->activeInHierarchy()) << "not while it rolls";
  Ok("wait 3");
  for (GameObject* o : {Panel().newTag.get(), Panel().landingBurst.get()}) {
    EXPECT_TRUE(o->activeInHierarchy()) << o->name();
    // The tag and the burst are moved under the won item, so their parent shows which costume they
    // mark.
    EXPECT_EQ(o->transform().parent(), &won->transform()) << o->name() << " on the won item";
  }
  EXPECT_FALSE(Panel().landingFlash->activeInHierarchy()) << "the flash has faded";
  Ok("press backBtn");
  Ok("press outfitButton");
  EXPECT_FALSE(Panel().newTag->activeInHierarchy()) << "new only until the shop closes";
}

TEST_F(Shop, APageWithEverythingOwnedSaysSoAndSpendsNothing) {
  Ok("sets ItemOwned " + Owned({1, 2, 3, 4, 5, 6, 7, 8}));
  Ok("set Current_Coin_Player 5000");
  Open();
  EXPECT_FALSE(Panel().buttonUnlock->activeSelf());
  // The button is hidden, so the method is called directly to show that the panel itself refuses,
  // whatever the button does.
  Panel().UnlockItem();  // as if the button were still there
  EXPECT_EQ(Coins(), 5000);
  EXPECT_FALSE(Panel().isRolling);
  GameObject* msg = Panel().messageLabel.get();
  ASSERT_NE(msg, nullptr);
  EXPECT_TRUE(msg->activeSelf());
  EXPECT_NE(msg->GetComponent<Text>()->text.find("yours"), std::string::npos);
}

TEST_F(Shop, ShortOfCoinsTheDisabledButtonCoversTheBuyButtonAndNothingIsSpent) {
  // One coin short of the page 1 price.
  Ok("set Current_Coin_Player 999");
  Open();
  EXPECT_TRUE(Panel().buttonUnlock->activeSelf());
  EXPECT_TRUE(Panel().buttonUnlockDisable->activeSelf());
  EXPECT_NE(Fails("press buttonUnlockDisable"), "");
  Ok("press buttonUnlock");  // what a finger could not reach, a bot still can
  EXPECT_EQ(Coins(), 999);
  EXPECT_FALSE(Panel().isRolling);
  EXPECT_TRUE(OwnedNames().empty());
}

TEST_F(Shop, TappingWearsOwnedCostumesTheBareHeadTakesItOffAndLockedOnesDoNothing) {
  Ok("sets ItemOwned " + Owned({3}));
  Ok("sets CurrentItemOutfit head3");
  Open();
  EXPECT_EQ(HeroCostume(), "head3");
  EXPECT_TRUE(Item("head3")->isSelecting);
  // Item numbers run one ahead of the costumes because item1 is the bare head, so item2 is head1
  // and item4 is head3.
  Ok("press item2");  // head1, locked
  EXPECT_EQ(Worn(), "head3");
  EXPECT_EQ(HeroCostume(), "head3");
  Ok("press item1");  // the bare head
  EXPECT_EQ(Worn(), "");
  EXPECT_EQ(PlayerPrefs::GetString("CurrentItemOutfit", "x"), "");
  EXPECT_EQ(HeroCostume(), "");
  EXPECT_FALSE(Item("head3")->isSelecting);
  Ok("press item4");  // head3 again
  EXPECT_EQ(Worn(), "head3");
  EXPECT_EQ(HeroCostume(), "head3");
}

TEST_F(Shop, PagesHoldStillWhileTheRouletteRunsAndPricesFollowThePage) {
  Ok("set Current_Coin_Player 3000");
  Open();
  // The price is 1000 times the page number.
  const int prices[] = {1000, 2000, 3000, 4000};
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(Panel().swipePage, p + 1);
    EXPECT_EQ(Panel().coinRequire, prices[p]);
    EXPECT_EQ(Label("outfitPageLabel"), std::to_string(p + 1) + " / 4");
    if (p < 3) Ok("press outfitNextPage");
    Ok("frames 1");
  }
  // The arrows go at the ends of the strip.
  EXPECT_NE(Fails("press outfitNextPage"), "");
  for (int p = 0; p < 3; ++p) Ok("press outfitPrevPage");
  Ok("frames 1");
  EXPECT_EQ(Panel().swipePage, 1);
  EXPECT_EQ(Panel().coinRequire, 1000);
  EXPECT_NE(Fails("press outfitPrevPage"), "");
  Ok("press buttonUnlock");
  // The press itself goes through, but the page must stay at 1 until the roulette has stopped.
  Ok("press outfitNextPage");
  Ok("frames 1");
  EXPECT_EQ(Panel().swipePage, 1);
  Ok("wait 3");
  Ok("press outfitNextPage");
  EXPECT_EQ(Panel().swipePage, 2);
}

TEST_F(Shop, AFingerSwipeTurnsThePageAndIsRefusedWhileTheRouletteRuns) {
  // 1080 x 1920: the pages' centre row is at y 1066, the columns at x 236, 540, 844.
  Ok("sets ItemOwned " + Owned({2, 3}));
  Ok("set Current_Coin_Player 5000");
  Open();
  // The y axis runs upwards, so the top row has the larger value.
  const float top = 1370, middle = 1066;
  Ok("down 236 1066");  // a tap on head3
  Ok("frames 1");
  Ok("up");
  Ok("frames 1");
  EXPECT_EQ(Worn(), "head3");

  // Right to left from head2: the next page, and the costume under the finger is not worn.
  const float rest = StripX();
  Ok("down 844 1370");
  Ok("frames 1");
  Ok("move 600 1370");
  Ok("frames 1");
  // 844 - 600 = 244 to the left.
  EXPECT_NEAR(StripX(), rest - 244, 1) << "the strip follows the finger";
  Ok("move 300 1370");
  Ok("frames 1");
  Ok("up");
  Ok("frames 1");
  EXPECT_EQ(Panel().swipePage, 2);
  EXPECT_EQ(Label("outfitPageLabel"), "2 / 4");
  EXPECT_EQ(Worn(), "head3") << "a swipe is not a tap";
  // Gives the strip time to slide to its place before its position and the new page's price are
  // read.
  Ok("wait 0.6");
  EXPECT_EQ(Panel().coinRequire, 2000);
  // Pages lie one screen width, 1080, apart.
  EXPECT_NEAR(StripX(), rest - 1080, 1);
  EXPECT_FALSE(Panel().PageItems(1)[0]->gameObject().activeInHierarchy());
  EXPECT_TRUE(Panel().PageItems(2)[0]->gameObject().activeInHierarchy());

  // Under a fifth of the width: no page turns, the strip stays where the finger left it.
  Swipe(600, 450, middle);
  EXPECT_EQ(Panel().swipePage, 2);

  // While the roulette runs a swipe neither turns the page nor moves the strip.
  Ok("wait 0.6");
  const float page2 = StripX();
  Ok("press buttonUnlock");
  // Without a running roulette the swipe below would turn the page, so the test stops here if the
  // purchase did not start.
  ASSERT_TRUE(Panel().isRolling);
  Ok("down 844 1066");
  Ok("frames 1");
  Ok("move 300 1066");
  Ok("frames 1");
  EXPECT_NEAR(StripX(), page2, 1);
  Ok("up");
  Ok("frames 1");
  EXPECT_EQ(Panel().swipePage, 2);
  // The menu and the panel each hold a page number, and the two must agree after the refused
  // swipe.
  EXPECT_EQ(SwipeMenu::currentPage, 2);
  EXPECT_EQ(Label("outfitPageLabel"), "2 / 4");
  // 5000 - 2000.
  EXPECT_EQ(Coins(), 3000) << "one page-2 price";

  // Once it has stopped, left to right goes back a page.
  Ok("wait 3");
  ASSERT_FALSE(Panel().isRolling);
  // 500 to the right, well over the 216 that turns a page.
  Swipe(300, 800, top);
  EXPECT_EQ(Panel().swipePage, 1);
  Ok("wait 0.6");
  EXPECT_NEAR(StripX(), rest, 1);
}

TEST_F(Shop, TheCoinVideoPaysOnlyForARewardedVideo) {
  Ok("set Current_Coin_Player 10");
  Open();
  Ok("events");
  Ok("press watchAdbutton");  // no video to show: nothing paid
  EXPECT_EQ(Coins(), 10);
  const auto names = EventNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "watch_ad_to_get_coin"), names.end());
  for (AD_State s : {AD_State::AD_REWARD_FAIL, AD_State::AD_CLOSE, AD_State::AD_SHOW_FAIL})
    Panel().OnCoinVideo(s);
  EXPECT_EQ(Coins(), 10);
  Panel().OnCoinVideo(AD_State::AD_REWARD_OK);
  // The close that follows a paid video must not pay again: 10 + 200 = 210, not 410.
  Panel().OnCoinVideo(AD_State::AD_CLOSE);
  EXPECT_EQ(Coins(), 210);
  EXPECT_EQ(PlayerPrefs::GetInt("Current_Coin_Player", 0), 210);
}

}  // namespace
}  // namespace ml::testing
