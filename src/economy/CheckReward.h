#pragma once
// The coin screen of the end-of-level panel: credits the amount at once, fades in, counts it up,
// and offers a rewarded video for three times the amount on top.
#include <cstdint>

#include "platform/ui.h"

namespace ml {

/// a + b held at the int limits.
int SaturatingAdd(int a, int b);
/// a × b held at the int limits.
int SaturatingMul(int a, int b);
/// Truncation of lerp(a, b, t), t clamped to [0, 1], exact for every int (computed in double).
int LerpTrunc(int a, int b, float t);

class CheckReward : public Behaviour<CheckReward> {
 public:
  Ref<GameObject> skipButton;      // its first child holds the caption
  Ref<GameObject> watchAdsButton;  // its first child holds the offer
  Ref<GameObject> continueButton;
  Ref<GameObject> winTitle;  // shown only on a win; switched by the screen flow
  Ref<GameObject> bonusCoinDisplay, totalCoinDisplay;  // upper and lower amount lines
  int bonusCoin = 0;
  float temp = 0.f;
  int havestCoin = 0;
  int totalCoin = 0;
  float duration = 2.f;
  int adRewardBonus = 0;
  Ref<CanvasGroup> canvasGroup;
  bool isWatchAd = false;

  /// Called by the screen flow before the panel is shown; credits both amounts at once.
  void SetReward(int bonusCoin, int havestCoin);
  void OnEnable() override;
  void WatchAdsToGetBonus();
  /// The video's outcome; pays on AD_REWARD_OK, once per showing.
  void OnVideo(int state, uint32_t showing);
  uint32_t showing() const { return showing_; }
  void OnCloned(const CloneMap& map) override {
    map.Remap(skipButton);
    map.Remap(watchAdsButton);
    map.Remap(continueButton);
    map.Remap(winTitle);
    map.Remap(bonusCoinDisplay);
    map.Remap(totalCoinDisplay);
  }

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  Routine Fade();
  Routine Counting();
  Routine SkipTimer();
  Routine ShowPaid();
  uint32_t showing_ = 0;
};

}  // namespace ml
