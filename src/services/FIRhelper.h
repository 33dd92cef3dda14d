#pragma once
// Entry point of the named analytics events. The analytics service itself is a stand-in that
// records events (see platform/analytics.h); its start-up and remote configuration come later.
#include <string>
#include <string_view>

namespace ml {

class FIRhelper {
 public:
  /// Named event: to the analytics service once it is ready, always to the engine's analytics
  /// and the debug log.
  static void logEvent(std::string_view name);
  static void logEvent(std::string_view name, std::string_view parameter, int value);
  static void logEvent(std::string_view name, std::string_view parameter, std::string_view value);
  /// Whether the service reached its ready state (events reach it only then).
  static bool isInitialized();
  static void SetInitialized(bool ready);
  /// "level_{0:000}..." names: the number padded to at least three digits.
  static std::string LevelEventName(int level, std::string_view suffix);
};

}  // namespace ml
