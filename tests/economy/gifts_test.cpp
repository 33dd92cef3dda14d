/*
 * Plays the gift screens after a level through driver commands, then reads the outcome from the
 * state, the stored preferences and the panels' own fields. Ad results are handed straight to a
 * panel's video handler, so a test can choose paid, failed or closed without a video running. The
 * bonus gift and the surprise box share the owned costumes, the coins and the canOpenGift flag,
 * which is why one test goes on from the first panel into the second. The costume draws are also
 * called directly, thousands of times under a fixed seed, to check the range of each.
 */
#include <gtest/gtest.h>

#include <set>

#include "crowd/ItemPickUp.h"
#include "economy/BonusGiftPanel.h"
#include "economy/CostumeUnlock.h"
#include "economy/GiftBoxController.h"
#include "economy/RandomItem.h"
#include "economy/SurpriseGiftPanel.h"
#include "game/UIController.h"
#include "outfits_fixture.h"
#include "services/AdsHelper.h"

namespace ml::testing {
namespace {

// Both ends are included, so Range(1, 27) gives 27 numbers; a from above to gives an empty list.
std::vector<int> Range(int from, int to) {
  std::vector<int> out;
  for (int n = from; n <= to; ++n) out.push_back(n);
  return out;
}

class Gifts : public OutfitsTest {
 protected:
  BonusGiftPanel& Bonus() { return Find<BonusGiftPanel>(); }
  SurpriseGiftPanel& Surprise() { return Find<SurpriseGiftPanel>(); }
  // A null reference reads as not shown, and an active object under a hidden parent does too.
  bool Shown(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }
  void ShowBonus() { UIController::Instance->OpenBonusGift(); }
  void ShowSurprise() {
    // Opening the panel uses the count up and leaves it at 0, so it has to be set again before
    // every showing.
    PlayerStats::Instance->currentSurpriseGift = 1;  // a box picked up on the track
    UIController::Instance->OpenChestRewardUI();
  }
  float BonusBar() { return static_cast<float>(Num(State(), "bonusGift")); }
};

TEST_F(Gifts, TheBonusBarGrowsOneStepPerShowingAndOffersTheCostumeAtTheTop) {
  struct Case {
    int stored, target;
    bool offer;
  };
  // One showing adds 20. From 60 the bar stops at 80 with no offer; from 80 it reaches 100, the
  // costume is offered and the stored value goes back to 0.
  const Case cases[] = {{0, 20, false}, {20, 40, false}, {60, 80, false}, {80, 100, true}};
  bool booted = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Ok("set ProcessGiftBonus " + std::to_string(c.stored));
    Ok(booted ? "restart" : "boot");
    booted = true;
    // Read before the panel opens, because a full bar replaces the stored offer with the next one
    // while the panel still shows this one.
    const std::string offerBefore = PlayerPrefs::GetString("CurrentBonusGift", "head1");
    ShowBonus();
    EXPECT_EQ(BonusBar(), c.stored);
    EXPECT_EQ(PlayerPrefs::GetInt("ProcessGiftBonus", -1), c.offer ? 0 : c.target)
        << "stored as soon as it shows";
    EXPECT_FALSE(Shown(Bonus().continueButton));
    Ok("wait 0.5");
    EXPECT_EQ(BonusBar(), c.stored) << "the bar waits a second";
    Ok("wait 1");
    EXPECT_EQ(BonusBar(), c.target);
    EXPECT_EQ(Shown(Bonus().watchAdsButton), c.offer);
    EXPECT_EQ(Shown(Bonus().skipButton), c.offer);
    EXPECT_EQ(Shown(Bonus().continueButton), !c.offer);
    EXPECT_EQ(Bonus().currentGiftIcon, offerBefore) << "the costume shown is the stored offer";
    if (c.offer) {
      const std::string next = PlayerPrefs::GetString("CurrentBonusGift", "");
      EXPECT_TRUE(CheckItem(next)) << "the next offer is drawn already: " << next;
    }
  }
}

TEST_F(Gifts, APaidBonusVideoGivesTheCostumeAndTheSurpriseBoxThenGivesCoins) {
  // One step below the top, so a single showing fills the bar and brings the offer.
  Ok("set ProcessGiftBonus 80");
  Ok("sets CurrentBonusGift head5");
  Ok("boot");
  ShowBonus();
  Ok("wait 2");
  ASSERT_TRUE(Shown(Bonus().watchAdsButton));
  Ok("events");
  Ok("press watchAdsButton");  // no video to show: nothing
  EXPECT_FALSE(OwnedHas("head5"));
  const auto names = EventNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "watch_ad_to_get_item"), names.end());
  for (AD_State s : {AD_State::AD_REWARD_FAIL, AD_State::AD_CLOSE}) Bonus().OnItemVideo(s);
  EXPECT_FALSE(OwnedHas("head5"));
  EXPECT_TRUE(Shown(Bonus().watchAdsButton));
  Bonus().OnItemVideo(AD_State::AD_REWARD_OK);
  EXPECT_TRUE(OwnedHas("head5"));
  EXPECT_EQ(Worn(), "head5");
  EXPECT_FALSE(GameMaster::Instance->canOpenGift);
  EXPECT_TRUE(Shown(Bonus().continueButton));
  EXPECT_FALSE(Shown(Bonus().watchAdsButton));
  EXPECT_FALSE(Shown(Bonus().processItem));
  EXPECT_TRUE(CheckItem(PlayerPrefs::GetString("CurrentBonusGift", "")));
  // The surprise box on the same end screen can only pay coins now.
  const size_t owned = OwnedNames().size();
  // The paid bonus has cleared canOpenGift. If costumes could still come at the usual 29 in 100,
  // thirty rounds without one would happen only a few times in 100,000.
  for (int i = 0; i < 30; ++i) {
    ShowSurprise();
    Surprise().OnOpenVideo(AD_State::AD_REWARD_OK);
    // Read after the video result, so the difference below is what the tap on the box pays.
    const int coins = Coins();
    Ok("press giftBox");
    EXPECT_EQ(Coins(), coins + Surprise().coinReward);
    EXPECT_GE(Surprise().coinReward, 1000);
    EXPECT_LT(Surprise().coinReward, 4000);
  }
  EXPECT_EQ(OwnedNames().size(), owned);
}

