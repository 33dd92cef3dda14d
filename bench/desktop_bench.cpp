// The desktop renderer on the frame loop: one whole frame (scene update, draw list, instanced
// draws, interface, swap) with a crowd of moving boxes at 540 x 960, on whatever GL ES context
// the machine gives (Mesa's llvmpipe without a GPU, through EGL with SDL_VIDEODRIVER=offscreen).
// The frame must stay under 16.7 ms for 60 frames a second.
#ifdef ML_HAVE_DESKTOP
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CrowdRun.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include "content/ParticlePresets.h"
#include "platform/desktop/DesktopApp.h"
#include "platform/gl/DrawList.h"
#include "platform/gl/Image.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/mesh.h"
#include "platform/particles.h"
#include "platform/ui.h"

namespace {

using namespace ml;

// Moves its object along a little loop, so every instance changes every frame.
class Wander : public Behaviour<Wander> {
 public:
  Vector3 origin{0, 0, 0};
  float phase = 0;
  void Update() override {
    const float t = Time::time() * 2.f + phase;
    transform().SetPosition(origin + Vector3(std::sin(t) * 0.6f, 0, std::cos(t) * 0.6f));
    transform().SetEulerAngles({0, t * 57.3f, 0});
  }
};

struct CrowdScene {
  Scene scene;
  // `count` moving objects, each of `parts` meshes (1: a box; 3: body, head, gun as a
  // character is drawn), on a track with fog, a sky and the menu's few interface elements.
  CrowdScene(int count, int parts) {
    GameObject& c = scene.CreateObject("Main Camera");
    c.SetTag("MainCamera");
    c.AddComponent<Camera>().backgroundColor = {0.45f, 0.7f, 0.95f, 1};
    c.transform().SetPosition({0, 14, -14});
    c.transform().SetEulerAngles({35, 0, 0});
    auto paint = [](Color col) { return std::make_shared<Material>(Material{"", col, "", false}); };
    GameObject& ground = scene.CreateObject("Ground");
    auto& g = ground.AddComponent<MeshRenderer>();
    g.mesh = std::make_shared<Mesh>(MeshGen::Box({16, 0.4f, 200}));
    g.material = paint({0.78f, 0.74f, 0.66f, 1});
    ground.transform().SetPosition({0, -0.2f, 80});

    const MeshPtr box = std::make_shared<Mesh>(MeshGen::Box({0.6f, 1.2f, 0.6f}));
    const MeshPtr head = std::make_shared<Mesh>(MeshGen::Sphere(0.25f, 8, 6));
    const MeshPtr gun = std::make_shared<Mesh>(MeshGen::Box({0.1f, 0.1f, 0.6f}));
    const MaterialPtr ally = paint({0.2f, 0.5f, 1, 1}), skin = paint({1, 0.8f, 0.6f, 1}),
                      metal = paint({0.2f, 0.2f, 0.25f, 1});
    for (int i = 0; i < count; ++i) {
      GameObject& o = scene.CreateObject("Ally");
      auto& mr = o.AddComponent<MeshRenderer>();
      mr.mesh = box;
      mr.material = ally;
      auto& w = o.AddComponent<Wander>();
      w.origin = {(i % 20) * 0.75f - 7.f, 0.6f, (i / 20) * 0.9f};
      w.phase = static_cast<float>(i) * 0.37f;
      if (parts >= 3) {
        GameObject& h = scene.CreateObject("Head", &o.transform());
        h.transform().SetLocalPosition({0, 0.85f, 0});
        auto& hm = h.AddComponent<MeshRenderer>();
        hm.mesh = head;
        hm.material = skin;
        GameObject& gn = scene.CreateObject("Gun", &o.transform());
        gn.transform().SetLocalPosition({0.35f, 0.1f, 0.3f});
        auto& gm = gn.AddComponent<MeshRenderer>();
        gm.mesh = gun;
        gm.material = metal;
      }
    }
    GameObject& fx = scene.CreateObject("Fireworks");
    fx.transform().SetPosition({0, 4, 12});
    auto& ps = fx.AddComponent<ParticleSystem>();
    ApplyPreset(ps, ParticlePreset::Firework, {1, 0.5f, 0.9f, 1});
    ps.looping = true;

    GameObject& canvas = scene.CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    canvas.AddComponent<RectTransform>();
    GameObject& label = scene.CreateObject("levelDisplay", &canvas.transform());
    auto& rt = label.AddComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = {0.5f, 1};
    rt.sizeDelta = {600, 100};
    rt.anchoredPosition = {0, -80};
    label.AddComponent<Text>().text = "Level 12";
    GameObject& button = scene.CreateObject("panelStart", &canvas.transform());
    auto& brt = button.AddComponent<RectTransform>();
    brt.anchorMin = brt.anchorMax = {0.5f, 0.2f};
    brt.sizeDelta = {700, 160};
    auto& img = button.AddComponent<Image>();
    img.sprite = "#rounded:40";
    img.color = {0.1f, 0.1f, 0.2f, 0.6f};
  }
};

// CPU time spent so far by this process's threads, in ms: the calling thread's and the sum of
// the others' (llvmpipe's rasteriser threads). Unlike wall time it barely moves with the load
// of a shared machine. Linux only; zeros elsewhere.
struct ThreadCpu {
  double self = 0, others = 0;
};
ThreadCpu ReadThreadCpu() {
  ThreadCpu t;
#ifdef __linux__
  const std::string me = std::to_string(gettid());
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream stat(entry.path() / "schedstat");
    double ns = 0;
    if (!(stat >> ns)) continue;
    (entry.path().filename() == me ? t.self : t.others) += ns / 1e6;
  }
#endif
  return t;
}

