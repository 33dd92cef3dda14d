#include "core/MutilLanguage.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>

#include "core/JsonDecoder.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/store.h"

namespace ml {

namespace {
using Texts = std::map<std::string, std::string, std::less<>>;

struct Loaded {
  bool ready = false;
  std::string lang;
  Texts current, fallback;
};
Loaded& L() {
  static Loaded l;
  return l;
}

Texts LoadTexts(const std::string& path) {
  Texts out;
  std::optional<std::string> text = Resources::LoadText(path);
  if (!text) return out;
  JsonDecoder decoder;
  JsonValue v = decoder.DecodeText(*text);
  if (!decoder.errorMessage.empty() || !v.IsObject()) {
    Debug::LogWarning("language file " + path + " is not a JSON object: " + decoder.errorMessage);
    return out;
  }
  for (const auto& [k, val] : v.AsObject())
    if (val.IsString()) out[k] = val.AsString();
  return out;
}

void EnsureLoaded() {
  std::string lang = PlayerPrefs::GetString("mem_set_lang", "default");
  if (lang == "default") lang = MutilLanguage::DeviceLanguage();
  auto& l = L();
  if (l.ready && l.lang == lang) return;
  l.ready = true;
  l.lang = lang;
  l.fallback = LoadTexts("Langs/default");
  // Only letters: the code becomes part of a resource path.
  bool safe = !lang.empty() && lang.size() <= 8;
  for (char c : lang)
    safe = safe && (std::isalpha(static_cast<unsigned char>(c)) || c == '-' || c == '_');
  l.current = safe ? LoadTexts("Langs/" + lang) : Texts{};
}
}  // namespace

std::string MutilLanguage::DeviceLanguage() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string s(v);
    const size_t cut = s.find_first_of("_.@");
    s = s.substr(0, cut);
    if (s == "C" || s == "POSIX" || s.empty()) continue;
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  return "en";
}

void MutilLanguage::Reload() {
  L().ready = false;
}

std::string MutilLanguage::Capitalise(std::string_view text, StateCapText cap) {
  std::string s(text);
  auto upper = [](char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  };
  auto lower = [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  switch (cap) {
    case StateCapText::None:
      break;
    case StateCapText::FirstCap:
      if (!s.empty()) s[0] = upper(s[0]);
      break;
    case StateCapText::FirstCapOnly:
      for (char& c : s) c = lower(c);
      if (!s.empty()) s[0] = upper(s[0]);
      break;
    case StateCapText::AllCap:
      for (char& c : s) c = upper(c);
      break;
    case StateCapText::AllLow:
      for (char& c : s) c = lower(c);
      break;
  }
  return s;
}

std::string MutilLanguage::getStringWithKey(std::string_view key, StateCapText cap,
                                            std::string_view fallback) {
  EnsureLoaded();
  const auto& l = L();
  if (auto it = l.current.find(key); it != l.current.end()) return Capitalise(it->second, cap);
  if (auto it = l.fallback.find(key); it != l.fallback.end()) return Capitalise(it->second, cap);
  return Capitalise(fallback, cap);
}

}  // namespace ml
