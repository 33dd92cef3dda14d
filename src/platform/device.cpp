/*
 * Answers the game's questions about the device and records what it asks of it. Device::Current
 * gives the plugin set with Use, or else a built-in SystemDevice, which works from the locale
 * variables, the machine id file and random numbers. Its country and ads-id answers arrive on
 * worker threads, which Join waits for. Vibrations, opened addresses and app-open ad settings go
 * into one shared state under a mutex, and the Device getters hand out copies of them.
 */
#include "platform/device.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "platform/http.h"
#include "platform/log.h"
#include "platform/worker_threads.h"

namespace ml {

namespace {

struct DeviceState {
  std::mutex lock;  // the recordings are read by tests while a plugin thread may answer
  std::vector<VibrationPulse> vibrations;
  std::vector<std::string> urls;
  std::vector<int> appOpen{-2, -2, -2};
  std::function<void(int, int)> rumble;
  std::filesystem::path dataFolder;
  DevicePlugin* current = nullptr;
};
DeviceState& D() {
  static DeviceState d;
  return d;
}

// The locale value that names the messages language: LC_ALL, LC_MESSAGES, then LANG.
std::string LocaleName() {
  // "C", "POSIX" and "C." values name no language, so the search goes on: with LC_ALL=C.UTF-8 and
  // LANG=de_DE.UTF-8 the result is de_DE.UTF-8.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string s(v);
    if (s == "C" || s == "POSIX" || s.rfind("C.", 0) == 0) continue;
    return s;
  }
  return "";
}

// All or nothing: one character that is not a letter, or more than maxLen letters, gives an empty
// string, never a shortened one.
std::string LowerLetters(std::string_view s, size_t maxLen) {
  std::string out;
  for (char c : s) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return "";
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out.size() <= maxLen ? out : "";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Device

DevicePlugin& Device::Current() {
  static SystemDevice system;
  DevicePlugin* p = D().current;
  return p ? *p : system;
}

DevicePlugin* Device::Use(DevicePlugin* plugin) {
  // Hands back the plugin used before, so a caller can restore it later; nullptr brings back the
  // SystemDevice. The pointer is not owned, so the plugin must outlive its use.
  return std::exchange(D().current, plugin);
}

std::string Device::LocaleLanguage() {
  const std::string name = LocaleName();
  // "pt_BR.UTF-8" is cut at the underscore to "pt". A name without any separator is taken whole,
  // as find_first_of then returns npos.
  const std::string lang = LowerLetters(name.substr(0, name.find_first_of("_.@")), 3);
  return lang.empty() ? "en" : lang;
}

std::string Device::LocaleCountry() {
  const std::string name = LocaleName();
  const size_t us = name.find('_');
  if (us == std::string::npos) return "";
  // "de_DE@euro" leaves "DE" and gives "de", in lower case; "es_419" gives an empty string because
  // of its digits.
  const std::string rest = name.substr(us + 1);
  return LowerLetters(rest.substr(0, rest.find_first_of(".@")), 2);
}

std::string Device::NewUuid() {
  std::random_device rd;
  std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
  uint64_t hi = gen(), lo = gen();
  // The version is the top hex digit of the low 16 bits of `hi`, so the third group starts with 4.
  // The next line sets the top two bits of `lo` to binary 10, so the fourth group starts with 8,
  // 9, a or b.
  hi = (hi & ~0xF000ull) | 0x4000ull;        // version 4
  lo = (lo & ~(3ull << 62)) | (2ull << 62);  // RFC 4122 variant
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                static_cast<unsigned>(lo >> 48),
                static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
  return buf;
}

std::vector<VibrationPulse> Device::Vibrations() {
  std::lock_guard<std::mutex> hold(D().lock);
  return D().vibrations;
}

void Device::ClearVibrations() {
  std::lock_guard<std::mutex> hold(D().lock);
  D().vibrations.clear();
}

void Device::SetRumble(std::function<void(int, int)> rumble) {
  std::lock_guard<std::mutex> hold(D().lock);
  D().rumble = std::move(rumble);
}

std::vector<std::string> Device::OpenedUrls() {
  std::lock_guard<std::mutex> hold(D().lock);
  return D().urls;
}

std::vector<int> Device::AppOpenAdSettings() {
  std::lock_guard<std::mutex> hold(D().lock);
  return D().appOpen;
}

void Device::SetDataFolder(std::filesystem::path folder) {
  D().dataFolder = std::move(folder);
}

const std::filesystem::path& Device::DataFolder() {
  return D().dataFolder;
}

// ---------------------------------------------------------------------------------------------
// SystemDevice

namespace {
// Plugin threads, joined before the process ends.
using PluginThreads = WorkerThreads;
PluginThreads& Threads() {
  static PluginThreads t;
  return t;
}
}  // namespace

SystemDevice::~SystemDevice() {
  Join();
}

void SystemDevice::Join() {
  Threads().JoinAll();
}

std::string SystemDevice::DeviceId() {
  // A hash of the machine id: stable on this machine, and the id itself never leaves it.
  std::string id;
  std::ifstream f("/etc/machine-id");
  std::getline(f, id);
  // A missing file and an empty first line both end here, so such machines share one id.
  if (id.empty()) id = "unknown-machine";
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016zx", std::hash<std::string>{}(id));
  return buf;
}

void SystemDevice::RequestCountryCode(bool /*askPermission*/, Answer answer) {
  if (!answer) return;
  // The answer runs on a worker thread, so the callback must be fit to be called there. It gets an
  // empty string when the locale names no country.
  Threads().Run([answer = std::move(answer)] { answer(Device::LocaleCountry()); });
}

std::string SystemDevice::LanguageCode() {
  return Device::LocaleLanguage();
}

void SystemDevice::RequestAdsIdentify(Answer answer) {
  if (!answer) return;
  // Each request makes a new id; nothing is kept between calls.
  Threads().Run([answer = std::move(answer)] { answer(Device::NewUuid()); });
}

void SystemDevice::Vibrate(int amplitude, int lengthMs) {
  // Copied under the lock and called after it is released: the mutex is not recursive, so a rumble
  // handler that called Device::Vibrations would otherwise deadlock.
  std::function<void(int, int)> rumble;
  {
    std::lock_guard<std::mutex> hold(D().lock);
    auto& v = D().vibrations;
    // Keeps the latest 256 pulses by dropping the oldest.
    if (v.size() >= 256) v.erase(v.begin());
    v.push_back({amplitude, lengthMs});
    rumble = D().rumble;
  }
  Debug::Log("device: vibrate amplitude ", amplitude, ", ", lengthMs, " ms");
  if (rumble) rumble(amplitude, lengthMs);
}

void SystemDevice::ConfigAppOpenAd(const std::string& adUnit, int orientation, int showAt,
                                   int showFirstOpen, int intervalSeconds) {
  {
    std::lock_guard<std::mutex> hold(D().lock);
    // This order is what AppOpenAdSettings returns; the ad unit and orientation are only logged. A
    // later call replaces the earlier values.
    D().appOpen = {showAt, showFirstOpen, intervalSeconds};
  }
  Debug::Log("device: app-open ad ", adUnit, " orientation ", orientation, " show at ", showAt,
             " first open ", showFirstOpen, " every ", intervalSeconds, " s");
}

bool SystemDevice::OpenUrl(const std::string& url) {
  std::string why;
  // A refused address is neither recorded nor shown. An accepted one stays in the record even when
  // ShowUrlToPlayer then returns false.
  if (!Http::CheckUrl(url, &why)) {
    Debug::LogWarning("device: not opening the address: ", why);
    return false;
  }
  {
    std::lock_guard<std::mutex> hold(D().lock);
    auto& u = D().urls;
    if (u.size() >= 64) u.erase(u.begin());
    u.push_back(url);
  }
  return ShowUrlToPlayer(url);
}

}  // namespace ml
