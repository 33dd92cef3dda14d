#pragma once
// Colour theme of each level. Placeholder: the palettes come with the bonus-level work; until then
// ResetColorPalette only counts its calls.
#include "platform/scene.h"

namespace ml {

class ThemesController : public Behaviour<ThemesController> {
 public:
  void ResetColorPalette() { ++resetCount; }
  int resetCount = 0;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
