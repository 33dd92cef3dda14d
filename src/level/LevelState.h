#pragma once
// What the headless driver reports of the level, and its two testing aids that take a level's
// outcome without playing its battle.
//   LevelStateFields   "track", "posStart", "startPieces", "castle", "castleZ", "isBonusLevel",
//                      "pickups", "army": member names with their JSON values
//   LevelWin / LevelLose   the outcome hooks a finished level calls, then the menu reopens
#include <string>
#include <utility>
#include <vector>

namespace ml {

/// The level members of the driver's state, in order, each as (name, raw JSON value). Valid
/// after the level was placed; empty without a LevelController.
std::vector<std::pair<std::string, std::string>> LevelStateFields();
/// A won level: OnWinning (FinishBonus on a bonus level), then the menu reopens as the end
/// screens will. False without a LevelController.
bool LevelWin();
/// A lost battle: OnFightingLose with the current army as the survivors, then the menu
/// reopens. False without a LevelController or on a bonus level (it has no battle).
bool LevelLose();

}  // namespace ml
