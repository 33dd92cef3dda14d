// The reward screen's purse starts from what the player had and ticks up to what was paid,
// with coins flying into it; it shows, and changes, nothing else.
#include <gtest/gtest.h>

#include "game/DriverFixture.h"

namespace ml::testing {
namespace {

class RewardPurse : public DriverTest {
 protected:
  long long Purse() { return std::stoll(Ok("text rewardPurse").Find("text")->AsString()); }
  bool Flying() {
    return driver.Execute("find FlyingCoin").find("\"ok\":true") != std::string::npos;
  }
};

TEST_F(RewardPurse, TicksFromWhatWasThereToWhatTheScreenPaid) {
  Ok("set halloween_gift 1");
  Ok("set Current_Coin_Player 1000");
  Ok("boot");
  Ok("endpanel win");  // harvest 100 + 200 for the win, credited at once
  EXPECT_EQ(Num(State(), "coins"), 1300);
  Ok("frames 1");
  EXPECT_EQ(Purse(), 1000) << "what the player had";
  Ok("wait 1.9");
  EXPECT_EQ(Purse(), 1000) << "still while the screen fades in";
  EXPECT_FALSE(Flying());
  Ok("wait 0.4");
  EXPECT_TRUE(Flying());
  const long long mid = Purse();
  EXPECT_GT(mid, 1000);
  EXPECT_LT(mid, 1300);
  Ok("wait 1.2");
  EXPECT_EQ(Purse(), 1300);
  EXPECT_FALSE(Flying()) << "the coins are gone once in";

  Ok("ads next reward");
  Ok("press watchAdsButton");  // three times 300 more
  Ok("frames 4");
  EXPECT_EQ(Num(State(), "coins"), 2200);
  EXPECT_TRUE(Flying());
  Ok("wait 1.2");
  EXPECT_EQ(Purse(), 2200);
}

}  // namespace
}  // namespace ml::testing
