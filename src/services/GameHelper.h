#pragma once
// Device services: country and language, the advertising identifier, vibration, the store page
// and the app-open ad settings, through the device plugin (platform/device.h). Plugin answers
// arrive on the plugin's thread and are handled on the frame loop through the dispatcher.
#include <string>
#include <string_view>

#include "platform/scene.h"

namespace ml {

enum class Type_vibreate {
  Vib_Max = 0,
  Vib_Error = 1,
  Vib_Success = 2,
  Vib_Waring = 3,
  Vib_Light = 4,
  Vib_Medium = 5,
  Vib_Heavy = 6,
  Vib_Min = 7,
};

class GameHelper : public Behaviour<GameHelper> {
 public:
  static GameHelper* Instance;
  static constexpr const char* CountryDefault = "default";

  std::string deviceid;
  std::string countryCode;               // lower case; "mem_countryCode"
  std::string languageCode = "default";  // "mem_languageCode"
  std::string AdsIdentify;               // "key_ads_identify"

  /// Amplitude (-1: the device default) and length in ms of each kind; unknown kinds as Vib_Min.
  static void VibrationOf(Type_vibreate type, int& amplitude, int& lengthMs);
  /// One pulse, unless vibration is switched off ("key_config_vibrate" 0).
  void Vibrate(Type_vibreate type);
  /// Vibrate through the instance when there is one.
  static void VibrateIfAny(Type_vibreate type);
  /// Opens the app's store page.
  void rate();
  /// Hands the app-open ad settings to the plugin.
  void configAppOpenAd(int showat, int isShowFirstOpen, int deltime);

  /// Plugin answers, on the frame loop (the plugin thread only queues them).
  void OnCountryAnswer(std::string answer);
  void OnAdsIdentifyAnswer(std::string answer);

  /// A country code as the game keeps it: 2 or 3 letters lower-cased, else "".
  static std::string CleanCountry(std::string_view code);
  /// A language code as the game keeps it: 1 to 8 letters, "-" or "_", lower-cased, else "".
  static std::string CleanLanguage(std::string_view code);
  /// An advertising identifier: hex digits and "-", at most 64; a zeroed one gives "".
  static std::string CleanAdsIdentify(std::string_view id);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  bool WantsFrameCalls() const override { return false; }

 private:
  void AskCountry();
  void AskAdsIdentify();
  static bool NeedsLanguage(const std::string& lang);
};

}  // namespace ml
