/*
 * Plays rewarded videos through the AdsHelper singleton and checks return codes, callbacks, stored
 * counters and analytics events. Boot stands for an app start, Later moves the pinned clock and
 * Frames runs the scene, so the interval and the daily quota are tested without real waiting. The
 * network's outcome and fill are scripted per test. AdsHelper and AdNetwork outlive each test, so
 * SetUp and TearDown put them back to a known state.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <thread>

#include "platform/adnetwork.h"
#include "platform/analytics.h"
#include "platform/dispatcher.h"
#include "platform/scene.h"
#include "platform/store.h"
#include "services/AdsBase.h"
#include "services/AdsHelper.h"

namespace ml {
namespace {

constexpr int64_t kDay = 24LL * 3600 * 1000;

// A store of its own, a scene with the dispatcher and the adapters, and a pinned clock.
class AdsTest : public ::testing::Test {
 protected:
  // The test's store goes in first, so what follows already works on it. The old one is kept for
  // TearDown.
  void SetUp() override {
    previous_ = PlayerPrefs::Use(&store_);
    MainThreadDispatcher::Clear();
    Analytics::Drain();
    AdNetwork::Instance().Reset();
    Ads().nowOverrideMs = now_;
  }
  // The scene goes first, while the network and the store it was built on are still in place.
  // InitConfig runs after the clock is released but before the old store returns, so the
  // singleton's reset works on the test's store.
  void TearDown() override {
    scene_.reset();
    AdNetwork::Instance().Reset();
    MainThreadDispatcher::Clear();
    Ads().nowOverrideMs = -1;
    Ads().InitConfig();
    PlayerPrefs::Use(previous_);
  }
  static AdsHelper& Ads() { return AdsHelper::Instance(); }

  // A new run of the app: settings from the store, the adapters, one frame.
  void Boot(std::string stepGift = "") {
    // Only the scene is rebuilt. The store stays, so a second Boot in one test acts as a restart
    // of the same installation, and an empty stepGift leaves the stored chain as it was.
    scene_.reset();
    if (!stepGift.empty()) PlayerPrefs::SetString("cf_step_gift", stepGift);
    Ads().nowOverrideMs = now_;
    Ads().InitConfig();
    scene_ = std::make_unique<Scene>();
    GameObject& o = scene_->CreateObject("Services");
    o.AddComponent<MainThreadDispatcher>();
    o.AddComponent<AdsIron>();
    o.AddComponent<AdsAdmod>();
    o.AddComponent<AdsStart>();
    Frames(2);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) scene_->Frame(1.f / 60.f);
  }
  // Moves the pinned clock without running a frame. A negative value sets it back.
  void Later(int64_t ms) {
    now_ += ms;
    Ads().nowOverrideMs = now_;
  }
  // Shows a video and frames until its callbacks have arrived.
  int Show(std::vector<AD_State>& got) {
    const std::thread::id main = std::this_thread::get_id();
    // Outcomes are appended to got, which is not cleared here, so a caller that checks its
    // contents passes a fresh vector.
    const int r = Ads().showGift([&got, main](AD_State s) {
      EXPECT_EQ(std::this_thread::get_id(), main) << "outcomes reach the game on its thread";
      got.push_back(s);
    });
    Frames(4);
    return r;
  }
  // Draining empties the queue, so a call returns the engine events since the last drain and drops
  // those of other channels.
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    for (const AnalyticsEvent& e : Analytics::Drain())
      if (e.channel == "engine") out.push_back(e.name);
    return out;
  }

  MemoryStore store_;
  KeyValueStore* previous_ = nullptr;
  std::unique_ptr<Scene> scene_;
  int64_t now_ = 1'800'000'000'000LL;  // a fixed afternoon, 2027
};

// A failed show ends with AD_SHOW_FAIL in place of AD_CLOSE, so a caller can't wait for the close
// alone.
TEST_F(AdsTest, EachOutcomeReachesTheCallerInOrderOnTheMainThread) {
  struct Case {
    AdNetwork::Outcome outcome;
    std::vector<AD_State> expected;
  };
  const Case cases[] = {
      {AdNetwork::Outcome::Reward, {AD_State::AD_REWARD_OK, AD_State::AD_CLOSE}},
      {AdNetwork::Outcome::Early, {AD_State::AD_REWARD_FAIL, AD_State::AD_CLOSE}},
      {AdNetwork::Outcome::Fail, {AD_State::AD_REWARD_FAIL, AD_State::AD_SHOW_FAIL}},
  };
  Boot();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    // 31 s gets past the 30 s interval between videos. The load and the two frames then make the
    // next video ready before the outcome is scripted.
    Later(31'000);
    Ads().loadGift4ThisTurn();
    Frames(2);
    ASSERT_TRUE(Ads().isGift4Show(true));
    AdNetwork::Instance().ScriptNext(c.outcome);
    std::vector<AD_State> got;
    EXPECT_EQ(Show(got), 0);
    EXPECT_EQ(got, c.expected);
    EXPECT_FALSE(AdNetwork::Instance().Showing());
  }
}

// The refused request at 10 s must not restart the interval: the third comes 10 + 20 = 30 s after
// the first, just at the limit, and is served.
TEST_F(AdsTest, TheIntervalRefusesASecondVideoAndStartsALoad) {
  Boot();
  std::vector<AD_State> first, second, third;
  ASSERT_EQ(Show(first), 0);
  Later(10'000);
  const int loads = Ads().giftLoadRequests;
  EXPECT_EQ(Show(second), -1);
  EXPECT_TRUE(second.empty()) << "no callback for a refused request";
  EXPECT_EQ(Ads().giftLoadRequests, loads + 1);
  Later(20'000);  // 30 s after the first
  EXPECT_EQ(Show(third), 0);
  EXPECT_EQ(third.size(), 2u);
}

TEST_F(AdsTest, TheDailyQuotaSurvivesARestartAndRefillsOnALaterDayOnly) {
  // Set before Boot, since the quota is taken from the store when the settings are read.
  PlayerPrefs::SetInt("cf_giftTotalOfday", 2);
  Boot();
  EXPECT_EQ(Ads().countGiftShowOfDay, 2);
  std::vector<AD_State> got;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(Show(got), 0) << i;
    Later(31'000);
    Ads().loadGift4ThisTurn();
    Frames(2);
  }
  EXPECT_EQ(Show(got), -1) << "quota used up";
  Boot();  // same day
  EXPECT_EQ(Ads().countGiftShowOfDay, 0);
  EXPECT_EQ(Show(got), -1);
  Later(-3 * kDay);  // the clock went backwards
  Boot();
  EXPECT_EQ(Ads().countGiftShowOfDay, 0);
  // After three days back and four forward, the clock is one day past the day the quota was used
  // up. That refills it to 2 and raises the day counter by one.
  Later(4 * kDay);  // the next day
  const int dayReturn = PlayerPrefs::GetInt("analy_pr_dayReturn", -1);
  Boot();
  EXPECT_EQ(Ads().countGiftShowOfDay, 2);
  EXPECT_EQ(PlayerPrefs::GetInt("mem_ads_count_showGift", -1), 2);
  EXPECT_EQ(PlayerPrefs::GetInt("analy_pr_dayReturn", -1), dayReturn + 1);
}

TEST_F(AdsTest, NoFillReturnsMinusTwoAndTheLoadChainFailsAfterThreeSeconds) {
  AdNetwork::Instance().SetFill(false);
  Boot("cir:0,3");  // a disabled adapter first: the chain moves on at once
  EXPECT_FALSE(Ads().isGift4Show(true));
  std::vector<AD_State> got;
  EXPECT_EQ(Show(got), -2);
  EXPECT_TRUE(got.empty());
  Later(31'000);
  std::vector<AD_State> load;
  Ads().loadGift4ThisTurn([&load](AD_State s) { load.push_back(s); });
  // 120 frames of 1/60 s make 2 s, still inside the wait, and the next 120 bring it to 4 s, past
  // it. The pinned clock stands still here, so the wait runs on frame time.
  Frames(60 * 2);
  EXPECT_TRUE(load.empty()) << "the mediation waits about 3 s for a video";
  Frames(60 * 2);
  EXPECT_EQ(load, std::vector<AD_State>{AD_State::AD_LOAD_FAIL});

  // With fill again the chain succeeds and nobody is told.
  AdNetwork::Instance().SetFill(true);
  load.clear();
  // This callback reports failure only, so an empty list after 4 s means that the chain did not
  // fail.
  Ads().loadGift4ThisTurn([&load](AD_State s) { load.push_back(s); });
  Frames(60 * 4);
  EXPECT_TRUE(load.empty());
  EXPECT_TRUE(Ads().isGift4Show(true));
}

TEST_F(AdsTest, ASecondLoadReplacesTheWaitingCallback) {
  AdNetwork::Instance().SetFill(false);
  Boot();
  // Called on the adapter itself, not through the chain. With no fill both loads are still waiting
  // when the second comes, and after 4 s only the later callback hears of the failure.
  AdsBase* iron = Ads().listAds.at(3).get();
  ASSERT_NE(iron, nullptr);
  int first = 0, second = 0;
  iron->loadGift([&first](AD_State) { ++first; });
  iron->loadGift([&second](AD_State) { ++second; });
  Frames(60 * 4);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(AdsTest, DisabledAdaptersFailAtOnceAndAreNeverReady) {
  Boot();
  // No frame runs between loadGift and the check, so the failure must arrive inside the call
  // itself.
  for (int code : {0, 4}) {
    AdsBase* ad = Ads().listAds.at(code).get();
    ASSERT_NE(ad, nullptr) << code;
    std::vector<AD_State> got;
    ad->loadGift([&got](AD_State s) { got.push_back(s); });
    EXPECT_EQ(got, std::vector<AD_State>{AD_State::AD_LOAD_FAIL});
    EXPECT_FALSE(ad->getGiftLoaded());
    EXPECT_FALSE(ad->showGift([](AD_State) {}));
  }
  EXPECT_EQ(Ads().listAds.at(0)->getname(), "adsmob");
  EXPECT_EQ(Ads().listAds.at(4)->getname(), "start");
  EXPECT_EQ(Ads().listAds.at(3)->getname(), "iron");
  EXPECT_FALSE(Ads().showFull(false, 3, true, [](AD_State) { ADD_FAILURE(); }));
  EXPECT_FALSE(Ads().isFull4Show(true));
  EXPECT_EQ(Ads().checkShowFull(false, 3), 0);
}

TEST_F(AdsTest, TheFallbackListServesOnlyWhenTheRotatingOneHasNothing) {
  // The part after "cir:" is the rotating list, here only the disabled adapter 0, and the part
  // after "re:" is the fallback, adapter 3. The argument of isGift4Show says whether the fallback
  // counts, and the event name ends in the code of the adapter that served.
  Boot("cir:0#re:3");
  EXPECT_FALSE(Ads().isGift4Show(false)) << "the rotating list alone has nothing";
  EXPECT_TRUE(Ads().isGift4Show(true));
  std::vector<AD_State> got;
  EXPECT_EQ(Show(got), 0);
  const auto events = Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "show_ads_reward_3"), events.end());
}

TEST_F(AdsTest, TheAdValueMilestoneFollowsTheStartedVideos) {
  Boot();
  struct Step {
    int video;
    const char* event;  // nullptr: none
  };
  const Step steps[] = {{5, nullptr}, {6, "SR_015"}, {7, "SR_020"}, {8, nullptr}, {9, "SR_025"}};
  // With 4 videos already counted, the first show is number 5 and sends no milestone. Number 6
  // sends SR_015, 7 sends SR_020, 8 nothing and 9 SR_025.
  PlayerPrefs::SetInt("count_gift_4_point", 4);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.video);
    Later(31'000);
    Ads().loadGift4ThisTurn();
    Frames(2);
    // Throws away the events of the boot or the load, so that only those of the show are checked.
    Events();
    std::vector<AD_State> got;
    ASSERT_EQ(Show(got), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("count_gift_4_point", 0), s.video);
    std::vector<std::string> sr;
    for (const std::string& e : Events())
      if (e.rfind("SR_", 0) == 0) sr.push_back(e);
    if (s.event)
      EXPECT_EQ(sr, std::vector<std::string>{s.event});
    else
      EXPECT_TRUE(sr.empty());
  }
}

}  // namespace
}  // namespace ml
