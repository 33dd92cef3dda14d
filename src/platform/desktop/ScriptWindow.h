#pragma once
// The window driven by a script instead of a player (`marchlight --script FILE` on desktop).
//   ScriptWindow::Open        the window for a scripted run: no vsync, the real pointer ignored
//   ScriptWindow::Advance     N real rendered frames of exactly 1/60 s of game time each
//   ScriptWindow::Screenshot  the frame last shown, as PNG
//   ScriptWindow::Reopen      the window again at another size (the `screen` command)
//   ScriptWindow::Feed        command lines to a handler, the window kept alive between them
//   ScriptWindow::FeedStandardInput  the same from standard input, read on a thread of its own
// It knows nothing of the commands: app/ hands each line to the headless driver.
#include <functional>
#include <istream>
#include <string>

#include "platform/desktop/DesktopApp.h"

namespace ml::desktop {

class ScriptWindow {
 public:
  /// Game time of one scripted frame, whatever the wall clock does, so runs repeat.
  static constexpr float kFrameTime = 1.f / 60.f;

  /// Opens the window as `options` say, but never waiting for vsync; `options.fps` still caps
  /// the pace so a person can watch. False with `error` set when no window or GL context.
  bool Open(const Options& options, std::string* error);
  /// Runs `frames` frames, each drawn and shown. False as soon as the window is closed
  /// (Escape, the close button), possibly before all of them ran.
  bool Advance(Scene& scene, int frames);
  /// Saves the frame last shown as PNG (folders made as needed). False with `error` set.
  bool Screenshot(const Scene& scene, const std::string& path, int& width, int& height,
                  std::string& error);
  /// Closes the window and opens it again at `width` x `height`, before the game is built: an
  /// offscreen (EGL pbuffer) window keeps the surface it was made with whatever size it is
  /// given later. The game sees the drawable size it got. False with `error` set when no
  /// window could be made at that size; the old size is then tried again.
  bool Reopen(int width, int height, std::string& error);
  /// Reads `in` line by line and hands each line to `execute` on this thread, until the end
  /// of input, until `execute` returns false, or until the window is closed.
  void Feed(std::istream& in, const std::function<bool(const std::string&)>& execute);
  /// As Feed, from standard input, where the next line may be long in coming: the lines are
  /// read on a thread of their own and window events are handled while waiting. A reader still
  /// blocked in a read when the run ends is left behind; it reads std::cin, which lives until
  /// the process ends, so no other stream is taken here.
  void FeedStandardInput(const std::function<bool(const std::string&)>& execute);
  DesktopApp& app() { return app_; }

 private:
  DesktopApp app_;
  Options options_;
};

}  // namespace ml::desktop
