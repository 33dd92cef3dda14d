#include "core/PlayerPrefsUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/log.h"

namespace ml {

namespace {
// The last unusable value logged per key: a value read every frame is logged once, a new one
// again.
bool FirstReport(const char* key, uint32_t bits) {
  static std::unordered_map<std::string, uint32_t> reported;
  auto [it, added] = reported.try_emplace(key, bits);
  if (added) return true;
  if (it->second == bits) return false;
  it->second = bits;
  return true;
}
uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
}  // namespace

int detail::ReadIntPref(const char* key, int def, int lo, int hi) {
  const int v = PlayerPrefs::GetInt(key, def);
  if (v >= lo && v <= hi) return v;
  const int held = std::clamp(v, lo, hi);
  if (FirstReport(key, static_cast<uint32_t>(v)))
    Debug::LogWarning("PlayerPrefs: stored \"", key, "\" = ", v, " is outside ", lo, " to ", hi,
                      "; read as ", held);
  return held;
}

float detail::ReadFloatPref(const char* key, float def, float lo, float hi) {
  const float v = PlayerPrefs::GetFloat(key, def);
  if (v >= lo && v <= hi) return v;  // false for NaN
  const float held = std::isfinite(v) ? std::clamp(v, lo, hi) : def;
  if (FirstReport(key, Bits(v)))
    Debug::LogWarning("PlayerPrefs: stored \"", key, "\" = ", v,
                      std::isfinite(v) ? " is outside the playable range" : " is not a number",
                      "; read as ", held);
  return held;
}

PlayerPrefsUtil& PlayerPrefsUtil::Instance() {
  static PlayerPrefsUtil instance;
  return instance;
}

namespace {
constexpr size_t kRecord = 6;
}

std::string PlayerPrefsUtil::EncodeItemOwned(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    // A longer name or one with "+" would read back as another costume.
    if (n.empty() || n.size() > kRecord || n.find('+') != std::string::npos) {
      Debug::LogError("ItemOwned: costume name '", n,
                      "' is not 1 to 6 characters without '+'; not stored");
      continue;
    }
    std::string rec = n;
    rec.resize(kRecord, '+');
    out += rec;
  }
  return out;
}

std::vector<std::string> PlayerPrefsUtil::DecodeItemOwned(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i + kRecord <= text.size(); i += kRecord) {
    std::string_view rec = text.substr(i, kRecord);
    out.emplace_back(rec.substr(0, rec.find('+')));
  }
  return out;
}

void PlayerPrefsUtil::AddItemOwned(std::string_view name) {
  std::string owned = ItemOwned.get();
  // A damaged text with a piece shorter than a record at its end would shift the new record
  // out of line: it would read back as another name and the costume would be lost. The piece
  // never named a costume, so it goes.
  if (const size_t tail = owned.size() % kRecord; tail != 0) {
    Debug::LogWarning("ItemOwned: dropping the stray piece '", owned.substr(owned.size() - tail),
                      "' at the end of the owned costumes");
    owned.resize(owned.size() - tail);
  }
  ItemOwned = owned + EncodeItemOwned({std::string(name)});
}

}  // namespace ml
