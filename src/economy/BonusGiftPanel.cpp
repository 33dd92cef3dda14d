/*
 * Advances the bonus gift bar by one step of 20 percent each time the panel is enabled, and at 100
 * offers a costume or coins for watching a video. OnEnable settles the offer and stores the new
 * progress before it starts the Progress coroutine, so the animation only shows what is already
 * saved. Progress ends by showing either the continue button or the video and skip buttons.
 * WatchAdToGetItem starts the video, and OnItemVideo pays out from currentGiftIcon, the offer
 * fixed in OnEnable.
 */
#include "economy/BonusGiftPanel.h"

#include <algorithm>

#include "core/MutilLanguage.h"
#include "core/PlayerPrefsUtil.h"
#include "economy/CostumeUnlock.h"
#include "economy/PlayerStats.h"
#include "economy/RandomItem.h"
#include "economy/VideoToast.h"
#include "game/AudioManager.h"
#include "game/GameMaster.h"
#include "game/UIController.h"
#include "platform/log.h"
#include "platform/tween.h"
#include "services/AnalyticCommonParam.h"
#include "services/FIRhelper.h"

namespace ml {

namespace {
// Does nothing when the object, the child or a Text at or below that child is absent, so a partly
// built panel still works.
void SetChildText(GameObject* o, int child, const std::string& text) {
  if (!o || o->transform().childCount() <= child) return;
  if (auto* t = o->transform().GetChild(child).gameObject().GetComponentInChildren<Text>(true))
    t->text = text;
}
}  // namespace

int BonusGiftPanel::CoinOffer() {
  // Three times the harvest value: 100, also the fallback without PlayerStats, offers 300 coins.
  return 3 * (PlayerStats::Instance ? PlayerStats::Instance->playerCoinHavest.value : 100);
}

GameObject* BonusGiftPanel::Frame() const {
  GameObject* icon = giftIcon.get();
  Transform* parent = icon ? icon->transform().parent() : nullptr;
  return parent ? &parent->gameObject() : nullptr;
}

void BonusGiftPanel::Hint(const std::string& text) {
  if (GameObject* h = hint.get())
    if (auto* t = h->GetComponentInChildren<Text>(true)) t->text = text;
}

void BonusGiftPanel::OnEnable() {
  if (GameObject* b = watchAdsButton.get()) {
    // The pulse started in Progress loops without end and may have stopped at any size, so it is
    // killed before the scale is reset.
    Tweens::Kill(*b);
    b->transform().SetLocalScale({1, 1, 1});
  }
  // Nothing can be pressed until Progress has filled the bar and picks the buttons to show.
  for (auto* b : {&skipButton, &watchAdsButton, &continueButton, &coinEarn}) SetShown(*b, false);
  if (GameObject* f = Frame()) f->SetActive(true);
  SetShown(processItem, true);
  UIController::SetPressAction(watchAdsButton.get(), *this, [this] { WatchAdToGetItem(); });

  currentGiftIcon = PlayerPrefsUtil::CurrentBonusGift.get();
  // An offer the player came to own meanwhile would pay nothing: offer a free one instead.
  if (!UnlockAllItems() && !CheckItem(currentGiftIcon)) {
    count4ranitem = RandomItem();
    currentGiftIcon = PlayerPrefsUtil::CurrentBonusGift.get();
    // The random draw may land on an owned costume too, so a search in order follows. If that
    // finds nothing, the offer stays an owned one and turns into coins below.
    if (!CheckItem(currentGiftIcon)) {
      const std::string free = FirstUnownedCostume(1, 26);
      if (!free.empty()) PlayerPrefsUtil::CurrentBonusGift = currentGiftIcon = free;
    }
  }
  const bool coins = UnlockAllItems() || !CheckItem(currentGiftIcon);
  Hint(coins ? MutilLanguage::getStringWithKey("_fillCoins", StateCapText::None,
                                               "Fill the bar to win these coins")
             : MutilLanguage::getStringWithKey("_fillCostume", StateCapText::None,
                                               "Fill the bar to win this costume"));
  if (coins) {
    if (GameObject* f = Frame()) f->SetActive(false);
    SetShown(coinEarn, true);
    SetChildText(coinEarn.get(), 1, std::to_string(CoinOffer()));
  } else if (GameObject* icon = giftIcon.get()) {
    if (auto* img = icon->GetComponent<Image>())
      img->sprite = "Images/IconOutfit/" + currentGiftIcon;
  }

  // The stored step is a multiple of 20 below 100; anything else is read as the step below it.
  int a = PlayerPrefsUtil::ProcessGiftBonus;
  // Examples: 50 gives 40, 100 is clamped to 80 and -5 gives 0. The target a + 20 therefore stays
  // between 20 and 100.
  a = std::clamp(a - a % 20, 0, 80);
  processValue = static_cast<float>(a);
  currentProcessValue = a + 20;
  PlayerPrefsUtil::ProcessGiftBonus = currentProcessValue;
  if (currentProcessValue >= 100) {
    // A full bar restarts from 0 next time, whether or not the video is watched.
    // currentProcessValue keeps its 100, which is how Progress knows to make the offer.
    PlayerPrefsUtil::ProcessGiftBonus = 0;
    // currentGiftIcon was read before this draw, so the panel goes on showing and paying the
    // present offer.
    count4ranitem = RandomItem();
  }
  StartCoroutine(Progress());
}

void BonusGiftPanel::ShowProgress() {
  GameObject* bar = processItem.get();
  if (!bar) return;
  // Child 0 is the fill, which takes a fraction (60 becomes 0.6), and child 1 holds the percentage
  // text.
  if (bar->transform().childCount() > 0)
    if (auto* fill = bar->transform().GetChild(0).gameObject().GetComponent<Image>())
      fill->fillAmount = processValue / 100.f;
  SetChildText(bar, 1, std::to_string(static_cast<int>(processValue)) + "%");
}

Routine BonusGiftPanel::Progress() {
  ShowProgress();
  co_await Wait(1.f);
  if (AudioManager::Instance) AudioManager::Instance->Play("FillProgress", false);
  // One percent per frame, so a step takes 20 frames and its duration follows the frame rate.
  // Whole numbers this small are exact in a float, so the loop stops right on the target.
  while (processValue < static_cast<float>(currentProcessValue)) {
    processValue += 1.f;
    ShowProgress();
    co_await NextFrame();
  }
  if (currentProcessValue == 100) {
    currentProcessValue = 0;
    SetShown(continueButton, false);
    SetShown(watchAdsButton, true);
    SetShown(skipButton, true);
    Hint(MutilLanguage::getStringWithKey("_watchToTake", StateCapText::None,
                                         "Watch a video to take it!"));
    if (GameObject* b = watchAdsButton.get())
      Tweens::PunchScale(*b, {0.12f, 0.12f, 0}, 0.6f, 6, 0.5f).SetLoops(-1);
  } else {
    SetShown(continueButton, true);
  }
}

void BonusGiftPanel::WatchAdToGetItem() {
  FIRhelper::logEvent("watch_ad_to_get_item");
  AdsHelper& ads = AdsHelper::Instance();
  if (!ads.isGift4Show(true)) {
    VideoToast::VideoRefused();
    return;
  }
  // The video can outlast the panel, so the callback holds a Ref and does nothing once the panel
  // is gone.
  Ref<BonusGiftPanel> self(this);
  const int shown = ads.showGift([self](AD_State s) {
    if (BonusGiftPanel* p = self.get()) p->OnItemVideo(s);
  });
  // Zero is the result taken as a started video; any other value shows the refusal message.
  if (shown == 0)
    AnalyticCommonParam::countGiftGetMoreBox = AnalyticCommonParam::countGiftGetMoreBox + 1;
  else
    VideoToast::VideoRefused();
}

void BonusGiftPanel::OnItemVideo(AD_State state) {
  // Any other state leaves the buttons as they are, so the player can try again or skip.
  if (state != AD_State::AD_REWARD_OK) return;
  // The same test as in OnEnable, made again at payout: a costume that came to be owned in between
  // pays coins instead.
  if (UnlockAllItems() || !CheckItem(currentGiftIcon)) {
    if (PlayerStats::Instance) PlayerStats::Instance->AddCoins(CoinOffer());
  } else {
    GrantCostume(currentGiftIcon);
    if (GameMaster::Instance) GameMaster::Instance->canOpenGift = false;
  }
  if (GameObject* b = watchAdsButton.get()) {
    Tweens::Kill(*b);
    b->transform().SetLocalScale({1, 1, 1});
  }
  Hint(MutilLanguage::getStringWithKey("_itIsYours", StateCapText::None, "It is yours!"));
  SetShown(processItem, false);
  SetShown(skipButton, false);
  SetShown(watchAdsButton, false);
  SetShown(continueButton, true);
  count4ranitem = RandomItem();
}

}  // namespace ml
