// The game's page, the web build's app. Without a script in its address the player plays: the store
// is the browser's (WebStore), time is the wall clock. With `?script=URL` the headless driver's
// commands at that address play the game as `marchlight --headless` would: 1/60 s a frame, the
// store in memory, a 1080 x 1920 screen (`screen W H` changes it before `boot`), and every
// answer is printed to the console as one JSON line. `?seed=N` sets the replay seed either way.
// The page's script calls `ml_web_command(line)` to run one driver command on the live game
// (the browser test reads `state` and `get KEY` this way).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "app/Driver.h"
#include "platform/adnetwork.h"
#include "platform/headless/HeadlessLoop.h"
#include "platform/log.h"
#include "platform/web/WebApp.h"
#include "platform/web/WebStore.h"

// clang-format off
// The page's query parameter `name`, or "" (malloc'ed).
EM_JS(char*, ml_web_query, (const char* name), {
  const v = new URLSearchParams(window.location.search).get(UTF8ToString(name)) || "";
  const n = lengthBytesUTF8(v) + 1;
  const p = _malloc(n);
  stringToUTF8(v, p, n);
  return p;
});

// The script the page fetched before starting us (Module.mlScript), or "" (malloc'ed).
EM_JS(char*, ml_web_script_text, (), {
  const v = Module.mlScript || "";
  const n = lengthBytesUTF8(v) + 1;
  const p = _malloc(n);
  stringToUTF8(v, p, n);
  return p;
});

EM_JS(void, ml_web_answer, (const char* line),
      { (Module.mlAnswers = Module.mlAnswers || []).push(UTF8ToString(line)); });

EM_JS(void, ml_web_script_done, (), { Module.mlScriptDone = true; });

EM_JS(void, ml_web_frame_shown, (double sceneMs, double drawMs), {
  const now = performance.now();
  if (Module.mlFirstFrameMs === undefined) Module.mlFirstFrameMs = now;
  const t = Module.mlFrames = Module.mlFrames || {count : 0, times : []};
  t.count++;
  t.times.push(now);
  if (t.times.length > 240) t.times.shift();
  t.sceneMs = sceneMs;
  t.drawMs = drawMs;
});
// clang-format on

namespace {

std::string Take(char* p) {
  std::string s(p);
  std::free(p);
  return s;
}

// The driver's frames in the page: game time steps 1/60 s a frame whatever the wall clock
// does, and only the last frame of a run is drawn (it is the only one the page would show).
class PageFrontEnd final : public ml::DriverFrontEnd {
 public:
  explicit PageFrontEnd(ml::web::WebApp& app) : app_(app) {}
  bool Advance(ml::Scene& scene, int frames) override {
    ml::headless::Advance(scene, frames);
    app_.Draw(scene);
    return true;
  }
  bool Screenshot(ml::Scene&, const std::string&, int&, int&, std::string& error) override {
    error = "the page saves no files; take the picture from the browser";
    return false;
  }
  bool SetScreenSize(int width, int height, std::string&) override {
    app_.SetFixedSize(width, height);
    return true;
  }

 private:
  ml::web::WebApp& app_;
};

struct Page {
  ml::web::WebApp app;
  std::unique_ptr<PageFrontEnd> frontEnd;
  std::unique_ptr<ml::web::WebStore> store;
  std::unique_ptr<ml::Driver> driver;
  std::istringstream script;
  bool scripted = false;
  bool scriptDone = false;
  double lastMs = 0;
};

Page* g_page = nullptr;

// Runs script lines until one that takes frames has run, so the page shows each run of frames.
void StepScript(Page& page) {
  std::string line;
  while (!page.scriptDone && std::getline(page.script, line)) {
    const std::string answer = page.driver->Execute(line);
    if (answer.empty()) continue;
    std::cout << answer << '\n' << std::flush;
    ml_web_answer(answer.c_str());
    if (page.driver->quitRequested()) break;
    const size_t start = line.find_first_not_of(" \t");
    const std::string cmd = start == std::string::npos
                                ? ""
                                : line.substr(start, line.find_first_of(" \t\r", start) - start);
    if (cmd == "frames" || cmd == "wait" || cmd == "boot" || cmd == "restart") return;
  }
  if (!page.scriptDone) {
    page.scriptDone = true;
    ml_web_script_done();
  }
}

EM_BOOL Tick(double nowMs, void* userData) {
  Page& page = *static_cast<Page*>(userData);
  ml::Scene* scene = page.driver->app().scene();
  if (page.scripted) {
    StepScript(page);
  } else if (scene && !page.app.blocked()) {
    // A frame after a long gap (a stalled tab) counts as a tenth of a second at most.
    const double dt = std::clamp((nowMs - page.lastMs) / 1000.0, 0.0, 0.1);
    page.app.SetScene(scene);
    page.app.Frame(*scene, static_cast<float>(dt));
  }
  page.lastMs = nowMs;
  ml_web_frame_shown(page.app.times().sceneMs, page.app.times().drawMs);
  return EM_TRUE;
}

}  // namespace

namespace ml {

// The page keeps its save in the browser (WebStore) and links no SQLite; a data folder, which
// nothing in the page names, gets a store in memory.
std::unique_ptr<KeyValueStore> OpenFileStore(const std::filesystem::path& path) {
  Debug::LogWarning("web: no save files in the page; ", path.string(), " is kept in memory");
  return std::make_unique<MemoryStore>();
}

}  // namespace ml

extern "C" EMSCRIPTEN_KEEPALIVE const char* ml_web_command(const char* line) {
  static std::string answer;
  answer = g_page && g_page->driver ? g_page->driver->Execute(line)
                                    : R"({"ok":false,"error":"not started"})";
  return answer.c_str();
}

int main() {
  auto* page = new Page;  // lives as long as the page
  g_page = page;
  const std::string scriptUrl = Take(ml_web_query("script"));
  const std::string seed = Take(ml_web_query("seed"));
  page->scripted = !scriptUrl.empty();
  page->app.SetScripted(page->scripted);

  std::string error;
  if (!page->app.Open(&error)) {
    ml::Debug::LogError("web: cannot start: ", error);
    return 1;
  }
  ml::GameOptions options;
  if (!seed.empty()) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(seed.c_str(), &end, 10);
    if (end && *end == '\0') {
      options.seed = n;
    } else {
      ml::Debug::LogWarning("web: seed '", seed, "' is not a number; ignored");
    }
  }
  if (page->scripted) {
    // As headless: 1080 x 1920 unless the script says otherwise, whatever the window is.
    page->script.str(Take(ml_web_script_text()));
  } else {
    options.screenWidth = page->app.width();
    options.screenHeight = page->app.height();
  }
  page->frontEnd = std::make_unique<PageFrontEnd>(page->app);
  page->driver = std::make_unique<ml::Driver>(std::move(options));
  page->driver->SetFrontEnd(page->frontEnd.get());
  if (page->scripted) {
    page->app.SetFixedSize(1080, 1920);
  } else {
    page->store = std::make_unique<ml::web::WebStore>();
    ml::PlayerPrefs::Use(page->store.get());
    // The player watches a video on the page and closes it, as in the desktop window.
    ml::AdNetwork::Instance().SetInteractive(true);
    page->driver->Execute("boot");
  }
  emscripten_request_animation_frame_loop(&Tick, page);
  return 0;
}
