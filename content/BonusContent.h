#pragma once
// The bonus levels' and the colour themes' side of the scene.
//   BuildThemes        loads the palettes and hands the themes the shared materials of the
//                      track, the crowd and the landscape (found by material name)
//   BuildBonusContent  the wave-defence map's spawner, firing positions, barrier, attack and
//                      dead zones, castle, soldier and enemy templates; the final bonus chest
//                      and its trigger line
// Run both once, after the level content and the track objects are built.
#include "content/Characters.h"
#include "game/GameMaster.h"
#include "level/LevelController.h"

namespace ml::content {

void BuildThemes(Scene& scene, GameMaster& gm, LevelController& level,
                 const CharacterTemplates& characters);

void BuildBonusContent(Scene& scene, GameMaster& gm, LevelController& level,
                       const CharacterTemplates& characters);

/// The spawn button's cooldown fill (its child 1); run after the user interface is built.
void BuildBonusUI(GameMaster& gm);

}  // namespace ml::content
