/*
 * Turns an event and the stored counters into one parameter list and passes it to the attribution
 * layer. AdjustLog looks up the event's token, takes a fresh snapshot from CommonParams, appends
 * the caller's pairs and sends the result. No state is kept here, so a counter must be updated
 * before the call if the event is to carry its new value.
 */
#include "services/AnaLyticHelper.h"

#include "core/PlayerPrefsUtil.h"
#include "platform/attribution.h"
#include "platform/log.h"
#include "services/AnalyticCommonParam.h"
#include "services/ServiceSettings.h"

namespace ml {

const char* AnaLyticHelper::EventName(AdjustEventName e) {
  switch (e) {
    case AdjustEventName::Level_Fail:
      return "Level_Fail";
    case AdjustEventName::Level_Pass:
      return "Level_Pass";
    case AdjustEventName::Upgrade:
      return "Upgrade";
    case AdjustEventName::Show_ads:
      return "Show_ads";
    case AdjustEventName::Watch_ads:
      return "Watch_ads";
  }
  // Reached by a value outside the enum, such as a cast integer; the result is never null, so it
  // can go straight to the log.
  return "?";
}

AnaLyticHelper::Params AnaLyticHelper::CommonParams() {
  using A = AnalyticCommonParam;
  // Taking long long lets the same lambda serve the int counters and the 64-bit spending total.
  auto n = [](long long v) { return std::to_string(v); };
  return {
      {"Count_level_lose", n(A::levelLose)},
      {"Count_battle_lose", n(A::battleLose)},
      {"Count_show_full", n(A::countShowAdsFull)},
      {"Count_show_gift", n(A::countShowAdsGift)},
      {"day_return", n(A::dayReturn)},
      {"Count_gift_get_money_endgame", n(A::countGiftGetMoneyEndgame)},
      {"Count_gift_get_key", n(A::countGiftGetMoreKey)},
      {"Count_gift_get_box", n(A::countGiftGetMoreBox)},
      {"Count_gift_get_money_in_skin", n(A::countGiftGetMoneyInSkin)},
      {"Count_gift_upgrade", n(A::countGiftUpgrade)},
      {"Spend_money_upgrade_atk", n(A::spendMoneyUpgradeAtk)},
      {"Spend_money_lv_money", n(A::spendMoneyUpgradeLvMoney)},
      {"Spend_money_upgrade_def", n(A::spendMoneyUpgradeDef)},
      {"Spend_money_buy_skin", n(A::spendMoneyBuySkin)},
      {"Total_spend_moeny", n(A::totalSpendMoney())},
      {"Total_eran_money", n(A::totalEarnMoney)},
      {"Current_level", n(PlayerPrefsUtil::Level)},
      {"Current_momey", n(PlayerPrefsUtil::CurrentCoinPlayer)},
      {"Atk_lv", n(PlayerPrefsUtil::ATKLevel)},
      {"Def_lv", n(PlayerPrefsUtil::DEFLevel)},
      {"Coin_havest_lv", n(PlayerPrefsUtil::CoinHavestLevel)},
      {"gcm_key", PlayerPrefs::GetString("get_gcm_id", "")},
  };
}

void AnaLyticHelper::AdjustLog(AdjustEventName nameEvent, const Params& dicparam) {
  const std::string token = ServiceSettings::EventToken(nameEvent);
  Params p = CommonParams();
  // Keys are not merged: if the caller passes "Current_level" too, the list holds both pairs, the
  // common one first.
  p.insert(p.end(), dicparam.begin(), dicparam.end());
  Attribution::TrackEvent(token, std::move(p));
  Debug::Log("attribution: ", EventName(nameEvent), " token ", token);
}

}  // namespace ml
