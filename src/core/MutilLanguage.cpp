/*
 * Looks up localised texts by key and adjusts their letter case. Each lookup first compares the
 * stored or device language with the one held in a single shared state and reloads both text
 * tables when they differ. The key is then sought in the current language, then in the default
 * table, then answered with the caller's fallback, and the result goes through the case change.
 * That step decodes UTF-8 to code points, maps them one by one and encodes them again.
 */
#include "core/MutilLanguage.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <vector>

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

// A missing resource gives an empty table without a warning, while text that does not decode to an
// object is logged. Members that are not strings are skipped, so their keys count as absent.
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

// The preference is read on each call, so a newly stored language takes effect at the next lookup
// without Reload.
void EnsureLoaded() {
  std::string lang = PlayerPrefs::GetString("mem_set_lang", "default");
  if (lang == "default") lang = MutilLanguage::DeviceLanguage();
  auto& l = L();
  if (l.ready && l.lang == lang) return;
  l.ready = true;
  // Kept even when the code is refused below or has no file, so the same language is not loaded
  // again on every lookup.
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
    // "fr_FR.UTF-8" is cut to "fr", and "C.UTF-8" to "C", which names no language and lets the
    // next variable decide.
    const size_t cut = s.find_first_of("_.@");
    s = s.substr(0, cut);
    if (s == "C" || s == "POSIX" || s.empty()) continue;
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  return "en";
}

void MutilLanguage::Reload() {
  // Only the flag is cleared; the next lookup replaces the tables. The record of asked keys stays.
  L().ready = false;
}

namespace {

// UTF-8 to code points and back; a byte that starts no valid sequence stands for itself
// (as a code point above the Unicode range) so it is written back unchanged.
constexpr char32_t kRawByte = 0x110000;

std::vector<char32_t> Decode(std::string_view s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The number of continuation bytes, or -1 for a byte that cannot lead a sequence. 0xC3 0xA9
    // gives n = 1 and c = 3, then (3 << 6) | 0x29 = 0xE9.
    int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    char32_t c = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = n >= 0;
    for (int k = 1; ok && k <= n; ++k) {
      if (i + k >= s.size()) {
        ok = false;
        break;
      }
      const auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (cb & 0x3F);
    }
    // Also keeps decoded characters below kRawByte, the mark by which Encode recognises a raw
    // byte.
    if (c > 0x10FFFF) ok = false;
    if (!ok) {
      out.push_back(kRawByte + b);
      // Only the lead byte is given up, so decoding resumes at the very next byte: 0xC3 followed
      // by "a" yields a raw 0xC3 and then a normal "a".
      ++i;
      continue;
    }
    out.push_back(c);
    i += static_cast<size_t>(n) + 1;
  }
  return out;
}

void Encode(char32_t c, std::string& out) {
  if (c >= kRawByte) {
    out += static_cast<char>(c - kRawByte);
  } else if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Latin Extended-A: pairs upper/lower, with the parity changing at U+0139 and U+0179.
bool ExtAUpperIsEven(char32_t c) {
  return (c >= 0x0100 && c <= 0x0137) || (c >= 0x014A && c <= 0x0177);
}
bool ExtAUpperIsOdd(char32_t c) {
  return (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
}

std::set<std::string, std::less<>>& Asked() {
  static std::set<std::string, std::less<>> a;
  return a;
}

}  // namespace

char32_t MutilLanguage::ToUpper(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  // Its capital lies outside Latin-1; subtracting 32 would give 0xDF, the sharp s.
  if (c == 0xFF) return 0x178;
  if (ExtAUpperIsEven(c) && (c & 1)) return c - 1;
  if (ExtAUpperIsOdd(c) && !(c & 1)) return c - 1;
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x3B1 && c <= 0x3C9) return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  if (((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) && (c & 1)) return c - 1;
  return c;
}

char32_t MutilLanguage::ToLower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  if (c == 0x178) return 0xFF;
  if (ExtAUpperIsEven(c) && !(c & 1)) return c + 1;
  if (ExtAUpperIsOdd(c) && (c & 1)) return c + 1;
  // 0x3A2 is unassigned, and adding 32 to it would produce the final sigma, 0x3C2.
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) && !(c & 1)) return c + 1;
  return c;
}

std::string MutilLanguage::Capitalise(std::string_view text, StateCapText cap) {
  if (cap == StateCapText::None) return std::string(text);
  std::vector<char32_t> cs = Decode(text);
  switch (cap) {
    case StateCapText::None:
      break;
    case StateCapText::FirstCap:
      if (!cs.empty()) cs[0] = ToUpper(cs[0]);
      break;
    case StateCapText::FirstCapOnly:
      // Lowering comes first so that the capital survives: "hELLO wORLD" becomes "Hello world",
      // where FirstCap gives "HELLO wORLD".
      for (char32_t& c : cs) c = ToLower(c);
      if (!cs.empty()) cs[0] = ToUpper(cs[0]);
      break;
    case StateCapText::AllCap:
      for (char32_t& c : cs) c = ToUpper(c);
      break;
    case StateCapText::AllLow:
      for (char32_t& c : cs) c = ToLower(c);
      break;
  }
  std::string out;
  out.reserve(text.size());
  for (char32_t c : cs) Encode(c, out);
  return out;
}

std::vector<std::string> MutilLanguage::AskedKeys() {
  return {Asked().begin(), Asked().end()};
}

std::string MutilLanguage::CurrentLanguage() {
  EnsureLoaded();
  return L().lang;
}

std::string MutilLanguage::getStringWithKey(std::string_view key, StateCapText cap,
                                            std::string_view fallback) {
  EnsureLoaded();
  // The transparent comparator lets a known key be found without building a string; one is made
  // only for a new key.
  if (Asked().find(key) == Asked().end()) Asked().emplace(key);
  const auto& l = L();
  if (auto it = l.current.find(key); it != l.current.end()) return Capitalise(it->second, cap);
  // A language without a file of its own reads the default file: only a key missing there is.
  if (!l.current.empty() || l.fallback.find(key) == l.fallback.end()) {
    // Lives for the whole process, so a missing text is logged once per language and key, even
    // after a reload.
    static std::set<std::string, std::less<>> reported;
    const std::string id = l.lang + ":" + std::string(key);
    if (reported.insert(id).second)
      Debug::LogWarning("language " + l.lang + " has no text for " + std::string(key) +
                        "; showing the fallback");
  }
  if (auto it = l.fallback.find(key); it != l.fallback.end()) return Capitalise(it->second, cap);
  return Capitalise(fallback, cap);
}

}  // namespace ml
