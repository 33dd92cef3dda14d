#pragma once
// A character thrown up by a jump pad: a ballistic flight above the track surface (y = 0)
// during which it cannot be killed. Its x and z stay with the crowd's motion.
#include "platform/scene.h"

namespace ml {

class AllyStatus;
class CharacterAnimator;

class AllyJumping : public Behaviour<AllyJumping> {
 public:
  Ref<AllyStatus> allyStatus;
  Ref<CharacterAnimator> selfAnimator;
  bool isJumping = false;
  float jumpingTime = 0;           // seconds since take-off
  float startJumpingSpeed = 30.f;  // units per second upward at take-off

  void Start() override;
  /// Takes off now (again, when already in the air). Switches the component on: it switches
  /// itself off on the ground, so a crowd that is not jumping costs no frame calls.
  void Jump();
  void Update() override;
  void OnCloned(const CloneMap& map) override;
};

}  // namespace ml
