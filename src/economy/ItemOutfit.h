#pragma once
// One costume of the outfit shop. Layout of its object: child 0 the lock cover, child 1 the
// unlocked face (its image is the selection background, its first child the costume's picture),
// child 2 the highlight frame. The costume's name is the name of that picture.
#include <string>

#include "platform/ui.h"

namespace ml {

class ItemOutfit : public Behaviour<ItemOutfit> {
 public:
  bool isUnlocked = false;  // owned; preset on the no-costume item
  Ref<GameObject> hightLightItem;
  Ref<GameObject> itemUnlocked;
  Ref<GameObject> itemLocked;
  bool isSelecting = false;
  bool defaultHead = false;  // stands for wearing no costume
  bool placeholder = false;  // an empty slot of the last page: never bought, never worn

  void Awake() override;
  void OnEnable() override;
  /// Hides the lock cover and shows the unlocked face.
  void Unlock();
  /// "SkinSelect", and the highlight frame for 0.2 s.
  void HightLightItem();
  void SelectItem();
  void DeSelect();
  /// The costume's name: the picture's name after its last "/"; "" for the no-costume item.
  std::string GetItemName() const;
  /// A tap: wears the costume (or none), ignored while locked.
  void OnTap();
  void OnCloned(const CloneMap& map) override {
    map.Remap(hightLightItem);
    map.Remap(itemUnlocked);
    map.Remap(itemLocked);
  }

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  Routine HideHighlight();
  void SetFace(const char* sprite);
};

}  // namespace ml
