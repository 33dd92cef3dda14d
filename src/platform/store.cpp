/*
 * Keeps typed values in a hash map, and finds the folder where a player's data belongs. Setters
 * wrap their argument in a StoreValue and hand it to StoreTable::Put; getters go through Find and
 * fall back to the caller's default. The static facade reaches a store through one shared pointer,
 * g_current, with a process-wide memory store behind it when that is null. The path functions only
 * compute paths from the environment and create nothing.
 */
#include "platform/store.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <utility>

namespace ml {

namespace {

bool SameValue(const StoreValue& a, const StoreValue& b) {
  // Kinds must match before the std::get below, which throws on another alternative. So int 1 and
  // float 1.0 count as different values.
  if (a.index() != b.index()) return false;
  // Bitwise for floats: writing -0 over 0, or NaN over NaN, must not be mistaken for a no-op.
  if (const float* fa = std::get_if<float>(&a)) {
    return std::bit_cast<uint32_t>(*fa) == std::bit_cast<uint32_t>(std::get<float>(b));
  }
  return a == b;
}

MemoryStore& ProcessMemoryStore() {
  // Built on the first call, so it is ready even when other static initialisers use it.
  static MemoryStore store;
  return store;
}

KeyValueStore* g_current = nullptr;

}  // namespace

StoreKind StoreKindOf(const StoreValue& value) {
  // The variant's order must follow the enum's: int32_t has index 0 and gives 0 + 1 =
  // StoreKind::Int. None stays free for absent keys.
  return static_cast<StoreKind>(value.index() + 1);
}

const char* StoreKindName(StoreKind kind) {
  switch (kind) {
    case StoreKind::Int:
      return "int";
    case StoreKind::Float:
      return "float";
    case StoreKind::Text:
      return "text";
    case StoreKind::None:
      break;
  }
  return "none";
}

// ---------------------------------------------------------------------------------------------
// StoreTable

const StoreValue* StoreTable::Find(std::string_view key) const {
  auto it = map_.find(key);
  return it == map_.end() ? nullptr : &it->second;
}

bool StoreTable::Put(std::string_view key, StoreValue value) {
  auto it = map_.find(key);
  if (it == map_.end()) {
    // Only a new key pays for a std::string of its own; lookups use the view.
    map_.emplace(std::string(key), std::move(value));
    return true;
  }
  if (SameValue(it->second, value)) return false;
  it->second = std::move(value);
  return true;
}

std::vector<std::string> StoreTable::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(map_.size());
  for (const auto& [key, value] : map_) keys.push_back(key);
  // The hash map has no useful order, so sorting makes the list repeatable.
  std::sort(keys.begin(), keys.end());
  return keys;
}

// ---------------------------------------------------------------------------------------------
// MemoryStore

int MemoryStore::GetInt(std::string_view key, int def) const {
  const StoreValue* v = table_.Find(key);
  // An absent key and a value of another kind both end as null here, with no conversion between
  // int and float.
  const int32_t* i = v ? std::get_if<int32_t>(v) : nullptr;
  return i ? *i : def;
}

float MemoryStore::GetFloat(std::string_view key, float def) const {
  const StoreValue* v = table_.Find(key);
  const float* f = v ? std::get_if<float>(v) : nullptr;
  return f ? *f : def;
}

std::string MemoryStore::GetString(std::string_view key, std::string_view def) const {
  const StoreValue* v = table_.Find(key);
  const std::string* s = v ? std::get_if<std::string>(v) : nullptr;
  return s ? *s : std::string(def);
}

void MemoryStore::SetInt(std::string_view key, int value) {
  table_.Put(key, int32_t{value});
}

void MemoryStore::SetFloat(std::string_view key, float value) {
  table_.Put(key, value);
}

void MemoryStore::SetString(std::string_view key, std::string_view value) {
  table_.Put(key, std::string(value));
}

bool MemoryStore::HasKey(std::string_view key) const {
  return table_.Find(key) != nullptr;
}

StoreKind MemoryStore::KindOf(std::string_view key) const {
  const StoreValue* v = table_.Find(key);
  return v ? StoreKindOf(*v) : StoreKind::None;
}

std::vector<std::string> MemoryStore::Keys() const {
  return table_.Keys();
}

// ---------------------------------------------------------------------------------------------
// PlayerPrefs and the data folder

StoreBatch::StoreBatch() : StoreBatch(PlayerPrefs::Current()) {}

KeyValueStore* PlayerPrefs::Use(KeyValueStore* store) {
  // The old pointer goes back to the caller, who can pass it to Use again to restore it.
  return std::exchange(g_current, store);
}

KeyValueStore& PlayerPrefs::Current() {
  return g_current ? *g_current : ProcessMemoryStore();
}

std::filesystem::path DefaultDataDir(std::string_view appFolder) {
  // XDG says a relative value is to be ignored.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Unset, empty and relative values fall through to the home folder: "/data" with folder "game"
  // gives /data/game, while "data" is ignored.
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
    return std::filesystem::path(xdg) / appFolder;
  }
  std::filesystem::path home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  } else {
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing.
    home = std::filesystem::temp_directory_path(ec);
  }
  return home / ".local" / "share" / appFolder;
}

std::filesystem::path DefaultStorePath(std::string_view appFolder) {
  return DefaultDataDir(appFolder) / "prefs.sqlite";
}

}  // namespace ml
