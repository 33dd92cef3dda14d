/*
 * Turns the controller's current track, castle, pick-ups and army into JSON fragments, and passes
 * a forced outcome to the same controller hooks a played level uses. The JSON is put together by
 * hand, with Num guarding the floats and Stat and Record building the army objects. Nothing is
 * cached: each call reads LevelController::Instance afresh, so the result describes whatever was
 * placed last.
 */
#include "level/LevelState.h"

#include <cmath>

#include "core/JsonDecoder.h"
#include "core/PlayerPrefsUtil.h"
#include "game/GameMaster.h"
#include "game/UIController.h"
#include "level/LevelController.h"

namespace ml {

namespace {

// JSON has no NaN or infinity.
std::string Num(float v) {
  return std::isfinite(v) ? FormatFloat7(v) : "null";
}

// Appends one member to an object already opened in `s`; pass comma = false for the first member.
// The name goes in unescaped, so it must be a plain literal.
void Stat(std::string& s, const char* name, float v, bool comma = true) {
  if (comma) s += ',';
  s += '"';
  s += name;
  s += "\":" + Num(v);
}

// typeEnemy is written first by hand, so each Stat after it can lead with its comma.
std::string Record(const BaseEnemyObj& r) {
  std::string s = "{\"typeEnemy\":" + std::to_string(r.typeEnemy);
  Stat(s, "blood", r.blood);
  Stat(s, "power", r.power);
  Stat(s, "armor", r.armor);
  Stat(s, "originBlood", r.originBlood);
  return s + '}';
}

// An index of -1 already counts as a bonus level; only values below it, such as -2, mean an
// ordinary one. The reported isBonusLevel comes from GameMaster instead.
bool OnBonusLevel() {
  return PlayerPrefsUtil::memIdxbonusMap >= -1;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> LevelStateFields() {
  const LevelController* lc = LevelController::Instance;
  if (!lc) return {};
  std::vector<std::pair<std::string, std::string>> out;

  std::string track = "[";
  // Counts the live modules only, and serves both as the comma flag and as the index into
  // placedModuleZ. A module with no entry there is reported with z null.
  size_t zi = 0;
  for (const auto& ref : lc->listCurr) {
    const ItemMapModel* m = ref.get();
    if (!m) continue;
    if (zi) track += ',';
    track += "{\"code\":" + std::to_string(m->Code()) + ",\"lenght\":" + std::to_string(m->lenght) +
             ",\"hardlevel\":" + std::to_string(m->hardlevel) + ",\"z\":";
    track += zi < lc->placedModuleZ.size() ? Num(lc->placedModuleZ[zi]) : "null";
    track += '}';
    ++zi;
  }
  out.emplace_back("track", track + ']');

  const ItemMapModel* head = lc->listCurr.empty() ? nullptr : lc->listCurr.front().get();
  out.emplace_back("posStart", head ? std::to_string(head->posStart) : "null");

  std::string pieces = "[";
  for (size_t i = 0; i < lc->startPieceZ.size(); ++i)
    pieces += (i ? "," : "") + Num(lc->startPieceZ[i]);
  out.emplace_back("startPieces", pieces + ']');

  out.emplace_back("castle", std::to_string(lc->idxCastleCurr));
  out.emplace_back("castleZ", lc->castleZ ? Num(*lc->castleZ) : "null");
  const bool bonus = GameMaster::Instance && GameMaster::Instance->isBonusLevel;
  out.emplace_back("isBonusLevel", bonus ? "true" : "false");

  std::string pickups = "[";
  for (size_t i = 0; i < lc->placedPickups.size(); ++i) {
    const auto& p = lc->placedPickups[i];
    pickups += std::string(i ? "," : "") + "{\"kind\":\"" + (p.isKey ? "key" : "gift") +
               "\",\"z\":" + Num(p.z) + '}';
  }
  out.emplace_back("pickups", pickups + ']');

  std::string army = "{\"enemies\":[";
  for (size_t i = 0; i < lc->ListEnemys.size(); ++i)
    army += (i ? "," : "") + Record(lc->ListEnemys[i]);
  army += "],\"allies\":{";
  Stat(army, "blood", lc->alliesInfo.blood, false);
  Stat(army, "power", lc->alliesInfo.power);
  Stat(army, "armor", lc->alliesInfo.armor);
  out.emplace_back("army", army + "}}");
  return out;
}

bool LevelWin() {
  LevelController* lc = LevelController::Instance;
  if (!lc) return false;
  if (OnBonusLevel())
    lc->FinishBonus();
  else
    lc->OnWinning();
  // The reopening menu builds the stored level through Prepe4Play, so the outcome has to be
  // recorded before this call.
  if (UIController::Instance) UIController::Instance->OpenMenuUI(false);
  return true;
}

bool LevelLose() {
  LevelController* lc = LevelController::Instance;
  if (!lc || OnBonusLevel()) return false;
  // A copy, because OnFightingLose takes a reference: given the member itself, any change it made
  // to ListEnemys would also change its argument.
  const std::vector<BaseEnemyObj> survivors = lc->ListEnemys;
  lc->OnFightingLose(survivors);
  if (UIController::Instance) UIController::Instance->OpenMenuUI(false);
  return true;
}

}  // namespace ml
