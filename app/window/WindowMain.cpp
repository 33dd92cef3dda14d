// The window front end, built as a module of its own (see WindowMain.h).
#include "app/window/WindowMain.h"

#include <cstdio>
#include <fstream>
#include <iostream>

#include "app/Driver.h"
#include "platform/desktop/DesktopApp.h"
#include "platform/desktop/ScriptWindow.h"
#include "platform/log.h"
#include "platform/store.h"

namespace {

// The driver's frames and pictures come from the window.
class WindowFrontEnd final : public ml::DriverFrontEnd {
 public:
  explicit WindowFrontEnd(ml::desktop::ScriptWindow& window) : window_(window) {}
  bool Advance(ml::Scene& scene, int frames) override { return window_.Advance(scene, frames); }
  bool Screenshot(ml::Scene& scene, const std::string& path, int& width, int& height,
                  std::string& error) override {
    return window_.Screenshot(scene, path, width, height, error);
  }
  bool SetScreenSize(int width, int height, std::string& error) override {
    return window_.Reopen(width, height, error);
  }

 private:
  ml::desktop::ScriptWindow& window_;
};

// `--script` without `--headless`: the driver's commands play the game in the window.
int RunWindowScript(ml::GameOptions options, const ml::desktop::Options& windowOptions,
                    const std::string& script, ml::Recorder* recorder) {
  std::ifstream file;
  if (script != "-") {
    file.open(script);
    if (!file) {
      std::fprintf(stderr, "marchlight: cannot read script %s\n", script.c_str());
      return 2;
    }
  }
  ml::desktop::ScriptWindow window;
  std::string error;
  if (!window.Open(windowOptions, &error)) {
    ml::Debug::LogError("desktop: cannot start: ", error);
    return 1;
  }
  options.screenWidth = window.app().drawableWidth();
  options.screenHeight = window.app().drawableHeight();
  WindowFrontEnd frontEnd(window);
  ml::Driver driver(std::move(options));
  driver.SetFrontEnd(&frontEnd);
  if (recorder) {
    recorder->Attach();
    driver.SetRecorder(recorder);
  }
  const auto execute = [&](const std::string& line) {
    const std::string answer = driver.Execute(line);
    if (!answer.empty()) std::cout << answer << '\n' << std::flush;
    return !driver.quitRequested();
  };
  if (script == "-")
    window.FeedStandardInput(execute);
  else
    window.Feed(file, execute);
  if (recorder) recorder->Finish();
  return 0;
}

}  // namespace

extern "C" int ml_window_main(ml::WindowRun* run) {
  ml::GameOptions options = std::move(run->options);
  ml::desktop::Options d = run->window;
  if (!run->script.empty()) {
    // Like headless, a script keeps its store in memory unless told where: a bot's run must
    // not play on the player's save.
    return RunWindowScript(std::move(options), d, run->script, run->recorder);
  }
  if (!options.dataDir) options.dataDir = ml::DefaultDataDir(ml::kAppFolder);
  options.screenWidth = d.width;
  options.screenHeight = d.height;
  ml::GameApp app(std::move(options));
  if (run->recorder) {
    // Recorded play steps a fixed 1/60 s a frame, as the headless replay does.
    run->recorder->Begin(app.options().seed.value_or(0), app.store());
    run->recorder->Attach();
    d.fixedStep = true;
  }
  app.Build();
  const int code = ml::desktop::Run(d, *app.scene(), [](ml::Scene&) {});
  if (run->recorder) run->recorder->Finish();
  return code;
}
