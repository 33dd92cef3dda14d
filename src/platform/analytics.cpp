/*
 * Keeps analytics events in a process-wide list and optionally mirrors each one to a file as a
 * line of JSON. Record writes the line first and then queues the event, Drain empties the list,
 * and SetFile affects only the events recorded after it.
 */
#include "platform/analytics.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "platform/log.h"

namespace ml {

namespace {
struct State {
  std::vector<AnalyticsEvent> pending;
  std::filesystem::path file;
};
State& S() {
  static State s;
  return s;
}
}  // namespace

std::string JsonQuote(std::string_view s) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for negative values below 0x20; they
  // pass through unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

void Analytics::Record(std::string channel, std::string name,
                       std::vector<std::pair<std::string, std::string>> params) {
  auto& s = S();
  if (!s.file.empty()) {
    std::string line = "{\"channel\":" + JsonQuote(channel) + ",\"name\":" + JsonQuote(name) +
                       ",\"params\":{";
    for (size_t i = 0; i < params.size(); ++i)
      line += (i ? "," : "") + JsonQuote(params[i].first) + ":" + JsonQuote(params[i].second);
    line += "},\"time\":" + JsonQuote(AnalyticsTimestampNow()) + "}\n";
    std::ofstream f(s.file, std::ios::app);
    // A failed write only warns; the event is still kept in memory below.
    if (!f || !(f << line)) Debug::LogWarning("analytics: cannot append to " + s.file.string());
  }
  // The strings are moved out here, so the JSON line has to be built before this.
  s.pending.push_back({std::move(channel), std::move(name), std::move(params)});
}

std::vector<AnalyticsEvent> Analytics::Drain() { return std::exchange(S().pending, {}); }

void Analytics::SetFile(const std::filesystem::path& file) { S().file = file; }

// Forgets the pending events but keeps the file setting.
void Analytics::Reset() { S().pending.clear(); }

std::string AnalyticsTimestampNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  // Taken from the same reading as the seconds, so both parts of the stamp agree.
  const int ms =
      static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, ms);
  return buf;
}

}  // namespace ml
