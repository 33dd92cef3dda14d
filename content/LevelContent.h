#pragma once
// The level templates the track generator draws from: start piece, handcrafted levels, jump,
// obstacle and speed modules, castles, bonus maps, the final bonus and the pick-ups, built from
// the data files under assets/levels/.
//   BuildLevelContent   creates the templates in a scene and hands them to the LevelController
//   ValidateContent     checks the data files; every error names its file and field
//   LevelItem           what an inert body on a module stands for, until its behaviour lands
#include <string>
#include <vector>

#include "core/JsonDecoder.h"
#include "level/LevelController.h"

namespace ml::content {

/// One thing standing on a module (neutral, pad, coin, obstacle, trap button, gunman, ...),
/// kept as an inert child with the class name and scene-set fields of its data entry.
class LevelItem : public Behaviour<LevelItem> {
 public:
  std::string kind;
  std::string className;
  JsonValue fields;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

/// Creates the level templates in `scene` and hands them to `level`; a start area becomes
/// child 0 of the level object. Data faults are logged and the rest is still built.
void BuildLevelContent(Scene& scene, LevelController& level);

/// Checks the level data files; appends one "file: field: fault" line per error. True when
/// there is none.
bool ValidateContent(std::vector<std::string>& errors);

}  // namespace ml::content
