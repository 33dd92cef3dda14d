#include "platform/web/WebApp.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <chrono>

#include "platform/audio.h"
#include "platform/gl/SceneRenderer.h"
#include "platform/gl/UiRenderer.h"
#include "platform/gl/gl.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/web/WebAudio.h"

// clang-format off
// Lays the canvas out for the window (see WebApp.h) and sets its pixel size. out: width and
// height in pixels, the safe-area insets (top, right, bottom, left) in canvas pixels, and 1 when
// a phone is held sideways. With a fixed size the canvas has those pixels, shown as large as fits.
EM_JS(void, ml_web_layout_canvas, (int fixedWidth, int fixedHeight, int* out), {
  const canvas = document.getElementById('canvas');
  const vw = window.innerWidth, vh = window.innerHeight;
  let w = vw, h = vh;
  if (fixedWidth > 0) {
    const s = Math.min(vw / fixedWidth, vh / fixedHeight);
    w = Math.round(fixedWidth * s);
    h = Math.round(fixedHeight * s);
  } else if (vw > vh * 0.75) {
    w = Math.round(vh * 9 / 16);
  }
  canvas.style.width = w + 'px';
  canvas.style.height = h + 'px';
  const dpr = Math.min(window.devicePixelRatio || 1, 2);
  canvas.width = fixedWidth > 0 ? fixedWidth : Math.max(1, Math.round(w * dpr));
  canvas.height = fixedWidth > 0 ? fixedHeight : Math.max(1, Math.round(h * dpr));
  // The insets the page reads from CSS (env(safe-area-inset-*) on #safe), less what lies
  // outside the canvas, in its pixels.
  const safe = document.getElementById('safe');
  const cs = safe ? getComputedStyle(safe) : null;
  const px = (v) => (cs ? parseFloat(cs[v]) || 0 : 0);
  const r = canvas.getBoundingClientRect();
  const k = r.width > 0 ? canvas.width / r.width : 1;
  const inset = [
    px('paddingTop') - r.top, px('paddingRight') - (vw - r.right), px('paddingBottom') - (vh - r.bottom),
    px('paddingLeft') - r.left
  ];
  const o = out >> 2;
  HEAP32[o] = canvas.width;
  HEAP32[o + 1] = canvas.height;
  for (let i = 0; i < 4; ++i) HEAP32[o + 2 + i] = Math.max(0, Math.round(inset[i] * k));
  const touch = navigator.maxTouchPoints > 0 || 'ontouchstart' in window;
  const turned = fixedWidth <= 0 && touch && vw > vh;
  HEAP32[o + 6] = turned ? 1 : 0;
  const card = document.getElementById('turn');
  if (card) card.hidden = !turned;
});

// The page in words, over the canvas, when the game cannot go on.
EM_JS(void, ml_web_fail, (const char* why), {
  if (window.mlFail) window.mlFail(UTF8ToString(why));
});

// The game's safe area (x, y, width, height in canvas pixels), for the page and its tests.
EM_JS(void, ml_web_safe_area, (float x, float y, float w, float h), { Module.mlSafeArea = [ x, y, w, h ]; });

// The first frame is on the canvas.
EM_JS(void, ml_web_shown, (), {
  if (Module.mlShown) Module.mlShown();
});

// Canvas pixels of a point in CSS client coordinates, y up: out[0], out[1].
EM_JS(void, ml_web_canvas_point, (double clientX, double clientY, double* out), {
  const canvas = document.getElementById('canvas');
  const r = canvas.getBoundingClientRect();
  const sx = r.width > 0 ? canvas.width / r.width : 1,
        sy = r.height > 0 ? canvas.height / r.height : 1;
  HEAPF64[out >> 3] = (clientX - r.left) * sx;
  HEAPF64[(out >> 3) + 1] = canvas.height - (clientY - r.top) * sy;
});
// clang-format on

namespace ml::web {

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void* GetProc(const char* name) {
  return emscripten_webgl_get_proc_address(name);
}

EM_BOOL OnResize(int, const EmscriptenUiEvent*, void* app) {
  static_cast<WebApp*>(app)->Resize();
  return EM_FALSE;
}

EM_BOOL OnMouseDown(int, const EmscriptenMouseEvent* e, void* app) {
  // Button 0 is the main button; presses of the others are left to the browser.
  if (e->button != 0) return EM_FALSE;
  static_cast<WebApp*>(app)->PointerDown(e->clientX, e->clientY);
  return EM_TRUE;
}

EM_BOOL OnMouseMove(int, const EmscriptenMouseEvent* e, void* app) {
  static_cast<WebApp*>(app)->PointerMove(e->clientX, e->clientY);
  return EM_FALSE;
}

EM_BOOL OnMouseUp(int, const EmscriptenMouseEvent* e, void* app) {
  if (e->button == 0) static_cast<WebApp*>(app)->PointerUp();
  return EM_FALSE;
}

// The first finger down is the finger until it lifts; the others are ignored.
long g_finger = -1;

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* userData) {
  auto* app = static_cast<WebApp*>(userData);
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    // The list also holds fingers that merely rest on the screen; the flag marks those this event
    // is about.
    if (!t.isChanged) continue;
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
      // If finger 0 is down and finger 1 lands, g_finger is 0 and finger 1 is skipped. When finger
      // 0 lifts, g_finger becomes -1, but finger 1 still does not take over: only a new touchstart
      // claims the pointer.
      if (g_finger >= 0) continue;
      g_finger = t.identifier;
      app->PointerDown(t.clientX, t.clientY);
    } else if (t.identifier == g_finger) {
      if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
        app->PointerMove(t.clientX, t.clientY);
      } else {
        // Both touchend and touchcancel arrive here, so a touch the system interrupts also
        // releases the pointer.
        g_finger = -1;
        app->PointerUp();
      }
    }
  }
  return EM_TRUE;  // no scrolling, zooming or mouse events made up from the touch
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* app) {
  static_cast<WebApp*>(app)->VisibilityChanged(e->hidden);
  return EM_FALSE;
}

