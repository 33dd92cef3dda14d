#pragma once
// The desktop front end's command-line options. No SDL here: the executable reads them even
// when it runs headless and never loads the window.
#include <string>
#include <string_view>

namespace ml::desktop {

struct Options {
  int width = 540, height = 960;  // window size in screen coordinates
  int fps = 0;                    // frame cap, 0 for none
  std::string screenshot;         // PNG written from the last frame of a `frames` run
  int frames = 0;                 // quit after this many frames (1 when only a screenshot is asked)
  bool vsync = true;
  bool fixedStep = false;  // every frame steps 1/60 s of game time, whatever the wall clock says
  std::string fontPath;    // empty: DejaVu Sans Bold from the system
  std::string title;       // the window's title; the app names itself
};

/// Reads one desktop flag: "--window WxH", "--fps N", "--screenshot FILE", "--frames N",
/// "--no-vsync", "--font FILE". Returns how many arguments it used from `flag` on (1 or 2),
/// 0 when `flag` is not a desktop flag, or -1 with `error` set when its value is bad.
/// `value` is the argument after `flag` (empty when there is none).
int ParseOption(Options& options, std::string_view flag, std::string_view value,
                std::string* error);

}  // namespace ml::desktop
