// Army texts: the remote army JSON (parInfoArmy), a level army text as the remote value of a
// level, and a saved army text, each loaded through LoadArmyIfHasGen, then saved and reloaded
// as every replay and restart does.
#include <charconv>
#include <cmath>

#include "core/JsonDecoder.h"
#include "core/PlayerPrefsUtil.h"
#include "fuzz/FuzzSupport.h"

namespace ml::fuzz {

namespace {

constexpr const char* kTarget = "army";
constexpr std::string_view kRemoteArmyPrefix = "cf_army_level_";
constexpr size_t kPlayedRemoteLevels = 4;
constexpr int kHighestLevel = 9999;
// A level army text holds one "enemys" count (a 16-bit integer) and one boss.
constexpr size_t kMostLevelArmy = 32767 + 1;
// Armies above this are saved and reloaded by the same code as small ones at a hundred times
// the cost (seconds per input under the sanitizers); they are only checked as loaded.
constexpr size_t kMostReloaded = 2000;

struct Army {
  std::vector<BaseEnemyObj> enemies;
  float blood = 0, power = 0, armor = 0;  // the allies' record; its originBlood is not saved
  bool operator==(const Army&) const = default;
};

Army ArmyOf(const LevelController& lc) {
  return {lc.ListEnemys, lc.alliesInfo.blood, lc.alliesInfo.power, lc.alliesInfo.armor};
}

bool Finite(float v) {
  return std::isfinite(v);
}

// Within the 7 significant digits the saved text keeps.
bool Near(float a, float b) {
  return std::fabs(static_cast<double>(a) - b) <= 1e-6 * std::fabs(static_cast<double>(a));
}

std::string CheckValues(const Army& a) {
  for (size_t i = 0; i < a.enemies.size(); ++i) {
    const BaseEnemyObj& r = a.enemies[i];
    if (!Finite(r.blood) || !Finite(r.power) || !Finite(r.armor) || !Finite(r.originBlood))
      return "record " + std::to_string(i) + " is not finite: " + r.toString();
  }
  if (!Finite(a.blood) || !Finite(a.power) || !Finite(a.armor)) return "allies not finite";
  return "";
}

// The army LoadArmyIfHasGen just built for level `n` must survive the saved text: saved and
// reloaded it comes back within 7 digits, and a second round changes nothing more.
std::string SaveAndReload(LevelWorld& w, int n) {
  LevelController& lc = *w.level;
  const Army first = ArmyOf(lc);
  const std::string where =
      "level " + std::to_string(n) + ", " + std::to_string(first.enemies.size()) + " enemies: ";
  if (std::string fault = CheckValues(first); !fault.empty()) return where + fault;
  if (first.enemies.size() > kMostReloaded) return "";

  std::vector<Army> rounds;
  for (int round = 0; round < 2; ++round) {
    lc.SaveListInfo4Battle();
    const std::string saved = PlayerPrefsUtil::memdataenemy;
    JsonDecoder decoder;
    if (!decoder.DecodeText(saved).IsObject())
      return where + "saved army is not JSON (" + decoder.errorMessage +
             "): " + saved.substr(0, 200);
    w.Reset();
    lc.LoadArmyIfHasGen(n);
    rounds.push_back(ArmyOf(lc));
  }
  const Army& once = rounds[0];
  if (once.enemies.size() != first.enemies.size())
    return where + "reloaded with " + std::to_string(once.enemies.size()) + " enemies";
  for (size_t i = 0; i < first.enemies.size(); ++i) {
    const BaseEnemyObj& a = first.enemies[i];
    const BaseEnemyObj& b = once.enemies[i];
    if (a.typeEnemy != b.typeEnemy || !Near(a.blood, b.blood) || !Near(a.power, b.power) ||
        !Near(a.armor, b.armor) || !Near(a.originBlood, b.originBlood))
      return where + "record " + std::to_string(i) + " " + a.toString() + " reloaded as " +
             b.toString();
  }
  if (!Near(first.blood, once.blood) || !Near(first.power, once.power) ||
      !Near(first.armor, once.armor))
    return where + "allies reloaded otherwise";
  if (rounds[1] != once) return where + "a second save and reload changed the army again";
  return "";
}

std::optional<int> LevelOfKey(std::string_view key) {
  if (key.substr(0, kRemoteArmyPrefix.size()) != kRemoteArmyPrefix) return std::nullopt;
  const std::string_view rest = key.substr(kRemoteArmyPrefix.size());
  int n = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
  if (rest.empty() || ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return n;
}

// A stored level army text: one line, an object of "enemys" / "boss" / "allies" objects.
std::string CheckStoredLevelArmy(const std::string& text) {
  JsonDecoder decoder;
  const JsonValue v = decoder.DecodeText(text);
  if (!v.IsObject()) return "is not a JSON object (" + decoder.errorMessage + ")";
  if (text.find_first_of(" \n\t") != std::string::npos) return "is not one line without spaces";
  for (const auto& [name, section] : v.AsObject()) {
    if (name != "enemys" && name != "boss" && name != "allies") return "holds \"" + name + "\"";
    if (!section.IsObject()) return "\"" + name + "\" is not an object";
    for (const auto& [field, value] : section.AsObject())
      if (!value.IsNumber()) return "\"" + name + "." + field + "\" is not a number";
  }
  return "";
}

}  // namespace

int FuzzArmy(const uint8_t* data, size_t size) {
  LevelWorld& w = LevelWorld::Get();
  const std::string_view text = AsText(data, size);
  const int level = 1 + static_cast<int>(size % 60);

  {  // The remote army JSON, then the levels it delivered.
    FreshStore fresh;
    LevelController::parInfoArmy(text);
    std::vector<int> levels;
    for (const std::string& key : fresh.store().Keys()) {
      const std::optional<int> n = LevelOfKey(key);
      ML_FUZZ_CHECK(n && key == std::string(kRemoteArmyPrefix) + std::to_string(*n),
                    "parInfoArmy stored under \"" + key + "\"");
      const std::string stored = PlayerPrefs::GetString(key, "");
      const std::string fault = CheckStoredLevelArmy(stored);
      ML_FUZZ_CHECK(fault.empty(), key + " \"" + stored.substr(0, 200) + "\" " + fault);
      if (*n >= 1 && *n <= kHighestLevel && levels.size() < kPlayedRemoteLevels)
        levels.push_back(*n);
    }
    for (int n : levels) {
      w.Reset();
      w.level->LoadArmyIfHasGen(n);
      ML_FUZZ_CHECK(w.level->ListEnemys.size() <= kMostLevelArmy, "too many enemies");
      const std::string fault = SaveAndReload(w, n);
      ML_FUZZ_CHECK(fault.empty(), "remote JSON, " + fault);
    }
  }
  {  // The text as a level's remote army.
    FreshStore fresh;
    PlayerPrefs::SetString(PlayerPrefsUtil::RemoteArmyKey(level), text);
    w.Reset();
    w.level->LoadArmyIfHasGen(level);
    ML_FUZZ_CHECK(w.level->ListEnemys.size() <= kMostLevelArmy, "too many enemies");
    const std::string fault = SaveAndReload(w, level);
    ML_FUZZ_CHECK(fault.empty(), "level army text, " + fault);
  }
  {  // The text as the saved army of the current level.
    FreshStore fresh;
    PlayerPrefsUtil::memdataenemy = text;
    w.Reset();
    w.level->LoadArmyIfHasGen(level);
    const std::string fault = SaveAndReload(w, level);
    ML_FUZZ_CHECK(fault.empty(), "saved army text, " + fault);
  }
  return 0;
}

}  // namespace ml::fuzz
