/*
 * Adds up and updates the stored counters without integer wrap, and keeps one published component.
 */
#include "services/AnalyticCommonParam.h"

#include <algorithm>
#include <climits>

namespace ml {

AnalyticCommonParam* AnalyticCommonParam::Instance = nullptr;

long long AnalyticCommonParam::totalSpendMoney() {
  // Widening the first term makes each later addition 64-bit as well.
  return static_cast<long long>(spendMoneyUpgradeAtk) + spendMoneyUpgradeLvMoney +
         spendMoneyUpgradeDef + spendMoneyBuySkin;
}

void AnalyticCommonParam::Add(const IntPref& counter, long long amount) {
  // The sum is 64-bit before clamping: INT_MAX - 1 plus 5 is stored as INT_MAX.
  counter = static_cast<int>(std::clamp<long long>(counter.get() + amount, INT_MIN, INT_MAX));
}

void AnalyticCommonParam::Awake() {
  if (Instance && Instance != this) {
    scene().Destroy(*this);
    return;
  }
  Instance = this;
}

void AnalyticCommonParam::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

}  // namespace ml
