#pragma once
// Costume ownership as every reward screen reads it. The stored owned text ("ItemOwned") is the
// one truth: a costume won anywhere is written there first, before anything is shown, so a
// crash mid-animation never takes it back.
//   CostumeName      "head" + n
//   OwnedCostumes    the owned names, once each, in unlock order
//   IsCostumeOwned   by name; CheckItem is its negation (true: not owned yet)
//   UnlockAllItems   27 or more costumes owned
//   GrantCostume     owns it (once) and wears it, in the store and on the hero
//   SpendCoins       takes coins only when there are enough; never below 0
#include <string>
#include <string_view>
#include <vector>

namespace ml {

/// Costumes owned from which every reward offers coins instead.
inline constexpr int kAllItemsOwned = 27;

inline std::string CostumeName(int n) {
  return "head" + std::to_string(n);
}
/// The stored owned costumes, each name once (a damaged text may repeat a record).
std::vector<std::string> OwnedCostumes();
bool IsCostumeOwned(std::string_view name);
/// True when `name` is not owned yet.
inline bool CheckItem(std::string_view name) {
  return !IsCostumeOwned(name);
}
bool UnlockAllItems();
/// Records `name` as owned (never twice) and as the worn costume, then puts it on the hero.
/// An empty name is logged and ignored.
void GrantCostume(const std::string& name);
/// Coins -= price when the player has that many, saved at once; false (nothing spent) otherwise.
bool SpendCoins(int price);
/// Coins held now (0 without the player's stats).
int CurrentCoins();

}  // namespace ml
