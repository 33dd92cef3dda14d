#pragma once
// The level content pack: the data files under assets/levels/ read into plain records.
//   LevelPack        start piece, handcrafted levels, jump / obstacle / speed modules, castles,
//                    bonus maps and the final bonus
//   LoadLevelPack    reads every file through Resources; each fault names its file and field
//   CheckLevelPack   the rules the track generator relies on (counts, codes, candidates)
#include <optional>
#include <string>
#include <vector>

#include "core/JsonDecoder.h"
#include "level/ItemMapModel.h"
#include "platform/math.h"

namespace ml::content {

/// What stands on a module: a neutral, a pad, a coin, an obstacle by class name, a trap button,
/// a lone gunman, a firing position or a chest, with the scene-set fields it carries.
struct ItemSpec {
  std::string kind;
  std::string className;  // obstacles only
  Vector3 pos{0, 0, 0};
  JsonValue fields;  // object of scene-set values, or null
};

struct ModuleSpec {
  std::string name;
  Map_item_type type = Map_item_type::Module;
  int code = 0;  // start piece only
  int lenght = 0;
  int hardlevel = 1;
  int posStart = 2;
  bool isOverBegin = false;
  bool isEmptyEnd = true;
  std::optional<Vector3> itemAnchor;
  std::vector<ItemSpec> items;
};

struct CastleSpec {
  std::string name;
  int rowSizeEnemy = 7;
  Vector3 enemyArea{0, 0, 8};
  Vector3 bossPos{0, 0, 14};
  Vector3 gate{0, 0, 18};
};

struct BonusSpec {
  ModuleSpec module;
  bool waveDefence = false;
  Vector3 position{0, 0, 0};  // wave-defence maps stand at their own place
};

struct LevelPack {
  ModuleSpec start;
  std::vector<ModuleSpec> handcrafted;
  std::vector<ModuleSpec> jump, obstacle, speed;
  std::vector<CastleSpec> castles;
  std::vector<BonusSpec> bonus;
  ModuleSpec finalBonus;
};

/// Reads the pack from Resources ("levels/jump", ...). Appends one line per fault to `errors`
/// ("levels/jump.json: modules[2].hardlevel: ..."); what could be read is still filled in.
LevelPack LoadLevelPack(std::vector<std::string>& errors);
/// The rules the generator needs of a pack: counts, the start code, enough candidates for
/// every draw, hardness lists that are never empty, a wave-defence and a chest bonus map.
void CheckLevelPack(const LevelPack& pack, std::vector<std::string>& errors);

}  // namespace ml::content
