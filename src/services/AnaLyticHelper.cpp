#include "services/AnaLyticHelper.h"

#include "core/PlayerPrefsUtil.h"
#include "platform/analytics.h"
#include "platform/log.h"
#include "services/AnalyticCommonParam.h"

namespace ml {

const char* AnaLyticHelper::EventName(AdjustEventName e) {
  switch (e) {
    case AdjustEventName::Level_Fail: return "Level_Fail";
    case AdjustEventName::Level_Pass: return "Level_Pass";
    case AdjustEventName::Upgrade: return "Upgrade";
    case AdjustEventName::Show_ads: return "Show_ads";
    case AdjustEventName::Watch_ads: return "Watch_ads";
  }
  return "?";
}

void AnaLyticHelper::AdjustLog(AdjustEventName nameEvent, const Params& dicparam) {
  using A = AnalyticCommonParam;
  const int spent = A::spendMoneyUpgradeAtk + A::spendMoneyUpgradeLvMoney + A::spendMoneyUpgradeDef +
                    A::spendMoneyBuySkin;
  Params p = {
      {"Count_level_lose", std::to_string(A::levelLose)},
      {"Count_battle_lose", std::to_string(A::battleLose)},
      {"Count_show_full", std::to_string(A::countShowAdsFull)},
      {"Count_show_gift", std::to_string(A::countShowAdsGift)},
      {"day_return", std::to_string(A::dayReturn)},
      {"Count_gift_get_money_endgame", std::to_string(A::countGiftGetMoneyEndgame)},
      {"Count_gift_get_key", std::to_string(A::countGiftGetMoreKey)},
      {"Count_gift_get_box", std::to_string(A::countGiftGetMoreBox)},
      {"Count_gift_get_money_in_skin", std::to_string(A::countGiftGetMoneyInSkin)},
      {"Count_gift_upgrade", std::to_string(A::countGiftUpgrade)},
      {"Spend_money_upgrade_atk", std::to_string(A::spendMoneyUpgradeAtk)},
      {"Spend_money_lv_money", std::to_string(A::spendMoneyUpgradeLvMoney)},
      {"Spend_money_upgrade_def", std::to_string(A::spendMoneyUpgradeDef)},
      {"Spend_money_buy_skin", std::to_string(A::spendMoneyBuySkin)},
      {"Total_spend_moeny", std::to_string(spent)},
      {"Total_eran_money", std::to_string(A::totalEarnMoney)},
      {"Current_level", std::to_string(PlayerPrefsUtil::Level)},
      {"Current_momey", std::to_string(PlayerPrefsUtil::CurrentCoinPlayer)},
      {"Atk_lv", std::to_string(PlayerPrefsUtil::ATKLevel)},
      {"Def_lv", std::to_string(PlayerPrefsUtil::DEFLevel)},
      {"Coin_havest_lv", std::to_string(PlayerPrefsUtil::CoinHavestLevel)},
      {"gcm_key", PlayerPrefs::GetString("get_gcm_id", "")},
  };
  p.insert(p.end(), dicparam.begin(), dicparam.end());
  Analytics::Record("attribution", EventName(nameEvent), std::move(p));
  Debug::Log(std::string("attribution: ") + EventName(nameEvent));
}

}  // namespace ml
