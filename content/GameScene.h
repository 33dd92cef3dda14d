#pragma once
// Builds the game's one scene: controllers, camera rig, crowd, user interface and level templates.
#include "platform/scene.h"

namespace ml::content {

/// Creates every object of the game in `scene`; its first frame starts the play cycle.
void BuildGameScene(Scene& scene);

}  // namespace ml::content
