#pragma once
// The coin screen of the end-of-level panel. Placeholder: SetReward keeps the amounts and credits
// the base coins at once; the fade, the counting lines and the video offer are not built yet.
#include "platform/scene.h"

namespace ml {

class CheckReward : public Behaviour<CheckReward> {
 public:
  Ref<GameObject> skipButton;
  Ref<GameObject> watchAdsButton;
  Ref<GameObject> continueButton;
  Ref<GameObject> winTitle;  // shown only on a win; switched by the screen flow
  int bonusCoin = 0;
  float temp = 0.f;
  int havestCoin = 0;
  int totalCoin = 0;
  float duration = 2.f;
  int adRewardBonus = 0;
  bool isWatchAd = false;

  /// Called by the screen flow before the panel is shown; credits both amounts at once.
  void SetReward(int bonusCoin, int havestCoin);
  void OnCloned(const CloneMap& map) override {
    map.Remap(skipButton);
    map.Remap(watchAdsButton);
    map.Remap(continueButton);
    map.Remap(winTitle);
  }

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
