/*
 * Gives ad adapters a base that refuses full-screen and rewarded loads at once, and one working
 * adapter for rewarded videos. An adapter registers with AdsHelper on waking; AdsHelper then asks
 * it to load and show, and hears the outcome through the callback stored for that request. Network
 * events that change the adapter are queued to the main thread first. After a video closes or
 * fails, onGiftClose lets AdsHelper start the next load.
 */
#include "services/AdsBase.h"

#include "platform/adnetwork.h"
#include "platform/dispatcher.h"
#include "platform/log.h"

namespace ml {

void AdsBase::Awake() {
  appId = android_app_id;
  bannerId = android_bn_id;
  nativeId = android_native_id;
  splashId = android_splash_id;
  fullId = android_full_id;
  giftId = android_gift_id;
  dicBanner[0] = {};
  dicBanner[1] = {};
  isGiftLoading = isGiftLoaded = isFullLoading = isFullLoaded = false;
  // InitAds comes before registration, so AdsHelper cannot pick an adapter that is not set up yet.
  InitAds();
  AdsHelper::Instance().RegisterAdapter(code, *this);
}

void AdsBase::OnDestroy() {
  AdsHelper::Instance().UnregisterAdapter(code, *this);
}

void AdsBase::loadFull(bool /*isSplash*/, AdCallBack cb) {
  cbFullLoad = std::move(cb);
  if (isFullLoading || isFullLoaded) return;
  // The callback leaves the field before it runs, so a new load requested from inside it is not
  // wiped afterwards.
  AdCallBack call = std::move(cbFullLoad);
  cbFullLoad = {};
  if (call) call(AD_State::AD_LOAD_FAIL);
}

void AdsBase::loadGift(AdCallBack cb) {
  cbGiftLoad = std::move(cb);
  if (isGiftLoading || isGiftLoaded) return;
  AdCallBack call = std::move(cbGiftLoad);
  cbGiftLoad = {};
  if (call) call(AD_State::AD_LOAD_FAIL);
}

void AdsBase::onGiftClose() {
  AdsHelper& ads = AdsHelper::Instance();
  if (ads.isGiftLoadWhenClose) ads.loadGift4ThisTurn();
}

// --- AdsIron ---------------------------------------------------------------------------------

namespace {
// The network answers on its own thread; each answer becomes a call on the main thread, to
// the adapter if it still exists.
void OnMain(Ref<AdsIron> self, void (*fn)(AdsIron&)) {
  MainThreadDispatcher::Enqueue([self, fn] {
    if (AdsIron* a = self.get()) fn(*a);
  });
}
}  // namespace

void AdsIron::Start() {
  Ref<AdsIron> self(this);
  AdNetwork::Listener l;
  // The listener holds a Ref because an event can still be queued when the adapter is destroyed.
  l.onAvailabilityChanged = [self](bool available) {
    MainThreadDispatcher::Enqueue([self, available] {
      if (AdsIron* a = self.get()) a->OnAvailabilityChanged(available);
    });
  };
  l.onOpened = [] { Debug::Log("checkrun: ads: rewarded video opened"); };
  l.onRewarded = [self] { OnMain(self, [](AdsIron& a) { a.OnRewarded(); }); };
  l.onClosed = [self] { OnMain(self, [](AdsIron& a) { a.OnClosed(); }); };
  l.onShowFailed = [self] { OnMain(self, [](AdsIron& a) { a.OnShowFailed(); }); };
  AdNetwork::Instance().SetListener(std::move(l));
  // The mediation loads by itself once it is started.
  AdNetwork::Instance().Load();
}

void AdsIron::OnDestroy() {
  AdNetwork::Instance().SetListener({});
  AdsBase::OnDestroy();
}

void AdsIron::OnApplicationPause(bool paused) {
  Debug::Log("checkrun: ads: app ", paused ? "paused" : "resumed");
}

bool AdsIron::getGiftLoaded() const {
  // Asking the network as well covers the moment when a video is ready but its availability
  // message still waits in the main-thread queue.
  return isGiftLoaded || AdNetwork::Instance().IsAvailable();
}

void AdsIron::loadGift(AdCallBack cb) {
  // A newer request replaces the stored callback, and a wait already running answers the newest
  // one.
  cbGiftLoad = std::move(cb);
  if (isGiftLoading || getGiftLoaded()) return;
  GiftTryLoad = 0;
  tryloadGift();
}

void AdsIron::tryloadGift() {
  isGiftLoading = true;
  AdNetwork::Instance().Load();
  if (waiting_) StopCoroutine(waitRoutine_);
  // Set before the start, since the routine clears it at its end and a ready video takes it there
  // without waiting.
  waiting_ = true;
  waitRoutine_ = StartCoroutine(WaitGiftLoaded());
}

Routine AdsIron::WaitGiftLoaded() {
  // The network loads by itself; this only waits for it: a check now, then six more.
  bool loaded = AdNetwork::Instance().IsAvailable();
  // Six waits of 0.5 s give the network about 3 seconds before the load counts as failed.
  for (int i = 0; i < 6 && !loaded; ++i) {
    co_await Wait(0.5f);
    loaded = AdNetwork::Instance().IsAvailable();
  }
  waiting_ = false;
  isGiftLoading = false;
  if (cbGiftLoad) {
    isGiftLoaded = loaded;
    AdCallBack cb = std::move(cbGiftLoad);
    cbGiftLoad = {};
    cb(loaded ? AD_State::AD_LOAD_OK : AD_State::AD_LOAD_FAIL);
  }
}

bool AdsIron::showGift(AdCallBack cb) {
  if (!getGiftLoaded()) return false;
  cbGiftShow = std::move(cb);
  isGiftLoaded = false;
  if (!AdNetwork::Instance().Show()) {
    // Ready a moment ago, gone now: the same path as a video that failed to play.
    OnShowFailed();
  }
  // True even after a failed Show: the caller learns of it from the callback, and AdsHelper tries
  // no other adapter.
  return true;
}

void AdsIron::OnAvailabilityChanged(bool available) {
  GiftTryLoad = 0;
  isGiftLoading = false;
  isGiftLoaded = available;
}

void AdsIron::OnClosed() {
  isGiftLoading = isGiftLoaded = false;
  Ref<AdsIron> self(this);
  if (AdCallBack cb = cbGiftShow) {
    // Read before the flag is reset below. A rewarded video sends AD_REWARD_OK and then AD_CLOSE;
    // an unrewarded one sends AD_REWARD_FAIL first.
    const AD_State result = isRewardCom ? AD_State::AD_REWARD_OK : AD_State::AD_REWARD_FAIL;
    MainThreadDispatcher::Enqueue([cb, result] { cb(result); });
    MainThreadDispatcher::Enqueue([cb, self] {
      cb(AD_State::AD_CLOSE);
      if (AdsIron* a = self.get()) a->onGiftClose();
    });
  } else {
    MainThreadDispatcher::Enqueue([self] {
      if (AdsIron* a = self.get()) a->onGiftClose();
    });
  }
  isRewardCom = false;
  GiftTryLoad = 0;
  cbGiftShow = {};
}

void AdsIron::OnShowFailed() {
  isGiftLoading = isGiftLoaded = false;
  Ref<AdsIron> self(this);
  if (AdCallBack cb = cbGiftShow) {
    MainThreadDispatcher::Enqueue([cb] { cb(AD_State::AD_REWARD_FAIL); });
    MainThreadDispatcher::Enqueue([cb, self] {
      cb(AD_State::AD_SHOW_FAIL);
      if (AdsIron* a = self.get()) a->onGiftClose();
    });
  } else {
    MainThreadDispatcher::Enqueue([self] {
      if (AdsIron* a = self.get()) a->onGiftClose();
    });
  }
}

}  // namespace ml
