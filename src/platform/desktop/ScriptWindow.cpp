#include "platform/desktop/ScriptWindow.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/gl/Image.h"

namespace ml::desktop {

namespace {

using Clock = std::chrono::steady_clock;

// Lines from a reader thread to the frame-loop thread.
struct LineQueue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::string> lines;
  bool done = false;
};

}  // namespace

bool ScriptWindow::Open(const Options& options, std::string* error) {
  options_ = options;
  options_.vsync = false;  // a script runs as fast as it can unless --fps asks otherwise
  app_.SetScripted(true);
  return app_.Open(options_, error);
}

bool ScriptWindow::Reopen(int width, int height, std::string& error) {
  Options wanted = options_;
  wanted.width = width;
  wanted.height = height;
  if (app_.Open(wanted, &error)) {
    options_ = wanted;
    return true;
  }
  std::string again;
  if (!app_.Open(options_, &again)) error += "; the old size failed too: " + again;
  return false;
}

bool ScriptWindow::Advance(Scene& scene, int frames) {
  const auto period = options_.fps > 0 ? std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(1.0 / options_.fps))
                                       : Clock::duration::zero();
  for (int i = 0; i < frames; ++i) {
    const Clock::time_point start = Clock::now();
    if (!app_.PumpEvents(scene)) return false;
    app_.Frame(scene, kFrameTime);
    if (period > Clock::duration::zero()) std::this_thread::sleep_until(start + period);
  }
  return true;
}

bool ScriptWindow::Screenshot(const Scene& scene, const std::string& path, int& width, int& height,
                              std::string& error) {
  ImageRGBA shot;
  if (!app_.Capture(scene, shot) || shot.empty()) {
    error = "no window to read the frame from";
    return false;
  }
  if (!SavePng(path, shot, &error)) return false;
  width = shot.width;
  height = shot.height;
  return true;
}

void ScriptWindow::Feed(std::istream& in, const std::function<bool(const std::string&)>& execute) {
  for (std::string line; std::getline(in, line);)
    if (!app_.PumpEvents() || !execute(line)) return;
}

void ScriptWindow::FeedStandardInput(const std::function<bool(const std::string&)>& execute) {
  // Shared with the reader, which may still be blocked in a read when the run ends.
  auto queue = std::make_shared<LineQueue>();
  std::thread reader([queue] {
    for (std::string line; std::getline(std::cin, line);) {
      std::lock_guard lock(queue->mutex);
      queue->lines.push_back(std::move(line));
      queue->ready.notify_one();
    }
    std::lock_guard lock(queue->mutex);
    queue->done = true;
    queue->ready.notify_one();
  });
  bool inputEnded = false;
  for (;;) {
    std::unique_lock lock(queue->mutex);
    // Window events are handled every 10 ms while the next command is awaited.
    if (!queue->ready.wait_for(lock, std::chrono::milliseconds(10),
                               [&] { return !queue->lines.empty() || queue->done; })) {
      lock.unlock();
      if (!app_.PumpEvents()) break;
      continue;
    }
    if (queue->lines.empty()) {
      inputEnded = true;
      break;
    }
    std::string line = std::move(queue->lines.front());
    queue->lines.pop_front();
    lock.unlock();
    if (!execute(line)) break;
  }
  // A reader still waiting for input cannot be woken; the process ends without it.
  if (inputEnded)
    reader.join();
  else
    reader.detach();
}

}  // namespace ml::desktop
