#pragma once
// A trigger volume in front of the castle: the first one a crowd member enters starts the
// pre-battle, the second the deployment. Each fires once per level.
#include "platform/scene.h"

namespace ml {

class EndgameDetector : public Behaviour<EndgameDetector> {
 public:
  bool prebattleTrigger = false;    // true: the pre-battle trigger; false: the battle trigger
  bool battleTrigger = false;       // scene-set, not read
  Ref<GameObject> allyCrowdAnchor;  // anchor of the ally rows, handed to the battle

  void OnTriggerEnter(Collider& other) override;
  void OnCloned(const CloneMap& map) override { map.Remap(allyCrowdAnchor); }

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
