#pragma once
// Ad orchestration. Placeholder: the local ad network and its rewarded-video contract come later;
// until then no video is ready and no interstitial is shown.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

class AdsHelper {
 public:
  static AdsHelper& Instance();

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
  FullRequest lastFullRequest;
};

}  // namespace ml
