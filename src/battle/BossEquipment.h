#pragma once
// What the castle boss wears: the gun of the level (kept for every retry until a win) and the
// head costume of the level.
//   BossEquipment  gun by level from luxuryGuns, stored under "memBossGun"
//   BossCostumes   one of the head anchor's children shown
#include <vector>

#include "battle/EnemyAnimators.h"
#include "platform/render.h"

namespace ml {

class BossEquipment : public Behaviour<BossEquipment> {
 public:
  BossGuns currentGun = BossGuns::Dual_Pistol;
  int currentGunIndex = 0;
  std::vector<MeshPtr> luxuryGuns;  // indexed by gun number

  BossGuns CurrentGun() const { return currentGun; }
  /// The gun number for `level` when none is stored: random in [2, guns) above level 18,
  /// else level / 3 - 1; kept inside the list.
  static int GunForLevel(int level, int gunCount);

  void Start() override;
  /// Puts luxuryGuns[currentGunIndex] in the hand (both hands for the dual pistols) and tells
  /// the animator.
  void UpdateGun();

 protected:
  bool WantsFrameCalls() const override { return false; }
};

class BossCostumes : public Behaviour<BossCostumes> {
 public:
  Ref<GameObject> headAnchor;  // its children are the costumes
  int costumesCount = 8;
  int shownCostume = -1;  // the child shown on the first frame; -1 before it

  /// Random in [0, count) above level 24, else level / 3 - 1; kept inside [0, count).
  static int CostumeForLevel(int level, int count);

  void Start() override;
  void OnCloned(const CloneMap& map) override { map.Remap(headAnchor); }

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
