// The army of a level: its sources, the generator, the saved text and the enemy-level catch-up.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/JsonDecoder.h"
#include "core/PlayerPrefsUtil.h"
#include "level/LevelController.h"
#include "level/LevelLimits.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/resources.h"

namespace ml {

namespace {

constexpr size_t kMinArmyText = 11;  // shorter texts ("{}") count as absent

// Pass comma as false for the first member of an object, where a leading comma would break the
// JSON.
void AppendStat(std::string& out, const char* name, float v, bool comma = true) {
  if (comma) out += ',';
  out += '"';
  out += name;
  out += "\":";
  // JSON has no NaN or infinity: written as such, the whole saved army would not read back.
  if (!std::isfinite(v)) {
    Debug::LogWarning("LevelController: army value ", name, " is not finite; saved as ",
                      std::isnan(v) ? "0" : "the largest float");
    // NaN becomes 0 and an infinity becomes the largest float of the same sign, so minus infinity
    // stays negative.
    v = std::isnan(v) ? 0.f : std::copysign(std::numeric_limits<float>::max(), v);
  }
  out += FormatFloat7(v);
}

// False, with a log line, when an army text is longer than any army a level can play.
bool ArmyTextFits(std::string_view text, const char* what) {
  if (text.size() <= kMaxArmyText) return true;
  Debug::LogWarning("LevelController: ", what, " text of ", text.size(),
                    " characters is longer than a level can play; ignored");
  return false;
}

// A missing member and one that is not a number both give def.
float Member(const JsonValue& obj, std::string_view name, float def = 0) {
  const JsonValue* v = obj.Find(name);
  return v ? LevelController::ArmyValue(*v, def) : def;
}

// Catch-up of one enemy level `lv` with step `delta` towards the player's level `p`.
void CatchUp(const Pref<int>& lv, const Pref<int>& delta, int p, const char* what) {
  const int level = lv;
  int step = delta;
  // With no step pending, a call only plans: a quarter of the gap, at least 1, is stored, and the
  // level itself moves from the next call on. For level 10 and p 20 the step is 10 / 4 = 2, and
  // five later calls give 12, 14, 16, 18 and 20. A level already at or past p plans nothing.
  if (step <= 0) {
    if (level < p) {
      step = (p - level) / 4;
      if (step <= 0) step = 1;
      delta = step;
      Debug::Log("checkplay: enemy will eupdate ", what, " curr=", level, ", dp=", step);
    }
    return;
  }
  // The step stays as planned even if p grows between calls. The last move lands exactly on p, and
  // clearing the step lets the following call plan again.
  int next = level + step;
  if (next >= p) {
    next = p;
    delta = 0;
  }
  lv = next;
  Debug::Log("checkplay: enemy update ", what, " dp=", step, ", lv=", next);
}

}  // namespace

// Writes the keys that DecodeSavedArmy reads for each fighter. A key renamed here must be renamed
// there too, or its value falls back to the default on load.
std::string BaseEnemyObj::toString() const {
  std::string s = "{\"typeEnemy\":" + std::to_string(typeEnemy);
  AppendStat(s, "blood", blood);
  AppendStat(s, "power", power);
  AppendStat(s, "armor", armor);
  AppendStat(s, "originBlood", originBlood);
  s += '}';
  return s;
}

// Rounds instead of truncating, so 2.6 gives 3, and clamps to the 16-bit range before the cast,
// since casting a double too large for int is undefined. Anything but a number counts as 0. The
// result can be negative, which callers must allow for.
int LevelController::ArmyCount(const JsonValue& v) {
  if (!v.IsNumber()) return 0;
  return static_cast<int>(std::clamp(std::nearbyint(v.AsDouble()), -32768.0, 32767.0));
}

// A number such as 1e300 is clamped to the largest float, because converting a double outside
// float's range is undefined.
float LevelController::ArmyValue(const JsonValue& v, float def) {
  if (!v.IsNumber()) return def;
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(v.AsDouble(), -kMax, kMax));
}

