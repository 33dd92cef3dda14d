/*
 * Pays the end-of-level coins and plays the screen that shows them. SetReward must run before the
 * panel is enabled, because the animations read the amounts it stores. OnEnable starts Fade, which
 * hands over to Counting and SkipTimer running side by side. A video answers through OnVideo,
 * where isWatchAd stops those two from overwriting the paid total or bringing the skip button
 * back.
 */
#include "economy/CheckReward.h"

#include <algorithm>
#include <climits>

#include "economy/PlayerStats.h"
#include "economy/VideoToast.h"
#include "game/UIController.h"
#include "services/AdsHelper.h"
#include "services/AnalyticCommonParam.h"
#include "services/FIRhelper.h"

namespace ml {

// The sum is formed in 64 bits, where two ints cannot overflow, and only then clamped: INT_MAX + 1
// stays INT_MAX.
int SaturatingAdd(int a, int b) {
  return static_cast<int>(std::clamp<int64_t>(int64_t{a} + int64_t{b}, INT_MIN, INT_MAX));
}

int SaturatingMul(int a, int b) {
  return static_cast<int>(std::clamp<int64_t>(int64_t{a} * int64_t{b}, INT_MIN, INT_MAX));
}

// Double holds every int exactly, while float starts to skip integers above 16777216. The cast
// cuts toward zero, so (0, 25, 0.5) gives 12.
int LerpTrunc(int a, int b, float t) {
  const double k = std::clamp(static_cast<double>(t), 0.0, 1.0);
  return static_cast<int>(static_cast<double>(a) + (static_cast<double>(b) - a) * k);
}

namespace {
void SetText(const Ref<GameObject>& obj, const std::string& text) {
  if (GameObject* o = obj.get())
    if (auto* t = o->GetComponentInChildren<Text>(true)) t->text = text;
}
void SetFirstChildText(const Ref<GameObject>& obj, const std::string& text) {
  GameObject* o = obj.get();
  if (!o || o->transform().childCount() == 0) return;
  if (auto* t = o->transform().GetChild(0).gameObject().GetComponentInChildren<Text>(true))
    t->text = text;
}
}  // namespace

void CheckReward::SetReward(int bonus, int havest) {
  totalCoin = SaturatingAdd(bonus, havest);
  bonusCoin = bonus;
  havestCoin = havest;
  temp = static_cast<float>(bonus);
  SetText(bonusCoinDisplay, "+" + std::to_string(totalCoin));
  SetText(totalCoinDisplay, "+ 0");
  // With bonus 50 and harvest 20 the total is 70 and the offer 210, which comes on top of the 70
  // credited below.
  adRewardBonus = SaturatingMul(totalCoin, 3);
  SetFirstChildText(watchAdsButton, "+" + std::to_string(adRewardBonus));
  // Credited before any animation, so leaving the screen early loses nothing.
  if (PlayerStats::Instance) PlayerStats::Instance->AddCoins(totalCoin);
}

void CheckReward::OnEnable() {
  ++showing_;  // a video of an earlier showing pays nothing here
  isWatchAd = false;
  SetShown(continueButton, false);
  SetShown(skipButton, false);
  auto* group = GetComponent<CanvasGroup>();
  if (!group) group = &gameObject().AddComponent<CanvasGroup>();
  canvasGroup = Ref<CanvasGroup>(group);
  group->alpha = 0;
  StartCoroutine(Fade());
  SetShown(watchAdsButton, true);
  UIController::SetPressAction(watchAdsButton.get(), *this, [this] { WatchAdsToGetBonus(); });
}

Routine CheckReward::Fade() {
  float elapsed = 0;
  const float from = canvasGroup ? canvasGroup->alpha : 0.f;
  while (true) {
    elapsed += Time::deltaTime();
    if (CanvasGroup* g = canvasGroup.get())
      g->alpha = Mathf::Lerp(from, 1.f, duration > 0 ? elapsed / duration : 1.f);
    // Tested after the alpha is set, so the panel ends fully opaque, and a zero duration finishes
    // in the first pass.
    if (elapsed >= duration) break;
    co_await NextFrame();
  }
  StartCoroutine(Counting());
  StartCoroutine(SkipTimer());
}

// Runs for two seconds, but LerpTrunc clamps t at 1, so the numbers settle after one second and
// then hold. havestCoin serves as the running count here and loses the harvest it was given.
Routine CheckReward::Counting() {
  float t = 0;
  while (t < 2.f) {
    t += Time::deltaTime();
    havestCoin = LerpTrunc(0, totalCoin, t);
    const int upper = LerpTrunc(bonusCoin, 0, t);
    temp = static_cast<float>(upper);
    SetText(bonusCoinDisplay, "+" + std::to_string(upper));
    if (!isWatchAd) SetText(totalCoinDisplay, "+" + std::to_string(havestCoin));
    co_await NextFrame();
  }
}

Routine CheckReward::SkipTimer() {
  co_await Wait(2.f);
  if (!isWatchAd) SetShown(skipButton, true);
}

void CheckReward::WatchAdsToGetBonus() {
  FIRhelper::logEvent("watch_ad_to_get_coin");
  AdsHelper& ads = AdsHelper::Instance();
  if (!ads.isGift4Show(true)) {
    VideoToast::VideoRefused();
    return;
  }
  Ref<CheckReward> self(this);
  // Copied at the press, so OnVideo can compare the showing that asked with the one on screen when
  // the answer comes.
  const uint32_t showing = showing_;
  const int r = ads.showGift([self, showing](AD_State s) {
    if (CheckReward* c = self.get()) c->OnVideo(static_cast<int>(s), showing);
  });
  if (r == 0)
    AnalyticCommonParam::countGiftGetMoneyEndgame =
        SaturatingAdd(AnalyticCommonParam::countGiftGetMoneyEndgame, 1);
  else
    VideoToast::VideoRefused();
}

void CheckReward::OnVideo(int state, uint32_t showing) {
  if (state != static_cast<int>(AD_State::AD_REWARD_OK)) return;
  // Twice, or for a screen shown again since: paid already, or not this screen's video.
  if (isWatchAd || showing != showing_) return;
  isWatchAd = true;
  if (PlayerStats::Instance) PlayerStats::Instance->AddCoins(adRewardBonus);
  // Must follow the payment, as it turns the offer into the figure ShowPaid prints: 210 is
  // credited, then 210 + 70 = 280 is shown.
  adRewardBonus = SaturatingAdd(adRewardBonus, totalCoin);
  if (gameObject().activeInHierarchy()) StartCoroutine(ShowPaid());
  SetShown(continueButton, true);
  SetShown(skipButton, false);
  SetShown(watchAdsButton, false);
}

Routine CheckReward::ShowPaid() {
  co_await Wait(0.5f);
  SetText(totalCoinDisplay, "+" + std::to_string(adRewardBonus));
}

}  // namespace ml
