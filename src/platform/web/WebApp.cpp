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
// Lays the canvas out for the window (see WebApp.h) and sets its pixel size; returns
// width * 65536 + height in pixels.
// With a fixed size the canvas has those pixels, shown as large as fits.
EM_JS(int, ml_web_layout_canvas, (int fixedWidth, int fixedHeight), {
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
  return canvas.width * 65536 + canvas.height;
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
    if (!t.isChanged) continue;
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
      if (g_finger >= 0) continue;
      g_finger = t.identifier;
      app->PointerDown(t.clientX, t.clientY);
    } else if (t.identifier == g_finger) {
      if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
        app->PointerMove(t.clientX, t.clientY);
      } else {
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

}  // namespace

struct WebApp::Impl {
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  desktop::SceneRenderer scene;
  desktop::UiRenderer ui;
};

WebApp::WebApp() : impl_(new Impl) {}

WebApp::~WebApp() {
  if (impl_->context) {
    impl_->ui.Shutdown();
    impl_->scene.Shutdown();
    emscripten_webgl_destroy_context(impl_->context);
  }
  delete impl_;
}

bool WebApp::Open(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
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
  if (impl_->context <= 0) return fail("no WebGL2 context");
  emscripten_webgl_make_context_current(impl_->context);
  std::string missing;
  if (!desktop::gl::LoadFunctions(&GetProc, &missing))
    return fail("WebGL2 function missing: " + missing);
  Debug::Log("web: ", reinterpret_cast<const char*>(desktop::glGetString(GL_VERSION)), " on ",
             reinterpret_cast<const char*>(desktop::glGetString(GL_RENDERER)));
  std::string why;
  // The browser hides which GPU it has, and phones' GPUs and its software fallback alike
  // want the lighter level; the canvas multisamples already.
  impl_->scene.SetQuality(desktop::RenderQuality::For(true));
  if (!impl_->scene.Init(&why)) return fail("scene renderer: " + why);
  if (!impl_->ui.Init("", &why)) return fail("ui renderer: " + why);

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
  InstallWebAudio();
  return true;
}

void WebApp::Resize() {
  const int packed = ml_web_layout_canvas(fixedWidth_, fixedHeight_);
  width_ = packed / 65536;
  height_ = packed % 65536;
  Input::SetScreenSize(width_, height_);
}

void WebApp::SetFixedSize(int width, int height) {
  fixedWidth_ = width;
  fixedHeight_ = height;
  Resize();
}

void WebApp::PointerDown(double clientX, double clientY) {
  double p[2];
  ml_web_canvas_point(clientX, clientY, p);
  held_ = true;
  if (!scripted_) Input::FeedDown(static_cast<float>(p[0]), static_cast<float>(p[1]));
}

void WebApp::PointerMove(double clientX, double clientY) {
  if (!held_) return;
  double p[2];
  ml_web_canvas_point(clientX, clientY, p);
  if (!scripted_) Input::FeedMove(static_cast<float>(p[0]), static_cast<float>(p[1]));
}

void WebApp::PointerUp() {
  if (!held_) return;
  held_ = false;
  if (!scripted_) Input::FeedUp();
}

void WebApp::VisibilityChanged(bool hidden) {
  hidden_ = hidden;
  if (hidden && held_) PointerUp();  // the release would go elsewhere
  Audio::SetPaused(hidden);
  if (scene_ && !scripted_) scene_->SetPaused(hidden);
}

void WebApp::Frame(Scene& scene, float dt) {
  const Clock::time_point start = Clock::now();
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
  if (!impl_->context) return;
  desktop::RenderStats rs;
  desktop::UiStats us;
  impl_->scene.Render(scene, width_, height_, rs);
  impl_->ui.Render(scene, width_, height_, {}, us);
}

}  // namespace ml::web
