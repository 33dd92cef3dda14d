/*
 * Runs a scene in an SDL window with an OpenGL ES 3.0 context. Open builds the layers in order,
 * from SDL through window, context and GL functions to renderers and sound, and Close takes them
 * down again, also after a failure halfway. Each turn of the loop in Run first pumps events, which
 * may pause the scene, feed pointer input or ask to quit, and then calls Frame, which steps the
 * scene, draws it, optionally reads the pixels back and swaps. The drawable size in pixels is
 * shared by input, drawing and read-back, so UpdateSizes must follow a window size change. Frame
 * leaves its timings and counts in the stats, which the overlay and Run's summary read.
 */
#include "platform/desktop/DesktopApp.h"

#include <cstdio>
#include <thread>

#include <SDL2/SDL.h>

#include "platform/audio.h"
#include "platform/desktop/SdlAudio.h"
#include "platform/desktop/SdlInput.h"
#include "platform/gl/SceneRenderer.h"
#include "platform/gl/UiRenderer.h"
#include "platform/gl/gl.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/picture.h"

namespace ml::desktop {

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void* GetProc(const char* name) {
  return SDL_GL_GetProcAddress(name);
}

}  // namespace

// Holds the SDL handles and renderers. A null handle or false flag means that layer is not up,
// which is how Close knows what to undo.
struct DesktopApp::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool sdlStarted = false;
  SceneRenderer scene;
  UiRenderer ui;
  PointerTranslator pointer;
  bool quit = false;
  std::string overlayText;
  double smoothFrameMs = 0;
  int frame = 0;
  AudioBackend* audio = nullptr;  // installed by Open, owned by Audio
};

DesktopApp::DesktopApp() : impl_(std::make_unique<Impl>()) {}
DesktopApp::~DesktopApp() {
  Close();
}

bool DesktopApp::Open(const Options& options, std::string* error) {
  // Opening again starts from nothing, whatever an earlier Open left behind.
  Close();
  // The reason is already copied into a string when Close runs, so SDL calls made there cannot
  // change the message.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    Close();
    return false;
  };
  // Touches arrive as finger events; SDL's mouse copies of them would press twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
#ifdef SDL_HINT_WINDOWS_DPI_AWARENESS
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS,
              "permonitorv2");  // full-resolution drawable there too
#endif
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return fail(std::string("SDL video: ") + SDL_GetError());
  impl_->sdlStarted = true;

  // SDL reads these attributes when it creates the window and context, so they must be set before
  // both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

  impl_->window = SDL_CreateWindow(
      options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
      options.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!impl_->window) return fail(std::string("window: ") + SDL_GetError());
  impl_->context = SDL_GL_CreateContext(impl_->window);
  if (!impl_->context) return fail(std::string("OpenGL ES 3.0 context: ") + SDL_GetError());
  SDL_GL_MakeCurrent(impl_->window, impl_->context);
  std::string missing;
  // Needs the context to be current, and must come before the first gl call, including the
  // glGetString calls below.
  if (!gl::LoadFunctions(&GetProc, &missing)) return fail("OpenGL ES function missing: " + missing);

  // Screenshot and fixed-length runs go as fast as they can.
  const bool vsync = options.vsync && options.frames == 0 && options.screenshot.empty();
  if (vsync) {
    // An interval of -1 asks for adaptive sync, where a late frame is shown at once instead of
    // waiting for the next refresh; drivers without it refuse, and plain sync is tried.
    if (SDL_GL_SetSwapInterval(-1) != 0 && SDL_GL_SetSwapInterval(1) != 0)
      Debug::Log("desktop: vsync not available");
  } else {
    SDL_GL_SetSwapInterval(0);
  }
  Debug::Log("desktop: ", reinterpret_cast<const char*>(glGetString(GL_VERSION)), " on ",
             reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

  std::string why;
  if (!impl_->scene.Init(&why)) return fail("scene renderer: " + why);
  if (!impl_->ui.Init(options.fontPath, &why)) return fail("ui renderer: " + why);

  // Gives input and the pointer translator real sizes before a scene is built or stepped.
  UpdateSizes();
  impl_->audio = InstallSdlAudio();  // no device: logged, and the game runs silent
  // The game's screenshots read the frame as it stands (drawn again, then read back).
  FrameCapture::Set([this](Picture& out) {
    // The callback holds this object's pointer, so Close has to remove it. It answers false when
    // there is no current scene or no window to draw in.
    ImageRGBA img;
    Scene* scene = Scene::Current();
    if (!scene || !Capture(*scene, img)) return false;
    out = Picture{img.width, img.height, 4, std::move(img.pixels)};
    return true;
  });
  lastFrameStart_ = Clock::now();
  return true;
}

