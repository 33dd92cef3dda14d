#pragma once
// The device plugin: what the game asks of the phone, with a desktop stand-in of our own.
//   DevicePlugin          the interface: identifiers, country and language, vibration, app-open
//                         ad settings, opening an address in the system's browser
//   SystemDevice          the stand-in: locale from LC_ALL / LC_MESSAGES / LANG, a generated
//                         advertising identifier, vibration logged (and sent to a rumble hook),
//                         addresses opened with xdg-open, without a shell
//   Device::Current/Use   the plugin in use (tests install their own)
//   Device::SetDataFolder the app's persistent data folder (empty: none, nothing is cached)
// Country and advertising-identifier answers arrive on a thread of the plugin, as on a phone;
// the rest answers at once. Main thread unless noted.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ml {

class DevicePlugin {
 public:
  using Answer = std::function<void(std::string)>;
  virtual ~DevicePlugin() = default;
  /// A stable identifier of this machine (not the advertising identifier).
  virtual std::string DeviceId() = 0;
  /// Asks for the two-letter country code; `answer` runs once, on a plugin thread.
  virtual void RequestCountryCode(bool askPermission, Answer answer) = 0;
  /// The language code of the system, as the system spells it ("fr", "pt", "en").
  virtual std::string LanguageCode() = 0;
  /// Asks for the advertising identifier; `answer` runs once, on a plugin thread.
  virtual void RequestAdsIdentify(Answer answer) = 0;
  /// One vibration pulse; amplitude 1..255 or -1 for the device default, length in ms.
  virtual void Vibrate(int amplitude, int lengthMs) = 0;
  /// The app-open ad settings; there is no answer.
  virtual void ConfigAppOpenAd(const std::string& adUnit, int orientation, int showAt,
                               int showFirstOpen, int intervalSeconds) = 0;
  /// Opens `url` in the system's browser; false when it was refused or could not start.
  virtual bool OpenUrl(const std::string& url) = 0;
};

/// One recorded vibration pulse.
struct VibrationPulse {
  int amplitude = 0;
  int lengthMs = 0;
};

class SystemDevice : public DevicePlugin {
 public:
  ~SystemDevice() override;
  std::string DeviceId() override;
  void RequestCountryCode(bool askPermission, Answer answer) override;
  std::string LanguageCode() override;
  void RequestAdsIdentify(Answer answer) override;
  void Vibrate(int amplitude, int lengthMs) override;
  void ConfigAppOpenAd(const std::string& adUnit, int orientation, int showAt, int showFirstOpen,
                       int intervalSeconds) override;
  bool OpenUrl(const std::string& url) override;

  /// Waits for the plugin threads that are still answering.
  void Join();
};

/// Shows a checked address to the player, from the backend file the build compiles: a browser
/// started with xdg-open natively (device_posix.cpp), a new tab of the page on the web
/// (web/device_web.cpp); where nobody could see it (no display, no page, ML_NO_URL_OPENER set)
/// it is only logged. False when it could not be shown.
bool ShowUrlToPlayer(const std::string& url);

class Device {
 public:
  /// The plugin in use: the one given to Use(), else the process-wide SystemDevice.
  static DevicePlugin& Current();
  /// Borrowed; nullptr restores the SystemDevice. Returns the previous one.
  static DevicePlugin* Use(DevicePlugin* plugin);

  /// Country and language of the system locale: "fr_CA.UTF-8" gives "ca" and "fr"; "" and
  /// "en" when the locale names none.
  static std::string LocaleCountry();
  static std::string LocaleLanguage();
  /// A random version-4 UUID in lower case.
  static std::string NewUuid();

  /// Pulses the stand-in vibrated, oldest first (at most 256 are kept).
  static std::vector<VibrationPulse> Vibrations();
  static void ClearVibrations();
  /// Called with each pulse; a front end with a gamepad sends it to the rumble motor.
  static void SetRumble(std::function<void(int amplitude, int lengthMs)> rumble);
  /// Addresses the stand-in was asked to open, oldest first (at most 64 are kept).
  static std::vector<std::string> OpenedUrls();
  /// The last app-open ad settings: show-at, first open, interval; all -2 before any.
  static std::vector<int> AppOpenAdSettings();

  /// The app's persistent data folder; empty when the run keeps nothing on disk.
  static void SetDataFolder(std::filesystem::path folder);
  static const std::filesystem::path& DataFolder();
};

}  // namespace ml