// Four ranges of integer arithmetic that join without a drop: 30 and 31 both give 24, 50 gives 33,
// 51 gives 34, 80 gives 42 and 81 gives 43. GenEnemy takes ten times the result off the army's
// totals when it works out the allies.
int LevelController::getRequireLvPlayer(int level) {
  if (level <= 30) return static_cast<int>(level / 1.25);
  if (level <= 50) return (9 * level - 279) / 19 + 24;
  if (level <= 80) return (8 * level - 408) / 29 + 34;
  return (level - 80) / 4 + 43;
}

// Reads the form written by ArmyText, in which each fighter has its own entry. Every refusal
// returns before ListEnemys is touched, so the caller can go on to its next source.
bool LevelController::DecodeSavedArmy(std::string_view text) {
  if (!ArmyTextFits(text, "saved army")) return false;
  JsonDecoder decoder;
  const JsonValue root = decoder.DecodeText(text);
  if (!root.IsObject()) {
    Debug::LogWarning("LevelController: saved army is not readable (", decoder.errorMessage, ")");
    return false;
  }
  const size_t fighters = root["enemys"].AsArray().size();
  if (fighters > static_cast<size_t>(kMaxArmyFighters)) {
    Debug::LogWarning("LevelController: saved army of ", fighters,
                      " fighters is larger than a level can play; ignored");
    return false;
  }
  ListEnemys.clear();
  for (const JsonValue& e : root["enemys"].AsArray()) {
    if (!e.IsObject()) continue;
    BaseEnemyObj r;
    r.typeEnemy = e["typeEnemy"].AsInt(0);
    r.blood = Member(e, "blood");
    r.power = Member(e, "power");
    r.armor = Member(e, "armor");
    // A fighter saved without originBlood gets its current blood as the original.
    r.originBlood = Member(e, "originBlood", r.blood);
    ListEnemys.push_back(r);
  }
  // Without an allies object the army still loads, and alliesInfo keeps its former values.
  if (const JsonValue* a = root.Find("allies"); a && a->IsObject()) {
    alliesInfo.blood = Member(*a, "blood");
    alliesInfo.power = Member(*a, "power");
    alliesInfo.armor = Member(*a, "armor");
  }
  return true;
}

// Reads the compact form, in which enemys is one object with a count instead of an array. A count
// of 20 plus a boss gives 20 equal fighters and one of type 1, 21 in all.
bool LevelController::DecodeLevelArmy(std::string_view text) {
  if (!ArmyTextFits(text, "level army")) return false;
  JsonDecoder decoder;
  const JsonValue root = decoder.DecodeText(text);
  if (!root.IsObject()) {
    Debug::LogWarning("LevelController: level army is not readable (", decoder.errorMessage, ")");
    return false;
  }
  // Counted before anything is taken, so a refused text leaves the army as it was.
  long fighters = 0;
  for (const auto& [name, v] : root.AsObject()) {
    if (!v.IsObject()) continue;
    // A negative count adds nothing, so the total cannot come out lower than what the second pass
    // really adds.
    if (name == "enemys") fighters += std::max(ArmyCount(v["count"]), 0);
    if (name == "boss") ++fighters;
  }
  if (fighters > kMaxArmyFighters) {
    Debug::LogWarning("LevelController: level army of ", fighters,
                      " fighters is larger than a level can play; ignored");
    return false;
  }
  ListEnemys.clear();
  for (const auto& [name, v] : root.AsObject()) {
    if (name != "enemys" && name != "boss" && name != "allies") continue;
    if (!v.IsObject()) {
      Debug::LogWarning("LevelController: level army member \"", name, "\" is not an object");
      continue;
    }
    BaseEnemyObj r;
    r.blood = Member(v, "blood");
    r.power = Member(v, "power");
    r.armor = Member(v, "armor");
    r.originBlood = r.blood;
    if (name == "enemys") {
      const int count = ArmyCount(v["count"]);
      for (int i = 0; i < count; ++i) ListEnemys.push_back(r);
    } else if (name == "boss") {
      r.typeEnemy = 1;
      ListEnemys.push_back(r);
    } else {
      alliesInfo.blood = r.blood;
      alliesInfo.power = r.power;
      alliesInfo.armor = r.armor;
    }
  }
  return true;
}

