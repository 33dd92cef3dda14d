#pragma once
// A store of its own, a scene with the dispatcher and the service objects, and a wait that
// drains the dispatcher until a condition holds.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/analytics.h"
#include "platform/attribution.h"
#include "platform/cloud_service.h"
#include "platform/device.h"
#include "platform/dispatcher.h"
#include "platform/http.h"
#include "platform/scene.h"
#include "platform/store.h"
#include "services/FIRhelper.h"

namespace ml::testing {

/// A device whose answers the test sets; answers come from a thread, as the plugin's do.
class FakeDevice : public DevicePlugin {
 public:
  std::string country = "us", language = "en", adsId = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
  int countryAsks = 0, adsAsks = 0;
  std::vector<std::pair<int, int>> pulses;
  std::vector<std::string> opened;
  std::vector<std::thread> threads;
  ~FakeDevice() override { Join(); }
  void Join() {
    for (auto& t : threads)
      if (t.joinable()) t.join();
    threads.clear();
  }
  std::string DeviceId() override { return "test-device"; }
  void RequestCountryCode(bool, Answer a) override {
    ++countryAsks;
    threads.emplace_back([a, c = country] { a(c); });
  }
  std::string LanguageCode() override { return language; }
  void RequestAdsIdentify(Answer a) override {
    ++adsAsks;
    threads.emplace_back([a, id = adsId] { a(id); });
  }
  void Vibrate(int amplitude, int lengthMs) override { pulses.emplace_back(amplitude, lengthMs); }
  void ConfigAppOpenAd(const std::string&, int, int, int, int) override {}
  bool OpenUrl(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
};

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousStore_ = PlayerPrefs::Use(&store_);
    previousDevice_ = Device::Use(&device_);
    MainThreadDispatcher::Clear();
    Analytics::Drain();
    Attribution::Reset();
    CloudService::SetDependencyResult(DependencyStatus::Available);
    FIRhelper::ResetDependencyCheck();
    FIRhelper::SetInitialized(false);
  }
  void TearDown() override {
    scene_.reset();
    Http::WaitIdle(10);
    device_.Join();
    CloudService::Join();
    MainThreadDispatcher::Clear();
    Device::Use(previousDevice_);
    PlayerPrefs::Use(previousStore_);
    Analytics::Drain();
  }

  /// Frames the scene (or drains the dispatcher without one) until `done` or `seconds`.
  bool WaitFor(const std::function<bool()>& done, double seconds = 10) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < until) {
      if (scene_)
        scene_->Frame(1.f / 60.f);
      else
        MainThreadDispatcher::RunPending();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }

  /// Frames until the dispatcher has nothing left and no worker is busy, several frames in a
  /// row (an answer handled in one frame may start more work).
  void Settle() {
    int quiet = 0;
    for (int i = 0; i < 500 && quiet < 3; ++i) {
      Http::WaitIdle(10);
      CloudService::Join();
      device_.Join();
      const bool idle = MainThreadDispatcher::PendingCount() == 0;
      if (scene_)
        scene_->Frame(1.f / 60.f);
      else
        MainThreadDispatcher::RunPending();
      quiet = idle ? quiet + 1 : 0;
    }
  }

  Scene& NewScene() {
    scene_ = std::make_unique<Scene>();
    return *scene_;
  }

  MemoryStore store_;
  FakeDevice device_;
  std::unique_ptr<Scene> scene_;

 private:
  KeyValueStore* previousStore_ = nullptr;
  DevicePlugin* previousDevice_ = nullptr;
};

}  // namespace ml::testing