TEST_F(Gifts, AnOwnerOfEveryCostumeIsOfferedAndGivenCoins) {
  Ok("sets ItemOwned " + Owned(Range(1, 27)));
  Ok("set ProcessGiftBonus 80");
  // The 900 coins expected below are three times this harvest.
  Ok("set CoinHavestLevel 3");  // harvest 300
  Ok("boot");
  ShowBonus();
  EXPECT_TRUE(Shown(Bonus().coinEarn));
  EXPECT_FALSE(Shown(Bonus().giftIcon));
  EXPECT_EQ(Bonus().coinEarn->transform().GetChild(1).gameObject().GetComponent<Text>()->text,
            "900");
  Ok("wait 2");
  const int coins = Coins();
  Bonus().OnItemVideo(AD_State::AD_REWARD_OK);
  EXPECT_EQ(Coins(), coins + 900);
  for (int i = 0; i < 40; ++i) {
    ShowSurprise();
    Surprise().OnOpenVideo(AD_State::AD_REWARD_OK);
    Ok("press giftBox");
    EXPECT_TRUE(Shown(Surprise().textReward));
  }
  EXPECT_EQ(OwnedNames().size(), 27u);
}

TEST_F(Gifts, TheDrawsCoverTheirOwnRangesAndNeverLoopForEver) {
  Ok("seed 11");
  Ok("boot");
  std::set<std::string> bonus, chest, surprise;
  // With 26 or 27 costumes to find, 3000 fair draws leave practically no chance of missing one, so
  // the set sizes below give the exact ranges.
  for (int i = 0; i < 3000; ++i) {
    // RandomItem leaves its draw in the CurrentBonusGift preference, while the other two draws
    // return theirs.
    RandomItem();
    bonus.insert(PlayerPrefs::GetString("CurrentBonusGift", ""));
    chest.insert(DrawChestCostume());
    surprise.insert(DrawSurpriseCostume());
  }
  EXPECT_EQ(bonus.size(), 26u);
  EXPECT_EQ(surprise.size(), 26u);
  EXPECT_EQ(chest.size(), 27u);
  EXPECT_TRUE(chest.count("head27"));
  for (const auto* s : {&bonus, &surprise}) {
    EXPECT_FALSE(s->count("head27"));
    EXPECT_FALSE(s->count("head28"));
  }
  EXPECT_FALSE(chest.count("head28"));
  // With head1..head26 owned, the bonus draw gives up after 50 and keeps its offer.
  Ok("sets ItemOwned " + Owned(Range(1, 26)));
  Ok("sets CurrentBonusGift head3");
  EXPECT_EQ(RandomItem(), 50);
  EXPECT_EQ(PlayerPrefs::GetString("CurrentBonusGift", ""), "head3");
  EXPECT_EQ(DrawSurpriseCostume(), "");
  // The chest draw reaches one costume further than the other two, so head27 is the only one it
  // has left to give.
  EXPECT_EQ(DrawChestCostume(), "head27");
}