// The first source that decodes wins: the saved army, the text stored for this level, the built-in
// resource, then the generator. A saved army returns at once because it is already stored. The
// others are saved, so the next load meets the same army, random draws included.
void LevelController::LoadArmyIfHasGen(int level) {
  ListEnemys.clear();
  const std::string saved = PlayerPrefsUtil::memdataenemy;
  if (saved.size() >= kMinArmyText && DecodeSavedArmy(saved)) return;

  const std::string remote = PlayerPrefs::GetString("cf_army_level_" + std::to_string(level), "");
  if (remote.size() >= kMinArmyText && DecodeLevelArmy(remote)) {
    SaveListInfo4Battle();
    return;
  }

  const std::optional<std::string> builtIn =
      Resources::LoadText("LevelConfig/Level" + std::to_string(level));
  if (!(builtIn && builtIn->size() >= kMinArmyText && DecodeLevelArmy(*builtIn))) GenEnemy(level);
  SaveListInfo4Battle();
}

void LevelController::GenEnemy(int level) {
  const int lvP = PlayerPrefsUtil::enemyLvPower;
  const int lvA = PlayerPrefsUtil::enemyLvArmor;
  const int b = level / 10;
  const int c = 2 * b + 10;
  const int a = level + 5;
  const bool paced = PlayerPrefsUtil::TypeBattleFight == 1;
  ListEnemys.clear();
  Debug::Log("checkplay: gen enemy lvp=", lvP, ", lvAr=", lvA);

  float sumBlood = 0, sumPower = 0;
  const bool bossLevel = level % 3 == 0;
  if (bossLevel) {
    BaseEnemyObj boss;
    boss.typeEnemy = 1;
    // The single boss carries the strength of a whole army: at level 30, a is 35 and c is 16, so
    // its blood is 35 * (lvA + 16).
    boss.blood = static_cast<float>(a * (lvA + c));
    boss.power = static_cast<float>(a * (lvP + c));
    if (!paced) boss.power *= 0.8f;
    boss.armor = static_cast<float>(lvA + b) * 1.5f;
    boss.originBlood = boss.blood;
    ListEnemys.push_back(boss);
    sumBlood = boss.blood;
    sumPower = boss.power;
    Debug::Log("checkplay: gen boss b=", boss.blood, ", p=", boss.power, ", ar=", boss.armor);
  } else {
    int n = a, d = 0;
    if (level >= 36) {
      n = Random::Range(35, 42);
      // d is the part of a that n leaves out; the loop below spreads it over the fighters, which
      // keeps the total. At level 37, a is 42: with n at 35, d is 7 and each fighter gets 42 / 35
      // = 1.2 times the base.
      d = a - n;
    }
    // Now and then the army is thinned to two thirds, such as 25 to 16 at level 20. d is already
    // fixed here, so the total falls as well.
    if ((level >= 25 && Random::Range(0, 100) <= 29) ||
        (level >= 15 && level <= 24 && Random::Range(0, 100) <= 19))
      n = 2 * n / 3;
    for (int i = 0; i < n; ++i) {
      BaseEnemyObj r;
      r.blood = static_cast<float>(lvA + c) + static_cast<float>(d * (lvA + c)) / n;
      r.power = static_cast<float>(lvP + c) + static_cast<float>(d * (lvP + c)) / n;
      r.armor = static_cast<float>(lvA + b);
      r.originBlood = r.blood;
      ListEnemys.push_back(r);
      sumBlood += r.blood;
      sumPower += r.power;
    }
    Debug::Log("checkplay: gen enemy num=", n);
  }

  if (level <= 15) {
    alliesInfo.blood = alliesInfo.power = static_cast<float>(c);
    alliesInfo.armor = static_cast<float>(b + 1);
  } else if (PlayerPrefsUtil::Level < 10) {
    // Reached when the level passed in is above 15 while the stored one is below 10, as can happen
    // when the testing branch of Start asks for level 20.
    alliesInfo.blood = alliesInfo.power = 0.9f * static_cast<float>(c);
    alliesInfo.armor = 0.9f * static_cast<float>(b + 1);
  } else {
    const float e = static_cast<float>(getRequireLvPlayer(level) * 10);
    const float r = level < 25 ? 1.4f : 1.65f;
    const bool raise = PlayerPrefsUtil::IsUpInfoAlly == 1;
    if (!bossLevel && !ListEnemys.empty()) {
      const BaseEnemyObj& first = ListEnemys.front();
      const float n = static_cast<float>(std::min<size_t>(ListEnemys.size(), 35));
      alliesInfo.blood = (sumBlood - e + 5) / n;
      alliesInfo.power = (sumPower - e) / n;
      alliesInfo.armor = first.armor;
      if (raise) {
        // The raise keeps an enemy at no more than r times an ally: power 28 against 10 is 2.8,
        // above 1.4, so the ally goes up to 28 / 1.4 = 20.
        if (first.power / alliesInfo.power > r) alliesInfo.power = first.power / r;
        if (first.blood / alliesInfo.blood > r) alliesInfo.blood = first.blood / r;
      }
    } else if (bossLevel) {
      // The list holds just the boss here, so a serves as the head count, with the same cap of 35.
      const float n = static_cast<float>(std::min(a, 35));
      alliesInfo.blood = (sumBlood - e + 5) / n;
      // The factor 1.25 undoes the 0.8 applied to the boss's power when not paced; e is scaled
      // along with it.
      alliesInfo.power = paced ? (sumPower - e) / n : (sumPower - e) * 1.25f / n;
      alliesInfo.armor = static_cast<float>(level / 10 + lvA);
      if (raise) {
        if ((sumPower / n) / alliesInfo.power > r) alliesInfo.power = (sumPower / n) / r;
        if ((sumBlood / n) / alliesInfo.blood > r) alliesInfo.blood = (sumBlood / n) / r;
      }
    }
  }
  Debug::Log("checkplay: gen ally b=", alliesInfo.blood, ", p=", alliesInfo.power,
             ", ar=", alliesInfo.armor);
}

