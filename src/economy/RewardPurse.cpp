#include "economy/RewardPurse.h"

#include <algorithm>
#include <string>

#include "economy/PlayerStats.h"
#include "platform/tween.h"
#include "platform/ui_build.h"

namespace ml {

namespace {

long long Coins() {
  return PlayerStats::Instance ? PlayerStats::Instance->currentCoins : 0;
}

void Show(const Ref<GameObject>& amount, long long coins) {
  if (GameObject* a = amount.get())
    if (auto* t = a->GetComponentInChildren<Text>(true)) t->text = std::to_string(coins);
}

}  // namespace

void RewardPurse::OnEnable() {
  const CheckReward* r = reward.get();
  // The screen was filled (and paid) just before it was shown: start from what was there.
  to_ = Coins();
  from_ = shown_ = std::max(0LL, to_ - (r ? r->totalCoin : 0));
  elapsed_ = tick_ = 0;
  started_ = false;
  Show(amount, shown_);
}

void RewardPurse::Update() {
  const CheckReward* r = reward.get();
  elapsed_ += Time::deltaTime();
  // Ticks with the screen's own counting, which starts once it has faded in.
  if (elapsed_ < (r ? r->duration : 0.f)) return;
  const long long target = Coins();
  if (!started_ || target != to_) {
    if (!started_ || target > to_) Fly();
    started_ = true;
    from_ = shown_;
    to_ = target;
    tick_ = 0;
  }
  if (shown_ == to_) return;
  tick_ += Time::deltaTime();
  const double k = tickSeconds > 0 ? std::min(1.0, static_cast<double>(tick_ / tickSeconds)) : 1.0;
  shown_ = from_ + static_cast<long long>(static_cast<double>(to_ - from_) * k);
  Show(amount, shown_);
}

void RewardPurse::Fly() {
  GameObject* from = coinsFrom.get();
  const auto* fromRect = from ? from->GetComponent<RectTransform>() : nullptr;
  const auto* ownRect = GetComponent<RectTransform>();
  if (!fromRect || !ownRect || coinSprite.empty()) return;
  const Rect a = fromRect->rect(), b = ownRect->rect();
  const Vector3 start{a.x + a.width / 2 - (b.x + b.width / 2),
                      a.y + a.height / 2 - (b.y + b.height / 2), 0};
  for (int i = 0; i < flyingCoins; ++i) {
    // A little fan out of the card, then into the purse's coin one after another.
    const float spread = (static_cast<float>(i) - (flyingCoins - 1) / 2.f) * 28.f;
    GameObject& coin = ui::Picture(gameObject().scene(), transform(), "FlyingCoin", coinSprite,
                                   {1, 1, 1, 1}, {0.135f, 0.5f}, {70, 70});
    coin.transform().SetLocalPosition(start + Vector3{spread, 0, 0});
    const float delay = 0.06f * static_cast<float>(i);
    Tweens::LocalMove(coin, Vec3::zero, 0.55f).SetDelay(delay).SetEase(Ease::InQuad);
    Tweens::Scale(coin, 0.6f, 0.55f).SetDelay(delay);
    gameObject().scene().Destroy(coin, delay + 0.6f);
  }
}

}  // namespace ml
