/*
 * Keeps the country, language and advertising identifier in member fields, backed by preferences
 * and filled from the device plugin. Awake loads and cleans the stored values, asks for a missing
 * country and settles on a language; Start then configures ads, asks for a missing identifier and
 * tries the install report. Plugin answers come back later through the dispatcher, and their
 * handlers save the value and repeat the steps that depend on it. Stored text and plugin answers
 * pass the same Clean functions, which turn unusable input into an empty string.
 */
#include "services/GameHelper.h"

#include <cctype>

#include "core/MutilLanguage.h"
#include "platform/device.h"
#include "platform/dispatcher.h"
#include "platform/log.h"
#include "platform/store.h"
#include "services/AdsHelper.h"
#include "services/CountryCodeUtil.h"
#include "services/LogInstallApi.h"
#include "services/ServiceSettings.h"

namespace ml {

GameHelper* GameHelper::Instance = nullptr;

namespace {
// The cast to unsigned char is required: std::tolower is undefined for negative char values, which
// bytes above 127 can be.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

std::string GameHelper::CleanCountry(std::string_view code) {
  if (code.size() < 2 || code.size() > 3) return "";
  for (unsigned char c : code)
    if (!std::isalpha(c)) return "";
  return Lower(code);
}

std::string GameHelper::CleanLanguage(std::string_view code) {
  if (code.empty() || code.size() > 8) return "";
  for (unsigned char c : code)
    if (!(std::isalpha(c) || c == '-' || c == '_')) return "";
  return Lower(code);
}

// A plugin may report a withheld identifier as zeros, so any text beginning with 00000000-0000
// counts as having none. An empty input passes each test and comes back empty.
std::string GameHelper::CleanAdsIdentify(std::string_view id) {
  if (id.size() > 64) return "";
  for (unsigned char c : id)
    if (!(std::isxdigit(c) || c == '-')) return "";
  if (id.rfind("00000000-0000", 0) == 0) return "";
  return Lower(id);
}

// English counts as unsettled, like an empty or default code, so a more specific language derived
// from the country can still replace it. Any other code is kept as it is.
bool GameHelper::NeedsLanguage(const std::string& lang) {
  return lang.empty() || lang == CountryDefault || lang == "en";
}

void GameHelper::VibrationOf(Type_vibreate type, int& amplitude, int& lengthMs) {
  switch (type) {
    case Type_vibreate::Vib_Max:
      amplitude = 100, lengthMs = 200;
      return;
    case Type_vibreate::Vib_Error:
      amplitude = -1, lengthMs = 70;
      return;
    case Type_vibreate::Vib_Success:
      amplitude = -1, lengthMs = 60;
      return;
    case Type_vibreate::Vib_Waring:
      amplitude = -1, lengthMs = 50;
      return;
    case Type_vibreate::Vib_Light:
      amplitude = 100, lengthMs = 50;
      return;
    case Type_vibreate::Vib_Medium:
      amplitude = 100, lengthMs = 60;
      return;
    case Type_vibreate::Vib_Heavy:
      amplitude = 100, lengthMs = 70;
      return;
    default:
      amplitude = 100, lengthMs = 40;
      return;
  }
}

// A second instance destroys itself before touching the fields or preferences. For the first,
// language is tried in order: the stored code, the device's code, then the one derived from the
// country. With "en" stored, a device reporting "fr" gives "fr", while a device reporting "en"
// leads on to the country.
void GameHelper::Awake() {
  if (Instance && Instance != this) {
    scene().Destroy(*this);
    return;
  }
  Instance = this;
  DevicePlugin& device = Device::Current();
  deviceid = device.DeviceId();
  const std::string stored = Lower(PlayerPrefs::GetString("mem_countryCode", ""));
  // CleanCountry would refuse the seven-letter default marker, so it is let through here; both it
  // and an empty code lead to a new request below.
  countryCode = stored == CountryDefault ? stored : CleanCountry(stored);
  languageCode = CleanLanguage(PlayerPrefs::GetString("mem_languageCode", CountryDefault));
  AdsIdentify = CleanAdsIdentify(PlayerPrefs::GetString("key_ads_identify", ""));

  if (countryCode.empty() || countryCode == CountryDefault) AskCountry();
  if (NeedsLanguage(languageCode)) {
    const std::string lang = CleanLanguage(device.LanguageCode());
    if (!lang.empty()) {
      languageCode = lang;
      PlayerPrefs::SetString("mem_languageCode", languageCode);
    }
  }
  // This runs on the stored country, since the answer to AskCountry is handled later. The derived
  // code is not saved here, so the next launch works it out again.
  if (NeedsLanguage(languageCode)) {
    const std::string derived = CountryCodeUtil::getLanguageCodeFromCountryCode(countryCode);
    languageCode = derived.empty() ? CountryDefault : derived;
  }
  // Reload comes last so that it runs once languageCode has its final value for this step.
  MutilLanguage::Reload();
}

void GameHelper::Start() {
  // A duplicate that Awake has marked for destruction may still get here, and must not configure
  // ads or send anything.
  if (Instance != this) return;
  AdsHelper::Instance().configWithRegion();
  if (AdsIdentify.size() <= 1) AskAdsIdentify();
  configAppOpenAd(2, 0, 30);
  // With no identifier yet, check returns without sending; OnAdsIdentifyAnswer calls it again when
  // one arrives.
  LogInstallApi::Instance().check();
}

// A destroyed duplicate must not clear the pointer to the live instance.
void GameHelper::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

void GameHelper::AskCountry() {
  // The handle, unlike a raw this, can be tested when the queued work runs, so an answer that
  // arrives after this object is gone is dropped.
  Ref<GameHelper> self(this);
  Device::Current().RequestCountryCode(true, [self](std::string answer) {
    MainThreadDispatcher::Enqueue([self, answer = std::move(answer)]() mutable {
      if (GameHelper* g = self.get()) g->OnCountryAnswer(std::move(answer));
    });
  });
}

void GameHelper::AskAdsIdentify() {
  Ref<GameHelper> self(this);
  Device::Current().RequestAdsIdentify([self](std::string answer) {
    MainThreadDispatcher::Enqueue([self, answer = std::move(answer)]() mutable {
      if (GameHelper* g = self.get()) g->OnAdsIdentifyAnswer(std::move(answer));
    });
  });
}

// An empty or refused answer still overwrites the stored country with an empty string, so the next
// launch asks again. The ads region and texts are refreshed in each case, because Awake and Start
// may have used the older country.
void GameHelper::OnCountryAnswer(std::string answer) {
  const std::string code = CleanCountry(answer);
  if (code.empty() && !answer.empty()) Debug::LogWarning("device: country answer refused");
  countryCode = code;
  PlayerPrefs::SetString("mem_countryCode", countryCode);
  if (NeedsLanguage(languageCode)) {
    std::string derived = CountryCodeUtil::getLanguageCodeFromCountryCode(countryCode);
    // A derived "en" is used for this run but not stored.
    if (!derived.empty() && derived != "en") PlayerPrefs::SetString("mem_languageCode", derived);
    languageCode = derived.empty() ? CountryDefault : derived;
  }
  AdsHelper::Instance().configWithRegion();
  MutilLanguage::Reload();
  Debug::Log("device: country ", countryCode.empty() ? "(none)" : countryCode, ", language ",
             languageCode);
}

// A refused answer leaves the stored identifier untouched and sends no report; only a usable one
// is saved, and then the report that Start could not send is tried.
void GameHelper::OnAdsIdentifyAnswer(std::string answer) {
  AdsIdentify = CleanAdsIdentify(answer);
  if (AdsIdentify.empty()) {
    Debug::LogWarning("device: advertising identifier answer refused or zeroed");
    return;
  }
  PlayerPrefs::SetString("key_ads_identify", AdsIdentify);
  LogInstallApi::Instance().check();
}

void GameHelper::Vibrate(Type_vibreate type) {
  if (PlayerPrefs::GetInt("key_config_vibrate", 1) == 0) return;
  int amplitude, lengthMs;
  VibrationOf(type, amplitude, lengthMs);
  Device::Current().Vibrate(amplitude, lengthMs);
}

void GameHelper::VibrateIfAny(Type_vibreate type) {
  if (Instance) Instance->Vibrate(type);
}

void GameHelper::rate() {
  Device::Current().OpenUrl(ServiceSettings::StoreUrl());
}

void GameHelper::configAppOpenAd(int showat, int isShowFirstOpen, int deltime) {
  Device::Current().ConfigAppOpenAd(ServiceSettings::AppOpenAdUnit(), 1, showat, isShowFirstOpen,
                                    deltime);
}

}  // namespace ml
