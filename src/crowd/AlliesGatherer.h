#pragma once
// The rescue trigger of a waiting neutral: when a crowd member's body touches it, the neutral
// joins the crowd where it stands. Only crowd members' bodies reach it (layer rules of the scene).
#include "platform/physics.h"

namespace ml {

class AlliesController;

class AlliesGatherer : public Behaviour<AlliesGatherer> {
 public:
  Ref<GameObject> selfStandardCollider;  // the neutral's body collider
  Ref<AlliesController> alliesController;

  void OnTriggerEnter(Collider& other) override;
  /// Makes the neutral (this trigger's parent) a member of `crowd`.
  void AddSelfToCrowd(AlliesController& crowd);
  void OnCloned(const CloneMap& map) override { map.Remap(selfStandardCollider); }

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
