/*
 * Plays the chest room through driver commands and checks the live controllers, the saved
 * preferences and the state report against each other. Each test enters the room with a chosen
 * number of keys, waits until the chests accept taps, then opens some and follows keys, coins,
 * costumes and the buttons on offer. The room keeps its own key counter, filled on entry from the
 * player's keys, which are spent at that moment. Results of the more-keys video are handed
 * straight to the room's callback, so no ad has to play.
 */
#include <gtest/gtest.h>

#include "economy/ChestController.h"
#include "economy/ChestPanelController.h"
#include "economy/KeyDisplay.h"
#include "game/UIController.h"
#include "outfits_fixture.h"
#include "services/AdsHelper.h"

namespace ml::testing {
namespace {

class ChestRoom : public OutfitsTest {
 protected:
  ChestPanelController& Room() { return Find<ChestPanelController>(); }
  std::vector<ChestController*> Chests() { return Room().Chests(); }
  // The saved count is always 3 when the game starts; the live count is then overwritten, so the
  // room opens with exactly the number asked for. Returns while the chests are still appearing, so
  // call EnterAndWait before tapping them.
  void Enter(int keys = 3) {
    Ok("set CurrentKeyPlayer 3");
    Ok(booted ? "restart" : "boot");
    booted = true;
    PlayerStats::Instance->currentKeys = keys;
    UIController::Instance->OpenChestRewardUI();
  }
  void EnterAndWait(int keys = 3) {
    Enter(keys);
    Ok("wait 2");  // every chest has appeared and spun
  }
  // The first entry boots the game and later ones restart it. Each test gets a new fixture and so
  // begins at false.
  bool booted = false;
  bool Shown(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }
  // Each child of the key display must carry a KeyDisplay, since it is read without a null check.
  int FilledKeySlots() {
    int n = 0;
    for (GameObject* slot : Room().keysDisplay->transform().children())
      n += slot->GetComponent<KeyDisplay>()->isEmpty ? 0 : 1;
    return n;
  }
  // Presses the chests in order until `count` of them were opened.
  void OpenCoinChests(int count) {
    // Passes over the costume chest, which pays no coins and would upset the sums. The count falls
    // with each press, whether or not the chest opens, so asking for one with no key left still
    // makes one tap and ends.
    for (int i = 0; i < 9 && count > 0; ++i)
      if (!Chests()[static_cast<size_t>(i)]->isOpen &&
          Chests()[static_cast<size_t>(i)]->itemName.empty()) {
        Ok("press chest" + std::to_string(i + 1));
        --count;
      }
  }
};

TEST_F(ChestRoom, EnteringSpendsEveryKeyAndHidesOneCostumeAmongCoins) {
  // Five keys give the same three in the room as three do, and the two extra are not kept for
  // later.
  for (int keys : {3, 5}) {
    SCOPED_TRACE(keys);
    EnterAndWait(keys);
    EXPECT_EQ(PlayerStats::Instance->currentKeys, 0);
    // The default of -1 tells a stored 0 from a missing entry.
    EXPECT_EQ(PlayerPrefs::GetInt("CurrentKeyPlayer", -1), 0);
    EXPECT_EQ(Room().currentkey, 3);
    EXPECT_EQ(FilledKeySlots(), 3);
    const JsonValue s = State();
    ASSERT_NE(s.Find("chests"), nullptr);
    const auto& chests = s.Find("chests")->AsArray();
    ASSERT_EQ(chests.size(), 9u);
    int costumes = 0;
    for (size_t i = 0; i < chests.size(); ++i) {
      // A costume is reported as a string, its name, and coins as a number, so the type tells
      // which chest this is.
      const JsonValue& r = *chests[i].Find("reward");
      EXPECT_FALSE(chests[i].Find("open")->AsBool());
      if (r.IsString()) {
        ++costumes;
        EXPECT_EQ(static_cast<int>(i), Room().itemPosition);
        EXPECT_EQ(r.AsString(), Room().itemReward);
      } else {
        EXPECT_GE(r.AsDouble(), 100);
        EXPECT_LT(r.AsDouble(), 150);
      }
    }
    EXPECT_EQ(costumes, 1);
  }
}

TEST_F(ChestRoom, ATapWhileAChestAppearsOrWithoutKeysDoesNothingAndAChestOpensOnce) {
  // Entered without the wait, to catch the first chest before and during its appearance.
  Enter();
  EXPECT_NE(Fails("press chest1"), "") << "hidden until its turn";
  Ok("frames 8");  // chest 1 is up, its spin not yet begun
  Ok("press chest1");
  EXPECT_FALSE(Chests()[0]->isOpen);
  EXPECT_EQ(Room().currentkey, 3);
  Ok("wait 2");
  const int coins = Coins();
  OpenCoinChests(1);
  // The opened chest is searched for because it need not be the first: chest 1 may hold the
  // costume and be passed over.
  ChestController* first = nullptr;
  for (ChestController* c : Chests())
    if (c->isOpen) first = c;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Coins(), coins + first->coinReward);
  EXPECT_EQ(Room().currentkey, 2);
  EXPECT_EQ(FilledKeySlots(), 2);
  // The same chest again: nothing.
  for (int i = 0; i < 9; ++i)
    if (Chests()[static_cast<size_t>(i)] == first) Ok("press chest" + std::to_string(i + 1));
  EXPECT_EQ(Room().currentkey, 2);
  EXPECT_EQ(Coins(), coins + first->coinReward);
  OpenCoinChests(2);
  EXPECT_EQ(Room().currentkey, 0);
  // All three keys are gone, so the fourth tap must leave both the coins and the three open chests
  // as they are.
  const int after = Coins();
  OpenCoinChests(1);  // no key left
  int open = 0;
  for (ChestController* c : Chests()) open += c->isOpen ? 1 : 0;
  EXPECT_EQ(open, 3);
  EXPECT_EQ(Coins(), after);
  // The end choice: more keys for a video, or leave.
  EXPECT_FALSE(Shown(Room().keysDisplay));
  EXPECT_TRUE(Shown(Room().getMoreKeysButton));
  EXPECT_TRUE(Shown(Room().skipButton));
  EXPECT_FALSE(Shown(Room().continueButton));
}

TEST_F(ChestRoom, TheCostumeChestPaysNoCoinsUnlocksTheCostumeAndShowsItsIcon) {
  EnterAndWait();
  const int at = Room().itemPosition;
  ChestController* c = Chests()[static_cast<size_t>(at)];
  // Copied because it is compared again after the restart, when the chest it came from should no
  // longer be relied on.
  const std::string name = c->itemName;
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(c->coinReward, 0);
  const int coins = Coins();
  Ok("press chest" + std::to_string(at + 1));
  EXPECT_TRUE(OwnedHas(name)) << "on record at the tap, before the lid opens";
  EXPECT_EQ(Worn(), name);
  EXPECT_EQ(Coins(), coins);
  Ok("wait 1");
  ASSERT_TRUE(Shown(c->item));
  EXPECT_EQ(c->item->transform().GetChild(0).gameObject().GetComponent<Image>()->sprite,
            "Images/IconOutfit/" + name);
  EXPECT_FALSE(Shown(c->reward));
  // Starting again shows that the unlock was saved, not just held in memory.
  Ok("restart");
  EXPECT_TRUE(OwnedHas(name));
}

TEST_F(ChestRoom, AnOwnerOfEveryCostumeFindsCoinsInAllNine) {
  // Owning numbers 1 to 27 leaves no costume to hide, so the ninth chest holds coins in the usual
  // range of 100 to 149.
  std::vector<int> all;
  for (int n = 1; n <= 27; ++n) all.push_back(n);
  Ok("sets ItemOwned " + Owned(all));
  EnterAndWait();
  EXPECT_TRUE(Room().itemReward.empty());
  for (ChestController* c : Chests()) {
    EXPECT_TRUE(c->itemName.empty());
    EXPECT_GE(c->coinReward, 100);
    EXPECT_LT(c->coinReward, 150);
  }
}

TEST_F(ChestRoom, MoreKeysComeOnlyFromARewardedVideoAndTheLastChestLeadsOut) {
  EnterAndWait();
  OpenCoinChests(3);
  Ok("events");
  Ok("press getMoreKeysButton");  // no video to show
  // The event is logged for the press itself, even though no video follows.
  const auto names = EventNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "watch_ad_to_get_key"), names.end());
  // Neither outcome may grant a key or take away the offer to try again.
  for (AD_State s : {AD_State::AD_REWARD_FAIL, AD_State::AD_CLOSE})
    Room().OnMoreKeysVideo(s);  // closed early
  EXPECT_EQ(Room().currentkey, 0);
  EXPECT_TRUE(Shown(Room().getMoreKeysButton));
  EXPECT_FALSE(Shown(Room().keysDisplay));
  // Three paid videos of two keys each open the six chests left.
  for (int video = 0; video < 3; ++video) {
    SCOPED_TRACE(video);
    Room().OnMoreKeysVideo(AD_State::AD_REWARD_OK);
    EXPECT_EQ(Room().currentkey, 2);
    EXPECT_EQ(FilledKeySlots(), 2);
    EXPECT_TRUE(Shown(Room().keysDisplay));
    EXPECT_FALSE(Shown(Room().getMoreKeysButton));
    EXPECT_TRUE(Shown(Room().skipButton));
    // Opens any closed chest, costume included, unlike OpenCoinChests. Three opened before plus
    // three times two here make all nine.
    for (int i = 0; i < 9 && Room().currentkey > 0; ++i)
      if (!Chests()[static_cast<size_t>(i)]->isOpen) Ok("press chest" + std::to_string(i + 1));
  }
  // Counts the chests still closed; at 0 the offer of more keys and the skip button give way to
  // the continue button.
  EXPECT_EQ(Room().currentChest, 0);
  EXPECT_TRUE(Shown(Room().continueButton));
  EXPECT_FALSE(Shown(Room().skipButton));
  EXPECT_FALSE(Shown(Room().getMoreKeysButton));
  Ok("press chestContinueButton");
  const JsonValue s = State();
  EXPECT_TRUE(HasPanel(s, "menuUI"));
  EXPECT_FALSE(HasPanel(s, "chestRewardPanel"));
  EXPECT_EQ(s.Find("chests"), nullptr) << "only while the room is open";
}

}  // namespace
}  // namespace ml::testing
