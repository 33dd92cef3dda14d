/*
 * Holds flags that AlliesController and AllyJumping write and AllyCollidingHandler reads before a
 * kill.
 */
#pragma once
// Per-character flags shared by movement, jumps and hazards.
#include "core/PlayerPrefsUtil.h"
#include "platform/scene.h"

namespace ml {

class AllyStatus : public Behaviour<AllyStatus> {
 public:
  bool invulnerable = false;
  bool jumping = false;
  Ref<GameObject> pumpkinHat;

  bool Invulnerable() const { return invulnerable; }
  void SetInvulnerable(bool v) { invulnerable = v; }
  bool Jumping() const { return jumping; }
  void SetJumping(bool v) { jumping = v; }

  void Start() override {
    // Decided once, at start: level 5 hides the hat, level 6 shows it.
    if (GameObject* hat = pumpkinHat.get()) hat->SetActive(PlayerPrefsUtil::Level >= 6);
  }
  // Points a clone at its own hat rather than the template's.
  void OnCloned(const CloneMap& map) override { map.Remap(pumpkinHat); }

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
