#pragma once
// The chest room: nine closed chests, one of which may hold a costume and the others coins.
// Entering spends the player's three keys; each key opens one chest of the player's choice, and
// a video gives two more while two or more chests are left.
// Layout: the panel's children are the chests, each with a ChestController.
#include <string>
#include <vector>

#include "platform/ui.h"
#include "services/AdsHelper.h"

namespace ml {

class ChestController;

class ChestPanelController : public Behaviour<ChestPanelController> {
 public:
  Ref<GameObject> keysDisplay;  // three KeyDisplay slots
  Ref<GameObject> skipButton, getMoreKeysButton, continueButton;
  Ref<GameObject> coinDisplay;  // the coins held, in a Text in its subtree
  float time = 0.1f;
  bool end = false;
  int currentkey = 0;
  int currentChest = 0;
  int itemPosition = -1;
  std::string itemReward;

  /// Opening the room: the rewards are drawn and the chests appear one by one.
  void OnEnable() override;
  /// After each opening: the end choice once the keys run out.
  void UpdateDisplayPanelChest();
  void DisplayCurrentKey();
  /// Credits one chest: coins (also 0) and, when named, the costume.
  void TotalReward(int coinReward, const std::string& modelName);
  void WatchAdToGetMoreKeys();
  /// What the more-keys video reports; two keys on AD_REWARD_OK only.
  void OnMoreKeysVideo(AD_State state);
  std::vector<ChestController*> Chests() const;

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  Routine ShowChest(int index, float delay);
  void ShowCoins();
};

}  // namespace ml
