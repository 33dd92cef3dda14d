#pragma once
// The engine's debug log.
//   Debug::Log / LogWarning / LogError   one line per call; several parts are concatenated
//   Debug::OpenFile / CloseFile          also append every line to a file, rotated by size
//   Debug::SetSink                       hand every line to a callback (tests, in-game console)
//   Debug::SetStderr                     silence or restore the standard-error copy
//   LogCapture                           records lines for a test while it lives
// Lines go to standard error and the optional file; standard output is never written, it
// belongs to the headless driver. Every call may come from any thread.
#include <charconv>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ml {

enum class LogLevel { Info, Warning, Error };

/// "info", "warning" or "error".
const char* LogLevelName(LogLevel level);

namespace log_detail {

inline void Append(std::string& out, std::string_view part) {
  out.append(part);
}
inline void Append(std::string& out, const std::string& part) {
  out.append(part);
}
inline void Append(std::string& out, const char* part) {
  out.append(part ? part : "(null)");
}
inline void Append(std::string& out, char part) {
  out.push_back(part);
}
inline void Append(std::string& out, bool part) {
  out.append(part ? "true" : "false");
}
template <class T>
requires(std::is_arithmetic_v<T> && !std::same_as<T, bool> &&
         !std::same_as<T, char>) void Append(std::string& out, T part) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, part);
  out.append(buf, ec == std::errc() ? end : buf);
}
template <class T>
requires std::is_enum_v<T>
void Append(std::string& out, T part) {
  Append(out, static_cast<std::underlying_type_t<T>>(part));
}
void AppendPath(std::string& out, const std::filesystem::path& part);
// Exactly a path: other types must not convert to one.
template <class T>
requires std::same_as<T, std::filesystem::path>
void Append(std::string& out, const T& part) {
  AppendPath(out, part);
}

template <class... Parts>
std::string Concat(const Parts&... parts) {
  std::string out;
  (Append(out, parts), ...);
  return out;
}

}  // namespace log_detail

class Debug {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;
  static constexpr std::uintmax_t kMaxFileBytes = 2u << 20;

  /// Writes one informational line. Safe from any thread.
  static void Log(std::string_view message) { Write(LogLevel::Info, message); }
  /// Writes one warning line. Safe from any thread.
  static void LogWarning(std::string_view message) { Write(LogLevel::Warning, message); }
  /// Writes one error line. Safe from any thread.
  static void LogError(std::string_view message) { Write(LogLevel::Error, message); }

  /// Concatenates texts, numbers (shortest round-trip form), bools and paths into one line.
  template <class... Parts>
  requires(sizeof...(Parts) >= 2) static void Log(const Parts&... parts) {
    Write(LogLevel::Info, log_detail::Concat(parts...));
  }
  /// As Log with several parts, as a warning.
  template <class... Parts>
  requires(sizeof...(Parts) >= 2) static void LogWarning(const Parts&... parts) {
    Write(LogLevel::Warning, log_detail::Concat(parts...));
  }
  /// As Log with several parts, as an error.
  template <class... Parts>
  requires(sizeof...(Parts) >= 2) static void LogError(const Parts&... parts) {
    Write(LogLevel::Error, log_detail::Concat(parts...));
  }

  /// Writes one line at the given level; a message with line breaks stays one entry.
  static void Write(LogLevel level, std::string_view message);

  /// Appends every later line to `path` (created with its folders), flushed per line.
  /// Replaces a file opened before. Returns false, and logs why, when it cannot be opened.
  /// Once the file holds `maxBytes` (at open or while writing) it becomes `path`.1, replacing
  /// the one before, and a new file starts: the log never takes more than about twice that.
  static bool OpenFile(const std::filesystem::path& path, std::uintmax_t maxBytes = kMaxFileBytes);
  /// Stops writing to the log file, if one is open.
  static void CloseFile();

  /// Hands every later line to `sink` (empty to remove); returns the sink it replaces.
  /// The sink runs under the log's lock: it must not log itself and should be quick.
  static Sink SetSink(Sink sink);

  /// Turns the standard-error copy on or off (on at start); returns the previous setting.
  static bool SetStderr(bool enabled);
};

/// Moves `path` to `path`.1 (replacing that) when it holds `maxBytes` or more; true when moved.
bool RotateBySize(const std::filesystem::path& path, std::uintmax_t maxBytes);

/// Records every line written while it lives (any thread), then restores the previous sink.
/// It replaces that sink meanwhile, so of nested captures only the innermost records.
class LogCapture {
 public:
  struct Line {
    LogLevel level;
    std::string text;
  };

  /// Starts recording; `quiet` also silences standard error until destruction.
  explicit LogCapture(bool quiet = true);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  /// A copy of the lines recorded so far, in order.
  std::vector<Line> Lines() const;
  /// True when some recorded line at `level` contains `fragment`.
  bool Contains(LogLevel level, std::string_view fragment) const;
  /// Number of recorded lines at `level`.
  int Count(LogLevel level) const;
  /// Forgets the lines recorded so far.
  void Clear();

 private:
  struct State;
  std::shared_ptr<State> state_;
  Debug::Sink previous_;
  bool quiet_ = true;
  bool previousStderr_ = true;
};

}  // namespace ml
