#pragma once
// A rocket of the castle's heavy guns: climbs away from the muzzle, dives on its target,
// explodes and is gone a second later. Not pooled: one object per shot.
#include "platform/scene.h"

namespace ml {

class RocketController : public Behaviour<RocketController> {
 public:
  Ref<GameObject> explosion;  // particle effect
  Ref<GameObject> bullet;     // the visible rocket

  /// Flies to `target`, first up and away along `firePoint` (a direction, not a position).
  void Move(const Vector3& target, const Vector3& firePoint);

  void OnCloned(const CloneMap& map) override {
    map.Remap(explosion);
    map.Remap(bullet);
  }

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  void Dive(const Vector3& target);
  void Explode();
};

}  // namespace ml
