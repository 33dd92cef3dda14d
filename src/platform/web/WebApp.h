#pragma once
// The browser front end: a canvas with a WebGL2 context, the finger from the mouse and touch
// screen, the frame loop on requestAnimationFrame.
//   WebApp::Open    makes the WebGL2 context on "#canvas", loads GL, starts the renderers
//                   (the desktop's SceneRenderer and UiRenderer, shared), installs Web Audio
//   WebApp::Frame   Input::BeginFrame -> Scene::Frame -> 3D -> UI, like the desktop frame
//   WebApp::Draw    draws the scene as it stands (after a scripted run of frames)
// The canvas fills the window on a phone held upright; on a wider window it is a portrait
// column of the window's height. Its pixels are the CSS size times the device pixel ratio
// (at most 2), so text stays sharp on phones. Mouse (left button) and the first finger are the
// one finger; further fingers are ignored and touches are kept from scrolling or zooming the
// page. A hidden tab, a phone held sideways (the page shows "Turn your phone") and a lost GL
// context pause the scene and the sound. The CSS safe-area insets become Input's safe area.
// A lost context is waited for; when the browser gives it back, the renderers start again
// and upload what they draw anew; if they cannot, the page says so.
#include <string>

#include "platform/scene.h"

namespace ml::web {

struct FrameTimes {
  double sceneMs = 0, drawMs = 0;
};

class WebApp {
 public:
  WebApp();
  ~WebApp();
  WebApp(const WebApp&) = delete;
  WebApp& operator=(const WebApp&) = delete;

  /// False, with `error` set, when there is no WebGL2 context or a renderer cannot start.
  bool Open(std::string* error);
  /// The scene whose pause follows the tab's visibility, and which pointer events reach.
  void SetScene(Scene* scene);
  /// A script drives the game: the real pointer does not reach Input and a hidden tab does not
  /// pause, so the run repeats frame for frame.
  void SetScripted(bool on) { scripted_ = on; }
  /// Gives the canvas exactly `width` x `height` pixels (shown scaled to fit the window), as a
  /// scripted run asks; 0 x 0 goes back to following the window.
  void SetFixedSize(int width, int height);
  /// One frame of `dt` seconds, drawn.
  void Frame(Scene& scene, float dt);
  /// Draws `scene` as it stands.
  void Draw(const Scene& scene);
  int width() const { return width_; }
  int height() const { return height_; }
  bool hidden() const { return hidden_; }
  /// Nothing is played: the tab is hidden, the phone turned or the GL context lost.
  bool blocked() const { return hidden_ || turned_ || lost_; }
  /// How many times a lost GL context was restored.
  int restores() const { return restores_; }
  const FrameTimes& times() const { return times_; }

  // Called from the browser's event callbacks.
  void Resize();
  void PointerDown(double clientX, double clientY);
  void PointerMove(double clientX, double clientY);
  void PointerUp();
  void VisibilityChanged(bool hidden);
  void ContextLost();
  void ContextRestored();

 private:
  struct Impl;
  bool StartRenderers(std::string* error);
  void UpdatePause();

  Impl* impl_;
  Scene* scene_ = nullptr;
  int width_ = 0, height_ = 0;
  int fixedWidth_ = 0, fixedHeight_ = 0;
  bool scripted_ = false, hidden_ = false, held_ = false, turned_ = false, lost_ = false;
  bool shown_ = false, pausedByPage_ = false, safeSet_ = false;
  int restores_ = 0;
  FrameTimes times_;
};

}  // namespace ml::web
