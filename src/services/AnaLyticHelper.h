#pragma once
// Attribution events: each goes to the attribution SDK (platform/attribution.h) under its event
// token, a setting (ServiceSettings), with the common counters as partner parameters.
#include <string>
#include <utility>
#include <vector>

namespace ml {

enum class AdjustEventName {
  Level_Fail = 0,
  Level_Pass = 1,
  Upgrade = 2,
  Show_ads = 3,
  Watch_ads = 4
};
/// Declared for the interstitial and rewarded kinds; nothing sends them.
enum class ADJUST_ADS_event { Event_ShowFUll = 0, Event_ShowGift = 1 };

class AnaLyticHelper {
 public:
  using Params = std::vector<std::pair<std::string, std::string>>;
  /// Sends the attribution event with the common counters, then `dicparam` in its order.
  static void AdjustLog(AdjustEventName nameEvent, const Params& dicparam = {});
  /// The partner parameters every event carries, in their order, read now.
  static Params CommonParams();
  static const char* EventName(AdjustEventName e);
};

}  // namespace ml
