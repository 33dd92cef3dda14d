#pragma once
// Attribution events. The SDK is a stand-in that records each event with its partner
// parameters (see platform/analytics.h).
#include <string>
#include <utility>
#include <vector>

namespace ml {

enum class AdjustEventName { Level_Fail = 0, Level_Pass = 1, Upgrade = 2, Show_ads = 3, Watch_ads = 4 };

class AnaLyticHelper {
 public:
  using Params = std::vector<std::pair<std::string, std::string>>;
  /// Sends the attribution event with the common counters, then `dicparam` in its order.
  static void AdjustLog(AdjustEventName nameEvent, const Params& dicparam = {});
  static const char* EventName(AdjustEventName e);
};

}  // namespace ml
