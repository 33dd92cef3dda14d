#pragma once
// What every shooter shares: the bullet layers, muzzle flashes, pooled shots, the rate-limited
// pistol sound and the castle's ally army that rockets need.
#include <string_view>

#include "platform/scene.h"

namespace ml::Gunfire {

inline constexpr std::string_view ALLY_BULLET_LAYER = "AllyBullet";
inline constexpr std::string_view ENEMY_BULLET_LAYER = "EnemyBullet";
inline constexpr std::string_view ENEMY_CHARS_LAYER = "EnemyChars";

int AllyBulletLayer();
int EnemyBulletLayer();
int EnemyCharsLayer();

/// Plays the particle effect on the first child of `firePoint` (nothing when there is none).
void PlayMuzzle(const Transform* firePoint);
/// Plays the particle effect on `fx` itself.
void PlayFX(const GameObject* fx);
/// One pooled bullet from `firePoint` along `dir`; nothing without a pool or a fire point.
void Fire(const Transform* firePoint, int layer, const Vector3& dir, int gunType);
/// "PistolSound1" or "PistolSound2" at 0.4, only while the audio manager's shot counter is
/// below 20 and its gate is open; the shot itself is fired by the caller either way.
void PlayLimitedPistolSound();
/// True while a castle battle holds at least one ally fighter: rockets need someone to aim at.
bool CastleAllyArmyPresent();

}  // namespace ml::Gunfire
