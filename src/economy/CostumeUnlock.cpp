/*
 * Keeps costume ownership, the worn costume and coin spending in step between PlayerPrefsUtil and
 * the live PlayerStats. Ownership is read from the store on each call, so the checks need no
 * PlayerStats, while spending does.
 */
#include "economy/CostumeUnlock.h"

#include <algorithm>

#include "core/PlayerPrefsUtil.h"
#include "economy/PlayerStats.h"
#include "platform/log.h"

namespace ml {

std::vector<std::string> OwnedCostumes() {
  std::vector<std::string> out;
  for (std::string& n : PlayerPrefsUtil::ItemsOwned())
    if (!n.empty() && std::find(out.begin(), out.end(), n) == out.end())
      out.push_back(std::move(n));
  return out;
}

bool IsCostumeOwned(std::string_view name) {
  for (const std::string& n : PlayerPrefsUtil::ItemsOwned())
    if (n == name) return true;
  return false;
}

bool UnlockAllItems() {
  // Counts distinct names, so a repeated record can't bring the limit closer.
  return static_cast<int>(OwnedCostumes().size()) >= kAllItemsOwned;
}

void GrantCostume(const std::string& name) {
  if (name.empty()) {
    Debug::LogWarning("GrantCostume: no costume named; nothing granted");
    return;
  }
  PlayerStats* stats = PlayerStats::Instance;
  // A costume already owned is not recorded again, but it is still put on below.
  if (!IsCostumeOwned(name)) {
    if (stats)
      stats->CostumeUnlock(name);
    else
      PlayerPrefsUtil::AddItemOwned(name);
  }
  PlayerPrefsUtil::CurrentItemOutfit = name;
  if (name == "head28") PlayerPrefsUtil::IsReceivedHalloweenGift = 1;
  if (stats) {
    // The live list is refreshed from the store before the costume is equipped.
    stats->itemsOwned = PlayerPrefsUtil::ItemsOwned();
    stats->EquipCostume(name, false);
  }
}

bool SpendCoins(int price) {
  PlayerStats* stats = PlayerStats::Instance;
  // A negative price would add coins, so it is refused; a price equal to the balance leaves 0.
  if (!stats || price < 0 || stats->currentCoins < price) return false;
  stats->currentCoins -= price;
  stats->SaveData();
  stats->UpdateDisplay();
  return true;
}

int CurrentCoins() {
  return PlayerStats::Instance ? PlayerStats::Instance->currentCoins : 0;
}

}  // namespace ml
