/*
 * Builds each message into a complete line and passes it on under one lock: to standard error,
 * then the file, then the sink. The file's size is tracked in memory, and reaching the limit moves
 * the file aside and opens a new one. LogCapture sits on top by swapping in its own sink and
 * putting the earlier one back, so nested captures must end in reverse order of creation.
 */
#include "platform/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>

namespace ml {

namespace {

struct LogState {
  std::mutex mutex;
  std::FILE* file = nullptr;
  std::filesystem::path path;
  // Running byte count of the open file, which spares a file system query per line.
  std::uintmax_t size = 0;
  std::uintmax_t maxBytes = Debug::kMaxFileBytes;
  Debug::Sink sink;
  bool toStderr = true;
};

// Never destroyed: threads may still log while static destructors run.
LogState& State() {
  // The language runs this initialiser once even when several threads arrive together.
  static LogState* state = new LogState;
  return *state;
}

const char* Prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Warning:
      return "warning: ";
    case LogLevel::Error:
      return "error: ";
    case LogLevel::Info:
      break;
  }
  return "";
}

// "[hh:mm:ss.mmm] " in local time, for the file only: stderr readers have their own clocks.
std::string TimeStamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  const int millis =
      static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  char buf[32];
  std::snprintf(buf, sizeof buf, "[%02d:%02d:%02d.%03d] ", local.tm_hour, local.tm_min,
                local.tm_sec, millis);
  return buf;
}

// `path` becomes `path`.1 (the one before is dropped). False when it could not be moved.
bool Rotate(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path old = path;
  // Appends to the file name itself, so "game.log" gives "game.log.1"; the / operator would name
  // an entry inside a folder.
  old += ".1";
  std::filesystem::rename(path, old, ec);
  return !ec;
}

}  // namespace

bool RotateBySize(const std::filesystem::path& path, std::uintmax_t maxBytes) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // A missing file sets ec and counts as nothing to move. A size equal to the limit already
  // rotates.
  return !ec && size >= maxBytes && Rotate(path);
}

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "info";
}

void log_detail::AppendPath(std::string& out, const std::filesystem::path& part) {
  out.append(part.string());
}

void Debug::Write(LogLevel level, std::string_view message) {
  // Build the whole line first so one write call puts it out and threads never interleave.
  std::string line = Prefix(level);
  line.append(message);
  // An empty info message has no prefix either, hence the empty check before back(); it comes out
  // as a bare newline.
  if (line.empty() || line.back() != '\n') line.push_back('\n');

  LogState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.toStderr) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
  if (state.file) {
    const std::string stamp = TimeStamp();
    std::fwrite(stamp.data(), 1, stamp.size(), state.file);
    std::fwrite(line.data(), 1, line.size(), state.file);
    std::fflush(state.file);
    state.size += stamp.size() + line.size();
    // Checked after writing, so a line is never split across files and the last one may overshoot:
    // with a limit of 100, 90 bytes plus a 20-byte line reach 110, then rotate.
    if (state.size >= state.maxBytes) {
      std::fclose(state.file);
      Rotate(state.path);
      // If this open fails, file is null and later lines skip the file branch.
      state.file = std::fopen(state.path.c_str(), "ae");
      state.size = 0;
    }
  }
  if (state.sink) {
    try {
      // The sink gets the bare message, without prefix, time stamp or added newline.
      state.sink(level, message);
    } catch (...) {
      // A faulty sink must not take the caller down; the line already went to stderr.
    }
  }
}

bool Debug::OpenFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  RotateBySize(path, maxBytes);
  // Append mode keeps what an earlier run wrote; "e" closes the descriptor on exec, so child
  // programs don't inherit it.
  std::FILE* file = std::fopen(path.c_str(), "ae");
  if (!file) {
    const std::string reason = std::system_category().message(errno);
    // Logged before the lock below is taken, because Write locks the same non-recursive mutex. A
    // file opened earlier stays in use.
    LogError("log: cannot open log file '", path, "': ", reason);
    return false;
  }
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.file) std::fclose(state.file);
  state.file = file;
  state.path = path;
  // Existing content counts towards the limit, since appending continues after it.
  state.size = std::filesystem::file_size(path, ec);
  if (ec) state.size = 0;
  state.maxBytes = maxBytes;
  return true;
}

void Debug::CloseFile() {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.file) std::fclose(state.file);
  state.file = nullptr;
}

Debug::Sink Debug::SetSink(Sink sink) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  // The old sink moves out to the caller, so its captured objects are not destroyed under the
  // log's lock.
  return std::exchange(state.sink, std::move(sink));
}

bool Debug::SetStderr(bool enabled) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  return std::exchange(state.toStderr, enabled);
}

// Has its own mutex because readers don't take the log's lock. A recording thread takes the log's
// lock first, then this one.
struct LogCapture::State {
  mutable std::mutex mutex;
  std::vector<Line> lines;
};

LogCapture::LogCapture(bool quiet) : state_(std::make_shared<State>()), quiet_(quiet) {
  // The sink holds the state weakly so a line racing the destructor finds it gone, not freed.
  std::weak_ptr<State> weak = state_;
  previous_ = Debug::SetSink([weak](LogLevel level, std::string_view text) {
    if (auto state = weak.lock()) {
      std::lock_guard lock(state->mutex);
      // Copies the text, as the view is only good for the duration of the call.
      state->lines.push_back({level, std::string(text)});
    }
  });
  if (quiet_) previousStderr_ = Debug::SetStderr(false);
}

LogCapture::~LogCapture() {
  // SetSink waits for the log's lock, so no write is still inside the capturing sink once it
  // returns.
  Debug::SetSink(std::move(previous_));
  if (quiet_) Debug::SetStderr(previousStderr_);
}

std::vector<LogCapture::Line> LogCapture::Lines() const {
  std::lock_guard lock(state_->mutex);
  return state_->lines;
}

bool LogCapture::Contains(LogLevel level, std::string_view fragment) const {
  std::lock_guard lock(state_->mutex);
  for (const Line& line : state_->lines) {
    // Compares the bare message, so a fragment such as "warning: " matches only if the message
    // contains it. An empty fragment matches any line at that level.
    if (line.level == level && line.text.find(fragment) != std::string::npos) return true;
  }
  return false;
}

int LogCapture::Count(LogLevel level) const {
  std::lock_guard lock(state_->mutex);
  int n = 0;
  for (const Line& line : state_->lines) n += line.level == level;
  return n;
}

void LogCapture::Clear() {
  std::lock_guard lock(state_->mutex);
  state_->lines.clear();
}

}  // namespace ml
