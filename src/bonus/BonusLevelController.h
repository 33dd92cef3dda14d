#pragma once
// The wave-defence bonus level, carried by its map module. Placeholder: marks the map so the
// play cycle can tell it apart; the waves and fighters come with the bonus-level work.
#include "platform/scene.h"

namespace ml {

class BonusLevelController : public Behaviour<BonusLevelController> {
 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
