#pragma once
// The adapter interface of one ad network, and the adapters of the game.
//   AdsBase      what the orchestrator asks of every network: load, ready, show
//   AdsIron      the live mediation adapter, on the local ad network (platform/adnetwork.h)
//   AdsDisabled  networks that are not used: every load fails at once, nothing is ever ready
//                (AdsAdmod, AdsStart, AdsFB, AdsVungle and the adapter of code 2)
// Adapters are components of the service object; they register with AdsHelper when they wake
// and leave when they are destroyed. Every outcome reaches the game on the main thread.
#include <map>
#include <string>

#include "platform/scene.h"
#include "services/AdsHelper.h"

namespace ml {

/// One banner slot.
struct BannerType {
  bool isBNLoading = false, isBNloaded = false, isBNShow = false, isBNHide = false,
       isBNHasLoaded = false;
  int posBanner = 0;
  int typeSize = 0;
};

class AdsBase : public Component {
 public:
  int toTryLoad = 2;
  int adsType = 0;  // network number, in the event "show_ads_reward_" + number
  int code = 0;     // the code the orchestrator registers this adapter under
  std::string android_app_id, android_bn_id, android_native_id, android_splash_id, android_full_id,
      android_gift_id;
  std::string appId, bannerId, nativeId, splashId, fullId, giftId;
  int BNTryLoad = 0;
  std::map<int, BannerType> dicBanner;
  bool isNTLoading = false, isNTloaded = false;
  int NTTryLoad = 0;
  bool isFullLoading = false, isFullLoaded = false;
  int FullTryLoad = 0;
  bool isSplash = false;
  bool isGiftLoading = false;
  bool isGiftLoaded = false;
  int GiftTryLoad = 0;
  bool isRewardCom = false;
  AdCallBack cbGiftLoad, cbGiftShow, cbFullLoad, cbFullShow;

  void Awake() override;
  void OnDestroy() override;

  virtual std::string getname() const = 0;
  virtual void tryLoadBanner(int /*type*/) {}
  virtual void loadBanner(int /*type*/, AdCallBack cb) {
    if (cb) cb(AD_State::AD_LOAD_FAIL);
  }
  virtual bool showBanner(int /*type*/, int /*pos*/, AdCallBack cb) {
    if (cb) cb(AD_State::AD_LOAD_FAIL);
    return false;
  }
  virtual void hideBanner(int type) { dicBanner[type].isBNShow = false; }
  virtual void destroyBanner(int /*type*/) {}
  virtual void tryLoadNative() {}
  virtual void loadNative(AdCallBack cb) {
    if (cb) cb(AD_State::AD_LOAD_FAIL);
  }
  virtual bool showNative(AdCallBack cb) {
    if (cb) cb(AD_State::AD_LOAD_FAIL);
    return false;
  }
  virtual void hideNative() {}
  virtual void tryLoadFull(bool /*isSplash*/) {}
  virtual void loadFull(bool isSplash, AdCallBack cb);
  virtual bool showFull(AdCallBack /*cb*/) { return false; }
  virtual void tryloadGift() {}
  virtual void loadGift(AdCallBack cb);
  virtual bool showGift(AdCallBack /*cb*/) { return false; }
  virtual void InitAds() {}
  virtual bool getFullLoaded() const { return false; }
  virtual bool getGiftLoaded() const { return false; }

  void onFullClose() {}
  /// A video closed or failed: the orchestrator may start the next load.
  void onGiftClose();

 protected:
  bool WantsFrameCalls() const override { return false; }
};

/// The mediation adapter: rewarded videos from the local ad network.
class AdsIron : public AdsBase {
 public:
  AdsIron() { adsType = 3, code = 3; }
  std::unique_ptr<Component> Clone() const override { return std::make_unique<AdsIron>(*this); }
  std::string getname() const override { return "iron"; }
  void Start() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;

  bool getGiftLoaded() const override;
  void loadGift(AdCallBack cb) override;
  void tryloadGift() override;
  bool showGift(AdCallBack cb) override;

  // The network's notifications, on the main thread.
  void OnAvailabilityChanged(bool available);
  void OnRewarded() { isRewardCom = true; }
  void OnClosed();
  void OnShowFailed();

 private:
  Routine WaitGiftLoaded();
  RoutineId waitRoutine_{};
  bool waiting_ = false;
};

/// A network that is not used: loads fail at once, nothing is ever ready or shown.
class AdsDisabled : public AdsBase {
 public:
  explicit AdsDisabled(int code = 0, std::string name = "disabled") : name_(std::move(name)) {
    this->code = code;
    adsType = code;
  }
  std::unique_ptr<Component> Clone() const override { return std::make_unique<AdsDisabled>(*this); }
  std::string getname() const override { return name_; }

 private:
  std::string name_;
};

#define ML_DISABLED_ADAPTER(Name, Code, Text)                                                   \
  class Name : public AdsDisabled {                                                             \
   public:                                                                                      \
    Name() : AdsDisabled(Code, Text) {}                                                         \
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Name>(*this); } \
  };
ML_DISABLED_ADAPTER(AdsAdmod, 0, "adsmob")
ML_DISABLED_ADAPTER(AdsFB, 1, "fb")
ML_DISABLED_ADAPTER(AdsUnity, 2, "unity")
ML_DISABLED_ADAPTER(AdsStart, 4, "start")
ML_DISABLED_ADAPTER(AdsVungle, 5, "vungle")
#undef ML_DISABLED_ADAPTER

}  // namespace ml