// Window units and drawable pixels differ on high-density displays: an 800 by 600 window at double
// density has a 1600 by 1200 drawable. SDL reports the mouse in window units while the game works
// in pixels, so the translator gets both pairs.
void DesktopApp::UpdateSizes() {
  int ww = 0, wh = 0;
  SDL_GetWindowSize(impl_->window, &ww, &wh);
  SDL_GL_GetDrawableSize(impl_->window, &drawableW_, &drawableH_);
  impl_->pointer.SetSizes(ww, wh, drawableW_, drawableH_);
  Input::SetScreenSize(drawableW_, drawableH_);
}

// May run at any stage and more than once, since each part is released only if present and its
// handle is then cleared. Renderers go before the context, and the context before the window and
// SDL itself.
void DesktopApp::Close() {
  FrameCapture::Set(nullptr);
  if (impl_->context) {
    // The renderers delete GL objects, which acts on whichever context is current.
    SDL_GL_MakeCurrent(impl_->window, impl_->context);
    impl_->ui.Shutdown();
    impl_->scene.Shutdown();
    SDL_GL_DeleteContext(impl_->context);
    impl_->context = nullptr;
  }
  if (impl_->window) SDL_DestroyWindow(impl_->window);
  impl_->window = nullptr;
  // Another backend may have been installed since, which already destroyed ours; the saved pointer
  // is therefore only compared, never followed, and a foreign backend is left in place.
  if (impl_->audio && Audio::backend() == impl_->audio) Audio::Install(nullptr);  // before SDL_Quit
  impl_->audio = nullptr;
  if (impl_->sdlStarted) SDL_Quit();
  impl_->sdlStarted = false;
}

bool DesktopApp::PumpEvents(Scene& scene) {
  return PumpEvents(&scene);
}

// Empties the whole event queue, then returns false once quitting has been asked for or when no
// window is open. With a null scene the window is still served and only sound is paused.
bool DesktopApp::PumpEvents(Scene* scene) {
  if (!impl_->window) return false;
  // Scripted runs keep time going whatever the window does (see SetScripted).
  auto setPaused = [&](bool paused) {
    Audio::SetPaused(paused);  // sound holds even in scripted runs; it changes no frame
    if (scene && !scripted_) scene->SetPaused(paused);
  };
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        impl_->quit = true;
        break;
      case SDL_APP_WILLENTERBACKGROUND:  // phones and tablets: the app leaves the screen
        setPaused(true);
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        // If the window is still minimized, sound and scene stay held until the restore event
        // below.
        if (!minimized_) setPaused(false);
        break;
      case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) impl_->quit = true;
        // Key repeat is ignored, or holding the key would flip the overlay over and over.
        if (e.key.keysym.sym == SDLK_F3 && !e.key.repeat) overlay_ = !overlay_;
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            impl_->quit = true;
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            UpdateSizes();
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:  // the release would go to another window
            if (!scripted_) PointerTranslator::Feed(impl_->pointer.Cancel());
            break;
          case SDL_WINDOWEVENT_MINIMIZED:
            // Pausing only on the change avoids repeating the request if the event comes twice.
            if (!minimized_) setPaused(true);
            minimized_ = true;
            break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED:
          case SDL_WINDOWEVENT_SHOWN:
            // A shown or maximized event also comes for a window that was never minimized, and
            // must not lift a pause set for another reason.
            if (minimized_) setPaused(false);
            minimized_ = false;
            break;
          default:
            break;
        }
        break;
      default: {
        // The translator sees the event in scripted runs too; only passing the result on to the
        // game's input is held back.
        const PointerAction a = impl_->pointer.Translate(e);
        if (!scripted_) PointerTranslator::Feed(a);
        break;
      }
    }
  }
  return !impl_->quit;
}

