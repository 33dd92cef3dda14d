#pragma once
// A trigger volume in front of the castle: the first one a crowd member enters starts the
// pre-battle, the second the deployment. Each fires once per level.
// A crowd that passes a volume between two physics steps, or above it in a jump, has crossed it
// all the same: once a member stands beyond the volume's far side the detector fires. The
// battle trigger runs a pre-battle that has not fired yet first, so the phases keep their order.
#include "platform/scene.h"

namespace ml {

class BoxCollider;

/// Whether a crowd member stands beyond the far (+z) side of `box`.
bool CrowdPassed(const BoxCollider& box);

class EndgameDetector : public Behaviour<EndgameDetector> {
 public:
  bool prebattleTrigger = false;    // true: the pre-battle trigger; false: the battle trigger
  bool battleTrigger = false;       // scene-set, not read
  Ref<GameObject> allyCrowdAnchor;  // anchor of the ally rows, handed to the battle
  // The battle trigger's pre-battle trigger, fired first when the crowd crossed both unseen.
  Ref<EndgameDetector> prebattleDetector;

  void OnTriggerEnter(Collider& other) override;
  void Update() override;
  void OnCloned(const CloneMap& map) override {
    map.Remap(allyCrowdAnchor);
    map.Remap(prebattleDetector);
  }

  /// Whether the volume can still fire.
  bool Armed() const;
  /// Whether a crowd member inside or beyond the volume now counts as an arrival: during the
  /// run only, before this trigger's phase has passed.
  bool CanFire() const;
  /// Switches the volume off and starts its phase, once.
  void Fire();
};

}  // namespace ml
