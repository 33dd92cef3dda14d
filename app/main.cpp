// marchlight: picks a front end from the command line and runs the game.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "app/Driver.h"
#include "app/GameApp.h"
#include "app/Recorder.h"
#include "app/SoundRender.h"
#include "content/LevelContent.h"
#include "content/ScreenShake.h"
#include "platform/adnetwork.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/store.h"

#ifdef ML_WINDOW_MODULE
#include <dlfcn.h>

#include <filesystem>

#include "app/window/WindowMain.h"
#endif

namespace {

// Goes to standard output for --help, and to standard error after an unknown option or a missing
// value. A value that is present but malformed gets only its own one-line message.
const char* kUsage =
    "usage: marchlight [options]\n"
    "  --headless            run without a window; commands from --script or standard input\n"
    "  --script FILE         driver commands from FILE ('-': standard input); without\n"
    "                        --headless they drive the window, one JSON answer a line\n"
    "  --data-dir DIR        where saves and logs go (default: the XDG data folder;\n"
    "                        headless without it keeps the store in memory)\n"
    "  --seed N              repeatable randomness\n"
    "  --window WxH          window size in pixels (default 540x960)\n"
    "  --fps N               cap the frame rate\n"
    "  --screenshot FILE     save the last frame as PNG after --frames N frames, then quit\n"
    "  --frames N            frames to run before the screenshot\n"
    "  --no-vsync            do not wait for the display between frames\n"
    "  --no-shake            no screen shake on explosions\n"
    "  --font FILE           TrueType font for texts (default: DejaVu Sans Bold)\n"
    "  --safe-inset N        simulate a device's screen inset of N pixels (status bar)\n"
    "  --record FILE         write what the player does as a driver script that\n"
    "                        marchlight --headless --script FILE plays again\n"
    "  --validate-content    check the level data files; faults go to standard error,\n"
    "                        exit status 0 when there is none, 1 otherwise\n"
    "  --render-sounds DIR   write every sound clip and the mix of a seeded level as WAV\n"
    "                        files into DIR, with their length, peak and loudness\n"
    "  --help                this text\n";

bool ParseSize(const char* s, int& w, int& h) {
  // Each side must lie between 1 and 16384. The outputs may already be overwritten when this
  // returns false, so a caller must not go on with them.
  return std::sscanf(s, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 16384 && h <= 16384;
}

bool ParseNum(const char* s, long long& v) {
  // The whole text has to be a number that fits: "12a", "+5", " 5" and an empty string are all
  // refused, since from_chars skips no spaces and takes no plus sign.
  const char* end = s + std::strlen(s);
  auto [p, ec] = std::from_chars(s, end, v);
  return ec == std::errc() && p == end;
}

#ifdef ML_WINDOW_MODULE
// The window module lies next to the executable.
int RunWindow(ml::WindowRun& run) {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When the link to the executable cannot be read, the folder is left empty and the module's name
  // goes to dlopen as it is.
  const std::filesystem::path module =
      (ec ? std::filesystem::path() : exe.parent_path()) / ML_WINDOW_MODULE;
  // RTLD_NOW resolves the module's functions here, so one that is absent gives this error at the
  // start and not a crash in the middle of play.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    ml::Debug::LogError("desktop: cannot start: cannot load the window module: ", dlerror());
    return 1;
  }
  // The lookup goes by plain name and the compiler cannot check the cast, so the module's function
  // must keep exactly this signature and an unmangled name.
  auto entry = reinterpret_cast<int (*)(ml::WindowRun*)>(dlsym(handle, "ml_window_main"));
  if (!entry) {
    ml::Debug::LogError("desktop: cannot start: ", module.string(), " has no entry point");
    return 1;
  }
  return entry(&run);  // the module stays loaded until the process ends
}
#endif

}  // namespace

