#pragma once
// Builds the user interface: menu with upgrades and purse, in-game screen, settings and outfit
// pages, reward and lose screens, gifts, chest room, rating prompt; wires it to the controllers.
#include "platform/scene.h"

namespace ml {
class GameMaster;
}

namespace ml::content {

/// Creates the canvas and every panel, and sets the screen controller's references.
void BuildScreens(Scene& scene, GameMaster& gm);

}  // namespace ml::content
