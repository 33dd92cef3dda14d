// Whole levels played through the driver: finger down, the run, the castle and the panels.
#include <functional>

#include "battle/castle_fixture.h"
#include "crowd/AlliesController.h"
#include "game/GameMaster.h"

namespace ml::testing {
namespace {

// Drives whole levels with the same commands a player's session would use and judges them by the
// state the driver reports, mostly by its phase number.
class Play : public DriverTest {
 protected:
  /// Frames in steps of `frames` until `done` holds; false after `seconds`.
  bool RunUntil(const std::function<bool(const JsonValue&)>& done, float seconds, int frames = 30) {
    // The state is read only after each step, so a condition can be noticed up to `frames` - 1
    // frames late, and a phase shorter than a step can be missed. With the default of 30 frames a
    // look is taken every half second.
    for (float t = 0; t < seconds; t += frames / 60.f) {
      Ok("frames " + std::to_string(frames));
      if (done(State())) return true;
    }
    return false;
  }
  // The raw numbers compared below are 3 once the crowd is at the battle trigger, 5 for a win and
  // 6 for a loss.
  static int Phase(const JsonValue& s) { return static_cast<int>(Num(s, "endgameState")); }
  // A replay seed: the tracks (and so the crowds that reach the castle) repeat.
  void BootWithArmy(const std::string& army) {
    // Seed and army have to be in place before the boot, which builds the level from them.
    Ok("seed 11");
    Ok("sets cf_army_level_1 " + army);
    Ok("boot");
    EventNames();
  }
  // The reward screen's skip, once it shows, then the bonus gift's continue: the menu.
  void BackToMenu() {
    // The finger is still down from the run and is lifted before any button is pressed.
    Ok("up");
    Ok("wait 4.1");
    Ok("press noThanksBtn");
    Ok("wait 2");  // the bonus gift's bar fills before its continue button shows
    Ok("press backToMenuButton1");
    // 15 frames are 0.25 s, enough for a following tap to count.
    Ok("frames 15");  // presses within 0.2 s of the menu are ignored
  }
};

bool Has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST_F(Play, LevelOneFromTheTapThroughTheFightToTheMenuOnLevelTwo) {
  BootWithArmy(ArmyText(3, 6, 4, 0, 12, 12, 1));
  Ok("down 540 600");
  ASSERT_TRUE(RunUntil([](const JsonValue& s) { return Phase(s) == 3; }, 40))
      << "the crowd reaches the battle trigger";
  JsonValue s = State();
  const JsonValue& battle = *s.Find("battle");
  ASSERT_TRUE(battle.IsObject());
  EXPECT_EQ(battle.Find("enemies")->AsArray().size(), 3u);
  EXPECT_EQ(battle.Find("allySlots")->AsArray().size(), battle.Find("allies")->AsArray().size());
  EXPECT_TRUE(s.Find("camera")->Find("target")->IsArray());

  Ok("wait 1.6");  // the battle view: up 10 and 15 on, pitched to 23 degrees in 1.5 s
  // Assigning `s` anew ends the tree that `battle` refers to, so neither it nor any other
  // reference taken earlier may be used from here on.
  s = State();
  const JsonValue& cam = *s.Find("camera");
  EXPECT_NEAR(cam.Find("target")->AsArray()[1].AsDouble(), 10, 1e-3);
  EXPECT_NEAR(cam.Find("euler")->AsArray()[0].AsDouble(), 23, 0.1);
  ASSERT_TRUE(RunUntil([](const JsonValue& st) { return Phase(st) >= 4; }, 3)) << "2.1 s later";
  // Single frames, because the wait for the panel below is counted from the win; a step of 30
  // could notice it almost half a second late.
  ASSERT_TRUE(RunUntil([](const JsonValue& st) { return Phase(st) == 5; }, 60, 1)) << "a win";
  s = State();
  EXPECT_EQ(Num(s, "level"), 2);
  EXPECT_EQ(Num(s, "secondPlay"), 0);
  const auto events = EventNames();
  EXPECT_TRUE(Has(events, "level_001_win"));
  EXPECT_TRUE(Has(events, "lvpass")) << "Level_Pass, sent under its attribution token";
  EXPECT_FALSE(HasPanel(s, "winPanel"));

  // 0.25 + 20 / 11 - 0.3 + 1 to the gate, 2 + 0.25 to the king, 7 more to the panel.
  Ok("wait 12");
  // The terms add up to 2.77 + 2.25 + 7 = 12.02 s, so after 12 s the panel is only about a frame
  // away and must not show yet.
  EXPECT_FALSE(HasPanel(State(), "winPanel"));
  ASSERT_TRUE(RunUntil([&](const JsonValue& st) { return HasPanel(st, "winPanel"); }, 1.5f));
  const BattleController* castle = EndgameController::Instance->battleController.get();
  ASSERT_NE(castle, nullptr);
  EXPECT_EQ(castle->king.get() != nullptr, castle->kingPrefab.get() != nullptr)
      << "the king is thrown whenever the castle has one";
  BackToMenu();
  s = State();
  EXPECT_TRUE(HasPanel(s, "panelStart"));
  EXPECT_EQ(Num(s, "level"), 2);
  EXPECT_TRUE(s.Find("battle")->IsNull()) << "no battle under way in the menu";
}

// With nobody to fight, the win still takes the normal way out: the level advances as after a real
// fight.
TEST_F(Play, AnArmyOfNoTroopsIsAWinAtTheFightStart) {
  BootWithArmy(ArmyText(0, 6, 4, 0, 12, 12, 1));
  Ok("down 540 600");
  ASSERT_TRUE(RunUntil([](const JsonValue& s) { return Phase(s) == 5; }, 40));
  EXPECT_EQ(Num(State(), "level"), 2);
}

// Four troops of 400 blood are too strong for the crowd of level 1. The level must not advance,
// and the enemies written to the store must match those left on the field, in the same order, so
// that the next attempt meets them as they were.
TEST_F(Play, ALostFightReplaysTheLevelAgainstTheSurvivorsWithTheirBlood) {
  BootWithArmy(ArmyText(4, 400, 60, 0, 5, 1, 0));
  Ok("down 540 600");
  ASSERT_TRUE(RunUntil([](const JsonValue& s) { return Phase(s) == 6; }, 60)) << "a loss";
  JsonValue s = State();
  EXPECT_EQ(Num(s, "level"), 1);
  EXPECT_EQ(Num(s, "secondPlay"), 1);
  const auto& fighters = s.Find("battle")->Find("enemies")->AsArray();
  const auto& stored = s.Find("army")->Find("enemies")->AsArray();
  ASSERT_EQ(stored.size(), fighters.size());
  bool hurt = false;
  // Copied out as plain numbers, because `s` is replaced before the second attempt is compared
  // with them.
  std::vector<double> survivors;
  for (size_t i = 0; i < stored.size(); ++i) {
    survivors.push_back(Num(stored[i], "blood"));
    // The store keeps seven significant digits.
    EXPECT_NEAR(Num(stored[i], "blood"), Num(fighters[i], "blood"), 1e-3);
    hurt |= Num(stored[i], "blood") < 400;
  }
  EXPECT_TRUE(hurt) << "the survivors keep their remaining blood";
  EXPECT_TRUE(Has(EventNames(), "level_001_lose"));

  // A loss shows the same panel as a win, but sooner.
  ASSERT_TRUE(RunUntil([](const JsonValue& st) { return HasPanel(st, "winPanel"); }, 7));
  BackToMenu();
  Ok("down 540 600");
  // Phase 3 comes before the fight, so the blood read here is what the enemies start with.
  ASSERT_TRUE(RunUntil([](const JsonValue& st) { return Phase(st) == 3; }, 40));
  s = State();
  const auto& again = s.Find("battle")->Find("enemies")->AsArray();
  ASSERT_EQ(again.size(), survivors.size());
  for (size_t i = 0; i < again.size(); ++i)
    EXPECT_NEAR(Num(again[i], "blood"), survivors[i], 1e-3) << "no balance on a retry";
}

TEST_F(Play, NoCrowdAtThePreBattleEndsTheFightAsALossWithoutAHang) {
  BootWithArmy(ArmyText(2, 6, 4, 0, 12, 12, 1));
  AlliesController& allies = *GameMaster::Instance->alliesController.get();
  allies.UpdateAllCrowdData();
  // The loop runs over a copy of the crowd, so it stays valid even if taking a member out of its
  // parent changes the controller's own list.
  for (const auto& m : std::vector<Ref<GameObject>>(allies.AlliesCrowd()))
    m->transform().SetParent(nullptr);
  // The crowd is counted again before the pre-battle starts, so that it begins with an empty army
  // and not with the members just detached.
  allies.UpdateCrowdMembers();
  EndgameController::Instance->OnPreBattle();
  ASSERT_TRUE(RunUntil([](const JsonValue& s) { return Phase(s) == 6; }, 1));
  ASSERT_TRUE(RunUntil([](const JsonValue& s) { return HasPanel(s, "winPanel"); }, 7));
  EXPECT_EQ(Num(State(), "secondPlay"), 1);
}

}  // namespace
}  // namespace ml::testing
