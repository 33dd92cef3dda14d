#pragma once
// Coins, keys, upgrade levels and costumes. Placeholder: reads and writes the stored values;
// the upgrade shop and its display come with the economy work.
#include <string>

#include "platform/scene.h"

namespace ml {

class PlayerStats : public Behaviour<PlayerStats> {
 public:
  static PlayerStats* Instance;
  int currentCoins = 0;
  int currentKeys = 0;
  int currentSurpriseGift = 0;
  std::string currentCostumeItem;

  void Awake() override;
  void OnDestroy() override {
    if (Instance == this) Instance = nullptr;
  }
  void SaveData();
  void UpdateDisplay() {}
  /// Coins += value, counted as earned, saved at once.
  void AddCoins(int value);
  /// One more key, at most 3; saved at once.
  void AddKey();
  void UpdateCoinDisplay() {}
  /// Adds a costume to the owned list and makes it the stored worn costume.
  void CostumeUnlock(const std::string& name);
  void EquipCostume(const std::string& itemName, bool deSelect);
  /// Value of the coin-harvest stat (100 x level).
  int CoinHarvestValue() const;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
