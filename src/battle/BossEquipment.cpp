/*
 * Chooses the boss's gun and head costume from the player's level and puts them on the body. Start
 * writes the gun number back to PlayerPrefsUtil::memGunBoss, so a later Start finds it and skips
 * the level rule, while the costume is chosen again on each Start. UpdateGun works from currentGun
 * and currentGunIndex, so both must be set before it runs; it ends in BossAnimator, which reads
 * the gun back from here.
 */
#include "battle/BossEquipment.h"

#include <algorithm>

#include "core/PlayerPrefsUtil.h"
#include "platform/log.h"
#include "platform/random.h"

namespace ml {

// Level 9 gives 9 / 3 - 1 = 2, and levels 0 to 5 end at gun 0. The test for more than two guns
// keeps the random range from being empty: with two guns, level 30 gives 9 and is clamped to 1.
int BossEquipment::GunForLevel(int level, int gunCount) {
  if (gunCount <= 0) return 0;
  const int g = level > 18 && gunCount > 2 ? Random::Range(2, gunCount) : level / 3 - 1;
  return std::clamp(g, 0, gunCount - 1);
}

void BossEquipment::Start() {
  const int count = static_cast<int>(luxuryGuns.size());
  int g = PlayerPrefsUtil::memGunBoss;
  // A negative number counts as none stored, and one past the end of the list is replaced in the
  // same way.
  if (g < 0 || g >= count) {
    if (g >= count) Debug::Log("BossEquipment: stored boss gun ", g, " is not in the list");
    g = GunForLevel(PlayerPrefsUtil::Level, count);
  }
  PlayerPrefsUtil::memGunBoss = g;
  // The enum is limited to the six known guns, but the index keeps the list's number: with eight
  // meshes, gun 7 shows mesh 7 and animates as the Canon.
  currentGun = static_cast<BossGuns>(std::clamp(g, 0, kBossGunCount - 1));
  currentGunIndex = g;
  UpdateGun();
}

void BossEquipment::UpdateGun() {
  Transform& self = transform();
  if (self.childCount() > 0) {
    Transform& model = self.GetChild(0);
    // With no mesh for the index the hands keep what they hold, yet the second hand is still
    // switched on or off.
    const bool hasMesh =
        currentGunIndex >= 0 && currentGunIndex < static_cast<int>(luxuryGuns.size());
    const MeshPtr mesh = hasMesh ? luxuryGuns[static_cast<size_t>(currentGunIndex)] : nullptr;
    if (model.childCount() > 2 && mesh)
      if (auto* mr = model.GetChild(2).gameObject().GetComponent<MeshRenderer>()) mr->mesh = mesh;
    if (model.childCount() > 3) {
      GameObject& second = model.GetChild(3).gameObject();
      const bool dual = currentGun == BossGuns::Dual_Pistol;
      second.SetActive(dual);
      if (dual && mesh)
        if (auto* mr = second.GetComponent<MeshRenderer>()) mr->mesh = mesh;
    }
  }
  if (auto* a = GetComponent<BossAnimator>()) a->UpdateGun();
}

// With eight costumes, level 24 gives 24 / 3 - 1 = 7, the last one; above that the choice is
// random.
int BossCostumes::CostumeForLevel(int level, int count) {
  if (count <= 0) return 0;
  const int c = level > 24 ? Random::Range(0, count) : level / 3 - 1;
  return std::clamp(c, 0, count - 1);
}

void BossCostumes::Start() {
  GameObject* head = headAnchor.get();
  if (!head) return;
  const int c = CostumeForLevel(PlayerPrefsUtil::Level, costumesCount);
  shownCostume = c;
  Transform& t = head->transform();
  for (int i = 0; i < costumesCount && i < t.childCount(); ++i)
    t.GetChild(i).gameObject().SetActive(i == c);
}

}  // namespace ml
