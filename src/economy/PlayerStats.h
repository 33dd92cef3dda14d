#pragma once
// Coins, keys, upgrade levels and costumes. Placeholder: loads and saves the stored values, derives
// the three stats from their levels, refreshes the key slots and wears costumes; the upgrade shop,
// the menu widgets and the free upgrade by video come with the economy work.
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
  Stats playerATK, playerDEF, playerCoinHavest;
  Ref<UIController> uIController;  // its key slots show the keys
  std::string currentCostumeItem;
  std::vector<std::string> itemsOwned;

  void Awake() override;
  void OnDestroy() override {
    if (Instance == this) Instance = nullptr;
  }
  /// Reads costume, levels, coins and keys; recomputes the stats.
  void LoadData();
  /// Writes the three levels, the coins and the keys.
  void SaveData();
  /// Values and prices from the levels.
  void UpdateStatsInfo();
  /// Coins never below 0; the key slots follow the keys.
  void UpdateDisplay();
  /// Coins += value, counted as earned, saved at once.
  void AddCoins(int value);
  /// One more key, at most 3; saved at once.
  void AddKey();
  void UpdateCoinDisplay() {}
  /// Adds a costume to the owned list and makes it the stored worn costume (not yet worn).
  void CostumeUnlock(const std::string& name);
  /// Wears `itemName` (stored as the worn costume), or takes the costume off with `deSelect`.
  void EquipCostume(const std::string& itemName, bool deSelect);

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
