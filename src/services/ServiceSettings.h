#pragma once
// Settings of the service layer, kept in the store under "svc_" keys, each checked when read:
// a value that fails its check is replaced by the default, with a log line.
//   remote configuration source ("svc_remote_config_file" or "svc_remote_config_url")
//   install report address ("svc_install_url"), the app's package name, its store page
//   attribution app token and the five event tokens, the app-open ad unit
// Nothing leaves the machine unless one of the addresses is set.
#include <string>
#include <string_view>

namespace ml {

enum class AdjustEventName;

class ServiceSettings {
 public:
  static constexpr const char* kRemoteConfigFile = "svc_remote_config_file";
  static constexpr const char* kRemoteConfigUrl = "svc_remote_config_url";
  static constexpr const char* kInstallUrl = "svc_install_url";
  static constexpr const char* kPackageName = "svc_package_name";
  static constexpr const char* kStoreUrl = "svc_store_url";
  static constexpr const char* kAttributionAppToken = "svc_attribution_app_token";
  static constexpr const char* kAttributionEnvironment = "svc_attribution_environment";
  static constexpr const char* kAppOpenAdUnit = "svc_app_open_ad_unit";
  /// "svc_event_token_" + the event's name ("svc_event_token_Level_Fail", ...).
  static std::string EventTokenKey(AdjustEventName e);

  /// The largest remote document taken, in bytes.
  static constexpr size_t kMaxRemoteDocument = 1 << 20;

  /// A path to a remote document, "" when none (or the stored one is unusable).
  static std::string RemoteConfigFile();
  /// An https (or loopback http) address, "" when none or refused.
  static std::string RemoteConfigUrl();
  /// The install-tracking address up to its query, "" when none or refused.
  static std::string InstallUrl();
  /// Letters, digits, "." and "_", at most 128; default "com.marchlight.game".
  static std::string PackageName();
  /// The store page opened by the rating buttons.
  static std::string StoreUrl();
  /// 1 to 64 lower-case letters and digits; default "mlapptoken00".
  static std::string AttributionAppToken();
  /// "sandbox" or "production"; default "sandbox".
  static std::string AttributionEnvironment();
  /// Six lower-case letters or digits each; defaults differ per event.
  static std::string EventToken(AdjustEventName e);
  static std::string DefaultEventToken(AdjustEventName e);
  static std::string AppOpenAdUnit();

  /// True for 1..maxLen bytes of lower-case ASCII letters and digits.
  static bool IsLowerAlnum(std::string_view s, size_t minLen, size_t maxLen);
};

}  // namespace ml