EM_BOOL OnContextLost(int, const void*, void* app) {
  static_cast<WebApp*>(app)->ContextLost();
  return EM_TRUE;  // the browser may then restore it
}

EM_BOOL OnContextRestored(int, const void*, void* app) {
  static_cast<WebApp*>(app)->ContextRestored();
  return EM_TRUE;
}

}  // namespace

// Defined here so that the header needs no GL or renderer types. A context of 0 means none has
// been made, which Draw and the destructor test.
struct WebApp::Impl {
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  desktop::SceneRenderer scene;
  desktop::UiRenderer ui;
};

WebApp::WebApp() : impl_(new Impl) {}

WebApp::~WebApp() {
  if (impl_->context) {
    // The renderers shut down while the context still exists, because their GL objects belong to
    // it.
    impl_->ui.Shutdown();
    impl_->scene.Shutdown();
    emscripten_webgl_destroy_context(impl_->context);
  }
  delete impl_;
}

bool WebApp::Open(std::string* error) {
  Resize();
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  attrs.alpha = EM_FALSE;
  attrs.depth = EM_TRUE;
  attrs.antialias = EM_TRUE;
  attrs.preserveDrawingBuffer = EM_TRUE;  // screenshots read the frame last shown
  attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  impl_->context = emscripten_webgl_create_context("#canvas", &attrs);
  if (impl_->context <= 0) {
    if (error) *error = "no WebGL2 context";
    ml_web_fail(
        "This browser cannot show the game: it gives no WebGL 2 context. Try a current Chrome, "
        "Firefox, Safari or Edge, and check that hardware acceleration is on.");
    return false;
  }
  emscripten_webgl_make_context_current(impl_->context);
  std::string missing;
  if (!desktop::gl::LoadFunctions(&GetProc, &missing)) {
    if (error) *error = "WebGL2 function missing: " + missing;
    ml_web_fail("This browser's WebGL 2 lacks what the game draws with. Try a current browser.");
    return false;
  }
  Debug::Log("web: ", reinterpret_cast<const char*>(desktop::glGetString(GL_VERSION)), " on ",
             reinterpret_cast<const char*>(desktop::glGetString(GL_RENDERER)));
  if (!StartRenderers(error)) {
    ml_web_fail("The game's graphics could not start on this browser. Try a current browser.");
    return false;
  }

  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, &OnResize);
  emscripten_set_mousedown_callback("#canvas", this, EM_FALSE, &OnMouseDown);
  // Moves and the release outside the canvas still belong to the finger held on it.
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, &OnMouseMove);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, &OnMouseUp);
  emscripten_set_touchstart_callback("#canvas", this, EM_FALSE, &OnTouch);
  emscripten_set_touchmove_callback("#canvas", this, EM_FALSE, &OnTouch);
  emscripten_set_touchend_callback("#canvas", this, EM_FALSE, &OnTouch);
  emscripten_set_touchcancel_callback("#canvas", this, EM_FALSE, &OnTouch);
  emscripten_set_visibilitychange_callback(this, EM_FALSE, &OnVisibility);
  emscripten_set_webglcontextlost_callback("#canvas", this, EM_FALSE, &OnContextLost);
  emscripten_set_webglcontextrestored_callback("#canvas", this, EM_FALSE, &OnContextRestored);
  InstallWebAudio();
  return true;
}

bool WebApp::StartRenderers(std::string* error) {
  std::string why;
  // The browser hides which GPU it has, and phones' GPUs and its software fallback alike
  // want the lighter level; the canvas multisamples already.
  impl_->scene.SetQuality(desktop::RenderQuality::For(true));
  if (!impl_->scene.Init(&why)) {
    if (error) *error = "scene renderer: " + why;
    return false;
  }
  if (!impl_->ui.Init("", &why)) {
    if (error) *error = "ui renderer: " + why;
    return false;
  }
  return true;
}

