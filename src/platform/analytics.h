#pragma once
// Stand-in for the analytics, attribution and engine-analytics SDKs: every event is kept in
// memory (the headless driver reads them) and, when a file is set, appended to it as one JSON line.
//   Analytics::Record(channel, name, params)   main thread
//   Analytics::Drain()                        events since the last drain
#include <filesystem>
#include <string>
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
  static void Record(std::string channel, std::string name,
                     std::vector<std::pair<std::string, std::string>> params = {});
  /// Returns and forgets the events recorded since the last call.
  static std::vector<AnalyticsEvent> Drain();
  /// Appends future events to this JSON-lines file (empty path: memory only).
  static void SetFile(const std::filesystem::path& file);
  static void Reset();
};

/// JSON string literal with the usual escapes.
std::string JsonQuote(std::string_view s);

/// The time of an event line: UTC, ISO 8601 with milliseconds ("2026-12-25T08:16:23.120Z").
std::string AnalyticsTimestampNow();

}  // namespace ml
