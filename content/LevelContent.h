#pragma once
// The level templates the track generator draws from: start piece, modules, castles, bonus maps.
#include "level/LevelController.h"

namespace ml::content {

/// Creates the level templates in `scene` and hands them to `level`.
void BuildLevelContent(Scene& scene, LevelController& level);

}  // namespace ml::content