// Steps the scene by dt and then draws it. Events should have been pumped first, so that the step
// sees this frame's input. When capture is given, the frame is drawn and copied there even if the
// window is minimized.
void DesktopApp::Frame(Scene& scene, float dt, ImageRGBA* capture) {
  if (!impl_->window) return;
  const Clock::time_point start = Clock::now();
  // Measured from start to start, so it includes swapping and any sleep in the caller. The first
  // two frames are taken as they are; after that one slow frame moves the figure by a twentieth of
  // the difference, so 16 ms followed by a 36 ms frame reads 17.
  const double period = Ms(start - lastFrameStart_);
  lastFrameStart_ = start;
  ++impl_->frame;
  // Smoothed over about half a second, so the overlay can be read.
  impl_->smoothFrameMs = impl_->frame <= 2 ? period : impl_->smoothFrameMs * 0.95 + period * 0.05;

  // A relaunch or a test may have set another size; the game must see the real one.
  if (Input::screenWidth() != drawableW_ || Input::screenHeight() != drawableH_)
    Input::SetScreenSize(drawableW_, drawableH_);
  Input::BeginFrame();
  scene.Frame(dt);
  const Clock::time_point afterScene = Clock::now();

  // The scene has already been stepped, so its time moves on unless it is paused. The other
  // figures keep their values from the last drawn frame.
  if (minimized_ && !capture && !scripted_) {  // nothing to show; keep the loop cheap
    stats_.sceneMs = Ms(afterScene - start);
    return;
  }
  RenderStats rs;
  UiStats us;
  Draw(scene, rs, us);
  // Must come before the swap, after which the contents of the back buffer are undefined.
  if (capture) ReadBack(*capture);
  // Checks on frames 1, 601, 1201 and so on, because asking GL for errors can stall the driver.
  if (impl_->frame % 600 == 1) gl::CheckErrors("frame");
  // Waits for the GPU, so the draw time below covers the finished work and not just the queuing of
  // commands.
  if (finishEachFrame_) glFinish();
  SDL_GL_SwapWindow(impl_->window);
  const Clock::time_point end = Clock::now();

  stats_.frameMs = impl_->smoothFrameMs;
  stats_.sceneMs = Ms(afterScene - start);
  // Includes the swap, so with vsync on it also contains the wait for the display.
  stats_.renderMs = Ms(end - afterScene);
  stats_.drawCalls = rs.drawCalls + us.drawCalls;
  stats_.instances = rs.instances;
  stats_.triangles = rs.triangles;
  stats_.particles = rs.particles;
  stats_.culled = rs.culled;
  stats_.objects = scene.objectCount();
}

void DesktopApp::SetFinishEachFrame(bool on) {
  finishEachFrame_ = on;
  impl_->scene.SetHandOver(on);
}

// Draws into the back buffer without swapping, so the window does not change. The overlay is part
// of the picture when it is on.
bool DesktopApp::Capture(const Scene& scene, ImageRGBA& out) {
  if (!impl_->window) return false;
  // Drawing is a pure function of the scene, so drawing it again gives the picture shown.
  RenderStats rs;
  UiStats us;
  Draw(scene, rs, us);
  ReadBack(out);
  return true;
}

// The scene goes first and the interface over it. The overlay mixes two frames: instance, culled
// and particle counts are from this drawing, while times and draw calls come from the stats of an
// earlier frame, as this one's are known only after the interface is drawn.
void DesktopApp::Draw(const Scene& scene, RenderStats& rs, UiStats& us) {
  impl_->scene.Render(scene, drawableW_, drawableH_, rs);
  if (overlay_) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "frame %.2f ms (scene %.2f, draw %.2f)\ndraw calls %d\nobjects %zu, drawn %d, "
                  "culled %d\nparticles %d",
                  stats_.frameMs, stats_.sceneMs, stats_.renderMs, stats_.drawCalls,
                  scene.objectCount(), rs.instances, rs.culled, rs.particles);
    impl_->overlayText = text;
  } else {
    impl_->overlayText.clear();
  }
  impl_->ui.Render(scene, drawableW_, drawableH_, impl_->overlayText, us);
}

