#pragma once
// Ad orchestration: the one place the game asks for ads.
//   isGift4Show(true), showGift(cb)   a rewarded video: 0 started, -1 not now (quota or
//                                     interval), -2 none ready; cb hears the outcome on the
//                                     main thread and pays on AD_REWARD_OK only
//   loadGift4ThisTurn(cb)             the load chain over the adapters of the country settings
//   showFull, showBanner, ...         interstitials, banners and natives: never shown
//   ObjectAdsCf                       the ad settings of one country, kept in the "cf_" keys
// Adapters (services/AdsBase.h) register themselves under their network codes.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/object.h"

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

/// One interstitial level range: from `startlevel` to `endLevel`, every `deltal4Show` levels.
struct IntervalLevelShowfull {
  int startlevel = 0, endLevel = 0, deltal4Show = 0;
  friend bool operator==(const IntervalLevelShowfull&, const IntervalLevelShowfull&) = default;
};

/// The ad settings of one country, as stored under the "cf_" keys.
struct ObjectAdsCf {
  std::string countrycode = "default";
  int showSplashAt = 2;
  int countWaitSplash = 6;
  int typeBanner = 0;
  std::vector<int> bnStepShowCircle, bnStepShowRe;
  std::vector<int> nativeStepShow{0, 10};
  int fullTotalOfday = 200;
  int fullLevelStart = 3;
  int fullDeltatime = 30000;  // ms
  int fullDefaultNumover = 2;
  std::vector<IntervalLevelShowfull> listIntervalShow;
  std::vector<int> fullStepShowCircle, fullStepShowRe;
  int giftTotalOfday = 200;
  int giftDeltatime = 30000;  // ms
  std::vector<int> giftStepShowCircle, giftStepShowRe;
  int typeLoadStart = 1;

  /// The stored settings (defaults where nothing is stored); the stored country code wins
  /// over `code`, as the settings always were written for it.
  static ObjectAdsCf FromStore(std::string_view code);
  /// Writes the settings in force to the store.
  void saveAllConfig() const;

  /// Adapter-order text: "cir:3,0#re:4". A part that is present replaces its list; codes
  /// that do not read as integers are skipped; both lists empty gives "cir:3".
  static void ParseStepText(std::string_view text, std::vector<int>& circle, std::vector<int>& re);
  static std::string StepText(const std::vector<int>& circle, const std::vector<int>& re);
  /// Plain comma list of codes ("0,10").
  static std::vector<int> ParseCodeList(std::string_view text);
  /// Level ranges "a,b,c;d,e,f"; items without three integers are skipped.
  static std::vector<IntervalLevelShowfull> ParseIntervals(std::string_view text);
  static std::string IntervalsText(const std::vector<IntervalLevelShowfull>& list);
};

class AdsBase;

class AdsHelper {
 public:
  static AdsHelper& Instance();

  // Scene settings.
  int LowPoint4LogVipAds = 15, StepPoint4LogVipAds = 5;
  bool isGiftLoadStart = false;     // the game start asks for the first load itself
  bool isGiftLoadWhenClose = true;  // a closed video starts the next load

  /// Adapters by network code; filled as adapters wake.
  std::map<int, Ref<AdsBase>> listAds;
  int countGiftShowOfDay = 200;  // rewarded videos left today
  int countFullShowOfDay = 200;
  int64_t tGiftShow = 0;  // wall-clock ms of the last video start; 0 after start-up
  int idxGiftLoad = 0, stepGiftLoad = 0, countGiftLoad = 0;
  int idxGiftShowCircle = 0;
  bool giftIsloadWhenErr = false;
  AdCallBack _cbGiftLoad, _cbGiftShow;
  std::vector<Ref<AdsBase>> listStepShowGiftCircle, listStepShowGiftRe;

  void RegisterAdapter(int code, AdsBase& adapter);
  void UnregisterAdapter(int code, AdsBase& adapter);
  /// The daily reset of the quotas: a later calendar day than the stored one refills them.
  void checkTotalShowGiftFull();
  /// Rebuilds the rewarded adapter lists from the settings in force.
  void initListGift();
  /// A rewarded video is ready on an adapter of the rotating list (or, with isAll, the fallback).
  bool isGift4Show(bool isAll);
  /// Shows a rewarded video: 0 started, -1 not allowed now, -2 no adapter had one.
  int showGift(AdCallBack cb);
  /// -1 quota used up, 2 too soon after the last video, 1 allowed.
  int checkShowGift() const;
  /// Wall-clock ms; tests may pin it (nowOverrideMs >= 0).
  int64_t NowMs() const;
  int64_t nowOverrideMs = -1;
  /// The ad-value milestone event after each started video.
  void checkLogVipAds();
  /// One step of the load chain: the next adapter, or AD_LOAD_FAIL when none is left.
  void loadGiftCircle();

  /// Settings per country code (lower case, or "default"); always holds the stored entry.
  std::vector<std::pair<std::string, ObjectAdsCf>> adsConfigAllRegion;
  /// The settings in force.
  ObjectAdsCf currConfig;
  /// Times the country settings were selected (tests, the driver).
  int regionSelections = 0;

  /// Starts again from the stored settings: the map holds their entry alone.
  void InitConfig();
  /// Selects the entry of the device's country, else "default", writes it to the store and
  /// rebuilds the adapter lists.
  void configWithRegion();
  /// The entry of `code`, nullptr when there is none.
  const ObjectAdsCf* FindRegion(std::string_view code) const;
  /// Starts the load chain; `cb` (may be empty) hears AD_LOAD_FAIL when every adapter failed.
  void loadGift4ThisTurn(AdCallBack cb = {});
  /// Asks for an interstitial for this turn; has no effect.
  void loadFull4ThisTurn(bool isSplash, int level, bool ischecknumover, AdCallBack cb) {
    (void)cb;
    lastFullRequest = {isSplash, level, ischecknumover};
    ++fullLoadRequests;
  }
  /// Banner, native and interstitial requests: nothing is shown.
  void showBanner(int = 0, int = 0) {}
  void hideBanner(int = 0) {}
  void destroyBanner(int = 0) {}
  void showBNCircle() {}
  void showNative() {}
  void showNativeCircle() {}
  void hideNative() {}
  void setTimeShowFull() {}
  bool isFull4Show(bool) { return false; }
  int checkShowFull(bool, int) { return 0; }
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
  FullRequest lastFullRequest;
};

}  // namespace ml
