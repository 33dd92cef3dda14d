/*
 * Turns live play into a driver script. Begin prepares a header from the seed and the store,
 * Attach hooks into each frame, and OnFrame writes that header on the first boot frame and from
 * then on only pointer changes, counting the frames in between. Events and commands flush that
 * count as a `frames` line before their own, which keeps the script in the order of play. After
 * Finish, commands are ignored.
 */
#include "app/Recorder.h"

#include <cmath>
#include <cstdio>

#include "platform/input.h"
#include "platform/log.h"

namespace ml {

namespace {

std::string Pixel(float v) {
  // Pointer positions are whole pixels on every front end we have; keep a fraction if one comes.
  char buf[32];
  // 540 is written as "540" and 540.5 as "540.5"; nine significant digits are enough to read the
  // same float back.
  if (v == std::floor(v))
    std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(v));
  else
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

}  // namespace

Recorder::~Recorder() {
  Finish();
}

bool Recorder::Open(const std::string& path, std::string& error) {
  out_.open(path, std::ios::out | std::ios::trunc);
  if (!out_) {
    error = "cannot write " + path;
    return false;
  }
  out_ << "# marchlight recording: replay with marchlight --headless --script FILE\n";
  return true;
}

void Recorder::Begin(uint64_t seed, const KeyValueStore& store) {
  // A seed above the signed range comes out negative: the largest 64-bit value is written as -1.
  header_ = "seed " + std::to_string(static_cast<long long>(seed)) + "\n";
  for (const std::string& key : store.Keys()) {
    switch (store.KindOf(key)) {
      case StoreKind::Int:
        header_ += "set " + key + " " + std::to_string(store.GetInt(key, 0)) + "\n";
        break;
      case StoreKind::Float: {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(store.GetFloat(key, 0)));
        header_ += "setf " + key + " " + buf + "\n";
        break;
      }
      case StoreKind::Text: {
        const std::string text = store.GetString(key, "");
        if (text.find_first_of("\r\n") != std::string::npos) {
          // A driver line cannot carry it; the replay then starts without this value.
          Debug::LogWarning("record: the text under '", key, "' holds a line break; not recorded");
          header_ += "# not recorded: " + key + " (a text with a line break)\n";
          break;
        }
        header_ += "sets " + key + " " + text + "\n";
        break;
      }
      case StoreKind::None:
        break;
    }
  }
  headerWritten_ = false;
}

void Recorder::Boot(const std::string& command) {
  // Frames run before a restart must stand ahead of its line, so they are written now, while the
  // boot line itself waits for its frame.
  FlushFrames();
  bootCommand_ = command;
  bootPending_ = true;
}

void Recorder::Attach() {
  if (attached_ || !isOpen()) return;
  attached_ = true;
  bootPending_ = true;
  // The observer holds a bare `this`, so the recorder must stay in place while attached; the
  // destructor unhooks it through Finish.
  Input::SetFrameObserver([this] { OnFrame(); });
}

void Recorder::Detach() {
  if (!attached_) return;
  Input::SetFrameObserver({});
  attached_ = false;
}

void Recorder::Command(const std::string& line) {
  if (!isOpen() || finished_) return;
  FlushFrames();
  out_ << line << '\n';
  lastWasState_ = line == "state";
}

void Recorder::OnFrame() {
  if (bootPending_) {
    // The frame `boot` or `restart` runs itself: the pointer starts up again from there.
    if (!headerWritten_) {
      out_ << "screen " << Input::screenWidth() << ' ' << Input::screenHeight() << '\n' << header_;
      headerWritten_ = true;
    }
    out_ << bootCommand_ << '\n';
    bootPending_ = false;
    // The boot frame's pointer is the base against which the next frame looks for movement.
    held_ = Input::GetMouseButton(0);
    pos_ = Input::mousePosition();
    lastWasState_ = false;
    return;
  }
  const Vector3 p = Input::mousePosition();
  const bool down = Input::GetMouseButtonDown(0), up = Input::GetMouseButtonUp(0);
  const bool held = Input::GetMouseButton(0);
  // Movement counts only when the pointer was held on the previous frame too; on the first frame
  // of a press, `down` carries the position.
  const bool moved = held && held_ && (p.x != pos_.x || p.y != pos_.y);
  if (down || up || moved) {
    // The current frame is not counted yet, so its events land before it: after five quiet frames
    // a press writes `frames 5`, then `down`, and the press frame opens the next count at 1.
    FlushFrames();
    if (down)
      out_ << "down " << Pixel(p.x) << ' ' << Pixel(p.y) << '\n';
    else if (moved)
      out_ << "move " << Pixel(p.x) << ' ' << Pixel(p.y) << '\n';
    if (up) out_ << "up\n";
    lastWasState_ = false;
  }
  held_ = held && !up;
  pos_ = p;
  ++pendingFrames_;
}

void Recorder::FlushFrames() {
  if (pendingFrames_ <= 0) return;
  out_ << "frames " << pendingFrames_ << '\n';
  pendingFrames_ = 0;
  lastWasState_ = false;
}

void Recorder::Finish() {
  // Detaching comes before the early return, so the hook is removed even when no file is open or
  // the recording is already finished.
  Detach();
  if (!isOpen() || finished_) return;
  FlushFrames();
  if (!lastWasState_) out_ << "state\n";
  out_.flush();
  finished_ = true;
}

}  // namespace ml
