// The web backend of ShowUrlToPlayer (platform/device.h): a new tab of the page.
#include <emscripten.h>

#include <cstdlib>

#include "platform/device.h"
#include "platform/log.h"

// The page's browser window, when there is one (not under node).
// clang-format off
EM_JS(bool, ml_web_can_open, (), { return typeof window === 'object' && !!window.open; });
EM_JS(void, ml_web_open, (const char* url), { window.open(UTF8ToString(url), '_blank', 'noopener'); });
// clang-format on

namespace ml {

bool ShowUrlToPlayer(const std::string& url) {
  // The page opens the address in a new tab; under node (driver, tests) it is only logged.
  const bool page = ml_web_can_open();
  if (!page || std::getenv("ML_NO_URL_OPENER")) {
    Debug::Log("device: would open ", url, " (no page)");
    return true;
  }
  Debug::Log("device: opening ", url);
  ml_web_open(url.c_str());
  return true;
}

}  // namespace ml
