/*
 * Turns one command-line flag and the argument after it into a change to the options. The return
 * value tells the caller how far to move on, and values are checked before they are stored, so a
 * rejected one leaves the options as they were.
 */
#include "platform/desktop/Options.h"

#include <charconv>

namespace ml::desktop {

namespace {

bool ParseInt(std::string_view s, int& out) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be digits with an optional minus: "12a" stops early and "" has no number,
  // and both leave out alone.
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  out = v;
  return true;
}

}  // namespace

int ParseOption(Options& o, std::string_view flag, std::string_view value, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = std::string(flag) + ": " + why;
    return -1;
  };
  if (flag == "--no-vsync") {
    o.vsync = false;
    return 1;
  }
  const bool known = flag == "--window" || flag == "--fps" || flag == "--screenshot" ||
                     flag == "--frames" || flag == "--font";
  if (!known) return 0;
  if (value.empty()) return fail("needs a value");
  if (flag == "--window") {
    // For "540x960" x is 3, so w is 540 and h is 960.
    const size_t x = value.find_first_of("xX");
    int w = 0, h = 0;
    if (x == std::string_view::npos || !ParseInt(value.substr(0, x), w) ||
        !ParseInt(value.substr(x + 1), h))
      return fail("expected WIDTHxHEIGHT, got '" + std::string(value) + "'");
    if (w < 64 || h < 64 || w > 16384 || h > 16384)
      return fail("size " + std::string(value) + " is out of range (64 to 16384)");
    o.width = w;
    o.height = h;
  } else if (flag == "--fps" || flag == "--frames") {
    int n = 0;
    if (!ParseInt(value, n) || n < 0)
      return fail("expected a whole number of 0 or more, got '" + std::string(value) + "'");
    (flag == "--fps" ? o.fps : o.frames) = n;
  } else if (flag == "--screenshot") {
    o.screenshot = std::string(value);
  } else {
    o.fontPath = std::string(value);
  }
  return 2;
}

}  // namespace ml::desktop
