#pragma once
// The analytics, remote-configuration and push-message service (platform/cloud_service.h):
// named events, the start-up with its dependency check, the fetch of the remote document and
// what its values change (ad settings per country, tuning values, per-level tracks and armies),
// and the push token.
//   logEvent / setUserProperty      named events: to the service once ready, always to the
//                                   engine's analytics and the log
//   CheckDependencies               one check at a time; later requests wait for its answer
//   DeliverDocument                 a document as a successful fetch brings it (the driver)
//   parserConfig / parserOtherConfig   the handling of the values, on the frame loop
// A remote document changes only what it holds in a readable form: a value that cannot be read
// is skipped with a log line and every other value is still applied.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cloud_service.h"
#include "platform/scene.h"

namespace ml {

class FIRhelper : public Behaviour<FIRhelper> {
 public:
  using Values = std::vector<std::pair<std::string, std::string>>;

  static FIRhelper* Instance;
  int verapp = 100;
  int isPostData = 0;
  std::string playerName;
  std::string gcm_id;
  int statusInitFir = 0;
  bool statelogData = false;
  int countRewardAd4heart = 0;
  std::vector<std::string> listOtherGame;  // cross-promotion: never filled
  int idxOther = 0;
  /// Fetches started and value handlings run in this run (tests, the driver).
  int fetchesStarted = 0;
  int configsApplied = 0;

  /// Named event: to the analytics service once it is ready, always to the engine's analytics
  /// and the debug log.
  static void logEvent(std::string_view name);
  static void logEvent(std::string_view name, std::string_view parameter, int value);
  static void logEvent(std::string_view name, std::string_view parameter, std::string_view value);
  static void setUserProperty(std::string_view name, std::string_view property);
  /// Whether the service reached its ready state (events reach it only then).
  static bool isInitialized();
  /// Forces the ready state (tests of the callers).
  static void SetInitialized(bool ready);
  /// "level_{0:000}..." names: the number padded to at least three digits.
  static std::string LevelEventName(int level, std::string_view suffix);

  /// The dependency check: the first request starts it; requests while it runs wait; every
  /// waiting callback gets the answer, on the thread the check ends on.
  static void CheckDependencies(std::function<void(DependencyStatus)> done);
  /// Forgets the answer of an earlier check (tests).
  static void ResetDependencyCheck();

  /// Reads a remote document: a JSON object of key and value (texts; numbers, bools, objects and
  /// arrays are kept as their JSON text). False, with `error` set, when it is not one.
  static bool ParseDocument(std::string_view document, Values& out, std::string& error);
  /// The activated values; "" for a key that has none.
  static std::string GetValue(std::string_view key);
  static const Values& ActiveValues();
  /// The integer value of a key as the service gives it: a decimal number, truncated and held
  /// to the int range. False (with a log line) for a value that is not a number.
  static bool IntValue(std::string_view key, int& out);

  /// A document as a successful fetch delivers it: activated now, handled on the dispatcher.
  /// False, with `error` set, when it cannot be read (nothing changes then).
  bool DeliverDocument(std::string_view document, std::string* error = nullptr);
  /// The end of a fetch, on the frame loop.
  void OnFetchComplete(FetchResult result);
  void parserConfig();
  void parserOtherConfig();
  /// Remote level entries stored in one frame at most: a document near its size bound holds
  /// some 15,000, too many for one frame. Texts are decoded one a frame.
  static constexpr size_t kLevelEntriesPerFrame = 1000;
  /// True while remote level texts are still being stored.
  bool storingLevels() const { return levelJob_ != nullptr; }
  /// The per-country ad settings of "ads_region"; false when nothing could be read.
  bool ParseAdsRegion(const std::string& text);
  /// A push token, on the frame loop.
  void OnNewToken(std::string token);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  bool WantsFrameCalls() const override { return false; }

 private:
  struct LevelJob;

  void OnDependencies(DependencyStatus status);
  void StartFetch();
  bool StepLevels(bool all);
  void ContinueLevels();
  void EndOfHandling();

  std::shared_ptr<LevelJob> levelJob_;
};

}  // namespace ml
