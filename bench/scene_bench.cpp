// One engine frame with a few hundred live objects: behaviours updating transforms, tweens,
// routines waiting, and a parent-child tree whose world poses are read every frame, as a crowd
// and its track would. Physics is left out here so the figure is the scene's own cost.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/tween.h"

namespace {

using ml::GameObject;
using ml::Vector3;

class Walker : public ml::Behaviour<Walker> {
 public:
  float speed = 1.f;
  void Update() override {
    ml::Transform& t = transform();
    Vector3 p = t.position();
    p.z += speed * ml::Time::deltaTime();
    t.SetPosition(p);
    t.SetEulerAngles({0, p.z * 10.f, 0});
  }
};

class Ticker : public ml::Behaviour<Ticker> {
 public:
  int ticks = 0;
  void Start() override { StartCoroutine(Loop()); }
  ml::Routine Loop() {
    while (true) {
      co_await ml::Wait(0.1f);
      ++ticks;
    }
  }
};

// n walkers, each with two children (model and weapon), one in four also ticking and tweening.
void Populate(ml::Scene& scene, int n) {
  GameObject& crowd = scene.CreateObject("Crowd");
  for (int i = 0; i < n; ++i) {
    GameObject& o = scene.CreateObject("member", &crowd.transform());
    o.transform().SetLocalPosition(
        {static_cast<float>(i % 20) * 0.5f, 0, static_cast<float>(i / 20)});
    o.AddComponent<Walker>().speed = 1.f + static_cast<float>(i % 7) * 0.1f;
    GameObject& model = scene.CreateObject("model", &o.transform());
    scene.CreateObject("gun", &model.transform()).transform().SetLocalPosition({0.2f, 1.f, 0.3f});
    if (i % 4 == 0) {
      o.AddComponent<Ticker>();
      ml::Tweens::LocalMoveY(model, 0.5f, 0.4f).SetLoops(-1, ml::LoopType::Yoyo);
    }
  }
}

void BM_SceneFrame(benchmark::State& state) {
  ml::Scene scene;
  Populate(scene, static_cast<int>(state.range(0)));
  scene.Frame(1.f / 60.f);
  for (auto _ : state) scene.Frame(1.f / 60.f);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SceneFrame)->Arg(100)->Arg(300)->Arg(600)->Unit(benchmark::kMicrosecond);

// Instantiate and destroy a small template tree every frame, as bullets and effects do.
void BM_InstantiateDestroy(benchmark::State& state) {
  ml::Scene scene;
  GameObject& tpl = scene.CreateTemplate("bullet");
  scene.CreateObject("trail", &tpl.transform());
  tpl.AddComponent<Walker>();
  for (auto _ : state) {
    GameObject& b = scene.Instantiate(tpl, Vector3{0, 1, 0}, ml::Quaternion{1, 0, 0, 0});
    scene.Destroy(b);
    scene.Frame(1.f / 60.f);
  }
}
BENCHMARK(BM_InstantiateDestroy)->Unit(benchmark::kMicrosecond);

}  // namespace
