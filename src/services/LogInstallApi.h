#pragma once
// The install report: one GET to the install-tracking address (a setting) with the package
// name, the advertising identifier and the country, sent once per install. A reply with
// status 1 ends it for good; other statuses are retried at once up to three requests in all;
// a network or decoding error leaves it for the next launch.
#include <string>
#include <vector>

#include "services/ApiManager.h"

namespace ml {

struct LogInstallOb {
  std::string message;
  int status = 0;
  static bool FromJson(const JsonValue& v, LogInstallOb& out, std::string& error);
};

struct GiftCodeRewardOb {
  int amount = 0;
  int type = 0;
};

/// Declared for the gift-code service; nothing calls it.
struct GiftCodeOb {
  std::string message;
  std::vector<GiftCodeRewardOb> rewards;
  int status = 0;
};

/// The ranking record; nothing calls the ranking service.
struct RankModel {
  std::string playerId;
  std::string playerName;
  int score = 0;
};

class LogInstallApi : public SingleTonApi<LogInstallApi, LogInstallOb> {
 public:
  bool isRequesting = false;
  /// Requests sent in this run (tests, the driver).
  int requestsSent = 0;

  /// Sends the report when it is due and possible (see the header comment).
  void check();
  /// The address of the report for these values, each escaped.
  static std::string ReportUrl(const std::string& base, const std::string& package,
                               const std::string& idfa, const std::string& country);

  void Process(const LogInstallOb& record) override;
  void OnError(const std::string& text) override;
  /// Forgets this run's state (tests; a new run starts with it).
  void ResetRun();
};

}  // namespace ml
