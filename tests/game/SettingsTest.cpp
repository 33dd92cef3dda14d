// The settings page, the outfit page and the seasonal popup: each opens from the menu, does its
// job and leads back to it.
#include <gtest/gtest.h>

#include "game/DriverFixture.h"
#include "game/GameMaster.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace ml::testing {
namespace {

class SettingsPage : public DriverTest {
 protected:
  void SetUp() override { Ok("boot"); }
  // Reads the caption from the button's second child. A missing button, child or text gives a
  // marker in angle brackets, so the comparison fails with a readable message and no null pointer
  // is followed.
  std::string Label(const char* button) {
    GameObject* b = driver.app().scene()->Find(button);
    if (!b || b->transform().childCount() < 2) return "<none>";
    auto* t = b->transform().GetChild(1).gameObject().GetComponent<Text>();
    return t ? t->text : "<no text>";
  }
  int Stored(const char* key) { return static_cast<int>(Num(Ok(std::string("get ") + key), "value")); }
};

TEST_F(SettingsPage, SoundAndVibrationSwitchAndAreStored) {
  Ok("press settingButton");
  JsonValue s = State();
  EXPECT_TRUE(HasPanel(s, "settingOption"));
  EXPECT_FALSE(HasPanel(s, "menuUI"));
  EXPECT_EQ(Num(s, "gameStates"), 1) << "the menu's start panel must not start a run meanwhile";
  EXPECT_EQ(Label("audioButton"), "ON");
  EXPECT_EQ(Label("vibrationButton"), "ON");

  Ok("press audioButton");
  EXPECT_EQ(Stored("MusicSetting"), 1) << "the old state is stored: 1 when switching off";
  EXPECT_FALSE(GameMaster::Instance->isTurnOnAudio);
  EXPECT_EQ(Label("audioButton"), "OFF");
  Ok("press audioButton");
  EXPECT_EQ(Stored("MusicSetting"), 0);
  EXPECT_TRUE(GameMaster::Instance->isTurnOnAudio);

  Ok("press vibrationButton");
  // The two settings are stored with opposite meanings: vibration off is 0, while sound off is 1
  // in MusicSetting.
  EXPECT_EQ(Stored("key_config_vibrate"), 0);
  EXPECT_EQ(Label("vibrationButton"), "OFF");
}

TEST_F(SettingsPage, AStoredChoiceIsShownWhenThePageOpens) {
  Ok("set MusicSetting 1");
  Ok("set key_config_vibrate 0");
  // SetUp has already booted with the defaults, so the stored choices are picked up by starting
  // again.
  Ok("restart");
  Ok("press settingButton");
  EXPECT_EQ(Label("audioButton"), "OFF");
  EXPECT_EQ(Label("vibrationButton"), "OFF");
  EXPECT_FALSE(GameMaster::Instance->isTurnOnAudio);
}

TEST_F(SettingsPage, BackLeadsToTheMenuWhereAPressStartsTheRun) {
  for (const char* page : {"settingButton", "outfitButton"}) {
    SCOPED_TRACE(page);
    Ok(std::string("press ") + page);
    // An open page holds the game state at 1. Going back has to reset it to 0, or the press on the
    // start panel at the end would not begin a run.
    Ok("press backBtn");
    JsonValue s = State();
    EXPECT_EQ(Num(s, "gameStates"), 0);
    EXPECT_TRUE(HasPanel(s, "menuUI"));
    EXPECT_FALSE(HasPanel(s, "settingOption"));
    EXPECT_FALSE(HasPanel(s, "outfitMenu"));
  }
  Ok("press panelStart");
  EXPECT_EQ(Num(State(), "gameStates"), 1);
}

TEST_F(SettingsPage, TheSeasonalPopupClosesAndTheRunCanStart) {
  Ok("set play_level 9");
  Ok("restart");
  ASSERT_TRUE(HasPanel(State(), "halloweenGiftPopup"));
  Ok("press closeHalloweenGiftBtn");
  EXPECT_FALSE(HasPanel(State(), "halloweenGiftPopup"));
  // Uses a finger on the screen and not a press by name, so a popup still covering the panel would
  // show up here. The frame after it lets the touch be handled.
  Ok("down 540 900");
  Ok("frames 1");
  EXPECT_EQ(Num(State(), "gameStates"), 1) << "a finger on the start panel starts the run";
}

}  // namespace
}  // namespace ml::testing
