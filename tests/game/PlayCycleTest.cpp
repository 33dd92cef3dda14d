/*
 * Follows one round of play from the menu through the run to the lose panel and back, and checks
 * state, panels, analytics events, ad requests, camera and progress bar on the way. The tests act
 * through driver commands and then read the state report, or reach into the live controllers where
 * the report does not go far enough. EventNames hands over the events gathered since its last
 * call, so tests call it once to discard old events before the step they measure. Waits are placed
 * just before and just after a time limit to pin it down.
 */
#include <gtest/gtest.h>

#include "bonus/ThemesController.h"
#include "crowd/AlliesController.h"
#include "crowd/HeroEquipment.h"
#include "game/DriverFixture.h"
#include "game/GameMaster.h"
#include "game/UIController.h"
#include "level/LevelController.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "services/AdsHelper.h"

namespace ml::testing {
namespace {

// Boots before each test with the stored values as they are. A test that needs other values must
// store them and restart.
class PlayCycle : public DriverTest {
 protected:
  void SetUp() override { Ok("boot"); }
  // Puts the finger down on the start panel, as a player would.
  void StartRun() { Ok("press panelStart"); }
  static std::string LevelLabel() {
    return GameMaster::Instance->uiController->levelDisplay->GetComponent<Text>()->text;
  }
};

TEST_F(PlayCycle, BootShowsTheMenuWithTheLevelReady) {
  JsonValue s = State();
  EXPECT_EQ(Num(s, "gameStates"), 0);
  EXPECT_EQ(Num(s, "endgameState"), 0);
  EXPECT_EQ(Num(s, "level"), 1);
  for (const char* p : {"panelStart", "menuUI", "levelDisplay", "tutorial"})
    EXPECT_TRUE(HasPanel(s, p)) << p;
  for (const char* p : {"ingameUI", "losePanel", "winPanel", "ratingPanel"})
    EXPECT_FALSE(HasPanel(s, p)) << p;
  ASSERT_NE(LevelController::Instance, nullptr);
  EXPECT_FALSE(LevelController::Instance->listCurr.empty());
  EXPECT_EQ(LevelLabel(), "Level 1");
}

TEST_F(PlayCycle, PressStartsTheRunOnceWithItsEventAndPhases) {
  EventNames();  // drop start-up events
  AdsHelper& ads = AdsHelper::Instance();
  // Starting the game already requests ads, so the counts are compared with those taken just
  // before the press.
  const int gifts = ads.giftLoadRequests, fulls = ads.fullLoadRequests;
  StartRun();
  EXPECT_EQ(ads.giftLoadRequests, gifts + 1);
  EXPECT_EQ(ads.fullLoadRequests, fulls + 1);
  EXPECT_FALSE(ads.lastFullRequest.isSplash);
  EXPECT_EQ(ads.lastFullRequest.level, 2) << "the interstitial is asked for the next level";
  EXPECT_FALSE(ads.lastFullRequest.ischecknumover);
  JsonValue s = State();
  EXPECT_EQ(Num(s, "gameStates"), 1);
  EXPECT_EQ(Num(s, "endgameState"), 1);
  EXPECT_TRUE(HasPanel(s, "ingameUI"));
  EXPECT_FALSE(HasPanel(s, "panelStart"));
  Ok("frames 2");
  EXPECT_FALSE(HasPanel(State(), "tutorial"));
  // The panel is hidden now; a second start (by any route) changes nothing.
  Fails("press panelStart");
  // Calls the start directly, past the hidden panel, to show that the start itself refuses to run
  // twice. One play event and a stored play count of 1 prove it.
  GameMaster::Instance->ClickToStartGame();
  auto events = EventNames();
  EXPECT_EQ(std::count(events.begin(), events.end(), "level_001_play"), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("analy_pr_countPlayCurrLevel", 0), 1);
}

TEST_F(PlayCycle, TheCameraSwingsFromTheWaitingToTheRunningView) {
  Ok("find CM vcam1");
  // Sends the find command anew on each call, so every use reads the current angle. Element 0 of
  // euler is the pitch.
  auto pitch = [&] { return Ok("find CM vcam1").Find("euler")->AsArray()[0].AsDouble(); };
  EXPECT_NEAR(pitch(), 10, 1e-3);
  StartRun();
  // After 30 frames the swing must be under way but not finished, which rules out a jump. After 70
  // frames in all it must have settled within half a degree of 26.
  Ok("frames 30");
  const double mid = pitch();
  EXPECT_GT(mid, 10.5);
  EXPECT_LT(mid, 26);
  Ok("frames 40");
  EXPECT_NEAR(pitch(), 26, 0.5);
  EXPECT_LE(pitch(), 26 + 1e-3);  // never past the running pitch
}

TEST_F(PlayCycle, TheLastDeathEndsTheRunAtOnceAndTheLosePanelFollowsOneSecondLater) {
  // The run must begin with no coins, or the exact sum of 200 checked below would not hold.
  ASSERT_EQ(Num(State(), "coins"), 0);
  StartRun();
  Ok("frames 5");
  EventNames();
  ASSERT_EQ(Num(*State().Find("crowd"), "count"), 1);
  Ok("kill");
  JsonValue s = State();
  EXPECT_EQ(Num(s, "gameStates"), 2);
  EXPECT_EQ(Num(*s.Find("crowd"), "count"), 0);
  // The two waits bracket the one-second delay: at 0.95 seconds the panel is still closed, at 1.05
  // it is open.
  Ok("wait 0.95");
  EXPECT_FALSE(HasPanel(State(), "losePanel"));
  Ok("wait 0.1");
  s = State();
  EXPECT_TRUE(HasPanel(s, "losePanel"));
  EXPECT_EQ(Num(s, "endgameState"), 6);
  EXPECT_EQ(Num(s, "coins"), 100 + 100) << "harvest value plus the consolation 100, paid at once";
  auto events = EventNames();
  EXPECT_NE(std::find(events.begin(), events.end(), "level_001_dead"), events.end());
  EXPECT_EQ(PlayerPrefs::GetInt("analy_pr_levelLose", 0), 1);
  Fails("kill");  // nobody left
}

TEST_F(PlayCycle, AfterTheMenuReopensAPressWithinTwoTenthsOfASecondIsIgnored) {
  StartRun();
  Ok("kill");
  Ok("wait 1.1");
  Ok("press backToMenuButton0");  // the lose panel's continue: back to the menu with 0 keys
  JsonValue s = State();
  EXPECT_EQ(Num(s, "gameStates"), 0);
  EXPECT_TRUE(HasPanel(s, "panelStart"));
  EXPECT_EQ(Num(*s.Find("crowd"), "count"), 1);  // the new hero
  Ok("wait 0.1");
  // The press is accepted by the button but starts nothing, about 0.1 seconds after the menu
  // opened. The next one comes at about 0.25 seconds and works, although only 0.15 seconds have
  // passed since the ignored press, so an ignored press does not restart the guard.
  StartRun();
  EXPECT_EQ(Num(State(), "gameStates"), 0) << "pressed inside the guard";
  Ok("wait 0.15");
  StartRun();
  EXPECT_EQ(Num(State(), "gameStates"), 1);
}

TEST_F(PlayCycle, RoadLengthFollowsTheTrack) {
  struct Case {
    int bonusIndex;
    std::vector<std::pair<int, int>> modules;  // (posStart, lenght)
    float expected;
  };
  // The rows with -2 add up the lengths plus posStart, at 6.25 each: 3 + 8 + 4 + 6 = 21 gives
  // 131.25. The rows with 0 and -1 use half the length at 12.5, rounded down: 7 / 2 is 3 and gives
  // 37.5, not 43.75. In the last row 5 / 2 is 2 and gives 25; the module of length 10 does not
  // count.
  const Case cases[] = {
      {-2, {{2, 8}}, (2 + 8) * 6.25f},
      {-2, {{3, 8}, {0, 4}, {0, 6}}, (3 + 8) * 6.25f + 4 * 6.25f + 6 * 6.25f},
      {0, {{2, 7}}, (7 / 2) * 12.5f},            // bonus: integer halving
      {-1, {{2, 10}, {2, 5}}, (5 / 2) * 12.5f},  // the last module's value stands
  };
  for (const Case& c : cases) {
    Ok("set play_level_bonus " + std::to_string(c.bonusIndex));
    Ok("restart");
    // A wave-defence bonus map starts its run from the menu at once; start from the menu here.
    GameMaster::Instance->gameStates = GameStates::MENU;
    // Scene and controller are looked up inside the loop, after the restart, so no reference from
    // an earlier round is used.
    Scene& scene = *driver.app().scene();
    LevelController& level = *LevelController::Instance;
    // The level's own modules are taken out of the list, so the length depends on the table alone.
    level.listCurr.clear();
    for (auto [posStart, lenght] : c.modules) {
      auto& m = scene.CreateObject("m").AddComponent<ItemMapModel>();
      m.posStart = posStart;
      m.lenght = lenght;
      level.listCurr.emplace_back(m);
    }
    GameMaster::Instance->ClickToStartGame();
    EXPECT_FLOAT_EQ(GameMaster::Instance->RoadLength(), c.expected) << c.bonusIndex;
  }
}

TEST_F(PlayCycle, ABonusLevelReportsItsOwnPlayEvent) {
  Ok("set play_level 4");
  Ok("set play_level_bonus 0");
  // Must come before the restart: a wave-defence map reports its play event during the restart
  // itself, and discarding events later would lose it.
  EventNames();
  Ok("restart");
  // A wave-defence map starts from the menu, a chest track on the press: one event either way.
  if (Num(State(), "gameStates") != 1) StartRun();
  EXPECT_EQ(LevelLabel(), "Level Bonus");
  auto events = EventNames();
  // The bonus event carries the number one below play_level: 4 is stored and 003 is reported.
  EXPECT_EQ(std::count(events.begin(), events.end(), "level_003_play_bonus"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "level_004_play"), 0);
}

TEST_F(PlayCycle, TheProgressBarFollowsTheFirstMemberUnclamped) {
  StartRun();
  GameObject* hero = GameMaster::Instance->alliesController->AlliesCrowd().front().get();
  ASSERT_NE(hero, nullptr);
  const float road = GameMaster::Instance->RoadLength();
  // Puts the first crowd member half a road length beyond the end. The bar must then read 1.5 and
  // not stop at 1.
  hero->transform().SetPosition({0, 0, road * 1.5f});
  Ok("frames 1");
  GameObject* fill = driver.app().scene()->Find("Fill");
  ASSERT_NE(fill, nullptr);
  EXPECT_FLOAT_EQ(fill->GetComponent<Image>()->fillAmount, 1.5f);
}

TEST_F(PlayCycle, BackInTheMenuTheThemeIsRedrawnExceptForTheReplayOfALostBattle) {
  struct Case {
    int secondPlay;
    int resets;
  };
  // With play_second 0 the return to the menu redraws the theme once; with 1, the replay, it does
  // not.
  for (const Case c : {Case{0, 1}, Case{1, 0}}) {
    SCOPED_TRACE(c.secondPlay);
    Ok("restart");
    Ok("set play_second " + std::to_string(c.secondPlay));
    auto* themes = GameMaster::Instance->GetComponent<ThemesController>();
    ASSERT_NE(themes, nullptr);
    // Taken after the restart, so that redraws made while starting up do not count.
    const int before = themes->resetCount;
    StartRun();
    Ok("kill");
    Ok("wait 1.1");
    Ok("press backToMenuButton0");
    EXPECT_EQ(themes->resetCount - before, c.resets);
  }
}

// Kept apart from PlayCycle because that one boots in SetUp, while the attack level here must be
// stored before the first boot.
class FirstFrame : public DriverTest {};

TEST_F(FirstFrame, TheHeroHoldsTheGunOfTheStoredAttackLevel) {
  Ok("set ATK_Level 3");  // the second classic gun
  const int gifts = AdsHelper::Instance().giftLoadRequests;
  Ok("boot");
  EXPECT_EQ(AdsHelper::Instance().giftLoadRequests, gifts + 1) << "a rewarded video is preloaded";
  Transform& crowd = GameMaster::Instance->alliesController->transform();
  ASSERT_GT(crowd.childCount(), 0);
  auto* eq = crowd.GetChild(0).gameObject().GetComponent<HeroEquipment>();
  ASSERT_NE(eq, nullptr);
  // Stored level 3 selects index 1, which is the second gun as indices start at 0.
  EXPECT_EQ(eq->currentGunIndex, 1);
  EXPECT_FALSE(eq->isLuxury);
}

}  // namespace
}  // namespace ml::testing
