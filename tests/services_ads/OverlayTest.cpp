/*
 * Plays a video as a player would, with the end panel, the overlay and its close button driven by
 * text commands, and checks the coins paid. The interactive switch makes the network show an
 * overlay that waits for the player. Loading happens on a thread in real time, so FramesUntil
 * mixes frames with short sleeps.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "economy/PlayerStats.h"
#include "game/DriverFixture.h"
#include "game/UIController.h"
#include "platform/adnetwork.h"
#include "platform/scene.h"
#include "services/AdsHelper.h"

namespace ml::testing {
namespace {

// The window's way of watching: the overlay counts down and the player closes it.
class Overlay : public DriverTest {
 protected:
  void SetUp() override {
    AdNetwork::Instance().SetInteractive(true);
    AdNetwork::Instance().loadSeconds = 0;  // the network's thread works in real time
  }
  // AdNetwork is shared by the whole process, so later tests would otherwise inherit the overlay
  // and the instant load.
  void TearDown() override {
    AdNetwork::Instance().SetInteractive(false);
    AdNetwork::Instance().loadSeconds = 1;
  }
  // Frames until `done`, giving the network's thread real time to answer.
  bool FramesUntil(const std::function<bool()>& done) {
    // At most 400 rounds of one frame and a 5 ms sleep, so a load has at least 2 s of real time
    // before this gives up.
    for (int i = 0; i < 400; ++i) {
      if (done()) return true;
      Ok("frames 1");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  bool VideoReady() { return AdsHelper::Instance().isGift4Show(true); }
  GameObject* Find(const char* name) { return Scene::Active().Find(name); }
};

TEST_F(Overlay, ClosingEarlyPaysNothingAndWatchingToTheEndPaysThreeTimesMore) {
  struct Case {
    float watchSeconds;
    int paid;  // on top of the 300 credited at once (harvest 100 + 200)
  };
  // Closing after 2 s forfeits the reward. After 5.3 s it pays 3 * 300 = 900, so that balance ends
  // 1200 higher.
  const Case cases[] = {{2.f, 0}, {5.3f, 900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.watchSeconds);
    // The address comparison picks out the first case: it boots, and the next restarts the running
    // game.
    Ok(&c == cases ? "boot" : "restart");
    ASSERT_TRUE(FramesUntil([&] { return VideoReady(); }));
    // Read before the end panel opens, because the 300 are credited without the video.
    const int before = PlayerStats::Instance->currentCoins;
    Ok("endpanel win");
    Ok("press watchAdsButton");
    ASSERT_NE(Find("AdOverlay"), nullptr) << "the video plays over everything";
    EXPECT_TRUE(AdNetwork::Instance().Showing());
    Ok("wait " + std::to_string(c.watchSeconds));
    EXPECT_NE(Ok("text AdCountdown").Find("text")->AsString(), "");
    Ok("press AdCloseButton");
    ASSERT_TRUE(FramesUntil([&] { return !AdNetwork::Instance().Showing(); }));
    Ok("frames 4");
    EXPECT_EQ(Find("AdOverlay"), nullptr);
    EXPECT_EQ(PlayerStats::Instance->currentCoins, before + 300 + c.paid);
    EXPECT_EQ(Ok("text continueBtn").Find("shown")->AsBool(), c.paid > 0);
  }
}

TEST_F(Overlay, ARestartDuringAVideoLeavesNobodyWaiting) {
  Ok("boot");
  ASSERT_TRUE(FramesUntil([&] { return VideoReady(); }));
  Ok("endpanel win");
  Ok("press watchAdsButton");
  ASSERT_TRUE(AdNetwork::Instance().Showing());
  Ok("restart");
  // The restart must end the running video, or it would still count as showing and block the next
  // one.
  EXPECT_FALSE(AdNetwork::Instance().Showing());
  ASSERT_TRUE(FramesUntil([&] { return VideoReady(); })) << "the next video loads as usual";
}

}  // namespace
}  // namespace ml::testing
