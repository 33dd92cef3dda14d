#include "economy/PlayerStats.h"

#include <algorithm>

#include "core/PlayerPrefsUtil.h"
#include "crowd/AlliesController.h"
#include "crowd/HeroEquipment.h"
#include "game/GameMaster.h"
#include "game/UIController.h"
#include "services/AnalyticCommonParam.h"

namespace ml {

PlayerStats* PlayerStats::Instance = nullptr;

void PlayerStats::Awake() {
  Instance = this;
  LoadData();
}

void PlayerStats::LoadData() {
  currentCostumeItem = PlayerPrefsUtil::CurrentItemOutfit.get();
  playerATK.level = PlayerPrefsUtil::ATKLevel;
  playerDEF.level = PlayerPrefsUtil::DEFLevel;
  playerCoinHavest.level = PlayerPrefsUtil::CoinHavestLevel;
  currentCoins = PlayerPrefsUtil::CurrentCoinPlayer;
  currentKeys = PlayerPrefsUtil::CurrentKeyPlayer;
  itemsOwned = PlayerPrefsUtil::ItemsOwned();
  UpdateStatsInfo();
}

void PlayerStats::SaveData() {
  PlayerPrefsUtil::ATKLevel = playerATK.level;
  PlayerPrefsUtil::DEFLevel = playerDEF.level;
  PlayerPrefsUtil::CoinHavestLevel = playerCoinHavest.level;
  PlayerPrefsUtil::CurrentCoinPlayer = currentCoins;
  PlayerPrefsUtil::CurrentKeyPlayer = currentKeys;
}

void PlayerStats::UpdateStatsInfo() {
  playerATK.value = 10 * playerATK.level;
  playerATK.goldRequire = 200 * playerATK.level;
  playerDEF.value = 10 * playerDEF.level;
  playerDEF.goldRequire = 200 * playerDEF.level;
  playerCoinHavest.value = 100 * playerCoinHavest.level;
  playerCoinHavest.goldRequire = 200 * playerCoinHavest.level;
}

void PlayerStats::UpdateDisplay() {
  if (currentCoins < 0) currentCoins = 0;
  if (UIController* ui = uIController.get()) ui->DisplayCurrentKey();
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
  currentCostumeItem = name;
  PlayerPrefsUtil::CurrentItemOutfit = name;
  PlayerPrefsUtil::AddItemOwned(name);
  if (name == "head28") PlayerPrefsUtil::IsReceivedHalloweenGift = 1;
  itemsOwned = PlayerPrefsUtil::ItemsOwned();
}

void PlayerStats::EquipCostume(const std::string& itemName, bool deSelect) {
  currentCostumeItem = itemName;
  PlayerPrefsUtil::CurrentItemOutfit = itemName;
  // The hero is replaced at every new level, so its head slot is looked up each time.
  AlliesController* allies =
      GameMaster::Instance ? GameMaster::Instance->alliesController.get() : nullptr;
  if (!allies || allies->transform().childCount() == 0) return;
  auto* eq = allies->transform().GetChild(0).gameObject().GetComponent<HeroEquipment>();
  HeadHolderSlot* head = eq ? eq->headHolder.get() : nullptr;
  if (!head) return;
  if (deSelect)
    head->DeSelect();
  else
    head->EquipItem(itemName);
}

}  // namespace ml
