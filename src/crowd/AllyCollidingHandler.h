#pragma once
// What a character's body does when it touches something during the run: obstacles kill it
// unless it is invulnerable, fragile obstacles kill it anyway, a boosting crowd smashes
// destroyable obstacles, trap buttons are pressed, enemy bullets make it bleed.
// Sits on the body-collider child (tag "NeutralStandardCollider") of every character.
#include "platform/physics.h"

namespace ml {

class AlliesController;
class BloodFXDelayer;

class AllyCollidingHandler : public Behaviour<AllyCollidingHandler> {
 public:
  Ref<GameObject> destructionFXPrefab;
  Ref<GameObject> bloodFx;  // carries a ParticleSystem
  Ref<AlliesController> alliesController;
  Ref<BloodFXDelayer> bloodFXDelayer;

  void Start() override;
  /// Obstacles and trap buttons, every physics step while overlapping.
  void OnTriggerStay(Collider& other) override;
  /// Fragile obstacles and enemy bullets, once per contact.
  void OnTriggerEnter(Collider& other) override;
  void OnCloned(const CloneMap& map) override { map.Remap(bloodFx); }

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  GameObject* Character() const;
  void SwitchOffBody();
  void Die(GameObject& character);
};

}  // namespace ml
