#pragma once
// The headless driver: one command a line in, exactly one line of JSON out per command.
// Its commands and state fields only ever grow; see docs/driver.md.
#include <iosfwd>
#include <string>

#include "app/GameApp.h"
#include "app/Recorder.h"

namespace ml {

/// Where the driver's frames run and how a frame becomes a picture: the headless loop unless a
/// window takes over (`marchlight --script` on desktop).
class DriverFrontEnd {
 public:
  virtual ~DriverFrontEnd() = default;
  /// Runs `frames` frames of 1/60 s of game time; false once the front end has to stop (its
  /// window was closed), possibly before all of them ran.
  virtual bool Advance(Scene& scene, int frames) = 0;
  /// Saves the frame last shown as PNG; false with `error` set when nothing can be saved.
  virtual bool Screenshot(Scene& scene, const std::string& path, int& width, int& height,
                          std::string& error) = 0;
  /// The `screen` command, before boot: a window takes the size; headless, the options alone
  /// carry it. False with `error` set when the front end cannot take it.
  virtual bool SetScreenSize(int /*width*/, int /*height*/, std::string& /*error*/) { return true; }
};

class Driver {
 public:
  explicit Driver(GameOptions options);
  /// Runs one command line; returns its JSON answer, or "" for blank and comment lines.
  std::string Execute(const std::string& line);
  /// Reads commands until end of input or `quit`; answers go to `out`. Returns the exit code.
  int Run(std::istream& in, std::ostream& out);
  bool quitRequested() const { return quit_; }
  GameApp& app() { return app_; }
  /// Runs frames and takes pictures through `frontEnd` (borrowed, must outlive the driver);
  /// nullptr: headless, where `screenshot` answers an error.
  void SetFrontEnd(DriverFrontEnd* frontEnd) { frontEnd_ = frontEnd; }
  /// Writes the session to `recorder` (borrowed, must outlive the driver; attached already).
  void SetRecorder(Recorder* recorder) { recorder_ = recorder; }

 private:
  std::string Boot();
  std::string State();
  std::string Find(const std::string& name);
  std::string Press(const std::string& name);
  std::string Kill();
  std::string Events();
  std::string Get(const std::string& key);
  std::string Screenshot(const std::string& path);
  std::string Remote(const std::string& path);
  std::string Settle(const std::string& seconds);
  bool Advance(int frames);
  static bool IsRecorded(const std::string& cmd);

  GameApp app_;
  DriverFrontEnd* frontEnd_ = nullptr;
  Recorder* recorder_ = nullptr;
  bool booted_ = false;
  bool quit_ = false;
};

}  // namespace ml
