/*
 * Reads the service settings from PlayerPrefs anew on each call and caches nothing, so a changed
 * stored value takes effect at the next read. The getters hand their key, default and a small
 * predicate to Checked, which decides between stored text and default. Two of them build on other
 * methods: StoreUrl puts the checked package name into its default, and EventToken derives both
 * its key and its default from the event.
 */
#include "services/ServiceSettings.h"

#include <cctype>

#include "platform/http.h"
#include "platform/log.h"
#include "platform/store.h"
#include "services/AnaLyticHelper.h"

namespace ml {

namespace {

// The stored text of `key`, or `def` (with a log line) when `ok` refuses it.
template <class Check>
std::string Checked(const char* key, const std::string& def, Check ok) {
  std::string v = PlayerPrefs::GetString(key, def);
  // Text equal to the default skips the check, so a default need not satisfy its own predicate and
  // an unset key logs nothing.
  if (v == def || ok(v)) return v;
  Debug::LogWarning("settings: ", key, " is not usable; using the default");
  return def;
}

bool Address(const std::string& v) {
  // Empty means "no address" and is accepted without asking CheckUrl, so a cleared setting causes
  // no warning.
  if (v.empty()) return true;
  std::string why;
  if (Http::CheckUrl(v, &why)) return true;
  Debug::LogWarning("settings: address refused: ", why);
  return false;
}

}  // namespace

bool ServiceSettings::IsLowerAlnum(std::string_view s, size_t minLen, size_t maxLen) {
  if (s.size() < minLen || s.size() > maxLen) return false;
  // The bytes are read as unsigned char because std::isdigit is undefined for negative values,
  // which a plain char can hold for bytes above 0x7f.
  for (unsigned char c : s)
    if (!(std::isdigit(c) || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

std::string ServiceSettings::EventTokenKey(AdjustEventName e) {
  return std::string("svc_event_token_") + AnaLyticHelper::EventName(e);
}

std::string ServiceSettings::RemoteConfigFile() {
  return Checked(kRemoteConfigFile, "", [](const std::string& v) {
    if (v.size() > 4096) return false;
    // Bytes from 0x80 up pass, so a UTF-8 path is accepted; control characters, line breaks
    // included, are not.
    for (unsigned char c : v)
      if (c < 0x20) return false;
    return true;
  });
}

std::string ServiceSettings::RemoteConfigUrl() {
  return Checked(kRemoteConfigUrl, "", Address);
}

std::string ServiceSettings::InstallUrl() {
  return Checked(kInstallUrl, "", Address);
}

std::string ServiceSettings::PackageName() {
  return Checked(kPackageName, "com.marchlight.game", [](const std::string& v) {
    if (v.empty() || v.size() > 128) return false;
    for (unsigned char c : v)
      if (!(std::isalnum(c) || c == '.' || c == '_')) return false;
    return true;
  });
}

std::string ServiceSettings::StoreUrl() {
  // The fallback link follows a stored package name, and is built before the store key is looked
  // at.
  const std::string def =
      "https://play.google.com/store/apps/details?id=" + Http::Escape(PackageName());
  return Checked(kStoreUrl, def, [](const std::string& v) {
    std::string why;
    return Http::CheckUrl(v, &why);
  });
}

std::string ServiceSettings::AttributionAppToken() {
  return Checked(kAttributionAppToken, "mlapptoken00",
                 [](const std::string& v) { return IsLowerAlnum(v, 1, 64); });
}

std::string ServiceSettings::AttributionEnvironment() {
  return Checked(kAttributionEnvironment, "sandbox",
                 [](const std::string& v) { return v == "sandbox" || v == "production"; });
}

std::string ServiceSettings::DefaultEventToken(AdjustEventName e) {
  switch (e) {
    case AdjustEventName::Level_Fail:
      return "lvfail";
    case AdjustEventName::Level_Pass:
      return "lvpass";
    case AdjustEventName::Upgrade:
      return "upgrad";
    case AdjustEventName::Show_ads:
      return "shwads";
    case AdjustEventName::Watch_ads:
      return "wtcads";
  }
  // Reached by a value outside the five cases; the text still has the six characters EventToken
  // demands.
  return "unknwn";
}

std::string ServiceSettings::EventToken(AdjustEventName e) {
  const std::string key = EventTokenKey(e);
  return Checked(key.c_str(), DefaultEventToken(e),
                 [](const std::string& v) { return IsLowerAlnum(v, 6, 6); });
}

std::string ServiceSettings::AppOpenAdUnit() {
  return Checked(kAppOpenAdUnit, "local-app-open", [](const std::string& v) {
    if (v.empty() || v.size() > 128) return false;
    // This range is printable ASCII without the space, so a unit containing a blank falls back to
    // the default.
    for (unsigned char c : v)
      if (c < 0x21 || c > 0x7e) return false;
    return true;
  });
}

}  // namespace ml