void WebApp::ContextLost() {
  Debug::LogWarning("web: the WebGL context was lost; waiting for the browser to restore it");
  lost_ = true;
  UpdatePause();
}

void WebApp::ContextRestored() {
  // Everything the renderers had on the GPU went with the old context: drop the stale names
  // and upload it all again (meshes and pictures come back as they are next drawn).
  emscripten_webgl_make_context_current(impl_->context);
  impl_->ui.Shutdown();
  impl_->scene.Shutdown();
  // Deleting the old context's names is refused (INVALID_OPERATION); that is not the renderers'
  // start failing.
  for (int i = 0; i < 16 && desktop::glGetError() != GL_NO_ERROR; ++i) {
  }
  std::string error;
  if (!StartRenderers(&error)) {
    Debug::LogError("web: the WebGL context came back but the renderers did not: ", error);
    ml_web_fail("The game's graphics were lost and could not be restored. Reload the page.");
    return;
  }
  ++restores_;
  Debug::Log("web: the WebGL context was restored");
  lost_ = false;
  UpdatePause();
}

void WebApp::Resize() {
  int out[7] = {};
  ml_web_layout_canvas(fixedWidth_, fixedHeight_, out);
  width_ = out[0];
  height_ = out[1];
  Input::SetScreenSize(width_, height_);
  if (!scripted_ && fixedWidth_ <= 0) {
    // As the --safe-inset path: the interface makes room from the top inset (the status bar
    // or a notch); the home bar's bottom inset comes off the height.
    const float top = static_cast<float>(out[2]), bottom = static_cast<float>(out[4]);
    const float left = static_cast<float>(out[5]), right = static_cast<float>(out[3]);
    // Once set, it follows the page (a turn may take the notch away again).
    if (top > 0 || bottom > 0 || left > 0 || right > 0 || safeSet_) {
      safeSet_ = true;
      Input::SetSafeArea({left, top, width_ - left - right, height_ - top - bottom});
    }
    const Vector4 safe = Input::safeArea();
    ml_web_safe_area(safe.x, safe.y, safe.z, safe.w);
  }
  const bool turned = out[6] != 0;
  if (turned != turned_) {
    turned_ = turned;
    if (turned && held_) PointerUp();
    UpdatePause();
  }
}

void WebApp::SetScene(Scene* scene) {
  if (scene == scene_) return;
  scene_ = scene;
  // A scene built while nothing is played starts paused.
  if (scene_ && blocked() && !scripted_) scene_->SetPaused(true);
}

void WebApp::UpdatePause() {
  const bool blocked = this->blocked();
  if (blocked == pausedByPage_) return;
  pausedByPage_ = blocked;
  Audio::SetPaused(blocked);
  if (scene_ && !scripted_) scene_->SetPaused(blocked);
}

void WebApp::SetFixedSize(int width, int height) {
  fixedWidth_ = width;
  fixedHeight_ = height;
  Resize();
}

void WebApp::PointerDown(double clientX, double clientY) {
  double p[2];
  ml_web_canvas_point(clientX, clientY, p);
  // Tracked in a scripted run too, where just the feeding of Input is skipped.
  held_ = true;
  if (!scripted_) Input::FeedDown(static_cast<float>(p[0]), static_cast<float>(p[1]));
}

void WebApp::PointerMove(double clientX, double clientY) {
  // Mouse moves are heard over the whole window, pressed or not; without a press they are plain
  // hovering.
  if (!held_) return;
  double p[2];
  ml_web_canvas_point(clientX, clientY, p);
  if (!scripted_) Input::FeedMove(static_cast<float>(p[0]), static_cast<float>(p[1]));
}

void WebApp::PointerUp() {
  // Mouseup is heard window-wide, so a release can come without a press on the canvas, or after
  // VisibilityChanged has already released.
  if (!held_) return;
  held_ = false;
  if (!scripted_) Input::FeedUp();
}

void WebApp::VisibilityChanged(bool hidden) {
  hidden_ = hidden;
  if (hidden && held_) PointerUp();  // the release would go elsewhere
  UpdatePause();
}

void WebApp::Frame(Scene& scene, float dt) {
  const Clock::time_point start = Clock::now();
  SetScene(&scene);
  // A relaunch may have set another size; the game must see the canvas's.
  if (Input::screenWidth() != width_ || Input::screenHeight() != height_)
    Input::SetScreenSize(width_, height_);
  Input::BeginFrame();
  scene.Frame(dt);
  const Clock::time_point afterScene = Clock::now();
  Draw(scene);
  times_.sceneMs = Ms(afterScene - start);
  times_.drawMs = Ms(Clock::now() - afterScene);
}

void WebApp::Draw(const Scene& scene) {
  if (!impl_->context || lost_) return;
  desktop::RenderStats rs;
  desktop::UiStats us;
  impl_->scene.Render(scene, width_, height_, rs);
  impl_->ui.Render(scene, width_, height_, {}, us);
  if (!shown_) {
    shown_ = true;
    ml_web_shown();
  }
}

}  // namespace ml::web
