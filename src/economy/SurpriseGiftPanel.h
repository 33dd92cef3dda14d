#pragma once
// The surprise gift, shown when a surprise box was picked up on the track: a video opens the box,
// and a tap on it gives a costume or a large coin amount. Without a video the skip button comes
// after 2 s.
#include <string>

#include "platform/ui.h"
#include "services/AdsHelper.h"

namespace ml {

class SurpriseGiftPanel : public Behaviour<SurpriseGiftPanel> {
 public:
  Ref<GameObject> giftBox;  // carries a GiftBoxController
  Ref<GameObject> skipButton, continueButton;
  Ref<GameObject> WatchAds;
  Ref<GameObject> textReward;  // coin amount
  Ref<GameObject> itemReward;  // costume picture; its parent is the costume frame
  Ref<GameObject> hint;        // "tap the box" once it can be opened
  int coinReward = 0;
  std::string iconReward;
  bool isOpenGift = false;
  bool opened = false;  // the box gave its reward

  void OnEnable() override;
  void WatchAdsToOpenGift();
  /// What the video reports; opens the box on AD_REWARD_OK only.
  void OnOpenVideo(AD_State state);
  /// The box tapped: a costume (29 in 100, while the gift may give one) or coins.
  void OpenBox();

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  Routine ShowSkipLater();
  GameObject* Frame() const;
};

}  // namespace ml
