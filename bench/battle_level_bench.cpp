// Whole levels played headless, as a bot or a test would: the finger goes down on the start
// panel and stays, the crowd runs the track, the castle battle is fought to its end-of-level
// panel. "x_realtime" is game seconds per wall second. BM_PlayLevelToThePanel times the play
// alone; BM_PlayLevelWithBoot the whole life of a driver: construction, boot, play, teardown.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/Driver.h"
#include "game/UIController.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace {

using namespace ml;

void BM_PlayLevelToThePanel(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  const bool previousStderr = Debug::SetStderr(false);
  double gameSeconds = 0;
  int unfinished = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto driver = std::make_unique<Driver>(GameOptions{});
    driver->Execute("seed 7");
    driver->Execute("set play_level " + std::to_string(level));
    driver->Execute("boot");
    const float start = Time::time();
    state.ResumeTiming();

    driver->Execute("press closeHalloweenGiftBtn");  // the seasonal gift greets level 9 on
    driver->Execute("down 540 600");
    bool done = false;
    for (int step = 0; step < 240 && !done; ++step) {  // two minutes of play at most
      driver->Execute("frames 30");
      const UIController* ui = UIController::Instance;
      done = ui && ui->winPanel && ui->winPanel->activeInHierarchy();
    }
    unfinished += done ? 0 : 1;
    gameSeconds += Time::time() - start;

    state.PauseTiming();
    driver.reset();
    state.ResumeTiming();
  }
  state.counters["x_realtime"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
  state.counters["game_s"] = benchmark::Counter(gameSeconds, benchmark::Counter::kAvgIterations);
  if (unfinished > 0) state.SkipWithError("a level did not reach its end-of-level panel");
  Debug::SetStderr(previousStderr);
}
BENCHMARK(BM_PlayLevelToThePanel)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlayLevelWithBoot(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  const bool previousStderr = Debug::SetStderr(false);
  double gameSeconds = 0;
  int unfinished = 0;
  for (auto _ : state) {
    auto driver = std::make_unique<Driver>(GameOptions{});
    driver->Execute("seed 7");
    driver->Execute("set play_level " + std::to_string(level));
    driver->Execute("boot");
    const float start = Time::time();
    driver->Execute("press closeHalloweenGiftBtn");
    driver->Execute("down 540 600");
    bool done = false;
    for (int step = 0; step < 240 && !done; ++step) {
      driver->Execute("frames 30");
      const UIController* ui = UIController::Instance;
      done = ui && ui->winPanel && ui->winPanel->activeInHierarchy();
    }
    unfinished += done ? 0 : 1;
    // The same game seconds as the play alone, over a wall time that includes the boot.
    gameSeconds += Time::time() - start;
    driver.reset();
  }
  state.counters["x_realtime"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
  state.counters["game_s"] = benchmark::Counter(gameSeconds, benchmark::Counter::kAvgIterations);
  if (unfinished > 0) state.SkipWithError("a level did not reach its end-of-level panel");
  Debug::SetStderr(previousStderr);
}
BENCHMARK(BM_PlayLevelWithBoot)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
