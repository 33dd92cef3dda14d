#pragma once
// The battle's bodies: castle troops, the boss, the king, bullets, rockets and the track gunman,
// with the pools that hand them out.
//   SetupBattleLayers   "AllyBullet" meets "EnemyChars" only; "EnemyBullet" meets the crowd's
//                       character layers only
//   BuildBattleBodies   the templates, the enemy pool and the bullet pool, in a scene
//   BuildGunman         a lone gunman standing on a track item
// Layout of an enemy soldier (troop, boss, gunman):
//   child 0 "Mesh"      Animator; bones Body, Head, gun (child 2), [boss: gun1 (child 3)], ArmL,
//                       ArmR, LegL, LegR; the gun's first child is its flash, the fire points
//                       follow (right axis along the barrel, a pistol's forward along it)
//   child 1 "HitTrigger" capsule trigger on "EnemyChars" with EnemyColliderHandle
//   child 2 "Shadow", child 3 "BloodFX"
// The boss's head carries "HeadAnchor" with its eight costumes.
#include "content/Characters.h"

namespace ml::content {

struct BattleTemplates {
  Ref<GameObject> enemyTroop;  // pooled castle troop; carries a FighterRecord
  Ref<GameObject> boss;        // carries a FighterRecord
  Ref<GameObject> king;
  Ref<GameObject> bullet;
  Ref<GameObject> rocket;
  Ref<GameObject> gunman;  // the lone gunman standing on the track
  Ref<GameObject> bossHealthBar;
};

/// Names the bullet and enemy layers and sets which layers they meet. Safe to call again.
void SetupBattleLayers();

/// Builds the battle's templates in `scene`, and the enemy and bullet pools that use them.
BattleTemplates BuildBattleBodies(Scene& scene, const CharacterTemplates& characters);

/// Puts a copy of the last built gunman on `item` (a track item), facing the oncoming crowd,
/// and hides the item's stand-in. False when no gunman was built.
bool BuildGunman(Scene& scene, GameObject& item);

}  // namespace ml::content
