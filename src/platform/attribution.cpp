/*
 * Keeps the whole attribution state in one function-local static. Events bypass that state and go
 * straight to the analytics sink, so neither a missing Start nor a pause holds them back.
 */
#include "platform/attribution.h"

#include "platform/analytics.h"
#include "platform/log.h"

namespace ml {

namespace {
struct State {
  bool started = false;
  bool paused = false;
  AttributionConfig config;
};
State& S() {
  static State s;
  return s;
}
}  // namespace

void Attribution::Start(const AttributionConfig& config) {
  S().config = config;
  S().started = true;
  // Silence takes both settings: with "suppress" but allowSuppressLogLevel left false, the second
  // test is true and the line is still logged.
  if (config.logLevel != "suppress" || !config.allowSuppressLogLevel)
    Debug::Log("attribution: started with app token ", config.appToken, " (", config.environment,
               ")");
}

bool Attribution::Started() {
  return S().started;
}

// Refers to the live state, so a later Start or Reset changes what a held reference shows.
const AttributionConfig& Attribution::Config() {
  return S().config;
}

void Attribution::TrackEvent(const std::string& eventToken, Params partnerParameters) {
  Analytics::Record("attribution", eventToken, std::move(partnerParameters));
}

void Attribution::OnPause() {
  S().paused = true;
}

void Attribution::OnResume() {
  S().paused = false;
}

bool Attribution::Paused() {
  return S().paused;
}

void Attribution::Reset() {
  S() = State{};
}

}  // namespace ml
