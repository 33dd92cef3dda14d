/*
 * Runs the surprise box from closed to rewarded. OnEnable resets the panel and locks the box, a
 * rewarded video unlocks it through OnOpenVideo, and OpenBox draws and grants a costume or coins.
 * isOpenGift marks the video as rewarded and opened marks the reward as given, which keeps
 * repeated calls from paying twice.
 */
#include "economy/SurpriseGiftPanel.h"

#include "economy/CostumeUnlock.h"
#include "economy/GiftBoxController.h"
#include "economy/PlayerStats.h"
#include "economy/RandomItem.h"
#include "economy/VideoToast.h"
#include "game/AudioManager.h"
#include "game/GameMaster.h"
#include "game/UIController.h"
#include "platform/random.h"
#include "platform/tween.h"
#include "services/AnalyticCommonParam.h"
#include "services/FIRhelper.h"

namespace ml {

// The frame is found through the picture's parent, so moving the picture in the hierarchy changes
// what is shown and hidden.
GameObject* SurpriseGiftPanel::Frame() const {
  GameObject* icon = itemReward.get();
  Transform* parent = icon ? icon->transform().parent() : nullptr;
  return parent ? &parent->gameObject() : nullptr;
}

void SurpriseGiftPanel::OnEnable() {
  isOpenGift = false;
  opened = false;
  SetShown(WatchAds, true);
  SetShown(giftBox, true);
  SetShown(textReward, false);
  if (GameObject* f = Frame()) f->SetActive(false);
  SetShown(continueButton, false);
  SetShown(skipButton, false);
  SetShown(hint, false);
  if (GameObject* box = giftBox.get()) {
    if (auto* c = box->GetComponent<GiftBoxController>()) c->canOpen = false;
    // The punch loops without end, so one left from an earlier showing is stopped and the scale
    // restored before a new one starts.
    Tweens::Kill(*box);
    box->transform().SetLocalScale({1, 1, 1});
    Tweens::PunchScale(*box, {0.08f, -0.08f, 0}, 1.2f, 3, 0.5f).SetLoops(-1);
  }
  UIController::SetPressAction(WatchAds.get(), *this, [this] { WatchAdsToOpenGift(); });
  StartCoroutine(ShowSkipLater());
}

Routine SurpriseGiftPanel::ShowSkipLater() {
  co_await Wait(2.f);
  // A video rewarded within the two seconds keeps the skip button away.
  if (!isOpenGift) SetShown(skipButton, true);
}

void SurpriseGiftPanel::WatchAdsToOpenGift() {
  FIRhelper::logEvent("watch_ad_to_get_item");
  Ref<SurpriseGiftPanel> self(this);
  // The Ref lets a late video report find the panel gone and do nothing.
  const int shown = AdsHelper::Instance().showGift([self](AD_State s) {
    if (SurpriseGiftPanel* p = self.get()) p->OnOpenVideo(s);
  });
  if (shown == 0)
    AnalyticCommonParam::countGiftGetMoreBox = AnalyticCommonParam::countGiftGetMoreBox + 1;
  else
    VideoToast::VideoRefused();
}

void SurpriseGiftPanel::OnOpenVideo(AD_State state) {
  if (state != AD_State::AD_REWARD_OK || opened) return;
  if (AudioManager::Instance) AudioManager::Instance->PlayOneShot("Star Collect", 1.f);
  isOpenGift = true;
  SetShown(WatchAds, false);
  SetShown(hint, true);
  if (GameObject* box = giftBox.get()) {
    // Ends the endless idle punch; the shake then starts from normal size.
    Tweens::Kill(*box);
    box->transform().SetLocalScale({1, 1, 1});
    Tweens::ShakeScale(*box, 0.6f, 0.25f, 14);
    if (auto* c = box->GetComponent<GiftBoxController>()) c->canOpen = true;
  }
}

void SurpriseGiftPanel::OpenBox() {
  if (opened) return;
  // Set before anything is granted, so a second tap returns at once. isOpenGift is not tested
  // here: canOpen on the box is what holds back early taps.
  opened = true;
  SetShown(hint, false);
  // The upper bound is exclusive, so r is 0 to 99: 70 still means coins, 71 to 99 may give a
  // costume.
  const int r = Random::Range(0, 100);
  const bool canGive = GameMaster::Instance && GameMaster::Instance->canOpenGift;
  std::string costume;
  // The draw covers head1 to head26 and can come back empty although not everything is owned, for
  // instance when only head27 is missing. The coin branch then takes over.
  if (r > 70 && canGive && !UnlockAllItems()) costume = DrawSurpriseCostume();
  SetShown(WatchAds, false);
  SetShown(skipButton, false);
  SetShown(continueButton, true);
  GameObject* shown = nullptr;
  if (!costume.empty()) {
    iconReward = costume;
    GrantCostume(costume);  // on record before it is shown
    if (GameObject* f = Frame()) f->SetActive(true);
    if (GameObject* icon = itemReward.get()) {
      if (auto* img = icon->GetComponent<Image>()) img->sprite = "Images/IconOutfit/" + costume;
      icon->SetActive(true);
    }
    shown = Frame();
  } else {
    // Gives 1000 to 3999 coins; AddCoins saves them at once.
    coinReward = Random::Range(1000, 4000);
    if (GameObject* t = textReward.get()) {
      if (auto* text = t->GetComponentInChildren<Text>(true))
        text->text = "+" + std::to_string(coinReward);
      t->SetActive(true);
    }
    if (PlayerStats::Instance) PlayerStats::Instance->AddCoins(coinReward);
    shown = textReward.get();
  }
  if (shown) {
    // Starts at a fifth of its size so the reward pops up to full scale.
    shown->transform().SetLocalScale({0.2f, 0.2f, 1});
    Tweens::Scale(*shown, 1.f, 0.5f).SetEase(Ease::OutBack);
  }
}

}  // namespace ml
