#pragma once
// The lone gunmen on the track: a gunman's trigger meets the crowd, one member walks out to face
// him, both shoot, and both fall a second later.
//   GunFightDetector    the trigger in front of a gunman (a child of the gunman's body)
//   AllyFightingHandler on the crowd's root: pairs each challenger with its gunman, in order
#include <deque>

#include "platform/physics.h"

namespace ml {

class AlliesController;
class AllyFightingHandler;

class GunFightDetector : public Behaviour<GunFightDetector> {
 public:
  Ref<AlliesController> alliesController;    // taken from the crowd that enters
  Ref<AllyFightingHandler> gunFightHandler;  // taken from the crowd that enters
  bool ready = true;                         // until a fight started

  void OnTriggerEnter(Collider& other) override;

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  Routine EndSelf();
  bool ending_ = false;
};

class AllyFightingHandler : public Behaviour<AllyFightingHandler> {
 public:
  Ref<AlliesController> alliesController;
  std::deque<Ref<GameObject>> triggeredAllies;   // waiting to shoot, first in first out
  std::deque<Ref<GameObject>> triggeredEnemies;  // their opponents, in the same order

  /// `ally` leaves the crowd and walks out to shoot it out with `opponent`.
  void OnGunFightDetected(GameObject& opponent, GameObject& ally);

  void Awake() override;

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  void OnFacing();
  Routine Duel(Ref<GameObject> ally, Ref<GameObject> opponent);
};

}  // namespace ml
