#pragma once
// Which screen panel is visible: menu and start panel, in-game screen, settings and outfit pages,
// end-of-level panel, lose panel, gifts and chest room. Opening the menu prepares the next level.
#include <vector>

#include "platform/ui.h"

namespace ml {

class UIController : public Behaviour<UIController> {
 public:
  static UIController* Instance;

  Ref<GameObject> panelStart, menuUI, ingameUI, settingOption, outfitMenu, winPanel, losePanel,
      bonusGiftPanel, surpriseGift, chestRewardPanel, ratingPanel, halloweenGiftPopup;
  Ref<GameObject> settingButton, outfitButton, continueBtn, noThanksBtn, closeRatingPanelBtn,
      btnSpawnAlly;
  std::vector<Ref<GameObject>> backToMenuButton;
  Ref<GameObject> levelDisplay;     // carries a Text
  Ref<GameObject> processLevelBar;  // its first child carries the fill Image
  Ref<GameObject> keysDisplay;      // children 0..2 are the key slots
  Ref<GameObject> tutorial, tutorialBonusLevel;
  // Menu widgets driven by the stats and upgrades.
  Ref<GameObject> upgradeATKbutton, upgradeDEFbutton, upgradeCoinHavest, upgradeATKbuttonDisable,
      upgradeDEFbuttonDisable, upgradeCoinbuttonDisable, notificationUpgradeATK,
      notificationUpgradeDEF, notificationUpgradeCOIN, upgradeATKFX, upgradeDEFFX, upgradeCOINFX,
      coinDisplay, coinDisplayShop;
  bool isWait4NewPlay = false;

  void Awake() override;
  void Start() override;
  void OnDestroy() override {
    if (Instance == this) Instance = nullptr;
  }

  void OpenMenuUI(bool isStart);
  void OpenIngameUI();
  void OpenEndGamePanel(bool isWin, bool isBonus);
  void OnGameOver();
  void DisplayCurrentKey();
  void OpenSettingOptions();
  void OpenOutfitMenu();
  void CloseRatingPanel();
  void OpenBonusGiftWithAd();
  void OpenBonusGift();
  void OpenChestRewardUI();
  void OnGameStart() {}
  void setSafeArea();

  /// Sets a button's press action (fires when the finger goes down on it) on behalf of `owner`:
  /// once the owner is destroyed the press does nothing. A null button is ignored.
  static void SetPressAction(GameObject* button, const Object& owner, std::function<void()> action);

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  Routine WaitNewPlay();
};

/// Makes room at the top of the screen for the device's status bar, once, on its first frame:
/// the upgrade group and the menu hint move to fixed heights, the key slots, end-game and outfit
/// roots shrink from the top, and the progress bar, level label, coin counter, coin-animation
/// anchor and settings button move down.
class UiForAndroid : public Behaviour<UiForAndroid> {
 public:
  Ref<GameObject> groupBtUpdate, tuttran, ingameKeys, ingameSlidebar, txtlevel, imgCoin,
      posCoin4Ani, btsetting, engame, outfit;
  /// Further top elements of the scene that move down with them.
  std::vector<Ref<GameObject>> alsoDown;
  float roomTop = 0;  // reference units made free at the top (t), 0 before the first frame

  void Start() override;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

/// Shows or hides a referenced object, ignoring unset references.
void SetShown(const Ref<GameObject>& obj, bool shown);

}  // namespace ml
