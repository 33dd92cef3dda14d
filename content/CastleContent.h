#pragma once
// The castle templates that end every normal level, built from the castle layouts of the level
// pack: ground ("Terrain"), the two end-game triggers, deployment anchors and spawner segment,
// walls, towers and the gate with its explosion, bats, fireworks, gate path and king anchors.
//   BuildCastles        one BattleController template per layout
//   SetCastleFighters   hands the boss and king templates to every castle template
#include <vector>

#include "content/BattleBodies.h"
#include "content/LevelPack.h"

namespace ml {
class LevelController;
}

namespace ml::content {

/// Fills level.listCastle with one template per layout (layout order). Local z runs from the
/// track's end (0) through the triggers (2, 10) and the two armies to the gate.
void BuildCastles(Scene& scene, LevelController& level, const std::vector<CastleSpec>& layouts);
/// Sets bossPrefab and kingPrefab of every castle template; a missing template is logged and
/// the castle copes (the boss falls back to a troop body, no king is thrown).
void SetCastleFighters(LevelController& level, const BattleTemplates& battle);

}  // namespace ml::content
