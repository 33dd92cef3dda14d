#pragma once
// Small JSON writer for the driver's one-line answers.
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/analytics.h"

namespace ml::json {

/// A number as JSON: shortest form that reads back as the same float; null when not finite.
inline std::string Num(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[32];
  for (int precision = 6; precision <= 9; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, v);
    if (static_cast<float>(std::strtod(buf, nullptr)) == static_cast<float>(v)) break;
  }
  return buf;
}
inline std::string Str(std::string_view s) { return JsonQuote(s); }
inline std::string Bool(bool b) { return b ? "true" : "false"; }

template <class T, class F>
std::string Array(const std::vector<T>& items, F&& each) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + each(items[i]);
  return out + "]";
}

/// Builds {"ok":true,...} member by member.
class Object {
 public:
  Object& Add(std::string_view key, const std::string& rawValue) {
    body_ += (body_.empty() ? "" : ",") + Str(key) + ":" + rawValue;
    return *this;
  }
  std::string str() const { return "{" + body_ + "}"; }

 private:
  std::string body_;
};

inline std::string Ok(Object o = {}) {
  Object full;
  full.Add("ok", "true");
  std::string s = o.str();
  return s == "{}" ? full.str() : "{\"ok\":true," + s.substr(1);
}
inline std::string Error(std::string_view message) {
  return "{\"ok\":false,\"error\":" + Str(message) + "}";
}

}  // namespace ml::json
