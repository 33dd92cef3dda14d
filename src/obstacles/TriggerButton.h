#pragma once
// Trap buttons on the floor and the traps they start.
//   Obstacle_Trigger_Interface  a trap a button can start (ChangeTrapStatus)
//   TriggerButton               fires once: its own "ButtonClicked" animation, a sound, then its
//                               trap elements (usingScript) or the trap's animation controller
#include <vector>

#include "platform/animation.h"

namespace ml {

class Obstacle_Trigger_Interface : public Component {
 public:
  virtual void ChangeTrapStatus() {}

 protected:
  bool WantsFrameCalls() const override { return false; }
};

class TriggerButton : public Behaviour<TriggerButton> {
 public:
  int trapAnimatorIndex = -1;
  Ref<Animator> buttonAnimator;
  Ref<Animator> obstacleAnimator;
  std::vector<Ref<Obstacle_Trigger_Interface>> trapElements;
  bool usingScript = false;
  bool buttonEnabled = true;

  void Start() override;
  /// Presses the button: works the first time only.
  void OnButtonTriggered();
  void OnCloned(const CloneMap& map) override;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
