#pragma once
// The surprise gift's box: once a video has opened it, a tap hands out what is inside.
#include "platform/ui.h"

namespace ml {

class GiftBoxController : public Behaviour<GiftBoxController> {
 public:
  bool canOpen = false;  // set once the box's opening has played

  void Awake() override;
  /// Opens the surprise gift of the panel above (its parent), then hides the box.
  void OpenBox();

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
