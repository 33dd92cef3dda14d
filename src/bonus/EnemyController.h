#pragma once
// The wave-defence level's fighters and the trigger objects between them.
//   EnemyController  an enemy of the waves: attacks in a loop once at the line, dies at 20 hits
//                    (3 coins of 10) or in the dead zone (5 coins, not counted for the win)
//   BonusSoldier     the soldiers' (and the hero's) frame in a bonus level: aim at the first
//                    listed enemy, shoot, idle, die at 30 hits (the hero at 200)
//   AttackZoneAlly   an enemy touching it becomes a target of the soldiers
//   AttackZoneEnemy  an enemy touching it attacks
//   DeadZone         an enemy touching it dies by Die()
//   CoverExplosion   the barrier's bullet catcher, switched on for the lost end sequence
//   BonusGunfire     one shot from a fighter at a target
// An enemy's body collider is a child tagged "EnemyChars"; the enemy object is its parent.
#include <string_view>

#include "platform/animation.h"
#include "platform/render.h"

namespace ml {

class NeutralController;

inline constexpr std::string_view ENEMY_CHARS_TAG = "EnemyChars";
inline constexpr std::string_view ALLY_BULLET_LAYER = "AllyBullet";
inline constexpr std::string_view ENEMY_BULLET_LAYER = "EnemyBullet";

class EnemyController : public Behaviour<EnemyController> {
 public:
  static constexpr int kDeathHits = 20;
  static constexpr int kCoins = 3;
  static constexpr int kCoinValue = 10;
  static constexpr int kDeadZoneCoins = 5;

  bool canShoot = true;
  bool isDead = false;
  Ref<Animator> anim;
  MaterialPtr enemyMAT;
  Ref<MeshRenderer> skinnedMesh;
  Ref<GameObject> coinPrefab;  // a template whose child 0 is turned upright on its way up
  int damageCount = 0;         // ally bullets that hit this enemy
  bool isBoss = false;

  void Start() override;
  void Update() override;
  void OnCloned(const CloneMap& map) override {
    map.Remap(anim);
    map.Remap(skinnedMesh);
  }

  void SetColorEnemyMaterial();
  void TakeDamage() { ++damageCount; }
  /// Starts a shot at a soldier (never the hero while a soldier lives), then the next one.
  void Attack();
  /// Killed by the dead zone.
  void Die();

 private:
  Routine Reload(float seconds);
  void DropCoins();
};

struct BonusSoldier {
  static constexpr int kDeathHits = 30;
  static constexpr int kHeroDeathHits = 200;
  /// One frame of a soldier standing at its firing position.
  static void Step(NeutralController& soldier);
};

struct BonusGunfire {
  /// Share of the enemies' shots that hit when there are no pooled bullets.
  static constexpr float kEnemyHitChance = 0.4f;
  /// A shot from `shooter` at `target`: a pooled bullet when the bullet pool exists, else a
  /// hit counted at once (so the level plays without the pool).
  static void Fire(GameObject& shooter, GameObject& target, bool fromAlly);
};

class AttackZoneAlly : public Behaviour<AttackZoneAlly> {
 public:
  void OnTriggerEnter(Collider& other) override;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

class AttackZoneEnemy : public Behaviour<AttackZoneEnemy> {
 public:
  void OnTriggerEnter(Collider& other) override;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

class DeadZone : public Behaviour<DeadZone> {
 public:
  void OnTriggerEnter(Collider& other) override;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

class CoverExplosion : public Behaviour<CoverExplosion> {
 public:
  void Start() override;
  /// From now on enemy bullets entering the barrier go back to the pool.
  void EnableColl();
  void OnTriggerEnter(Collider& other) override;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
