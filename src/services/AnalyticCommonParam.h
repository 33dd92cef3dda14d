#pragma once
// Counters reported with analytics events, each an int kept in the store.
#include "core/PlayerPrefsUtil.h"

namespace ml {

class AnalyticCommonParam {
 public:
  static AnalyticCommonParam* Instance;
  static inline const Pref<int> levelLose{"analy_pr_levelLose", 0};
  static inline const Pref<int> battleLose{"analy_pr_battleLose", 0};
  static inline const Pref<int> countShowAdsFull{"analy_pr_countShowAdsFull", 0};
  static inline const Pref<int> countShowAdsGift{"analy_pr_countShowAdsGift", 0};
  static inline const Pref<int> dayReturn{"analy_pr_dayReturn", 0};
  static inline const Pref<int> countPlayCurrLevel{"analy_pr_countPlayCurrLevel", 0};
  static inline const Pref<int> countGiftGetMoneyEndgame{"analy_pr_countGiftGetMoneyEndgame", 0};
  static inline const Pref<int> countGiftGetMoreKey{"analy_pr_countGiftGetMoreKey", 0};
  static inline const Pref<int> countGiftGetMoreBox{"analy_pr_countGiftGetMoreBox", 0};
  static inline const Pref<int> countGiftGetMoneyInSkin{"analy_pr_countGiftGetMoneyInSkin", 0};
  static inline const Pref<int> countGiftUpgrade{"analy_pr_countGiftUpgrade", 0};
  static inline const Pref<int> spendMoneyUpgradeAtk{"analy_pr_spendMoneyUpgradeAtk", 0};
  static inline const Pref<int> spendMoneyUpgradeLvMoney{"analy_pr_spendMoneyUpgradeLvMoney", 0};
  static inline const Pref<int> spendMoneyUpgradeDef{"analy_pr_spendMoneyUpgradeDef", 0};
  static inline const Pref<int> spendMoneyBuySkin{"analy_pr_spendMoneyBuySkin", 0};
  static inline const Pref<int> totalEarnMoney{"analy_pr_totalEarnMoney", 0};
};

}  // namespace ml
