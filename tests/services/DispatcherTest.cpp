/*
 * Checks the queue that carries work from other threads to the main one. Actions are queued with
 * Enqueue and run either by RunPending directly or by a scene frame when a dispatcher component
 * exists. The queue is static and shared between tests, while the component belongs to a scene,
 * and the end of that scene also drops what is still waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/dispatcher.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace ml {
namespace {

class DispatcherTest : public ::testing::Test {
 protected:
  // Cleared on both sides, so leftovers neither reach this test nor leave it.
  void SetUp() override { MainThreadDispatcher::Clear(); }
  void TearDown() override { MainThreadDispatcher::Clear(); }
};

TEST_F(DispatcherTest, ActionsFromManyThreadsRunOnTheCallerInTheOrderEachThreadQueuedThem) {
  constexpr int kThreads = 8, kEach = 500;
  std::vector<std::vector<int>> seen(kThreads);
  const auto mainId = std::this_thread::get_id();
  std::atomic<int> offMain{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        MainThreadDispatcher::Enqueue([&, t, i] {
          if (std::this_thread::get_id() != mainId) ++offMain;
          // Needs no lock, because actions run only on the thread that drains; offMain would show
          // otherwise.
          seen[t].push_back(i);
        });
    });
  // Drain while they are still queueing: nothing may be lost or run twice.
  size_t ran = 0;
  while (ran < static_cast<size_t>(kThreads * kEach)) ran += MainThreadDispatcher::RunPending();
  // Joined after the loop has counted 8 * 500 = 4000 runs. A lost action would keep that loop
  // waiting, and an extra one would show in the checks below.
  for (auto& th : threads) th.join();
  EXPECT_EQ(MainThreadDispatcher::RunPending(), 0u);
  EXPECT_EQ(offMain.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kEach)) << "thread " << t;
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

TEST_F(DispatcherTest, AnActionQueuedByAnActionRunsInTheNextFrameAndAThrowDoesNotStopTheOthers) {
  Scene scene;
  scene.CreateObject("Dispatcher").AddComponent<MainThreadDispatcher>();
  std::vector<std::string> order;
  MainThreadDispatcher::Enqueue([&] {
    order.push_back("a");
    MainThreadDispatcher::Enqueue([&] { order.push_back("c"); });
  });
  MainThreadDispatcher::Enqueue([] { throw std::runtime_error("boom"); });
  MainThreadDispatcher::Enqueue([&] { order.push_back("b"); });
  // Created before the frame, so that it sees the error logged for the throwing action.
  LogCapture log;
  scene.Frame(1.f / 60.f);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
  scene.Frame(1.f / 60.f);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "boom"));
}

TEST_F(DispatcherTest, AskingWithoutOneNamesTheMissingObjectAndASecondRemovesItself) {
  {
    LogCapture log;
    EXPECT_EQ(MainThreadDispatcher::Instance(), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "MainThreadDispatcher"));
  }
  {
    Scene scene;
    auto& first = scene.CreateObject("A").AddComponent<MainThreadDispatcher>();
    scene.CreateObject("B").AddComponent<MainThreadDispatcher>();
    scene.Frame(1.f / 60.f);
    EXPECT_EQ(MainThreadDispatcher::Instance(), &first);
    // Answers queued for a scene that goes away do not run in the next one.
    MainThreadDispatcher::Enqueue([] { FAIL() << "ran after its scene was gone"; });
  }
  // The failing action was still queued when the scene ended, so zero means it was discarded
  // unrun.
  EXPECT_EQ(MainThreadDispatcher::PendingCount(), 0u);
  EXPECT_FALSE(MainThreadDispatcher::Exists());
}

}  // namespace
}  // namespace ml
