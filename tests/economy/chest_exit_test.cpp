// The chest room reached as a player reaches it (a won level with three keys, the reward screen,
// the bonus gift) always shows a way out once the keys are spent, whatever the more-keys video
// does, and that way out leads to the menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/DriverFixture.h"

namespace ml::testing {
namespace {

struct Videos {
  const char* name;
  // Before each press of the more-keys button, its `ads` commands, ";" between two.
  std::vector<std::string> outcomes;
  const char* exit;  // the button that leads out at the end
};

class ChestRoomExit : public DriverTest, public ::testing::WithParamInterface<Videos> {
 protected:
  bool Shown(const std::string& name) {
    const JsonValue v = Ok("text " + name);
    const JsonValue* shown = v.Find("shown");
    return shown && shown->IsBool() && shown->AsBool();
  }
  int Closed() {
    int n = 0;
    const JsonValue s = State();
    const JsonValue* chests = s.Find("chests");
    if (!chests || !chests->IsArray()) return -1;
    for (const JsonValue& c : chests->AsArray()) n += !c.Find("open")->AsBool();
    return n;
  }
  // Taps closed chests in order until `keys` were used.
  void Spend(int keys) {
    for (int i = 1; i <= 9 && keys > 0; ++i) {
      const int before = Closed();
      Ok("press chest" + std::to_string(i));
      keys -= before - Closed();
    }
    Ok("wait 0.5");
  }
  // A way out is on screen now and still after 40 s.
  void ExpectAWayOut(const std::string& when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(Shown("chestSkipButton") || Shown("chestContinueButton"));
    Ok("wait 40");
    EXPECT_TRUE(Shown("chestSkipButton") || Shown("chestContinueButton"));
    EXPECT_TRUE(HasPanel(State(), "chestRewardPanel"));
  }
};

TEST_P(ChestRoomExit, AfterTheLastKeyAndAfterEachVideoTheRoomShowsAWayOut) {
  const Videos& v = GetParam();
  Ok("set CurrentKeyPlayer 3");
  Ok("set cf_giftDeltatime 0");  // videos one after another: the spacing runs on the wall clock
  Ok("boot");
  Ok("endpanel win");
  Ok("wait 4.2");
  Ok("press noThanksBtn");
  Ok("wait 2");
  Ok("press backToMenuButton1");
  Ok("wait 2");  // every chest has appeared and spun
  ASSERT_TRUE(HasPanel(State(), "chestRewardPanel")) << "three keys open the chest room";
  ASSERT_EQ(Closed(), 9);
  Spend(3);
  ASSERT_EQ(Closed(), 6);
  ExpectAWayOut("after the last of the three keys");
  for (const std::string& outcome : v.outcomes) {
    for (size_t at = 0, end; at <= outcome.size(); at = end + 1) {
      end = std::min(outcome.find(';', at), outcome.size());
      Ok("ads " + outcome.substr(at, end - at));
    }
    const int closed = Closed();
    Ok("press getMoreKeysButton");
    Ok("frames 4");
    if (outcome.ends_with("next reward")) {
      EXPECT_TRUE(Shown("chestSkipButton")) << "a way out while the new keys are unused";
      Spend(2);
      EXPECT_EQ(Closed(), closed - 2);
    }
    ExpectAWayOut("after a video: " + outcome);
  }
  ASSERT_TRUE(Shown(v.exit));
  Ok(std::string("press ") + v.exit);
  Ok("frames 15");
  const JsonValue s = State();
  EXPECT_FALSE(HasPanel(s, "chestRewardPanel"));
  EXPECT_TRUE(HasPanel(s, "menuUI"));
}

INSTANTIATE_TEST_SUITE_P(
    MoreKeysVideos, ChestRoomExit,
    ::testing::Values(
        Videos{"none", {}, "chestSkipButton"}, Videos{"refused", {"nofill"}, "chestSkipButton"},
        Videos{"closed", {"next early"}, "chestSkipButton"},
        Videos{"failed", {"next fail"}, "chestSkipButton"},
        Videos{"refusedThenClosed", {"nofill", "fill;next early"}, "chestSkipButton"},
        Videos{"oneThenClosed", {"next reward", "fill;next early"}, "chestSkipButton"},
        Videos{
            "all", {"next reward", "fill;next reward", "fill;next reward"}, "chestContinueButton"}),
    [](const ::testing::TestParamInfo<Videos>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ml::testing