TEST_F(Gifts, TheSurpriseBoxOpensOnlyAfterAPaidVideoAndSkipComesAfterTwoSeconds) {
  Ok("boot");
  Ok("ads nofill");
  ShowSurprise();
  EXPECT_TRUE(HasPanel(State(), "surpriseGift"));
  EXPECT_EQ(PlayerStats::Instance->currentSurpriseGift, 0);
  EXPECT_TRUE(Shown(Surprise().WatchAds));
  EXPECT_FALSE(Shown(Surprise().skipButton));
  Ok("press giftBox");  // still shut
  EXPECT_TRUE(Shown(Surprise().giftBox));
  Ok("press WatchAds");  // no video to show
  Surprise().OnOpenVideo(AD_State::AD_REWARD_FAIL);
  Surprise().OnOpenVideo(AD_State::AD_CLOSE);
  EXPECT_FALSE(Surprise().isOpenGift);
  Ok("wait 2.05");
  EXPECT_TRUE(Shown(Surprise().skipButton)) << "no video paid: the way out";
  Ok("press surpriseSkipButton");
  EXPECT_FALSE(HasPanel(State(), "surpriseGift"));
  EXPECT_TRUE(HasPanel(State(), "menuUI"));

  // A paid video within the two seconds: no skip, the box opens on a tap, once.
  ShowSurprise();
  Ok("wait 1");
  Surprise().OnOpenVideo(AD_State::AD_REWARD_OK);
  // 1 + 1.1 seconds is past the two-second mark, so the skip button is missing because of the paid
  // video and not because it is too early.
  Ok("wait 1.1");
  EXPECT_FALSE(Shown(Surprise().skipButton));
  const int coins = Coins();
  Ok("press giftBox");
  EXPECT_FALSE(Shown(Surprise().giftBox));
  EXPECT_TRUE(Shown(Surprise().continueButton));
  EXPECT_FALSE(Shown(Surprise().WatchAds));
  // The reward is drawn at random, so either outcome passes: a costume now owned, or exactly
  // coinReward more coins.
  const bool costume = !Surprise().iconReward.empty() && OwnedHas(Surprise().iconReward);
  EXPECT_TRUE(costume || Coins() == coins + Surprise().coinReward);
  const int after = Coins();
  Surprise().OpenBox();  // a second opening gives nothing
  EXPECT_EQ(Coins(), after);
}

TEST_F(Gifts, ABoxPickedUpTwiceOnTheTrackShowsOneSurpriseGiftAfterTheLevel) {
  Ok("boot");
  GameObject& box = driver.app().scene()->CreateObject("box");
  auto& pick = box.AddComponent<ItemPickUp>();
  pick.itemType = ItemType::Gift;
  GameObject& other = driver.app().scene()->CreateObject("box2");
  auto& pick2 = other.AddComponent<ItemPickUp>();
  pick2.itemType = ItemType::Gift;
  pick.Collect();
  pick2.Collect();
  UIController::Instance->OpenChestRewardUI();
  EXPECT_TRUE(HasPanel(State(), "surpriseGift"));
  EXPECT_TRUE(Surprise().isActiveAndEnabled());
  Ok("wait 2.1");
  Ok("press surpriseSkipButton");
  const JsonValue s = State();
  EXPECT_FALSE(HasPanel(s, "surpriseGift"));
  EXPECT_TRUE(HasPanel(s, "menuUI"));
}

TEST_F(Gifts, TheSurpriseBoxGivesACostumeAboutOneTimeInThreeWhileOneCanBeGiven) {
  Ok("seed 5");
  Ok("boot");
  int costumes = 0;
  for (int i = 0; i < 200; ++i) {
    ShowSurprise();
    // Set again every round, since a false flag would leave the box nothing but coins to pay.
    GameMaster::Instance->canOpenGift = true;
    Surprise().OnOpenVideo(AD_State::AD_REWARD_OK);
    Ok("press giftBox");
    if (Shown(Surprise().itemReward)) {
      ++costumes;
      EXPECT_TRUE(OwnedHas(Surprise().iconReward));
    }
    // An owner of everything gets coins only, which would pull the count down, so the list is
    // emptied once it holds 20.
    if (OwnedNames().size() >= 20) Ok("sets ItemOwned ");  // keep some to give
  }
  // 200 rounds at 29 in 100 give about 58 costumes with a spread of about 6, so both limits lie
  // more than four spreads away.
  EXPECT_GT(costumes, 30);  // 29 in 100
  EXPECT_LT(costumes, 90);
}

}  // namespace
}  // namespace ml::testing
