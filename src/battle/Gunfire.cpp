/*
 * Shared helpers for shooters: cached layer numbers, muzzle effects, pooled bullets and a capped
 * pistol sound. They do nothing when the fire point, pool or audio manager they need is absent.
 */
#include "battle/Gunfire.h"

#include <string>

#include "battle/BattleController.h"
#include "battle/PoolingBullet.h"
#include "game/AudioManager.h"
#include "platform/particles.h"
#include "platform/random.h"

namespace ml::Gunfire {

int AllyBulletLayer() {
  // Looked up once, on the first call, and kept for the rest of the run.
  static const int layer = LayerMask::NameToLayer(ALLY_BULLET_LAYER);
  return layer;
}
int EnemyBulletLayer() {
  static const int layer = LayerMask::NameToLayer(ENEMY_BULLET_LAYER);
  return layer;
}
int EnemyCharsLayer() {
  static const int layer = LayerMask::NameToLayer(ENEMY_CHARS_LAYER);
  return layer;
}

void PlayFX(const GameObject* fx) {
  if (!fx) return;
  if (auto* ps = fx->GetComponent<ParticleSystem>()) ps->Play(true);
}

// The muzzle effect must be the fire point's first child.
void PlayMuzzle(const Transform* firePoint) {
  if (!firePoint || firePoint->childCount() == 0) return;
  PlayFX(&firePoint->GetChild(0).gameObject());
}

void Fire(const Transform* firePoint, int layer, const Vector3& dir, int gunType) {
  if (!firePoint || !PoolingBullet::Instance) return;
  PoolingBullet::Instance->spawnEnemy(firePoint->position(), nullptr, layer, dir, gunType);
}

void PlayLimitedPistolSound() {
  AudioManager* a = AudioManager::Instance;
  // A count of 19 still plays and becomes 20; the next call is silent. Nothing here lowers the
  // count.
  if (!a || a->count4PlayFireEndgame >= 20 || !a->canPlaymanyFx) return;
  ++a->count4PlayFireEndgame;
  a->PlayOneShot("PistolSound" + std::to_string(Random::Range(1, 3)), 0.4f);
  a->waitPlayMenyEffect();
}

bool CastleAllyArmyPresent() {
  const BattleController* castle = BattleController::Instance;
  return castle && !castle->allyCrowd.empty();
}

}  // namespace ml::Gunfire