// A 540 x 960 window that waits for the GPU at every frame, so a frame's time is its cost.
// False, with the benchmark skipped, when no GL context can be made.
bool OpenFinishingWindow(desktop::DesktopApp& app, benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  desktop::Options o;
  o.vsync = false;
  std::string error;
  if (!app.Open(o, &error)) {
    state.SkipWithError(("no GL ES 3.0 context: " + error).c_str());
    return false;
  }
  app.SetFinishEachFrame(true);
  return true;
}

// A whole frame at 540 x 960, waiting for the GPU (glFinish) so the time is what the frame cost.
void DesktopFrame(benchmark::State& state, int parts) {
  const bool echo = Debug::SetStderr(false);
  desktop::DesktopApp app;
  if (!OpenFinishingWindow(app, state)) {
    Debug::SetStderr(echo);
    return;
  }
  CrowdScene crowd(static_cast<int>(state.range(0)), parts);
  for (int i = 0; i < 10; ++i) app.Frame(crowd.scene, 1.f / 60.f);  // uploads, glyphs
  for (auto _ : state) app.Frame(crowd.scene, 1.f / 60.f);
  state.counters["draw_calls"] = app.stats().drawCalls;
  state.counters["instances"] = app.stats().instances;
  state.counters["scene_ms"] = app.stats().sceneMs;
  state.counters["draw_ms"] = app.stats().renderMs;
  Debug::SetStderr(echo);
}

