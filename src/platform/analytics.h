#pragma once
// Stand-in for the analytics, attribution and engine-analytics SDKs: every event is kept in
// memory (the headless driver reads them) and, when a file is set, appended to it as one JSON line.
//   Analytics::Record(channel, name, params)   main thread
//   Analytics::Drain()                        events since the last drain (the newest kMaxPending)
//   Analytics::TakeDropped()                  how many older ones were dropped meanwhile
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ml {

struct AnalyticsEvent {
  std::string channel;  // "analytics", "attribution", "engine"
  std::string name;
  std::vector<std::pair<std::string, std::string>> params;  // in the order given
};

class Analytics {
 public:
  /// Events kept for Drain: a run nobody drains (a long headless run) must not grow.
  static constexpr size_t kMaxPending = 4096;
  static constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

  static void Record(std::string channel, std::string name,
                     std::vector<std::pair<std::string, std::string>> params = {});
  /// Returns and forgets the events recorded since the last call (at most kMaxPending, the
  /// newest).
  static std::vector<AnalyticsEvent> Drain();
  /// Returns and resets the number of events dropped from the queue since the last call.
  static uint64_t TakeDropped();
  /// Appends future events to this JSON-lines file (empty path: memory only). Once it holds
  /// `maxBytes` it becomes `file`.1, replacing the one before, and a new file starts.
  static void SetFile(const std::filesystem::path& file, std::uintmax_t maxBytes = kMaxFileBytes);
  static void Reset();
};

/// Appends `s` as a JSON string literal: quote, backslash, \b, \f, \n, \r and \t escaped
/// as such, other control bytes as \u00XX. Bytes that are not UTF-8 are written as the text
/// \xNN (backslash, x, two hex digits), so the result is valid UTF-8; with `keepBytes` they
/// are kept as they are (a decoded text written back byte for byte). The one JSON string
/// writer of the game: its JSON encoder, driver replies and event lines all use it.
void AppendJsonString(std::string& out, std::string_view s, bool keepBytes = false);

/// AppendJsonString to an empty text.
std::string JsonQuote(std::string_view s);

/// The time of an event line: UTC, ISO 8601 with milliseconds ("2026-12-25T08:16:23.120Z").
std::string AnalyticsTimestampNow();

}  // namespace ml
