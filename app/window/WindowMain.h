#pragma once
// The window front end as a module the executable loads only when it opens a window, so a
// headless run never loads SDL, X11, the sound server's client or GL.
#include <string>

#include "app/GameApp.h"
#include "app/Recorder.h"
#include "platform/desktop/Options.h"

namespace ml {

/// What the command line asked of the window.
struct WindowRun {
  GameOptions options;
  desktop::Options window;       // size, frame cap, vsync, font, screenshot run
  std::string script;            // driver commands ("-": standard input), or empty to play
  Recorder* recorder = nullptr;  // opened by the caller; the play is written to it
};

}  // namespace ml

/// Runs the game in the window; the process exit code. The module's one entry point.
extern "C" int ml_window_main(ml::WindowRun* run);