void BM_DesktopFrameBoxes(benchmark::State& state) {
  DesktopFrame(state, 1);
}
BENCHMARK(BM_DesktopFrameBoxes)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DesktopFrameCharacters(benchmark::State& state) {
  DesktopFrame(state, 3);
}
BENCHMARK(BM_DesktopFrameCharacters)->Arg(300)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The real game in the window: `members` soldiers running and dragged on level 1's track at
// 540 x 960, a finish per frame. Reports the median and the 95th percentile frame, which is
// what a player sees stutter at (run it under `taskset -c 0` and `taskset -c 0-3`).
void BM_DesktopGameCrowd(benchmark::State& state) {
  const bool echo = Debug::SetStderr(false);
  desktop::DesktopApp app;
  if (!OpenFinishingWindow(app, state)) {
    Debug::SetStderr(echo);
    return;
  }
  bench::CrowdRun run(
      static_cast<int>(state.range(0)), {},
      std::to_string(app.drawableWidth()) + " " + std::to_string(app.drawableHeight()));
  for (int i = 0; i < 10; ++i) {  // uploads, glyphs
    run.Steer();
    app.Frame(run.scene(), 1.f / 60.f);
    run.Count();
  }
  // ML_BENCH_SHOTS=DIR saves the first frame and a few more of each lap as PNG, to compare
  // pictures across renderer changes (off the clock).
  const char* shots = getenv("ML_BENCH_SHOTS");
  const ThreadCpu cpu0 = ReadThreadCpu();
  std::vector<double> ms, sceneMs, drawMs, triangles;
  int frames = 0;
  for (auto _ : state) {
    run.Steer();
    // Under `valgrind --tool=callgrind --instr-atstart=no` only frames 1 and 2 of the process
    // are counted (every thread's instructions): a figure that a busy machine does not move.
    static int processFrame = 0;
    if (processFrame == 1) CALLGRIND_START_INSTRUMENTATION;
    if (processFrame == 3) CALLGRIND_STOP_INSTRUMENTATION;
    ++processFrame;
    const bool shoot = shots && frames < 120 && frames % 40 == 0;
    desktop::ImageRGBA shot;
    const auto t0 = std::chrono::steady_clock::now();
    app.Frame(run.scene(), 1.f / 60.f, shoot ? &shot : nullptr);
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    sceneMs.push_back(app.stats().sceneMs);
    drawMs.push_back(app.stats().renderMs);
    triangles.push_back(app.stats().triangles);
    if (shoot) {
      state.PauseTiming();
      desktop::SavePng(std::string(shots) + "/crowd" + std::to_string(frames) + ".png", shot);
      state.ResumeTiming();
    }
    run.Count();
    if (++frames % 120 == 0) {
      state.PauseTiming();
      run.Rewind();
      state.ResumeTiming();
    }
  }
  const ThreadCpu cpu1 = ReadThreadCpu();
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    // CPU per frame: the main thread's (game, draw list, GL calls, llvmpipe's vertex work) and
    // the rasteriser threads' (pixels), both over the whole run including the rewinds.
    state.counters["cpu_main_ms"] = (cpu1.self - cpu0.self) / static_cast<double>(ms.size());
    state.counters["cpu_raster_ms"] = (cpu1.others - cpu0.others) / static_cast<double>(ms.size());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    std::sort(sceneMs.begin(), sceneMs.end());
    std::sort(drawMs.begin(), drawMs.end());
    state.counters["scene_ms"] = sceneMs[sceneMs.size() / 2];  // Scene::Frame, the game's part
    state.counters["draw_ms"] = drawMs[drawMs.size() / 2];     // scene, interface, finish, swap
    std::sort(triangles.begin(), triangles.end());
    state.counters["triangles"] = triangles[triangles.size() / 2];  // mesh triangles sent
  }
  state.counters["members"] = static_cast<double>(run.size());
  state.counters["draw_calls"] = app.stats().drawCalls;
  state.counters["instances"] = app.stats().instances;
  state.counters["culled"] = app.stats().culled;
  Debug::SetStderr(echo);
}
BENCHMARK(BM_DesktopGameCrowd)->Arg(300)->Unit(benchmark::kMillisecond)->MinTime(4.0);

// The CPU half alone: walking the scene, culling and grouping 300 moving boxes into batches.
void BM_DrawListBuild(benchmark::State& state) {
  Input::SetScreenSize(540, 960);
  CrowdScene crowd(static_cast<int>(state.range(0)), 3);
  const Camera& cam = *crowd.scene.FindObjectOfType<Camera>();
  const Matrix4 vp = cam.ProjectionMatrix(540.f / 960.f) * cam.ViewMatrix();
  desktop::DrawListBuilder builder;
  desktop::DrawList list;
  for (auto _ : state) {
    crowd.scene.Frame(1.f / 60.f);
    builder.Build(crowd.scene, vp, cam.transform().position(), cam.transform().forward(), list);
    benchmark::DoNotOptimize(list.instances.data());
  }
  state.counters["batches"] = static_cast<double>(list.batches.size());
}
BENCHMARK(BM_DrawListBuild)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
#endif  // ML_HAVE_DESKTOP
