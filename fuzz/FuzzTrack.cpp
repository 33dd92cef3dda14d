// Track texts: the remote track JSON (parLevelMaps) and a track text as the remote value of a
// level and as the saved track, each played through TryLevel and reloaded after a "restart".
#include <algorithm>
#include <charconv>

#include "core/PlayerPrefsUtil.h"
#include "fuzz/FuzzSupport.h"
#include "platform/random.h"

namespace ml::fuzz {

namespace {

constexpr const char* kTarget = "track";
constexpr std::string_view kRemoteMapPrefix = "cf_map_level_";
// Remote levels played per input; the rest are only checked as stored.
constexpr size_t kPlayedRemoteLevels = 4;
constexpr int kHighestLevel = 9999;  // levels a player could reach

std::string Codes(const std::vector<int>& codes) {
  std::string s;
  for (int c : codes) s += (s.empty() ? "" : ",") + std::to_string(c);
  return s;
}

// Plays level `n` from what the store holds, checks the placed track, then plays it again as
// after a restart (empty controller, other seed): a saved track must come back unchanged.
// "" when every check holds, else the fault.
std::string PlayAndReload(LevelWorld& w, int n) {
  LevelController& lc = *w.level;
  w.Reset();
  PlayerPrefsUtil::Level = n;
  lc.TryLevel(n, true);
  const std::vector<int> codes = TrackCodes(lc);
  const std::string where = "level " + std::to_string(n) + " track " + Codes(codes) + ": ";

  if (codes.empty()) return where + "the level was placed empty";
  const bool handcrafted = n <= static_cast<int>(lc.mapStart.size());
  for (const auto& r : lc.listCurr) {
    if (!r) return where + "a module of the track is gone";
    if (!handcrafted && lc.ModuleOfCode(r->Code()) != r.get())
      return where + "module " + std::to_string(r->Code()) + " is not the template of its code";
  }
  if (lc.placedModuleZ.size() != codes.size())
    return where + "placed " + std::to_string(lc.placedModuleZ.size()) + " modules";
  for (size_t i = 1; i < lc.placedModuleZ.size(); ++i)
    if (!(lc.placedModuleZ[i] > lc.placedModuleZ[i - 1]))
      return where + "module centres do not advance down the road";
  if (!lc.castleZ || !(*lc.castleZ > lc.placedModuleZ.back()))
    return where + "no castle behind the last module";
  if (!handcrafted && PlayerPrefsUtil::MemMapgen.get().empty())
    return where + "the track was not saved";
  const int castle = lc.idxCastleCurr;
  w.Flush();

  w.Reset();
  Random::SetReplaySeed(2);  // a regenerated track would differ
  lc.TryLevel(n, true);
  const std::vector<int> reloaded = TrackCodes(lc);
  w.Flush();
  if (reloaded != codes) return where + "after a restart the level has track " + Codes(reloaded);
  if (lc.idxCastleCurr != castle) return where + "after a restart the castle changed";
  return "";
}

std::optional<int> LevelOfKey(std::string_view key) {
  if (key.substr(0, kRemoteMapPrefix.size()) != kRemoteMapPrefix) return std::nullopt;
  const std::string_view rest = key.substr(kRemoteMapPrefix.size());
  int n = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
  if (rest.empty() || ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return n;
}

}  // namespace

int FuzzTrack(const uint8_t* data, size_t size) {
  LevelWorld& w = LevelWorld::Get();
  const std::string_view text = AsText(data, size);
  // A level past the handcrafted ones, varied by the input so the generator's branches all
  // meet the texts.
  const int level = static_cast<int>(w.level->mapStart.size()) + 1 + static_cast<int>(size % 60);

  {  // The remote track JSON, then the levels it delivered.
    FreshStore fresh;
    LevelController::parLevelMaps(text);
    std::vector<int> levels;
    for (const std::string& key : fresh.store().Keys()) {
      const std::optional<int> n = LevelOfKey(key);
      ML_FUZZ_CHECK(n && key == std::string(kRemoteMapPrefix) + std::to_string(*n),
                    "parLevelMaps stored under \"" + key + "\"");
      ML_FUZZ_CHECK(fresh.store().KindOf(key) == StoreKind::Text, key + " is not a text");
      if (*n >= 1 && *n <= kHighestLevel && levels.size() < kPlayedRemoteLevels)
        levels.push_back(*n);
    }
    for (int n : levels) {
      const std::string fault = PlayAndReload(w, n);
      ML_FUZZ_CHECK(fault.empty(), "remote JSON, " + fault);
    }
  }
  {  // The text as a level's remote track.
    FreshStore fresh;
    PlayerPrefs::SetString(PlayerPrefsUtil::RemoteMapKey(level), text);
    const std::string fault = PlayAndReload(w, level);
    ML_FUZZ_CHECK(fault.empty(), "remote track text, " + fault);
  }
  {  // The text as the saved track of the current level.
    FreshStore fresh;
    PlayerPrefsUtil::MemMapgen = text;
    const std::string fault = PlayAndReload(w, level);
    ML_FUZZ_CHECK(fault.empty(), "saved track text, " + fault);
  }
  return 0;
}

}  // namespace ml::fuzz
