#pragma once
// The king thrown out of the castle after a win: pushed by physics on his first frame, with a
// landing effect each time he touches the ground, up to playTimes.
//   KingDeathFX      on the king's root
//   KingLandingRelay on the pushed body, whose triggers are the king's: hands their contacts on
#include "platform/physics.h"
#include "platform/render.h"

namespace ml {

class KingDeathFX : public Behaviour<KingDeathFX> {
 public:
  Vector3 direction{0, 1, -1};
  float force = 10.f;
  Ref<GameObject> deathFXPrefab;
  MaterialPtr king1;
  int playTimes = 1;
  int playedTimes = 0;

  void Start() override;
  void OnTriggerEnter(Collider& other) override;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

class KingLandingRelay : public Behaviour<KingLandingRelay> {
 public:
  void OnTriggerEnter(Collider& other) override;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
