#pragma once
// The consolation screen after a death on the track. Placeholder: SetReward keeps the amounts and
// credits the coins at once; the fade and the counting lines are not built yet.
#include "platform/scene.h"

namespace ml {

class LosePanel : public Behaviour<LosePanel> {
 public:
  int bonuscoins = 0;
  int havestcoin = 0;
  int totalcoins = 0;
  int temp = 0;
  float duration = 2.f;

  /// Called by the screen flow before the panel is shown; credits both amounts at once.
  void SetReward(int bonus, int havesCoin);

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
