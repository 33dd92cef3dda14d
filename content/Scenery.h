#pragma once
// What the level looks like around the play area, none of which the game can touch:
//   AddScenery   a dresser that, whenever a new track is placed, lines both sides of it with
//                trees, rocks and banners from the level's number (the same level always
//                looks the same) coloured from the level's fog, paints lane marks down the
//                road, and gives metal parts (coins, guns, steel, gold) their shine; with it
//                the screen shake (content/ScreenShake.h)
// Nothing here has a collider, draws from the game's random sequence or is found by name.
#include "platform/scene.h"

namespace ml::content {

void AddScenery(Scene& scene);

}  // namespace ml::content
