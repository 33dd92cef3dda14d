/*
 * Pays the consolation coins and then plays them back as two moving numbers. SetReward has to run
 * before the panel is enabled, because OnEnable starts the coroutine that reads totalcoins. The
 * animation only changes texts and display fields; the balance is not touched again.
 */
#include "economy/LosePanel.h"

#include "economy/CheckReward.h"
#include "economy/PlayerStats.h"

namespace ml {

namespace {
void SetText(const Ref<GameObject>& obj, const std::string& text) {
  if (GameObject* o = obj.get())
    if (auto* t = o->GetComponentInChildren<Text>(true)) t->text = text;
}
}  // namespace

void LosePanel::SetReward(int bonus, int havesCoin) {
  totalcoins = SaturatingAdd(bonus, havesCoin);
  bonuscoins = bonus;
  havestcoin = havesCoin;
  temp = bonus;
  SetText(bonusCoinsText, "+" + std::to_string(totalcoins));
  SetText(totalCoinsText, "+0");
  // Credited before any animation, so closing the panel early loses nothing. Example: 50 and 30
  // give "+80" and one AddCoins(80).
  if (PlayerStats::Instance) PlayerStats::Instance->AddCoins(totalcoins);
}

void LosePanel::OnEnable() {
  auto* group = GetComponent<CanvasGroup>();
  if (!group) group = &gameObject().AddComponent<CanvasGroup>();
  canvasGroup = Ref<CanvasGroup>(group);
  group->alpha = 0;
  StartCoroutine(FadeThenCount());
}

Routine LosePanel::FadeThenCount() {
  float elapsed = 0;
  while (true) {
    elapsed += Time::deltaTime();
    if (CanvasGroup* g = canvasGroup.get())
      g->alpha = Mathf::Lerp(0.f, 1.f, duration > 0 ? elapsed / duration : 1.f);
    if (elapsed >= duration) break;
    co_await NextFrame();
  }
  // The upper line counts down from the whole amount, the lower one up to it.
  float t = 0;
  while (t < 2.f) {
    t += Time::deltaTime();
    const int lower = LerpTrunc(0, totalcoins, t);
    const int upper = LerpTrunc(totalcoins, 0, t);
    // From here havestcoin and temp follow the running numbers and no longer hold the amounts from
    // SetReward.
    havestcoin = lower;
    temp = upper;
    SetText(bonusCoinsText, "+" + std::to_string(upper));
    SetText(totalCoinsText, "+" + std::to_string(lower));
    co_await NextFrame();
  }
}

}  // namespace ml
