#pragma once
// Turns the inert items of the level templates (content::LevelItem) into live track objects:
// neutrals waiting to be rescued, boost and jump pads, coins, obstacles with their bodies and
// harmful colliders, trap buttons wired to their module's traps, and the key and gift pick-ups.
#include "content/Characters.h"
#include "level/LevelController.h"

namespace ml::content {

/// Works on every template the level controller draws from; run once, after the level
/// content is built and before the first level is placed. Unknown items are logged and kept.
void BuildTrackObjects(Scene& scene, LevelController& level, const CharacterTemplates& characters);

}  // namespace ml::content
