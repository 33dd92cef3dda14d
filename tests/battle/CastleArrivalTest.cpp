// The crowd's arrival at the castle, whatever it does on the way in: a crowd that crosses the
// triggers on the ground, in a jump, boosted, or several units in one frame runs the pre-battle
// once, then the battle once, and fights.
#include <algorithm>
#include <string>
#include <vector>

#include "battle/castle_fixture.h"
#include "crowd/AlliesController.h"
#include "crowd/AllyStatus.h"
#include "game/GameMaster.h"
#include "platform/input.h"
#include "platform/log.h"

namespace ml::testing {
namespace {

struct Arrival {
  const char* track;  // the level's track text: the filler, then the ending under test
  bool airborne;      // the crowd is still in its jump at the pre-battle trigger
  float frameTime;    // seconds a frame: at 1/3 s a boosted crowd passes both triggers at once
};

class CastleArrival : public DriverTest, public ::testing::WithParamInterface<Arrival> {};

int CountLines(const LogCapture& log, std::string_view start) {
  int n = 0;
  for (const LogCapture::Line& l : log.Lines()) n += l.text.starts_with(start);
  return n;
}

int FirstLine(const LogCapture& log, std::string_view start) {
  const auto lines = log.Lines();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].text.starts_with(start)) return static_cast<int>(i);
  return -1;
}

TEST_P(CastleArrival, RunsThePreBattleTheBalanceAndARealFight) {
  const Arrival& a = GetParam();
  LogCapture log;
  // Level 10, a first attempt against three weak troops: the balance must raise their blood.
  Ok("seed 11");
  Ok("set play_level 10");
  Ok(std::string("sets mem_map_genlv ") + a.track);
  Ok("set mem_castle_curr 0");
  Ok("sets cf_army_level_10 " + ArmyText(3, 6, 30, 0, 12, 12, 1));
  Ok("boot");
  Ok("press closeHalloweenGiftBtn");  // the seasonal popup this level opens with
  Ok("down 540 600");
  Scene& scene = *driver.app().scene();
  AlliesController& allies = *GameMaster::Instance->alliesController.get();
  EndgameController& eg = *EndgameController::Instance;
  BattleController* castle = eg.battleController.get();
  ASSERT_NE(castle, nullptr);

  bool sawPreBattle = false, jumpingThen = false;
  size_t crowdThen = 0, armyThen = 0;
  std::vector<float> enemyBloodThen;
  for (float t = 0; t < 400 && eg.CurrentState() != EndgameStates::Win &&
                    eg.CurrentState() != EndgameStates::Lose;
       t += a.frameTime) {
    Input::BeginFrame();
    scene.Frame(a.frameTime);
    if (sawPreBattle || eg.CurrentState() < EndgameStates::Prebattle) continue;
    sawPreBattle = true;
    crowdThen = allies.AlliesCrowd().size();
    armyThen = castle->allyCrowd.size();
    for (const auto& e : castle->enemyCrowd)
      if (e) enemyBloodThen.push_back(e->info.blood);
    for (const auto& m : allies.AlliesCrowd())
      if (const AllyStatus* s = m ? m->GetComponent<AllyStatus>() : nullptr)
        jumpingThen |= s->jumping;
  }
  ASSERT_TRUE(sawPreBattle) << "the crowd never got past the run";
  EXPECT_EQ(jumpingThen, a.airborne) << "the ending does not test what it says";
  EXPECT_GT(crowdThen, 0u);
  EXPECT_EQ(armyThen, crowdThen) << "every member that arrived fights";

  EXPECT_EQ(CountLines(log, "checkplay: atp="), 1) << "the pre-battle runs once";
  EXPECT_EQ(CountLines(log, "checkplay: after atp="), 1) << "the balance runs once";
  EXPECT_EQ(CountLines(log, "checkplay: type battle="), 1) << "the deployment runs once";
  EXPECT_LT(FirstLine(log, "checkplay: atp="), FirstLine(log, "checkplay: type battle="))
      << "the pre-battle comes before the deployment";
  ASSERT_EQ(enemyBloodThen.size(), 3u);
  for (float b : enemyBloodThen) EXPECT_GT(b, 6.f) << "the balance raised the troops' blood";

  ASSERT_TRUE(eg.CurrentState() == EndgameStates::Win || eg.CurrentState() == EndgameStates::Lose)
      << "the fight ends; phase " << static_cast<int>(eg.CurrentState()) << " after "
      << castle->totalTimeBattle << " s of fight";
  EXPECT_GT(castle->totalTimeBattle, 1.f) << "a fight, not an outcome at its first frame";
  if (eg.CurrentState() == EndgameStates::Win)
    EXPECT_TRUE(castle->enemyCrowd.empty()) << "every troop fell";
  else
    EXPECT_TRUE(allies.AlliesCrowd().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, CastleArrival,
    ::testing::Values(Arrival{"0,3000,1000", true, 1 / 60.f},
                      Arrival{"0,3000,1000", true, 1 / 30.f},
                      Arrival{"0,3000,1000", true, 1 / 12.f}, Arrival{"0,3000,1000", true, 1 / 5.f},
                      Arrival{"0,3000,1000", false, 1 / 3.f}, Arrival{"0,1000", false, 1 / 60.f},
                      Arrival{"0,1000", false, 1 / 3.f}, Arrival{"0,3000", false, 1 / 60.f},
                      Arrival{"0,3000", false, 1 / 3.f}));

}  // namespace
}  // namespace ml::testing
