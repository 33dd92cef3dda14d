#include "level/LevelState.h"

#include "game/GameMaster.h"
#include "game/UIController.h"
#include "level/LevelController.h"
#include "services/JsonDecoder.h"

namespace ml {

namespace {

void Stat(std::string& s, const char* name, float v, bool comma = true) {
  if (comma) s += ',';
  s += '"';
  s += name;
  s += "\":" + FormatFloat7(v);
}

}  // namespace

std::string LevelStateJsonFields() {
  const LevelController* lc = LevelController::Instance;
  if (!lc) return "";
  std::string s = "\"track\":[";
  bool first = true;
  size_t zi = 0;
  for (const auto& ref : lc->listCurr) {
    const ItemMapModel* m = ref.get();
    if (!m) continue;
    if (!first) s += ',';
    first = false;
    s += "{\"code\":" + std::to_string(m->Code()) + ",\"lenght\":" + std::to_string(m->lenght) +
         ",\"hardlevel\":" + std::to_string(m->hardlevel) + ",\"z\":";
    s += zi < lc->placedModuleZ.size() ? FormatFloat7(lc->placedModuleZ[zi]) : "null";
    s += '}';
    ++zi;
  }
  s += "],\"posStart\":";
  const ItemMapModel* head = lc->listCurr.empty() ? nullptr : lc->listCurr.front().get();
  s += head ? std::to_string(head->posStart) : "null";
  s += ",\"startPieces\":[";
  for (size_t i = 0; i < lc->startPieceZ.size(); ++i) {
    if (i) s += ',';
    s += FormatFloat7(lc->startPieceZ[i]);
  }
  s += "],\"castle\":" + std::to_string(lc->idxCastleCurr);
  s += ",\"castleZ\":" + (lc->castleZ ? FormatFloat7(*lc->castleZ) : std::string("null"));
  const bool bonus = GameMaster::Instance && GameMaster::Instance->isBonusLevel;
  s += std::string(",\"isBonusLevel\":") + (bonus ? "true" : "false");
  s += ",\"pickups\":[";
  for (size_t i = 0; i < lc->placedPickups.size(); ++i) {
    if (i) s += ',';
    s += std::string("{\"kind\":\"") + (lc->placedPickups[i].isKey ? "key" : "gift") +
         "\",\"z\":" + FormatFloat7(lc->placedPickups[i].z) + '}';
  }
  s += "],\"army\":{\"enemies\":[";
  for (size_t i = 0; i < lc->ListEnemys.size(); ++i) {
    if (i) s += ',';
    s += lc->ListEnemys[i].toString();
  }
  s += "],\"allies\":{";
  Stat(s, "blood", lc->alliesInfo.blood, false);
  Stat(s, "power", lc->alliesInfo.power);
  Stat(s, "armor", lc->alliesInfo.armor);
  s += "}}";
  return s;
}

bool LevelWin() {
  LevelController* lc = LevelController::Instance;
  if (!lc) return false;
  lc->OnWinning();
  if (UIController::Instance) UIController::Instance->OpenMenuUI(false);
  return true;
}

bool LevelLose() {
  LevelController* lc = LevelController::Instance;
  if (!lc) return false;
  const std::vector<BaseEnemyObj> survivors = lc->ListEnemys;
  lc->OnFightingLose(survivors);
  if (UIController::Instance) UIController::Instance->OpenMenuUI(false);
  return true;
}

}  // namespace ml
