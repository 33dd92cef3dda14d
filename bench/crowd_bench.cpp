// One frame of the run with a large crowd on a generated track: steering every member,
// their animators, triggers and the camera. Hundreds of soldiers must fit well inside a frame.
#include <benchmark/benchmark.h>

#include <string>

#include "app/Driver.h"
#include "core/Utilities.h"
#include "crowd/AlliesController.h"
#include "crowd/AllyStatus.h"
#include "crowd/NeutralController.h"
#include "game/GameMaster.h"
#include "platform/headless/HeadlessLoop.h"
#include "platform/input.h"
#include "platform/log.h"

namespace {

using namespace ml;

// The real game, booted headless, running with `members` soldiers in a block behind the hero.
class CrowdRun {
 public:
  // `track`: a saved track text (module codes) to play instead of level 1's, at level 30.
  explicit CrowdRun(int members, const std::string& track = {}) : driver_(GameOptions{}) {
    previousStderr_ = Debug::SetStderr(false);
    driver_.Execute("seed 1");
    if (!track.empty()) {
      driver_.Execute("set play_level 30");
      driver_.Execute("sets mem_map_genlv " + track);
    }
    driver_.Execute("boot");
    driver_.Execute("press panelStart");
    scene_ = driver_.app().scene();
    allies_ = GameMaster::Instance->alliesController.get();
    GameObject* troop = nullptr;
    for (NeutralController* n : scene_->FindObjectsOfType<NeutralController>())
      if (!n->isMainChar) troop = &n->gameObject();
    const int ally = LayerMask::NameToLayer(Utilities::ALLY_CHARACTER_LAYER);
    for (int i = 1; i < members && troop; ++i) {
      const Vector3 at{-6.f + 0.8f * static_cast<float>(i % 16), 0,
                       -1.f - 0.8f * static_cast<float>(i / 16)};
      GameObject& m = scene_->Instantiate(*troop, at, kIdentity, &allies_->transform());
      m.transform().GetChild(1).gameObject().SetLayer(ally);
      m.transform().GetChild(3).gameObject().SetActive(false);
    }
    allies_->UpdateAllCrowdData();
    // Nobody dies, so every frame measured moves the same crowd.
    allies_->UpdateCrowdImmortalityStatus(true);
    Input::FeedDown(540, 900);
    headless::Advance(*scene_, 1);
  }
  ~CrowdRun() { Debug::SetStderr(previousStderr_); }

  // A frame of dragging to and fro.
  void Frame() {
    x_ += dir_ * 6.f;
    if (x_ > 700 || x_ < 380) dir_ = -dir_;
    Input::FeedMove(x_, 900);
    headless::Advance(*scene_, 1);
  }
  // Back to the start of the track, off the clock.
  void Rewind() {
    for (const Ref<GameObject>& m : allies_->AlliesCrowd())
      if (GameObject* o = m.get()) {
        Vector3 p = o->transform().position();
        p.z -= travelled_;
        o->transform().SetPosition(p);
      }
    travelled_ = 0;
  }
  void Count() { travelled_ += Utilities::CROWDS_STANDARD_MOVING_SPEED * headless::kFrameTime; }
  size_t size() const { return allies_->AlliesCrowd().size(); }

 private:
  Driver driver_;
  Scene* scene_ = nullptr;
  AlliesController* allies_ = nullptr;
  float x_ = 540, dir_ = 1, travelled_ = 0;
  bool previousStderr_ = true;
};

void RunFrames(benchmark::State& state) {
  CrowdRun run(static_cast<int>(state.range(0)));
  int frames = 0;
  for (auto _ : state) {
    run.Frame();
    run.Count();
    if (++frames % 120 == 0) {
      state.PauseTiming();
      run.Rewind();
      state.ResumeTiming();
    }
  }
  state.counters["members"] = static_cast<double>(run.size());
  state.SetComplexityN(state.range(0));
}

// The same crowd on a track of `modules` obstacle modules: what the frame pays per placed module.
void RunOnModules(benchmark::State& state) {
  std::string track;
  for (int i = 0; i < state.range(0); ++i) track += (i ? "," : "") + std::to_string(2000 + i % 20);
  CrowdRun run(100, track);
  int frames = 0;
  for (auto _ : state) {
    run.Frame();
    run.Count();
    if (++frames % 120 == 0) {
      state.PauseTiming();
      run.Rewind();
      state.ResumeTiming();
    }
  }
  state.counters["members"] = static_cast<double>(run.size());
  state.counters["modules"] = static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK(RunFrames)->Name("CrowdFrame/300")->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(RunFrames)
    ->Name("CrowdFrameGrowth")
    ->DenseRange(100, 400, 100)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
// The targets: 1,000 members within 11 times the frame of 100; 40 modules within 1.2 times 4.
BENCHMARK(RunFrames)
    ->Name("CrowdFrameMembers")
    ->Arg(100)
    ->Arg(400)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(RunOnModules)->Name("CrowdFrameModules")->Arg(4)->Arg(40)->Unit(benchmark::kMicrosecond);
