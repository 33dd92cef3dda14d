#pragma once
// The bonus gift after the end-of-level reward: a bar that grows by 20 % per showing; at 100 % a
// video takes the costume on offer (coins once every costume is owned).
#include <string>

#include "platform/ui.h"
#include "services/AdsHelper.h"

namespace ml {

class BonusGiftPanel : public Behaviour<BonusGiftPanel> {
 public:
  Ref<GameObject> processItem;  // child 0 the fill image, child 1 the percentage text
  Ref<GameObject> continueButton, skipButton, watchAdsButton;
  Ref<GameObject> giftIcon;  // the costume's picture; its parent is the costume frame
  Ref<GameObject> coinEarn;  // the coin offer; its second child is the amount
  Ref<GameObject> hint;      // a line under the title: what the bar is for, then what to do
  int currentProcessValue = 0;
  std::string currentGiftIcon;
  float processValue = 0;
  int count4ranitem = 0;

  /// Each showing: the offer, one step of the bar, then the choice.
  void OnEnable() override;
  void WatchAdToGetItem();
  /// What the video reports; pays on AD_REWARD_OK only.
  void OnItemVideo(AD_State state);
  /// Coins offered once every costume is owned: three times the coin harvest.
  static int CoinOffer();

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  Routine Progress();
  void ShowProgress();
  GameObject* Frame() const;
  void Hint(const std::string& text);
};

}  // namespace ml
