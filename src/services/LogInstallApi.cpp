/*
 * Sends the install report and decides from each reply whether another request follows. check
 * passes only when the stored counter, the in-flight flag, the identifier and the address all
 * allow it; Process then updates the counter and may call check again. The counter lasts across
 * launches, while isRequesting blocks further requests within one run.
 */
#include "services/LogInstallApi.h"

#include <algorithm>

#include "platform/http.h"
#include "platform/log.h"
#include "platform/store.h"
#include "services/GameHelper.h"
#include "services/ServiceSettings.h"

namespace ml {

namespace {
// Counts replies without status 1, or holds 10 after an accepted one; any value above 2 stops
// reporting.
constexpr const char* kCheckKey = "key_is_check_install";
}

// On failure out may be partly filled, since message is stored before status is examined. A null
// message is accepted, but a null status is an error.
bool LogInstallOb::FromJson(const JsonValue& v, LogInstallOb& out, std::string& error) {
  if (!v.IsObject()) {
    error = "install reply is not a JSON object";
    return false;
  }
  // Members that are absent keep their defaults, as a record reader does.
  if (const JsonValue* m = v.Find("message")) {
    if (!m->IsString() && !m->IsNull()) {
      error = "install reply: \"message\" is not a text";
      return false;
    }
    out.message = m->AsString().substr(0, 1024);
  }
  if (const JsonValue* s = v.Find("status")) {
    if (!s->IsNumber()) {
      error = "install reply: \"status\" is not a number";
      return false;
    }
    out.status = s->AsInt(0);
  }
  return true;
}

// A base without "?" gets one, "x?a=1" gets "&", and "x?" is used as it stands. back() is reached
// only after a "?" was found, so the text is not empty there.
std::string LogInstallApi::ReportUrl(const std::string& base, const std::string& package,
                                     const std::string& idfa, const std::string& country) {
  std::string url = base;
  if (url.find('?') == std::string::npos)
    url += '?';
  else if (url.back() != '?' && url.back() != '&')
    url += '&';
  return url + "package_name=" + Http::Escape(package) + "&idfa=" + Http::Escape(idfa) +
         "&country=" + Http::Escape(country);
}

void LogInstallApi::check() {
  if (PlayerPrefs::GetInt(kCheckKey, 0) > 2 || isRequesting) return;
  const std::string idfa =
      GameHelper::Instance
          ? GameHelper::Instance->AdsIdentify
          : GameHelper::CleanAdsIdentify(PlayerPrefs::GetString("key_ads_identify", ""));
  if (idfa.size() <= 3) return;
  const std::string base = ServiceSettings::InstallUrl();
  if (base.empty()) {
    Debug::Log("install report: no address in the settings; nothing is sent");
    return;
  }
  const std::string country =
      GameHelper::Instance
          ? GameHelper::Instance->countryCode
          : GameHelper::CleanCountry(PlayerPrefs::GetString("mem_countryCode", ""));
  // Set before the request goes out, so that a reply handled at any later moment finds the flag
  // set and can clear it.
  isRequesting = true;
  ++requestsSent;
  GetRequest(ReportUrl(base, ServiceSettings::PackageName(), idfa, country));
}

// From a counter of 0, two refusals store 1 and 2 and each sends again; the third stores 3 and
// stops. After acceptance or the third refusal isRequesting stays set.
void LogInstallApi::Process(const LogInstallOb& record) {
  if (record.status == 1) {
    PlayerPrefs::SetInt(kCheckKey, 10);
    Debug::Log("install report: accepted");
    return;
  }
  // The cap keeps the addition from overflowing on a huge stored value.
  const int count = std::min(PlayerPrefs::GetInt(kCheckKey, 0), 1000) + 1;
  PlayerPrefs::SetInt(kCheckKey, count);
  Debug::Log("install report: status ", record.status, ", attempt ", count);
  if (count <= 2) {
    // Must come before check, which returns at once while the flag is set.
    isRequesting = false;
    check();
  }
}

void LogInstallApi::OnError(const std::string& text) {
  // isRequesting stays set: the next launch tries again.
  Debug::LogWarning("install report: ", text);
}

void LogInstallApi::ResetRun() {
  isRequesting = false;
  requestsSent = 0;
}

}  // namespace ml
