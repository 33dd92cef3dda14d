// Headless, the ad network answers before Load returns, however slowly its thread gets to it, so
// a scripted run repeats on any machine; only a network that is stuck is given up on, loudly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/adnetwork.h"
#include "platform/log.h"

namespace ml::testing {
namespace {

class AdNetworkFlush : public ::testing::Test {
 protected:
  AdNetworkFlush() : net(AdNetwork::Instance()) {
    net.SetInteractive(false);
    net.Reset();
  }
  ~AdNetworkFlush() override {
    net.SetListener({});
    net.flushLimitSeconds = 60.f;
    net.Reset();
  }
  AdNetwork& net;
  std::atomic<int> answers{0};
};

TEST_F(AdNetworkFlush, ASlowAnswerIsWaitedFor) {
  // A machine so loaded that the network's thread takes longer than a blink to answer.
  AdNetwork::Listener l;
  l.onAvailabilityChanged = [this](bool) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ++answers;
  };
  net.SetListener(l);
  LogCapture log;
  net.Load();
  EXPECT_EQ(answers.load(), 1) << "Load returned before the network answered";
  EXPECT_TRUE(net.IsAvailable());
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(AdNetworkFlush, AStuckNetworkIsGivenUpOnWithAnErrorThenWaitedForAgain) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  AdNetwork::Listener l;
  l.onAvailabilityChanged = [this, released](bool) {
    released.wait();
    ++answers;
  };
  net.SetListener(l);
  net.flushLimitSeconds = 0.05f;
  LogCapture log;
  net.Load();
  EXPECT_EQ(answers.load(), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no answer within"));
  release.set_value();
  net.flushLimitSeconds = 60.f;
  net.Flush();
  EXPECT_EQ(answers.load(), 1);
}

}  // namespace
}  // namespace ml::testing
