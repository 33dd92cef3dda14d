// One physics step of a crowd run: characters (a capsule body and a rescue sphere each) moving
// down the track through obstacle triggers, with the layer matrix a level sets up. The step
// runs once per 0.02 s, so it must stay well under a millisecond for a crowd of 300.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/physics.h"
#include "platform/scene.h"

namespace {

using namespace ml;

// Counts what a character hears, so delivery is part of the cost.
class Hits : public Behaviour<Hits> {
 public:
  int heard = 0;
  void OnTriggerEnter(Collider&) override { ++heard; }
  void OnTriggerStay(Collider&) override { ++heard; }
};

class Track {
 public:
  Track(int characters, int obstacles) {
    const int ally = LayerMask::NameToLayer("Ally Character");
    const int rescue = LayerMask::NameToLayer("Rescue Trigger");
    const int obstacle = LayerMask::NameToLayer("Obstacle");
    // Characters never test characters, and triggers never test triggers.
    Physics::IgnoreLayerCollision(ally, ally);
    Physics::IgnoreLayerCollision(rescue, rescue);
    Physics::IgnoreLayerCollision(rescue, obstacle);
    Physics::IgnoreLayerCollision(obstacle, obstacle);
    layers_ = {ally, rescue, obstacle};

    crowd_ = &scene_.CreateObject("crowd");
    const int columns = 15;
    for (int i = 0; i < characters; ++i) {
      GameObject& c = scene_.CreateObject("ally", &crowd_->transform());
      c.transform().SetLocalPosition(
          {static_cast<float>(i % columns - columns / 2), 0.f, -static_cast<float>(i / columns)});
      c.AddComponent<Hits>();
      GameObject& body = scene_.CreateObject("body", &c.transform());
      body.SetLayer(ally);
      auto& capsule = body.AddComponent<CapsuleCollider>();
      capsule.radius = 0.3f;
      capsule.height = 1.8f;
      capsule.center = {0.f, 0.9f, 0.f};
      GameObject& trigger = scene_.CreateObject("rescue", &c.transform());
      trigger.SetLayer(rescue);
      auto& sphere = trigger.AddComponent<SphereCollider>();
      sphere.radius = 0.6f;
      sphere.isTrigger = true;
    }
    for (int i = 0; i < obstacles; ++i) {
      GameObject& o = scene_.CreateObject("obstacle");
      o.SetLayer(obstacle);
      o.transform().SetPosition(
          {static_cast<float>((i * 7) % 9 - 4) * 1.5f, 0.5f, 10.f + 2.f * static_cast<float>(i)});
      auto& box = o.AddComponent<BoxCollider>();
      box.size = {2.f, 1.f, 0.5f};
      box.isTrigger = true;
    }
    trackLength_ = 10.f + 2.f * static_cast<float>(obstacles);
    scene_.physics().Step(0.02f);
  }
  ~Track() {
    for (int a : layers_)
      for (int b : layers_) Physics::IgnoreLayerCollision(a, b, false);
  }

  /// The crowd moves 11 units a second down the track, then starts over.
  void Step() {
    z_ += 11.f * 0.02f;
    if (z_ > trackLength_) z_ = 0.f;
    crowd_->transform().SetPosition({0.f, 0.f, z_});
    scene_.physics().Step(0.02f);
  }
  /// A step in which nothing moved.
  void Rest() { scene_.physics().Step(0.02f); }

 private:
  Scene scene_;
  GameObject* crowd_ = nullptr;
  std::vector<int> layers_;
  float z_ = 0.f;
  float trackLength_ = 0.f;
};

void BM_PhysicsStepCrowd(benchmark::State& state) {
  Track track(static_cast<int>(state.range(0)), 200);
  for (auto _ : state) track.Step();
}
BENCHMARK(BM_PhysicsStepCrowd)->Arg(300)->Arg(600)->Unit(benchmark::kMicrosecond);

// Nothing moves: resting colliders should cost next to nothing.
void BM_PhysicsStepResting(benchmark::State& state) {
  Track track(static_cast<int>(state.range(0)), 200);
  for (auto _ : state) track.Rest();
}
BENCHMARK(BM_PhysicsStepResting)->Arg(300)->Unit(benchmark::kMicrosecond);

// Building a track's colliders, the first step, and tearing them down: the cost of a level
// change, which inserts and removes every collider at once.
// `count` boxes along a track, a third of them triggers.
void PlaceTrack(Scene& scene, int count) {
  for (int i = 0; i < count; ++i) {
    GameObject& o = scene.CreateObject("piece");
    o.transform().SetPosition(
        {static_cast<float>((i * 7) % 17 - 8), 0.5f, 0.5f * static_cast<float>(i)});
    auto& box = o.AddComponent<BoxCollider>();
    box.isTrigger = (i % 3) == 0;
  }
}

void BM_PhysicsBuildAndClearTrack(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Scene scene;
    PlaceTrack(scene, count);
    scene.physics().Step(0.02f);
  }
}
BENCHMARK(BM_PhysicsBuildAndClearTrack)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// The same track resting a few steps before it goes: its colliders move to the broadphase's
// tree of resting objects on the way.
void BM_PhysicsBuildRestAndClearTrack(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Scene scene;
    PlaceTrack(scene, count);
    for (int step = 0; step < 4; ++step) scene.physics().Step(0.02f);
  }
}
BENCHMARK(BM_PhysicsBuildRestAndClearTrack)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
