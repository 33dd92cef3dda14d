#pragma once
// Coins, keys, upgrade levels and costumes: loads itself from the store, writes back after every
// change, and keeps the menu's coin counter, key slots and upgrade buttons up to date. When no
// upgrade is affordable, the stat bought last is offered once more for a rewarded video.
// Amounts are held at the int limits: coins never go negative or wrap, a price never overflows.
#include <string>
#include <vector>

#include "platform/scene.h"

namespace ml {

class UIController;

/// One upgradable stat; value and price follow from the level.
struct Stats {
  int value = 10;
  int level = 1;
  int goldRequire = 100;
};

class PlayerStats : public Behaviour<PlayerStats> {
 public:
  static PlayerStats* Instance;
  int currentCoins = 0;
  int currentKeys = 0;
  int currentSurpriseGift = 0;
  int processGift = 0;
  Stats playerATK, playerDEF, playerCoinHavest;
  Ref<UIController> uIController;  // its menu widgets show coins, keys and upgrades
  std::string currentCostumeItem;
  std::string itemOwned;
  std::vector<std::string> itemsOwned;
  bool unlockAllItems = false;
  bool canWatchVideoToUpgrade = false;
  int currentStatUpgrade = 0;  // 0 none, 1 attack, 2 defence, 3 coin harvest; bought with coins
  std::string iconVideo = "Images/Video", iconCoin = "Images/Coin";

  void Awake() override;
  void Start() override;
  void OnDestroy() override {
    if (Instance == this) Instance = nullptr;
  }
  /// Reads costume, levels, coins and keys; recomputes the stats.
  void LoadData();
  /// Writes the three levels, the coins and the keys.
  void SaveData();
  /// Values and prices from the levels.
  void UpdateStatsInfo();
  /// Coins never below 0; coin counters, key slots and upgrade buttons follow.
  void UpdateDisplay();
  void UpdateCoinDisplay();
  /// Coins += value (held at the int limits), counted as earned, saved at once.
  void AddCoins(int value);
  /// Coins -= value when they suffice; false, and nothing changes, otherwise.
  bool SpendCoins(int value);
  /// One more key, at most 3; saved at once.
  void AddKey();
  void UpgradeATK() { Upgrade(1); }
  void UpgradeDEF() { Upgrade(2); }
  void UpgradeCoinHavest() { Upgrade(3); }
  /// The free upgrade's video outcome for stat 1..3: pays on AD_REWARD_OK while on offer.
  void OnUpgradeVideo(int stat, int state);
  /// Adds a costume to the owned list and makes it the stored worn costume (not yet worn).
  void CostumeUnlock(const std::string& name);
  std::vector<std::string> LoadItemOwned();
  /// True when the costume is NOT owned yet.
  bool CheckItem(const std::string& name) const;
  /// Wears `itemName` (stored as the worn costume), or takes the costume off with `deSelect`.
  void EquipCostume(const std::string& itemName, bool deSelect);
  Stats& StatOf(int stat);

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  void Upgrade(int stat);
  void UpgradeEffects(int stat);
  void BindButtons();
};

}  // namespace ml
