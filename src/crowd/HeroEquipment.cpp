/*
 * Dresses the hero: a costume on the head and a gun in the hand. Start handles only the costume;
 * the gun waits for ResetData, which sets the list, index and currentGun before UpdateGun applies
 * them to the mesh and the animator.
 */
#include "crowd/HeroEquipment.h"

#include "core/PlayerPrefsUtil.h"
#include "platform/log.h"

namespace ml {

void HeadHolderSlot::EquipItem(const std::string& itemName) {
  // Hiding the old costume before the search is what leaves the head bare when the new name is not
  // found.
  if (GameObject* shown = currentItem.get()) shown->SetActive(false);
  currentItem.reset();
  if (itemName.empty()) return;
  Transform* child = transform().Find(itemName);
  if (!child) {
    Debug::Log("HeadHolderSlot: no costume named ", itemName);
    return;
  }
  currentItem = child->gameObject();
  child->gameObject().SetActive(true);
}

void HeadHolderSlot::DeSelect() {
  for (int i = 1; i < transform().childCount(); ++i)
    transform().GetChild(i).gameObject().SetActive(false);
}

void HeroEquipment::Start() {
  if (HeadHolderSlot* head = headHolder.get())
    head->EquipItem(PlayerPrefsUtil::CurrentItemOutfit.get());
}

void HeroEquipment::ResetData() {
  const int L = PlayerPrefsUtil::ATKLevel;
  const int n = static_cast<int>(luxuryGuns.size());
  // Levels alternate between classic and luxury. With four luxury guns, level 1 is classic 0,
  // level 2 luxury 0, level 7 classic 3 and level 8 luxury 3; from 9 on it stays at luxury 3.
  if (L > 2 * n) {
    isLuxury = true;
    currentGunIndex = n - 1;
  } else {
    isLuxury = L % 2 == 0;
    currentGunIndex = (L - 1) / 2;
  }
  // A stored level below 1 (or no guns at all) would index before the first gun.
  if (currentGunIndex < 0) {
    Debug::Log("HeroEquipment: attack level ", L, " gives no gun; using the first");
    currentGunIndex = 0;
  }
  currentGun = static_cast<HeroGuns>(std::min(currentGunIndex, 3));
  UpdateGun();
}

void HeroEquipment::UpdateGun() {
  const std::vector<MeshPtr>& list = isLuxury ? luxuryGuns : classicGuns;
  Transform& self = transform();
  if (self.childCount() > 0) {
    Transform& model = self.GetChild(0);
    if (model.childCount() > 2)
      if (auto* holder = model.GetChild(2).gameObject().GetComponent<MeshRenderer>())
        if (currentGunIndex >= 0 && currentGunIndex < static_cast<int>(list.size()))
          holder->mesh = list[static_cast<size_t>(currentGunIndex)];
  }
  // Comes after currentGun is set, because HeroAnimator reads it back through CurrentGun.
  if (auto* anim = GetComponent<CharacterAnimator>()) anim->UpdateGun();
}

}  // namespace ml
