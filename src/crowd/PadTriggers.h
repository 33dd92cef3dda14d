#pragma once
// Pads on the track that act on crowd members running over them.
//   BoostingTrigger  (child of a boost pad) starts or extends the crowd's boost
//   JumperTrigger    (on a jump pad) throws every member that enters into a jump
#include "platform/physics.h"

namespace ml {

class BoostingTrigger : public Behaviour<BoostingTrigger> {
 public:
  Ref<GameObject> grapFX;  // the pad's pick-up effect

  void OnTriggerEnter(Collider& other) override;
  void OnCloned(const CloneMap& map) override { map.Remap(grapFX); }

 protected:
  bool WantsFrameCalls() const override { return false; }
};

class JumperTrigger : public Behaviour<JumperTrigger> {
 public:
  bool isTrigged = false;  // the pad's sound has played

  void OnTriggerEnter(Collider& other) override;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
