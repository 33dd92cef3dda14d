#pragma once
// A recording of a play: what the player did, written as driver commands with their frames, so
// `marchlight --headless --script FILE` plays it again frame for frame. See docs/driver.md.
//   Recorder::Open     the file to write
//   Recorder::Begin    before the scene is built: the seed and the store as the play starts
//   Recorder::Attach   from now on every frame's pointer is written (Input's frame observer)
//   Recorder::Command  a driver command that changes the game (press, kill, ads, ...)
//   Recorder::Finish   the last frames and a closing `state`
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/math.h"
#include "platform/store.h"

namespace ml {

class Recorder {
 public:
  ~Recorder();
  /// False with `error` set when the file cannot be written.
  bool Open(const std::string& path, std::string& error);
  bool isOpen() const { return out_.is_open(); }
  /// Remembers the seed and every stored value; written, with the screen size, on the boot
  /// frame. Call before the scene is built, so what the build itself stores is not replayed.
  void Begin(uint64_t seed, const KeyValueStore& store);
  /// The next frame is the one `boot` or `restart` runs (the first after Attach is `boot`).
  void Boot(const std::string& command);
  /// Installs the frame observer; Detach (or Finish, or the destructor) removes it.
  void Attach();
  void Detach();
  /// Writes `line` before the frames still to come.
  void Command(const std::string& line);
  /// Writes the frames run since the last event and, unless one was just written, a `state`.
  void Finish();

 private:
  void OnFrame();
  void FlushFrames();

  std::ofstream out_;
  std::string header_;  // seed and store, written on the boot frame
  std::string bootCommand_ = "boot";
  bool bootPending_ = false;
  bool attached_ = false;
  bool headerWritten_ = false;
  bool finished_ = false;
  bool lastWasState_ = false;
  bool held_ = false;
  Vector3 pos_{};
  long long pendingFrames_ = 0;
};

}  // namespace ml