// Must follow Draw, with the context current and no swap in between. The result has four bytes a
// pixel with the top row first, so 1280 by 720 takes 3,686,400 bytes.
void DesktopApp::ReadBack(ImageRGBA& out) const {
  out.width = drawableW_;
  out.height = drawableH_;
  out.pixels.assign(static_cast<size_t>(drawableW_) * drawableH_ * 4, 0);
  std::vector<uint8_t> rows(out.pixels.size());
  // Makes GL write rows without padding, which the stride below relies on.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, drawableW_, drawableH_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  const size_t stride = static_cast<size_t>(drawableW_) * 4;
  for (int y = 0; y < drawableH_; ++y) {  // GL's first row is the bottom one
    uint8_t* dst = &out.pixels[static_cast<size_t>(y) * stride];
    // With 720 rows, output row 0 is copied from GL row 719 and output row 719 from GL row 0.
    std::copy_n(&rows[static_cast<size_t>(drawableH_ - 1 - y) * stride], stride, dst);
    for (size_t x = 3; x < stride; x += 4) dst[x] = 255;  // the window is opaque
  }
}

// Returns 0 on success, 1 when the window cannot be opened and 2 when a requested screenshot was
// not written. With no frame count and no screenshot it runs until the user quits.
int Run(const Options& options, Scene& scene, const std::function<void(Scene&)>& build) {
  DesktopApp app;
  std::string error;
  if (!app.Open(options, &error)) {
    Debug::LogError("desktop: cannot start: ", error);
    return 1;
  }
  // The scene is built after Open so that it finds the real screen size and the sound backend in
  // place.
  if (build) build(scene);

  // A screenshot or fixed-length run steps a fixed time per frame, so it shows the same
  // picture every time.
  const int frames = options.frames > 0 ? options.frames : (options.screenshot.empty() ? 0 : 1);
  const float fixedDt = options.fps > 0 ? 1.f / static_cast<float>(options.fps) : 1.f / 60.f;
  // Only open-ended runs are held to a rate: 50 frames a second gives 20 ms a turn. Zero means no
  // cap, which also spares the division when no rate is set.
  const auto cap = options.fps > 0 && frames == 0
                       ? std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(1.0 / options.fps))
                       : Clock::duration::zero();
  ImageRGBA shot;
  Clock::time_point last = Clock::now();
  const Clock::time_point begin = last;
  double sceneMs = 0, renderMs = 0;
  int done = 0;
  while (frames == 0 || done < frames) {
    const Clock::time_point start = Clock::now();
    if (!app.PumpEvents(scene)) break;
    // The fixed-step option wins over the rest; then a counted run uses its own step, such as 1/30
    // s at 30 frames a second; otherwise the real time since the last turn is used.
    const float dt = options.fixedStep ? 1.f / 60.f
                     : frames > 0
                         ? fixedDt
                         : static_cast<float>(std::chrono::duration<double>(start - last).count());
    last = start;
    // Only the last frame is read back: in a run of 10 this is true when 9 are done.
    const bool capture = !options.screenshot.empty() && done + 1 == frames;
    app.Frame(scene, dt, capture ? &shot : nullptr);
    sceneMs += app.stats().sceneMs;
    renderMs += app.stats().renderMs;
    ++done;
    // A minimized window is normally not drawn, so no swap holds the loop back; the sleep keeps it
    // to about 33 turns a second.
    if (app.minimized()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    } else if (cap > Clock::duration::zero()) {
      // Counted from the start of the turn, so time spent on the frame is part of the period, and
      // a frame that overran it does not wait.
      std::this_thread::sleep_until(start + cap);
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  // The averages divide by the frames done, which is zero if the user quits before the first one.
  if (frames > 0 && done > 0)
    Debug::Log("desktop: ", done, " frames in ", seconds, " s: ", seconds * 1000.0 / done,
               " ms a frame (scene ", sceneMs / done, ", draw ", renderMs / done, "), ",
               app.stats().drawCalls, " draw calls, ", app.stats().objects, " objects");

  int code = 0;
  if (!options.screenshot.empty()) {
    // Happens when the loop was left before the last frame, the only one that fills the shot.
    if (shot.empty()) {
      Debug::LogError("desktop: no frame was drawn; screenshot '", options.screenshot,
                      "' not written");
      code = 2;
    } else if (!SavePng(options.screenshot, shot, &error)) {
      Debug::LogError("desktop: screenshot not saved: ", error);
      code = 2;
    } else {
      Debug::Log("desktop: screenshot saved to ", options.screenshot);
    }
  }
  app.Close();
  return code;
}

}  // namespace ml::desktop
