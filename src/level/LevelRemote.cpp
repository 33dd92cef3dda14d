// Per-level tracks and armies delivered by the remote configuration, copied into the store.
#include <charconv>

#include "core/JsonDecoder.h"
#include "level/LevelController.h"
#include "level/LevelLimits.h"
#include "platform/log.h"
#include "platform/store.h"

namespace ml {

namespace {

// N of a member named "level_N" (N optionally signed), else nullopt.
std::optional<int> LevelOfMember(std::string_view name) {
  constexpr std::string_view kPrefix = "level_";
  // The name needs at least one character after the prefix, so rest.front() below has something to
  // read: a bare "level_" is refused here.
  if (name.size() < kPrefix.size() + 1 || name.substr(0, kPrefix.size()) != kPrefix)
    return std::nullopt;
  std::string_view rest = name.substr(kPrefix.size());
  // std::from_chars takes a minus sign but no plus, so a plus is dropped first. "level_+7",
  // "level_07" and "level_7" therefore all give 7, and "level_-3" gives -3.
  if (rest.front() == '+') rest.remove_prefix(1);
  int n = 0;
  auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
  // The number must fill the rest of the name: "level_7b" stops at the b, "level_99999999999"
  // overflows int, and "level_+" has nothing left to parse.
  if (rest.empty() || ec != std::errc() || p != rest.data() + rest.size()) return std::nullopt;
  return n;
}

std::optional<JsonValue> DecodeRemote(std::string_view text, const char* what) {
  // Too short to hold a level, so dropped without a log line: {"level_1": is already 11 characters
  // before its value.
  if (text.size() <= 10) return std::nullopt;
  if (text.size() > kMaxRemoteLevelsText) {
    Debug::LogWarning("LevelController: remote ", what, " of ", text.size(),
                      " characters is longer than any levels need; ignored");
    return std::nullopt;
  }
  JsonDecoder decoder;
  JsonValue root = decoder.DecodeText(text);
  if (!root.IsObject()) {
    Debug::LogWarning("LevelController: remote ", what, " is not a JSON object ",
                      decoder.errorMessage);
    return std::nullopt;
  }
  return root;
}

// Writes no comma before the first member, so a caller that puts something ahead of the stats, as
// the enemys count does, adds the comma itself.
void AppendStats(std::string& out, const JsonValue& v) {
  out += "\"blood\":" + FormatFloat7(LevelController::ArmyValue(v["blood"]));
  out += ",\"power\":" + FormatFloat7(LevelController::ArmyValue(v["power"]));
  out += ",\"armor\":" + FormatFloat7(LevelController::ArmyValue(v["armor"]));
}

}  // namespace

std::vector<LevelController::RemoteEntry> LevelController::RemoteMapEntries(
    std::string_view jsonString) {
  std::vector<RemoteEntry> out;
  const std::optional<JsonValue> root = DecodeRemote(jsonString, "level maps");
  if (!root) return out;
  // Members with other names are passed over. A value of the wrong type ends the reading but keeps
  // the entries gathered so far, while an overlong text costs only its own level.
  for (const auto& [name, value] : root->AsObject()) {
    const std::optional<int> n = LevelOfMember(name);
    if (!n) continue;
    if (!value.IsString()) {
      Debug::LogWarning("LevelController: remote map \"", name, "\" is not a text; stopped there");
      return out;
    }
    // Stored only when a level could play it: the track loader would refuse it anyway.
    if (value.AsString().size() > kMaxTrackText) {
      Debug::LogWarning("LevelController: remote map \"", name, "\" of ", value.AsString().size(),
                        " characters is too long for a level; skipped");
      continue;
    }
    out.emplace_back("cf_map_level_" + std::to_string(*n), value.AsString());
  }
  return out;
}

std::vector<LevelController::RemoteEntry> LevelController::RemoteArmyEntries(
    std::string_view jsonString) {
  std::vector<RemoteEntry> out;
  const std::optional<JsonValue> root = DecodeRemote(jsonString, "level armies");
  if (!root) return out;
  for (const auto& [name, level] : root->AsObject()) {
    const std::optional<int> n = LevelOfMember(name);
    if (!n) continue;
    if (!level.IsObject()) {
      Debug::LogWarning("LevelController: remote army \"", name,
                        "\" is not an object; stopped there");
      return out;
    }
    std::string text = "{";
    // Only the three known sections are copied, and the text is rebuilt from parsed numbers, so
    // other members never reach the store. A level with none of them still yields "{}".
    for (const auto& [section, v] : level.AsObject()) {
      if (section != "enemys" && section != "boss" && section != "allies") continue;
      if (!v.IsObject()) {
        Debug::LogWarning("LevelController: remote army \"", name, "\" member \"", section,
                          "\" is not an object; stopped there");
        // The half-built text of this level is dropped; levels finished before it are still
        // returned.
        return out;
      }
      // Tells whether a section was already written: the text is 1 character ("{") before the
      // first, and well over 10 after even the shortest, "boss" with its stats.
      if (text.size() > 10) text += ',';
      text += '"' + section + "\":{";
      if (section == "enemys") text += "\"count\":" + std::to_string(ArmyCount(v["count"])) + ',';
      AppendStats(text, v);
      text += '}';
    }
    text += '}';
    out.emplace_back("cf_army_level_" + std::to_string(*n), std::move(text));
  }
  return out;
}

namespace {

void Store(const std::vector<LevelController::RemoteEntry>& entries) {
  // Thousands of entries: one commit for all of them, not one each.
  StoreBatch batch;
  // Entries are written in order, so when two names give the same number the later text wins.
  // Levels absent from the remote text keep what the store already holds.
  for (const auto& [key, text] : entries) PlayerPrefs::SetString(key, text);
}

}  // namespace

void LevelController::parLevelMaps(std::string_view jsonString) {
  Store(RemoteMapEntries(jsonString));
}

void LevelController::parInfoArmy(std::string_view jsonString) {
  Store(RemoteArmyEntries(jsonString));
}

}  // namespace ml
