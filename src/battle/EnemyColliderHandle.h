#pragma once
// The hit trigger of an enemy body: an ally bullet that enters it is spent here, with a blood
// spurt when the scene's limiter allows one.
#include "platform/physics.h"

namespace ml {

class BloodFXDelayer;

class EnemyColliderHandle : public Behaviour<EnemyColliderHandle> {
 public:
  Ref<GameObject> bloodFX;             // particle effect
  Ref<BloodFXDelayer> bloodFXDelayer;  // taken from the game master's object on the first frame
  Ref<Collider> hitCollider;           // the trigger on this object

  /// Switches the hit trigger on or off (the pool switches it on, a death off).
  void SetColliderEnabled(bool on);

  void Awake() override;
  void Start() override;
  /// A body handed out again by its pool can be hit again.
  void OnEnable() override { SetColliderEnabled(true); }
  void OnTriggerEnter(Collider& other) override;
  void OnCloned(const CloneMap& map) override {
    map.Remap(bloodFX);
    map.Remap(hitCollider);
  }

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
