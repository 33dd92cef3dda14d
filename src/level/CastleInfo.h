#pragma once
// Markers of track templates whose behaviour lands later: the final-bonus chest and the key and
// gift pick-ups. (The castle itself is a BattleController.)
#include "platform/scene.h"

namespace ml {

/// Marks the final-bonus chest template that ends a chest track, until the chests land.
class FinalBonusSlot : public Behaviour<FinalBonusSlot> {
 protected:
  bool WantsFrameCalls() const override { return false; }
};

/// Marks a key or gift pick-up template, until the pick-ups land.
class TrackPickup : public Behaviour<TrackPickup> {
 public:
  bool isKey = true;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
