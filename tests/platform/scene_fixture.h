#pragma once
// A scene to step, and a component that writes every lifecycle call to a shared log.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/scene.h"

namespace ml::testing {

using Log = std::vector<std::string>;

class Recorder : public Behaviour<Recorder> {
 public:
  Recorder(Log* log, std::string id) : log(log), id(std::move(id)) {}
  Log* log = nullptr;
  std::string id;
  int updates = 0, fixedUpdates = 0, lateUpdates = 0;
  float lastDelta = -1, lastFixedDelta = -1, lastUnscaledDelta = -1;

  void Awake() override { Add("Awake"); }
  void OnEnable() override { Add("OnEnable"); }
  void Start() override { Add("Start"); }
  void Update() override {
    ++updates;
    lastDelta = Time::deltaTime();
    lastUnscaledDelta = Time::unscaledDeltaTime();
    Add("Update");
  }
  void FixedUpdate() override {
    ++fixedUpdates;
    lastFixedDelta = Time::deltaTime();
    EXPECT_TRUE(Time::inFixedTimeStep());
    Add("FixedUpdate");
  }
  void LateUpdate() override { ++lateUpdates; }
  void OnDisable() override { Add("OnDisable"); }
  void OnDestroy() override { Add("OnDestroy"); }

 private:
  void Add(const char* what) {
    if (log) log->push_back(id + "." + what);
  }
};

class SceneTest : public ::testing::Test {
 protected:
  SceneTest() {
    Input::Reset();
    Input::SetScreenSize(1080, 1920);
  }
  ~SceneTest() override { Input::Reset(); }

  /// Runs `n` frames of `dt` seconds each.
  void Frames(int n, float dt = 1.f / 60.f) {
    for (int i = 0; i < n; ++i) scene.Frame(dt);
  }
  Recorder& AddRecorder(GameObject& o, std::string id) {
    return o.AddComponent<Recorder>(&log, std::move(id));
  }
  /// The log entries that start with `prefix`, in order.
  Log Only(const std::string& prefix) const {
    Log out;
    for (const auto& s : log)
      if (s.rfind(prefix, 0) == 0) out.push_back(s);
    return out;
  }
  /// The log without fixed steps, for checks about the frame order only.
  Log WithoutFixed() const {
    Log out;
    for (const auto& s : log)
      if (s.find(".FixedUpdate") == std::string::npos) out.push_back(s);
    return out;
  }
  int Count(const std::string& entry) const {
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
  }

  Log log;  // outlives the scene: teardown still logs OnDestroy
  Scene scene;
};

}  // namespace ml::testing
