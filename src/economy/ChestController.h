#pragma once
// One chest of the chest room. Layout of its object: child 0 the closed chest, child 1 the
// opening effect (the open chest and its glow), child 2 the coin reward (its second child shows
// the amount), child 3 the costume reward (its first child is the costume's picture).
// A chest pops in, bounces and spins when shown; a tap opens it once, while the room has keys.
#include <string>

#include "platform/ui.h"

namespace ml {

class ChestPanelController;

class ChestController : public Behaviour<ChestController> {
 public:
  bool canOpen = false;  // done appearing, not yet opened
  bool isOpen = false;   // opened; a chest opens once per room
  float scaleTime = 0.4f;
  float rotateTime = 1.f;
  float distance = 10.f;
  Ref<GameObject> OpenEffect;
  Ref<GameObject> chest;
  Ref<GameObject> reward;
  Ref<GameObject> item;
  int coinReward = 0;
  std::string itemName;
  Ref<GameObject> coinFX;  // template made under the chest as it opens; may be unset

  void Awake() override;
  /// The appearance: not tappable until its spin starts.
  void OnEnable() override;
  /// A tap: opens when it can and the room has a key left.
  void OnTap();
  /// The moment the lid opens: the reward is shown (it was credited at the tap).
  void OpenReward();
  void OnCloned(const CloneMap& map) override {
    map.Remap(OpenEffect);
    map.Remap(chest);
    map.Remap(reward);
    map.Remap(item);
  }

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  Routine Appear();
  Routine Open();
  Routine CoinBurst(float delay);
  void SetSpin(float degrees);
  ChestPanelController* Panel() const;
};

}  // namespace ml
