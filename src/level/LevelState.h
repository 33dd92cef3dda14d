#pragma once
// What the headless driver reports of the level, and its two testing aids until the battle
// lands.
//   LevelStateJsonFields   "track":[...],"posStart":..,... members without the braces
//   LevelWin / LevelLose   the battle outcome hooks, then the menu reopens
#include <string>

namespace ml {

/// The level members of the driver's state: track, posStart, startPieces, castle, castleZ,
/// isBonusLevel, pickups, army. Valid after the level was placed; "" without a LevelController.
std::string LevelStateJsonFields();
/// OnWinning, then the menu reopens as the end screens will; false without a LevelController.
bool LevelWin();
/// OnFightingLose with the current army, then the menu reopens; false without a LevelController.
bool LevelLose();

}  // namespace ml
