/*
 * Turns events into JSON lines and keeps them in a bounded in-memory queue. Record writes the line
 * to the file, if one is set, before moving the event into the queue, which Drain empties. File
 * path, byte count, queue and drop count share one static State without a lock, so calls must not
 * overlap across threads. JsonQuote builds each string of a line through AppendJsonString, which
 * relies on Utf8Length to tell real sequences from stray bytes.
 */
#include "platform/analytics.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <fstream>

#include "platform/log.h"

namespace ml {

namespace {
struct State {
  std::deque<AnalyticsEvent> pending;
  uint64_t dropped = 0;
  std::filesystem::path file;
  std::uintmax_t maxBytes = Analytics::kMaxFileBytes;
  // Running byte count of the file, kept so that Record need not query the file system for each
  // event.
  std::uintmax_t size = 0;
};
State& S() {
  static State s;
  return s;
}

// Length of the UTF-8 sequence at s[i], or 0 when the bytes there are not one (overlong
// forms, surrogates and code points past U+10FFFF included).
size_t Utf8Length(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  size_t n;
  uint32_t cp;
  if (c < 0x80) return 1;
  // C0 and C1 could only start overlong forms, so two-byte leads begin at C2 and need no range
  // check below.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // Must come before the loop, which reads up to s[i + n - 1].
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // ED A0 80 gathers to 0xD800, a surrogate, and gives 0; E2 82 AC gathers to 0x20AC and gives 3.
  if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
      (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return n;
}
}  // namespace

void AppendJsonString(std::string& out, std::string_view s, bool keepBytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else if (c < 0x80 || keepBytes) {
          out.push_back(static_cast<char>(c));
        } else if (const size_t n = Utf8Length(s, i)) {
          out.append(s.substr(i, n));
          // The whole sequence is consumed here, so continue skips the single-byte step below.
          i += n;
          continue;
        } else {
          // Two backslashes go out, as JSON has no \x escape: byte FF becomes \\xff, which a
          // parser reads back as the text \xff.
          out += "\\\\x";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        }
    }
    ++i;
  }
  out.push_back('"');
}

std::string JsonQuote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendJsonString(out, s, false);
  return out;
}

void Analytics::Record(std::string channel, std::string name,
                       std::vector<std::pair<std::string, std::string>> params) {
  auto& s = S();
  if (!s.file.empty()) {
    std::string line =
        "{\"channel\":" + JsonQuote(channel) + ",\"name\":" + JsonQuote(name) + ",\"params\":{";
    for (size_t i = 0; i < params.size(); ++i)
      line += (i ? "," : "") + JsonQuote(params[i].first) + ":" + JsonQuote(params[i].second);
    line += "},\"time\":" + JsonQuote(AnalyticsTimestampNow()) + "}\n";
    // Tested before the append, so a file may pass the limit by part of one line: with a limit of
    // 100, 90 bytes plus a 40-byte line gives 130, and the next event rotates.
    if (s.size >= s.maxBytes) {
      RotateBySize(s.file, s.maxBytes);
      s.size = 0;
    }
    std::ofstream f(s.file, std::ios::app);
    if (!f || !(f << line)) Debug::LogWarning("analytics: cannot append to " + s.file.string());
    s.size += line.size();
  }
  if (s.pending.size() >= kMaxPending) {
    s.pending.pop_front();
    ++s.dropped;
  }
  s.pending.push_back({std::move(channel), std::move(name), std::move(params)});
}

std::vector<AnalyticsEvent> Analytics::Drain() {
  auto& s = S();
  std::vector<AnalyticsEvent> out(std::make_move_iterator(s.pending.begin()),
                                  std::make_move_iterator(s.pending.end()));
  // The moved-from events still sit in the queue until this clears them.
  s.pending.clear();
  return out;
}

uint64_t Analytics::TakeDropped() {
  return std::exchange(S().dropped, 0);
}

void Analytics::SetFile(const std::filesystem::path& file, std::uintmax_t maxBytes) {
  auto& s = S();
  s.file = file;
  s.maxBytes = maxBytes;
  s.size = 0;
  if (file.empty()) return;
  // Rotation comes first so that the size read below is that of the file future lines go to.
  RotateBySize(file, maxBytes);
  std::error_code ec;
  s.size = std::filesystem::file_size(file, ec);
  // On failure, such as a missing file, file_size returns the largest value, which would force a
  // rotation at the next event.
  if (ec) s.size = 0;
}

// Leaves the file, its limit and its byte count in place, so later events are still appended.
void Analytics::Reset() {
  S().pending.clear();
  S().dropped = 0;
}

std::string AnalyticsTimestampNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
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