// Reads all options first, then runs the first mode that applies: content check, sound rendering,
// headless driver, window. A bad option, an unreadable script or a recording that cannot be opened
// ends with status 2; otherwise the chosen mode supplies the status.
int main(int argc, char** argv) {
  bool headless = false;
  std::string script, screenshot, dataDir, record;
  long long seed = 0, fps = 0, frames = 0, safeInset = 0;
  // Kept apart from the number because 0 is a valid seed.
  bool hasSeed = false;
  bool validateContent = false;
  std::string renderSounds;
  int winW = 540, winH = 960;
#ifdef ML_WINDOW_MODULE
  ml::desktop::Options desktopOptions;
#endif
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the following argument whatever it looks like and moves `i` past it: `--script
    // --headless` names a file called "--headless". At the end of the line it leaves the program
    // with status 2.
    auto next = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "marchlight: %s needs a value\n%s", what, kUsage);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--headless") {
      headless = true;
    } else if (a == "--script") {
      script = next("--script");
    } else if (a == "--data-dir") {
      dataDir = next("--data-dir");
    } else if (a == "--seed") {
      if (!ParseNum(next("--seed"), seed)) {
        std::fprintf(stderr, "marchlight: --seed needs an integer\n");
        return 2;
      }
      hasSeed = true;
    } else if (a == "--window") {
      if (!ParseSize(next("--window"), winW, winH)) {
        std::fprintf(stderr, "marchlight: --window needs WxH, e.g. 540x960\n");
        return 2;
      }
    } else if (a == "--fps") {
      if (!ParseNum(next("--fps"), fps) || fps < 0) {
        std::fprintf(stderr, "marchlight: --fps needs a number\n");
        return 2;
      }
    } else if (a == "--screenshot") {
      screenshot = next("--screenshot");
    } else if (a == "--frames") {
      // 0 is refused here because it is the value that stands for "not given" further down.
      if (!ParseNum(next("--frames"), frames) || frames < 1) {
        std::fprintf(stderr, "marchlight: --frames needs a positive number\n");
        return 2;
      }
    } else if (a == "--safe-inset") {
      if (!ParseNum(next("--safe-inset"), safeInset) || safeInset < 0) {
        std::fprintf(stderr, "marchlight: --safe-inset needs pixels, 0 or more\n");
        return 2;
      }
    } else if (a == "--record") {
      record = next("--record");
    } else if (a == "--no-shake") {
      ml::content::SetScreenShake(false);
    } else if (a == "--validate-content") {
      validateContent = true;
    } else if (a == "--render-sounds") {
      renderSounds = next("--render-sounds");
#ifdef ML_WINDOW_MODULE
    } else if (a == "--no-vsync" || a == "--font") {
      std::string error;
      // These options are known only in a build with the window module; elsewhere they end as
      // unknown. A missing value is handed over as an empty string.
      const int used =
          ml::desktop::ParseOption(desktopOptions, a, i + 1 < argc ? argv[i + 1] : "", &error);
      if (used < 0) {
        std::fprintf(stderr, "marchlight: %s\n", error.c_str());
        return 2;
      }
      // The loop's own step accounts for one argument, so a result of 2 skips one more and a
      // result of 1 skips none.
      i += used - 1;
#endif
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "marchlight: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }

  // Runs before any game or recording is set up, so a check leaves saves and logs alone.
  if (validateContent) {
    std::vector<std::string> errors;
    const bool clean = ml::content::ValidateContent(errors);
    for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    return clean ? 0 : 1;
  }

  // Returns before the recorder is opened, so --record has no effect together with this mode.
  if (!renderSounds.empty()) {
    ml::GameOptions renderOptions;
    if (!dataDir.empty()) renderOptions.dataDir = dataDir;
    if (hasSeed) renderOptions.seed = static_cast<uint64_t>(seed);
    return ml::RenderSounds(renderSounds, std::move(renderOptions), std::cout, std::cerr);
  }

  if (safeInset > 0) {
    // The safe area shrinks by the inset; the interface makes room from it.
    const float inset = static_cast<float>(safeInset);
    // With a 540x960 window and an inset of 40 the values are 0, 40, 540 and 920.
    ml::Input::SetSafeArea({0, inset, static_cast<float>(winW), winH - inset});
  }
  ml::GameOptions options;
  if (!dataDir.empty()) options.dataDir = dataDir;
  // A seed given by the player wins. Otherwise the clock in milliseconds, cut to its last nine
  // digits, serves as one, and setting hasSeed passes it to the game like a given seed.
  if (!record.empty() && !hasSeed) {
    // A recording replays only under the seed it was played with.
    seed = std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() %
           1'000'000'000;
    hasSeed = true;
  }
  if (hasSeed) options.seed = static_cast<uint64_t>(seed);
  // Declared before the driver, so it is destroyed after it; its destructor then writes the last
  // frames and the closing `state` on whichever return is taken.
  ml::Recorder recorder;
  if (!record.empty()) {
    std::string error;
    // Opening the file before the game starts means a bad path ends the run at once and not after
    // a whole play.
    if (!recorder.Open(record, error)) {
      std::fprintf(stderr, "marchlight: --record: %s\n", error.c_str());
      return 2;
    }
  }

#ifndef ML_WINDOW_MODULE
  headless = true;
#endif
  if (headless) {
    ml::Driver driver(std::move(options));
    if (recorder.isOpen()) {
      // Attach does nothing until the file is open, and it must come before the driver runs,
      // because the first frame seen is recorded as `boot`.
      recorder.Attach();
      driver.SetRecorder(&recorder);
    }
    // No script and "-" both fall through to standard input.
    if (!script.empty() && script != "-") {
      std::ifstream in(script);
      if (!in) {
        std::fprintf(stderr, "marchlight: cannot read script %s\n", script.c_str());
        return 2;
      }
      return driver.Run(in, std::cout);
    }
    return driver.Run(std::cin, std::cout);
  }

#ifdef ML_WINDOW_MODULE
  // In the window a video is watched and closed by the player.
  ml::AdNetwork::Instance().SetInteractive(true);
  ml::WindowRun run;
  run.options = std::move(options);
  run.window = desktopOptions;
  run.window.title = std::string(ml::kAppName);
  run.window.width = winW;
  run.window.height = winH;
  run.window.fps = static_cast<int>(fps);
  run.window.screenshot = screenshot;
  run.window.frames = static_cast<int>(frames);
  run.script = script;
  // A null pointer tells the window run that nothing is recorded; otherwise the recorder stays
  // owned by main, which outlives the call.
  run.recorder = recorder.isOpen() ? &recorder : nullptr;
  // Only the window refuses this mix; a headless run has returned by now and ignores both picture
  // options.
  if (!script.empty() && (!screenshot.empty() || frames > 0)) {
    std::fprintf(stderr,
                 "marchlight: --script takes its pictures with the screenshot command; "
                 "drop --screenshot and --frames\n");
    return 2;
  }
  return RunWindow(run);
#else
  return 0;
#endif
}
