#pragma once
// The install-attribution SDK: its interface, on a stand-in that writes each event with its
// partner parameters to the analytics sink (channel "attribution", name = the event token).
//   Attribution::Start(config)     once; events before it are still recorded, as the SDK buffers
//   Attribution::TrackEvent        one event; main thread
//   Attribution::OnPause / OnResume
#include <string>
#include <utility>
#include <vector>

namespace ml {

struct AttributionConfig {
  std::string appToken;
  std::string environment = "sandbox";  // "sandbox" or "production"
  std::string logLevel = "info";        // "verbose", "debug", "info", "warn", "error", "suppress"
  bool allowSuppressLogLevel = false;
  bool sendInBackground = false;
  bool eventBuffering = false;
  bool launchDeferredDeeplink = true;
};

class Attribution {
 public:
  using Params = std::vector<std::pair<std::string, std::string>>;
  static void Start(const AttributionConfig& config);
  static bool Started();
  static const AttributionConfig& Config();
  static void TrackEvent(const std::string& eventToken, Params partnerParameters);
  static void OnPause();
  static void OnResume();
  static bool Paused();
  /// Back to not started (tests).
  static void Reset();
};

}  // namespace ml
