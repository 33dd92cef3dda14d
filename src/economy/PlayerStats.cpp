#include "economy/PlayerStats.h"

#include "core/PlayerPrefsUtil.h"

namespace ml {

PlayerStats* PlayerStats::Instance = nullptr;

void PlayerStats::Awake() {
  Instance = this;
  currentCoins = PlayerPrefsUtil::CurrentCoinPlayer;
  currentKeys = PlayerPrefsUtil::CurrentKeyPlayer;
  currentCostumeItem = PlayerPrefsUtil::CurrentItemOutfit.get();
}

void PlayerStats::SaveData() {
  PlayerPrefsUtil::CurrentCoinPlayer = currentCoins;
  PlayerPrefsUtil::CurrentKeyPlayer = currentKeys;
}

void PlayerStats::CostumeUnlock(const std::string& name) {
  PlayerPrefsUtil::AddItemOwned(name);
  PlayerPrefsUtil::CurrentItemOutfit = name;
  currentCostumeItem = name;
}

void PlayerStats::EquipCostume(const std::string& itemName, bool /*deSelect*/) {
  currentCostumeItem = itemName;
}

int PlayerStats::CoinHarvestValue() const { return 100 * PlayerPrefsUtil::CoinHavestLevel; }

}  // namespace ml
