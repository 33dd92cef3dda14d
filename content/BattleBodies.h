#pragma once
// The battle's bodies: castle troops, the boss, the king, bullets, rockets and the track gunman,
// with the pools that hand them out.
//   BuildBattleBodies   the templates, the enemy pool and the bullet pool, in a scene
#include "content/Characters.h"

namespace ml::content {

struct BattleTemplates {
  Ref<GameObject> enemyTroop;  // pooled castle troop; carries a FighterRecord
  Ref<GameObject> boss;        // carries a FighterRecord
  Ref<GameObject> king;
  Ref<GameObject> bullet;
  Ref<GameObject> rocket;
  Ref<GameObject> gunman;  // the lone gunman standing on the track
};

/// Builds the battle's templates in `scene`, and the enemy and bullet pools that use them.
BattleTemplates BuildBattleBodies(Scene& scene, const CharacterTemplates& characters);

}  // namespace ml::content
