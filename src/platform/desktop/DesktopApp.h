#pragma once
// The desktop front end: an SDL2 window with an OpenGL ES 3.0 context.
//   Options       window size, frame cap, vsync, font, and the screenshot run (--frames N)
//   ParseOption   reads one command-line flag into Options (for app/main.cpp)
//   Run           opens the window, builds the game, runs the frame loop; the process exit code
//   DesktopApp    the same pieces one at a time (benchmarks, tests and scripted runs drive
//                 frames themselves; Capture re-reads the frame last shown)
// Frame: SDL events -> Input (pointer, screen size) -> Input::BeginFrame -> Scene::Frame ->
// 3D -> UI -> overlay -> swap. Escape or closing the window quits; minimising pauses the scene
// and the sound.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/desktop/Options.h"
#include "platform/gl/Image.h"
#include "platform/scene.h"

namespace ml::desktop {

struct RenderStats;
struct UiStats;

/// Opens the window, calls `build(scene)` once the GL context and screen size are known (the
/// game is built there), then runs the loop until quit (or until `frames` frames when asked,
/// saving the last frame as PNG when a screenshot is asked). Returns the process exit code:
/// 0, 1 when no window or context could be made, 2 when the screenshot could not be saved.
int Run(const Options& options, Scene& scene, const std::function<void(Scene&)>& build);

struct FrameStats {
  double frameMs = 0;   // start of one frame to the start of the next, smoothed
  double sceneMs = 0;   // Scene::Frame
  double renderMs = 0;  // 3D, UI and swap
  int drawCalls = 0;    // 3D and UI
  int instances = 0;    // mesh instances drawn
  int triangles = 0;    // their triangles, back faces included
  int particles = 0;
  int culled = 0;
  size_t objects = 0;  // objects in the scene
};

class DesktopApp {
 public:
  DesktopApp();
  ~DesktopApp();
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  /// Creates the window and the GL ES 3.0 context, loads GL, sets Input's screen size. False,
  /// with `error` naming what failed, when there is no video device or no such context.
  bool Open(const Options& options, std::string* error);
  /// Frees GL objects, the context and the window. Safe to call twice.
  void Close();
  /// Handles pending SDL events; false once the app should quit.
  bool PumpEvents(Scene& scene);
  /// The same with no scene to pause (a script waiting for its next command, before boot).
  bool PumpEvents() { return PumpEvents(nullptr); }
  /// One frame of `dt` seconds: Input::BeginFrame, Scene::Frame, draw, swap. With `capture`,
  /// the finished frame is read back into it before the swap.
  void Frame(Scene& scene, float dt, ImageRGBA* capture = nullptr);
  /// Draws `scene` as it stands again, without running a frame, and reads it back: the
  /// picture of the frame last shown. False when there is no window.
  bool Capture(const Scene& scene, ImageRGBA& out);
  /// A script drives the window: the real mouse and touches do not reach Input, and
  /// minimising neither pauses the game nor skips drawing, so every run gives the same frames.
  void SetScripted(bool on) { scripted_ = on; }
  /// Waits for the GPU after every frame (honest timings on a software renderer); the scene
  /// is then handed to llvmpipe in parts (SceneRenderer::SetHandOver).
  void SetFinishEachFrame(bool on);
  void SetOverlay(bool on) { overlay_ = on; }
  bool overlay() const { return overlay_; }
  bool minimized() const { return minimized_; }
  int drawableWidth() const { return drawableW_; }
  int drawableHeight() const { return drawableH_; }
  const FrameStats& stats() const { return stats_; }

 private:
  struct Impl;
  bool PumpEvents(Scene* scene);
  void Draw(const Scene& scene, RenderStats& rs, UiStats& us);
  void ReadBack(ImageRGBA& out) const;
  void UpdateSizes();
  std::unique_ptr<Impl> impl_;
  FrameStats stats_;
  int drawableW_ = 0, drawableH_ = 0;
  bool overlay_ = false, minimized_ = false, finishEachFrame_ = false, scripted_ = false;
  std::chrono::steady_clock::time_point lastFrameStart_{};
};

}  // namespace ml::desktop
