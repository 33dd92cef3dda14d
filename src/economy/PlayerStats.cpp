#include "economy/PlayerStats.h"

#include <algorithm>

#include "core/PlayerPrefsUtil.h"
#include "services/AnalyticCommonParam.h"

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

void PlayerStats::AddCoins(int value) {
  currentCoins += value;
  AnalyticCommonParam::totalEarnMoney = AnalyticCommonParam::totalEarnMoney + value;
  SaveData();
  UpdateCoinDisplay();
}

void PlayerStats::AddKey() {
  currentKeys = std::min(currentKeys + 1, 3);
  SaveData();
  UpdateDisplay();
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
