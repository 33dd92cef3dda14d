#pragma once
// Ad orchestration. Placeholder: the local ad network and its rewarded-video contract come later;
// until then no video is ready and no interstitial is shown.
#include <functional>

namespace ml {

enum class AdEvent { AD_LOAD_FAIL, AD_SHOW_FAIL, AD_OPEN, AD_CLOSE, AD_REWARD };
using AdCallBack = std::function<void(AdEvent)>;

class AdsHelper {
 public:
  static AdsHelper& Instance();
  /// Asks for a rewarded video to be loaded for this turn.
  void loadGift4ThisTurn() { ++giftLoadRequests; }
  /// Asks for an interstitial for this turn; has no effect.
  void loadFull4ThisTurn(int /*where*/, int /*level*/, int /*type*/, AdCallBack /*cb*/) {}
  /// Banner request; banners are never shown.
  void showBanner() {}
  /// Interstitial: none is shown, so false and the callback is not called.
  bool showFull(int /*where*/, int /*level*/, int /*type*/, AdCallBack /*cb*/) { return false; }

  int giftLoadRequests = 0;
};

}  // namespace ml
