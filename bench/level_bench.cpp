// Level generation: the menu builds the next level in the frame the win screen closes, so
// choosing a track and an army, and placing them, must cost well under a frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "content/LevelContent.h"
#include "core/PlayerPrefsUtil.h"
#include "level/LevelController.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/store.h"

namespace {

using namespace ml;

// A scene holding only the level and its content, on a store of its own.
class LevelScene {
 public:
  LevelScene() {
    previousStore_ = PlayerPrefs::Use(&warmUp_);
    previousStderr_ = Debug::SetStderr(false);
    level = &scene.CreateObject("LevelController").AddComponent<LevelController>();
    content::BuildLevelContent(scene, *level);
    scene.Frame(1.f / 60.f);  // the controller's first frame, on the throwaway store
    PlayerPrefs::Use(&store);
    Random::SetReplaySeed(1);
  }
  ~LevelScene() {
    PlayerPrefs::Use(previousStore_);
    Debug::SetStderr(previousStderr_);
  }
  // A first visit (or a replay after a lost battle) of `lvl`, nothing saved yet.
  void Forget(int lvl, bool replay) {
    PlayerPrefsUtil::Level = lvl;
    PlayerPrefsUtil::MemMapgen = "";
    PlayerPrefsUtil::memdataenemy = "";
    PlayerPrefsUtil::memCastleCurr = -1;
    PlayerPrefsUtil::IsSecondPlay = replay ? 1 : 0;
    level->listCurr.clear();
    level->idxCastleCurr = -1;
  }

  MemoryStore warmUp_, store;
  Scene scene;
  LevelController* level = nullptr;

 private:
  KeyValueStore* previousStore_ = nullptr;
  bool previousStderr_ = true;
};

// Choosing the track and the army of a new level, with their texts saved.
void BM_LevelGenerate(benchmark::State& state) {
  LevelScene s;
  const int lvl = static_cast<int>(state.range(0));
  for (auto _ : state) {
    s.Forget(lvl, false);
    s.level->LoadMapifHasGen(lvl);
    s.level->LoadArmyIfHasGen(lvl);
    benchmark::DoNotOptimize(s.level->listCurr.data());
  }
}
BENCHMARK(BM_LevelGenerate)->Arg(5)->Arg(30)->Arg(90)->Arg(200);

// The replay after a lost battle: a new easy track against the stored survivors.
void BM_LevelGenerateReplay(benchmark::State& state) {
  LevelScene s;
  const int lvl = static_cast<int>(state.range(0));
  s.Forget(lvl, false);
  s.level->LoadArmyIfHasGen(lvl);
  const std::string army = PlayerPrefsUtil::memdataenemy;
  for (auto _ : state) {
    s.Forget(lvl, true);
    PlayerPrefsUtil::memdataenemy = army;
    s.level->LoadMapifHasGen(lvl);
    s.level->LoadArmyIfHasGen(lvl);
    benchmark::DoNotOptimize(s.level->ListEnemys.data());
  }
}
BENCHMARK(BM_LevelGenerateReplay)->Arg(40)->Arg(200);

// What the menu does when it reopens: the whole TryLevel, placement of modules, items, castle
// and pick-ups included (the replaced track is destroyed at the end of the next frame).
void BM_LevelTryLevel(benchmark::State& state) {
  LevelScene s;
  const int lvl = static_cast<int>(state.range(0));
  int n = 0;
  for (auto _ : state) {
    s.Forget(lvl, false);
    s.level->TryLevel(lvl, false);
    if (++n % 16 == 0) {
      state.PauseTiming();
      s.scene.Frame(1.f / 60.f);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_LevelTryLevel)->Arg(30)->Arg(200)->Unit(benchmark::kMicrosecond);

// Start-up: reading the content pack and building every level template.
void BM_LevelBuildContent(benchmark::State& state) {
  MemoryStore store;
  KeyValueStore* previous = PlayerPrefs::Use(&store);
  for (auto _ : state) {
    Scene scene;
    LevelController& level = scene.CreateObject("LevelController").AddComponent<LevelController>();
    content::BuildLevelContent(scene, level);
    benchmark::DoNotOptimize(level.mapItemModule.data());
  }
  PlayerPrefs::Use(previous);
}
BENCHMARK(BM_LevelBuildContent)->Unit(benchmark::kMillisecond);

}  // namespace
