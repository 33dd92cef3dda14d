// One frame of the run with a large crowd on a generated track: steering every member,
// their animators, triggers and the camera. Hundreds of soldiers must fit well inside a frame.
#include <benchmark/benchmark.h>

#include <string>

#include "CrowdRun.h"

namespace {

using namespace ml;
using bench::CrowdRun;

// Frames of dragging to and fro, the crowd put back every two seconds off the clock.
void Measure(benchmark::State& state, CrowdRun& run) {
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
}

void RunFrames(benchmark::State& state) {
  CrowdRun run(static_cast<int>(state.range(0)));
  Measure(state, run);
  state.SetComplexityN(state.range(0));
}

// The same crowd on a track of `modules` obstacle modules: what the frame pays per placed module.
void RunOnModules(benchmark::State& state) {
  std::string track;
  for (int i = 0; i < state.range(0); ++i) track += (i ? "," : "") + std::to_string(2000 + i % 20);
  CrowdRun run(100, track);
  Measure(state, run);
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
