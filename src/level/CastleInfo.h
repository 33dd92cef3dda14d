#pragma once
// What the level side needs of a castle until the battle lands: where its army stands and the
// boss handed over for the current level.
#include <optional>

#include "level/BaseEnemyObj.h"
#include "platform/scene.h"

namespace ml {

class CastleInfo : public Behaviour<CastleInfo> {
 public:
  int rowSizeEnemy = 7;              // enemy soldiers per row in front of the gate
  Ref<GameObject> enemyArea;         // child where the enemy rows start
  Ref<GameObject> bossPos;           // child where the boss stands
  std::optional<BaseEnemyObj> boss;  // set by SpawnBoss on boss levels

  /// Takes the boss record of the current level; the battle spawns its body later.
  void SpawnBoss(const BaseEnemyObj& record) { boss = record; }

  void OnCloned(const CloneMap& map) override {
    map.Remap(enemyArea);
    map.Remap(bossPos);
  }

 protected:
  bool WantsFrameCalls() const override { return false; }
};

/// Marks the final-bonus chest template that ends a chest track, until the chests land.
class FinalBonusSlot : public Behaviour<FinalBonusSlot> {
 protected:
  bool WantsFrameCalls() const override { return false; }
};

/// Marks a key or gift pick-up template, until the pick-ups land.
class TrackPickup : public Behaviour<TrackPickup> {
 public:
  bool isKey = true;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
