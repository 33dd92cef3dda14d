#pragma once
// The hero's equipment: the gun chosen from the attack upgrade level and the head slot that
// shows the worn costume.
//   HeroEquipment   ResetData (gun from "ATK_Level"), UpdateGun (mesh and animator prefix)
//   HeadHolderSlot  EquipItem / DeSelect of the costume children (child 0 is never a costume)
#include <string>
#include <vector>

#include "crowd/CharacterAnimator.h"
#include "platform/render.h"

namespace ml {

class HeadHolderSlot : public Behaviour<HeadHolderSlot> {
 public:
  Ref<GameObject> currentItem;

  /// Hides the costume shown now and shows the child named `itemName`. An empty or unknown
  /// name leaves the head bare.
  void EquipItem(const std::string& itemName);
  /// Hides every costume (children from index 1 on).
  void DeSelect();
  void OnCloned(const CloneMap& map) override { map.Remap(currentItem); }

 protected:
  bool WantsFrameCalls() const override { return false; }
};

class HeroEquipment : public Behaviour<HeroEquipment> {
 public:
  HeroGuns currentGun = HeroGuns::AK47;
  bool isLuxury = false;
  int currentGunIndex = 0;
  Ref<HeadHolderSlot> headHolder;
  std::vector<MeshPtr> classicGuns;  // index follows HeroGuns
  std::vector<MeshPtr> luxuryGuns;

  HeroGuns CurrentGun() const { return currentGun; }

  /// Wears the stored costume.
  void Start() override;
  /// Picks the gun from the stored attack level, then refreshes it.
  void ResetData();
  /// Puts the gun's mesh in the hand (child 2 of the model) and refreshes the animator.
  void UpdateGun();
  void OnCloned(const CloneMap& map) override { map.Remap(headHolder); }

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