std::string LevelController::ArmyText() const {
  std::string s = "{\"enemys\":[";
  for (size_t i = 0; i < ListEnemys.size(); ++i) {
    if (i) s += ',';
    s += ListEnemys[i].toString();
  }
  s += "],\"allies\":{";
  AppendStat(s, "blood", alliesInfo.blood, false);
  AppendStat(s, "power", alliesInfo.power);
  AppendStat(s, "armor", alliesInfo.armor);
  AppendStat(s, "originBlood", alliesInfo.originBlood);
  s += "}}";
  return s;
}

// LoadArmyIfHasGen tries this text first, so a change to ListEnemys or alliesInfo that is not
// saved here is lost at the next load.
void LevelController::SaveListInfo4Battle() {
  const std::string text = ArmyText();
  PlayerPrefsUtil::memdataenemy = text;
  Debug::Log("checkplay: save list enemy=", text);
}

// Every listed fighter gets the same stats, a boss included; typeEnemy stays as it was.
void LevelController::afterEditInfo4Display(float ab, float aar, float ap, float eb, float ear,
                                            float ep) {
  for (BaseEnemyObj& r : ListEnemys) {
    r.originBlood = r.blood = eb;
    r.armor = ear;
    r.power = ep;
  }
  alliesInfo.originBlood = alliesInfo.blood = ab;
  alliesInfo.armor = aar;
  alliesInfo.power = ap;
  SaveListInfo4Battle();
}

// Takes the list as given, current and original blood included, and saves it so that the next try
// meets this army.
void LevelController::ChangeEnemyListWhenLose(const std::vector<BaseEnemyObj>& list) {
  ListEnemys = list;
  SaveListInfo4Battle();
}

// Power and armor each have their own stored step, so one can be planning while the other moves.
// Each call advances both by one stage.
void LevelController::CatchUpEnemyLevels() {
  CatchUp(PlayerPrefsUtil::enemyLvPower, PlayerPrefsUtil::enemyLvPowerDeltaic,
          PlayerPrefsUtil::ATKLevel, "power");
  CatchUp(PlayerPrefsUtil::enemyLvArmor, PlayerPrefsUtil::enemyLvArmorDeltaic,
          PlayerPrefsUtil::DEFLevel, "armor");
}

}  // namespace ml
