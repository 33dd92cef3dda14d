#pragma once
// The consolation screen after a death on the track: credits a small amount at once, fades in
// and counts it up. Its way back is one of the screen flow's back-to-menu buttons.
#include "platform/ui.h"

namespace ml {

class LosePanel : public Behaviour<LosePanel> {
 public:
  int bonuscoins = 0;
  int havestcoin = 0;
  int totalcoins = 0;
  int temp = 0;
  float duration = 2.f;
  Ref<GameObject> bonusCoinsText, totalCoinsText;
  Ref<CanvasGroup> canvasGroup;

  /// Called by the screen flow before the panel is shown; credits both amounts at once.
  void SetReward(int bonus, int havesCoin);
  void OnEnable() override;
  void OnCloned(const CloneMap& map) override {
    map.Remap(bonusCoinsText);
    map.Remap(totalCoinsText);
  }

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  Routine FadeThenCount();
};

}  // namespace ml
