/*
 * Lets one component at a time own the attribution SDK: the first to wake fills its empty
 * settings, starts the SDK and passes on the app's pauses and resumes.
 */
#include "services/AdjustHelper.h"

#include "platform/attribution.h"
#include "platform/log.h"
#include "services/ServiceSettings.h"

namespace ml {

AdjustHelper* AdjustHelper::Instance = nullptr;

void AdjustHelper::Awake() {
  if (Instance && Instance != this) {
    scene().Destroy(*this);
    return;
  }
  Instance = this;
  if (appTokenAndroid.empty()) appTokenAndroid = ServiceSettings::AttributionAppToken();
  if (environment.empty()) environment = ServiceSettings::AttributionEnvironment();
  AttributionConfig c;
  c.appToken = appTokenAndroid;
  c.environment = environment;
  c.allowSuppressLogLevel = logLevel == "suppress";
  c.logLevel = logLevel;
  c.sendInBackground = sendInBackground;
  c.eventBuffering = eventBuffering;
  c.launchDeferredDeeplink = launchDeferredDeeplink;
  Attribution::Start(c);
}

void AdjustHelper::OnDestroy() {
  // Only the registered instance clears the pointer; a duplicate turned away in Awake must not
  // unhook the first.
  if (Instance == this) Instance = nullptr;
}

void AdjustHelper::OnApplicationPause(bool paused) {
  if (Instance != this) return;
  if (paused)
    Attribution::OnPause();
  else
    Attribution::OnResume();
}

}  // namespace ml
