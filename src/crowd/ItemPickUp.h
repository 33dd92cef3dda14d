#pragma once
// Things lying on the track that the first crowd member running through collects, and the small
// user-interface pieces tied to them.
//   ItemPickUp         a key, a surprise box or a coin with a trigger collider
//   ItemToUI           an interface item that flies to its counter and disappears
// The key slot (KeyDisplay) and the surprise gift's box (GiftBoxController) live with the
// reward screens.
#include <string>

#include "economy/GiftBoxController.h"
#include "economy/KeyDisplay.h"
#include "platform/physics.h"

namespace ml {

enum class ItemType { Key = 0, Gift = 1, Coin = 2 };

class ItemPickUp : public Behaviour<ItemPickUp> {
 public:
  Ref<GameObject> glow;
  Ref<GameObject> key_GrabEffect;
  Ref<GameObject> mesh;
  ItemType itemType = ItemType::Coin;
  bool hasEnter = false;

  void OnTriggerEnter(Collider& other) override;
  /// Collects the item for the player (once).
  void Collect();
  void OnCloned(const CloneMap& map) override {
    map.Remap(glow);
    map.Remap(key_GrabEffect);
    map.Remap(mesh);
  }

 protected:
  bool WantsFrameCalls() const override { return false; }
};

class ItemToUI : public Behaviour<ItemToUI> {
 public:
  Ref<GameObject> posInUI;  // target anchor; the element tagged "Pos_Coin" when unset

  void OnEnable() override;
  /// Flies to posInUI over `timeTo` seconds, then destroys itself.
  void MoveToPosUI(float timeTo);
  void OnCloned(const CloneMap& map) override { map.Remap(posInUI); }

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
