#include "services/FIRhelper.h"

#include <cstdio>

#include "platform/analytics.h"
#include "platform/log.h"

namespace ml {

namespace {
bool g_ready = false;
}

bool FIRhelper::isInitialized() { return g_ready; }
void FIRhelper::SetInitialized(bool ready) { g_ready = ready; }

void FIRhelper::logEvent(std::string_view name) {
  if (g_ready) Analytics::Record("analytics", std::string(name));
  Analytics::Record("engine", std::string(name));
  Debug::Log("event: " + std::string(name));
}

void FIRhelper::logEvent(std::string_view name, std::string_view parameter, int value) {
  logEvent(name, parameter, std::to_string(value));
}

void FIRhelper::logEvent(std::string_view name, std::string_view parameter,
                         std::string_view value) {
  std::vector<std::pair<std::string, std::string>> p{{std::string(parameter), std::string(value)}};
  if (g_ready) Analytics::Record("analytics", std::string(name), p);
  Analytics::Record("engine", std::string(name), p);
  Debug::Log("event: " + std::string(name) + " " + std::string(parameter) + "=" +
             std::string(value));
}

std::string FIRhelper::LevelEventName(int level, std::string_view suffix) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "level_%03d", level);
  return buf + std::string(suffix);
}

}  // namespace ml
