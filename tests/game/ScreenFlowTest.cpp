/*
 * Drives the screens around a run (end of level, key slots, gifts, rating prompt, chest room) and
 * checks which panel follows which. Some tests press buttons through the driver, others call
 * UIController or change PlayerStats directly to reach a situation without playing up to it.
 * Values in the preferences are stored before a boot or restart, while changes to PlayerStats are
 * made on the running game. The end-of-level panel keeps its skip button hidden at first, so the
 * tests wait 4.1 seconds before pressing it.
 */
#include <gtest/gtest.h>

#include "crowd/AlliesController.h"
#include "crowd/HeroEquipment.h"
#include "crowd/ItemPickUp.h"
#include "economy/CheckReward.h"
#include "economy/PlayerStats.h"
#include "game/DriverFixture.h"
#include "game/GameMaster.h"
#include "game/SettingsController.h"
#include "game/UIController.h"
#include "platform/ui.h"
#include "services/AdsHelper.h"

namespace ml::testing {
namespace {

class ScreenFlow : public DriverTest {
 protected:
  // Looks the controller up on each call, so the helpers stay valid when a test restarts the game.
  UIController& Ui() { return *UIController::Instance; }
  std::string SkipCaption() {
    return Ui().noThanksBtn->transform().GetChild(0).gameObject().GetComponent<Text>()->text;
  }
  // One entry per slot, in the order of the children; true means the slot shows a key.
  std::vector<bool> FilledSlots() {
    std::vector<bool> out;
    for (GameObject* slot : Ui().keysDisplay->transform().children())
      out.push_back(!slot->GetComponent<KeyDisplay>()->isEmpty);
    return out;
  }
};

TEST_F(ScreenFlow, TheEndOfLevelPanelCaptionsItsSkipButtonAndPaysHarvestPlusBase) {
  struct Case {
    bool isWin, isBonus;
    const char* caption;
    int base;
  };
  // The base depends on the outcome: 200 for a win, 400 for a win on a bonus level, 100 for either
  // loss. With the harvest value of 200 a bonus win pays 600 and a loss 300.
  const Case cases[] = {
      {true, false, "NO,THANKS", 200},
      {true, true, "NO,THANKS", 400},
      {false, false, "TRY AGAIN", 100},
      {false, true, "CONTINUE", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.isWin) + "," + std::to_string(c.isBonus));
    // Coins are put back to zero before each start, so the payment of one row does not add to the
    // next.
    Ok("set Current_Coin_Player 0");
    Ok("set CoinHavestLevel 2");  // harvest value 200
    Ok(&c == cases ? "boot" : "restart");
    Ui().OpenEndGamePanel(c.isWin, c.isBonus);
    // The state is taken before any waiting. The coin check further down uses this early copy,
    // which is what proves that the payment does not wait for the skip button.
    JsonValue s = State();
    EXPECT_TRUE(HasPanel(s, "winPanel"));
    EXPECT_EQ(SkipCaption(), c.caption);

    auto* reward = Ui().winPanel->GetComponent<CheckReward>();
    ASSERT_NE(reward, nullptr);
    // A loss opened this way uses winPanel as well; the title is what sets a win apart.
    EXPECT_EQ(reward->winTitle->activeSelf(), c.isWin);
    EXPECT_EQ(reward->bonusCoin, 200);
    EXPECT_EQ(reward->havestCoin, c.base);
    EXPECT_FALSE(Ui().noThanksBtn->activeSelf()) << "hidden again while the screen fades in";
    Ok("wait 4.1");  // the fade, then the skip timer
    EXPECT_TRUE(Ui().noThanksBtn->activeSelf());
    EXPECT_EQ(Num(s, "coins"), 200 + c.base) << "credited when the panel opens";
    EXPECT_EQ(PlayerPrefs::GetInt("Current_Coin_Player", 0), 200 + c.base);
  }
}

TEST_F(ScreenFlow, KeySlotsFollowTheKeysWhenTheRunStartsAndWhenAKeyIsPickedUp) {
  Ok("set CurrentKeyPlayer 1");
  Ok("boot");
  Ok("press panelStart");
  EXPECT_EQ(FilledSlots(), (std::vector<bool>{true, false, false}));
  PlayerStats::Instance->AddKey();  // a key collected on the track
  EXPECT_EQ(FilledSlots(), (std::vector<bool>{true, true, false}));
  // Writing the field does not redraw the slots as AddKey does, so DisplayCurrentKey has to be
  // called after each change.
  PlayerStats::Instance->currentKeys = 0;
  Ui().DisplayCurrentKey();
  EXPECT_EQ(FilledSlots(), (std::vector<bool>{false, false, false}));
  PlayerStats::Instance->currentKeys = 3;
  Ui().DisplayCurrentKey();
  EXPECT_EQ(FilledSlots(), (std::vector<bool>{true, true, true}));
  PlayerStats::Instance->currentKeys = 4;  // out of range: slots stay as they were
  Ui().DisplayCurrentKey();
  EXPECT_EQ(FilledSlots(), (std::vector<bool>{true, true, true}));
}

TEST_F(ScreenFlow, TheSeasonalGiftIsGivenAndWornOnceFromLevelNine) {
  Ok("set play_level 9");
  Ok("boot");
  JsonValue s = State();
  EXPECT_TRUE(HasPanel(s, "halloweenGiftPopup"));
  // The gift leaves three stored traces: the flag that it was given, the item among those owned,
  // and the item as the outfit being worn.
  EXPECT_EQ(PlayerPrefs::GetInt("halloween_gift", 0), 1);
  EXPECT_EQ(PlayerPrefs::GetString("ItemOwned", ""), "head28");
  EXPECT_EQ(PlayerPrefs::GetString("CurrentItemOutfit", ""), "head28");
  Transform& crowd = GameMaster::Instance->alliesController->transform();
  auto* eq = crowd.GetChild(0).gameObject().GetComponent<HeroEquipment>();
  ASSERT_NE(eq, nullptr);
  GameObject* worn = eq->headHolder->currentItem.get();
  ASSERT_NE(worn, nullptr) << "the hero wears the gift in this very menu";
  EXPECT_EQ(worn->name(), "head28");
  EXPECT_TRUE(worn->activeSelf());

  // The level is still 9 here, so only the stored flag can keep the popup closed. A second gift
  // would also have changed the list of owned items.
  Ok("restart");
  EXPECT_FALSE(HasPanel(State(), "halloweenGiftPopup"));
  EXPECT_EQ(PlayerPrefs::GetString("ItemOwned", ""), "head28") << "not given twice";
}

TEST_F(ScreenFlow, TheNoThanksButtonOpensTheBonusGiftAtOnceWhenNoInterstitialIsShown) {
  Ok("set play_level 5");
  Ok("boot");
  AdsHelper& ads = AdsHelper::Instance();
  const int before = ads.fullShowRequests;
  Ui().OpenEndGamePanel(true, false);
  Ok("wait 4.1");  // the skip button shows after the fade and the skip timer
  Ok("press noThanksBtn");
  EXPECT_EQ(ads.fullShowRequests, before + 1);
  EXPECT_FALSE(ads.lastFullRequest.isSplash);
  // The level passed with the request is one below play_level, 4 for a stored 5.
  EXPECT_EQ(ads.lastFullRequest.level, 4);
  EXPECT_TRUE(ads.lastFullRequest.ischecknumover);
  // Read straight after the press, with no wait, because the next panel must not depend on an
  // advertisement closing.
  JsonValue s = State();
  EXPECT_TRUE(HasPanel(s, "bonusGiftPanel"));
  EXPECT_FALSE(HasPanel(s, "winPanel"));
}

TEST_F(ScreenFlow, TheRatingPromptOpensAtItsTwoLevelsAndRearmsJustBeforeTheSecond) {
  struct Step {
    int level;
    bool shown;
    int flagAfter;
  };
  // Defaults 15 and 25.
  const Step steps[] = {{14, false, 0}, {15, true, 1}, {16, false, 1},
                        {24, false, 0}, {25, true, 1}, {26, false, 1}};
  bool first = true;
  for (const Step& st : steps) {
    SCOPED_TRACE(st.level);
    Ok("set play_level " + std::to_string(st.level));
    Ok(first ? "boot" : "restart");
    first = false;
    EXPECT_EQ(HasPanel(State(), "ratingPanel"), st.shown);
    EXPECT_EQ(PlayerPrefs::GetInt("is_show_rate", 0), st.flagAfter);
  }
  Ok("set play_level 25");
  // The steps above left the flag at 1, which would keep the prompt closed at 25.
  Ok("set is_show_rate 0");
  Ok("restart");
  ASSERT_TRUE(HasPanel(State(), "ratingPanel"));
  Ok("press closeRatingPanelBtn");
  JsonValue s = State();
  EXPECT_FALSE(HasPanel(s, "ratingPanel")) << "the reopened menu does not show it again";
  EXPECT_TRUE(HasPanel(s, "menuUI"));
}

TEST_F(ScreenFlow, BackToMenuShowsTheSurpriseGiftFirstThenTheChestRoomOnlyWithThreeKeys) {
  Ok("boot");
  PlayerStats& stats = *PlayerStats::Instance;
  struct Case {
    int keys, surprise;
    const char* opens;
  };
  // With 2 keys the menu opens, with 3 the chest room. The last row has 3 keys as well as a
  // surprise gift, and the gift must win.
  const Case cases[] = {{2, 0, "menuUI"}, {3, 0, "chestRewardPanel"}, {3, 1, "surpriseGift"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opens);
    Ui().OpenEndGamePanel(true, false);
    Ok("wait 4.1");
    Ok("press noThanksBtn");  // to the bonus gift
    ASSERT_TRUE(HasPanel(State(), "bonusGiftPanel"));
    // Set on the live stats while the bonus gift is open, because the continue button is what
    // decides by them. The reference stays usable since the loop does not restart the game.
    stats.currentKeys = c.keys;
    stats.currentSurpriseGift = c.surprise;
    Ok("wait 2");  // the bonus gift's bar fills before its continue button shows
    Ok("press backToMenuButton1");
    JsonValue s = State();
    EXPECT_TRUE(HasPanel(s, c.opens));
    EXPECT_FALSE(HasPanel(s, "bonusGiftPanel"));
    EXPECT_EQ(stats.currentSurpriseGift, 0);
    // The game state returns to 0 only when the menu opens; behind the chest room or the surprise
    // gift it stays at 2.
    EXPECT_EQ(Num(s, "gameStates"), std::string(c.opens) == "menuUI" ? 0 : 2);
    // Leads back to the menu whatever was opened, so the next round begins from the same place.
    Ui().OpenMenuUI(false);
    Ok("wait 0.3");
  }
}

// A controller destroyed while its buttons stay: their presses used to run on the freed
// controller (ASan: heap-use-after-free); now they find no action.
TEST_F(ScreenFlow, AButtonsActionDiesWithTheControllerThatSetIt) {
  struct Case {
    const char* controller;
    const char* button;
    const char* openFirst;  // a button that shows the page first, or nullptr
  };
  const Case cases[] = {
      {"GameMaster", "panelStart", nullptr},
      {"UIController", "settingButton", nullptr},
      {"SettingsController", "audioButton", "settingButton"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.controller);
    Ok(&c == cases ? "boot" : "restart");
    // The settings page has to be open for its audio button to be pressed. The other two buttons
    // are already on the menu.
    if (c.openFirst) Ok(std::string("press ") + c.openFirst);
    Scene& scene = Scene::Active();
    const std::string controller = c.controller;
    // The three rounds destroy different things: the whole object for GameMaster, but just the
    // component for the other two, so that the buttons remain to be pressed.
    if (controller == "GameMaster") {
      scene.Destroy(GameMaster::Instance->gameObject());
    } else if (controller == "UIController") {
      scene.Destroy(*UIController::Instance);  // the component only: its canvas and buttons stay
    } else {
      auto* settings = Ui().settingOption->GetComponent<SettingsController>();
      ASSERT_NE(settings, nullptr);
      scene.Destroy(*settings);
    }
    Ok("frames 1");
    // This button may still answer the press through its tint handler, so the reply is ignored.
    // What counts is that the settings page stays closed.
    if (std::string(c.button) == "settingButton") {
      // A press button keeps its own tint handler; the controller's action died with it.
      driver.Execute("press settingButton");
      EXPECT_FALSE(HasPanel(State(), "settingOption"));
    } else {
      EXPECT_EQ(Fails(std::string("press ") + c.button), std::string(c.button) + " has no action");
    }
    // Runs on without the controller, so that anything still reaching for it would do so within
    // this test.
    Ok("frames 2");
  }
}

}  // namespace
}  // namespace ml::testing
