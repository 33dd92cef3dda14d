#pragma once
// Counters reported with analytics events, each an int kept in the store ("analy_pr_" keys).
// The component publishes Instance; the counters themselves are static and need no instance.
#include "core/PlayerPrefsUtil.h"
#include "platform/scene.h"

namespace ml {

class AnalyticCommonParam : public Behaviour<AnalyticCommonParam> {
 public:
  static AnalyticCommonParam* Instance;
  static inline const Pref<int> levelLose{"analy_pr_levelLose", 0};
  static inline const Pref<int> battleLose{"analy_pr_battleLose", 0};
  static inline const Pref<int> countShowAdsFull{"analy_pr_countShowAdsFull", 0};
  static inline const Pref<int> countShowAdsGift{"analy_pr_countShowAdsGift", 0};
  /// Read only: the ad layer's daily reset keeps it.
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
  /// The four spend counters added up (in 64 bits: each may be near the int limit).
  static long long totalSpendMoney();
  /// Adds `amount` to a counter, held at the int limits instead of wrapping.
  static void Add(const Pref<int>& counter, long long amount);

  void Awake() override;
  void OnDestroy() override;
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
