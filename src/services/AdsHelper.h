#pragma once
// Ad orchestration. Placeholder: the local ad network and its rewarded-video contract come later;
// until then no video is ready and no interstitial is shown.
#include <cstdint>
#include <functional>

namespace ml {

/// What an ad callback is told.
enum class AD_State : int32_t {
  AD_NONE = 0,
  AD_LOAD_FAIL = 1,
  AD_LOAD_OK = 2,
  AD_SHOW_FAIL = 3,
  AD_SHOW = 4,
  AD_REWARD_FAIL = 5,
  AD_REWARD_OK = 6,
  AD_CLOSE = 7,
};
using AdCallBack = std::function<void(AD_State)>;

class AdsHelper {
 public:
  static AdsHelper& Instance();
  /// Asks for a rewarded video to be loaded; `cb` (may be empty) would hear of a failed load.
  void loadGift4ThisTurn(AdCallBack cb = {}) {
    (void)cb;
    ++giftLoadRequests;
  }
  /// Asks for an interstitial for this turn; has no effect.
  void loadFull4ThisTurn(bool isSplash, int level, bool ischecknumover, AdCallBack cb) {
    (void)cb;
    lastFullRequest = {isSplash, level, ischecknumover};
    ++fullLoadRequests;
  }
  /// Is a rewarded video ready: none is, until the ad network comes.
  bool isGift4Show(bool isAll) {
    (void)isAll;
    return false;
  }
  /// Shows a rewarded video: 0 started (the callback hears the outcome later), -1 not allowed
  /// now, -2 none loaded. Answers -1 and never calls the callback until the ad network comes.
  int showGift(AdCallBack cb) {
    (void)cb;
    ++giftShowRequests;
    return -1;
  }
  /// Banner request; banners are never shown.
  void showBanner() {}
  /// Interstitial: none is shown, so false and the callback is never called.
  bool showFull(bool isSplash, int level, bool ischecknumover, AdCallBack cb) {
    (void)cb;
    lastFullRequest = {isSplash, level, ischecknumover};
    ++fullShowRequests;
    return false;
  }

  /// What the placeholder was asked, for tests and the driver.
  struct FullRequest {
    bool isSplash = false;
    int level = 0;
    bool ischecknumover = false;
  };
  int giftLoadRequests = 0;
  int fullLoadRequests = 0;
  int fullShowRequests = 0;
  int giftShowRequests = 0;
  FullRequest lastFullRequest;
};

}  // namespace ml
