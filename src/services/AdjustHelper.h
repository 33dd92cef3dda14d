#pragma once
// Starts the attribution SDK when created, and pauses and resumes it with the app.
#include <string>

#include "platform/scene.h"

namespace ml {

class AdjustHelper : public Behaviour<AdjustHelper> {
 public:
  static AdjustHelper* Instance;
  bool eventBuffering = false;
  bool sendInBackground = false;
  bool launchDeferredDeeplink = true;
  /// The app tokens; empty takes the setting (ServiceSettings::AttributionAppToken).
  std::string appTokeniOS;
  std::string appTokenAndroid;
  std::string logLevel = "info";  // "suppress" silences the SDK
  /// Empty takes the setting ("sandbox" unless set to "production").
  std::string environment;

  void Awake() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
