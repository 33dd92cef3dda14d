// What the scene frees and when: Clear called from inside a frame leaves its caller alive to the
// end of the frame, and the current scene is never one that was destroyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/tween.h"
#include "scene_fixture.h"

namespace ml::testing {
namespace {

enum class ClearFrom { Update, LateUpdate, Routine, TweenCallback };

// Clears the scene from one place in the frame, then goes on using itself and its object, as
// a caller does that has more to do after the call.
class Clearer : public Behaviour<Clearer> {
 public:
  Clearer(Log* log, ClearFrom from) : log(log), from(from) {}
  Log* log;
  ClearFrom from;
  bool armed = false;
  bool begun = false;
  int cleared = 0;

  void Update() override {
    if (!armed || begun) return;
    begun = true;
    if (from == ClearFrom::Update) ClearNow();
    if (from == ClearFrom::Routine) StartCoroutine(ClearOnNextFrame());
    if (from == ClearFrom::TweenCallback)
      Tweens::Value(
          *this, [] { return 0.f; }, [](float) {}, 1.f, 0.01f)
          .OnComplete([this] { ClearNow(); });
  }
  void LateUpdate() override {
    if (from == ClearFrom::LateUpdate && armed) ClearNow();
  }
  Routine ClearOnNextFrame() {
    co_await NextFrame();
    ClearNow();
    log->push_back("routine goes on in " + gameObject().name());
    co_await NextFrame();
    log->push_back("routine resumed after the clear");
  }
  void ClearNow() {
    if (cleared++) return;
    scene().Clear();
    log->push_back("cleared from " + gameObject().name());
    scene().CreateObject("made after the clear");
  }
};

class SceneClearTest : public SceneTest {};

TEST_F(SceneClearTest, InsideAFrameTheCallerLivesToTheFramesEndThenAllThatWasThereIsGone) {
  for (ClearFrom from :
       {ClearFrom::Update, ClearFrom::LateUpdate, ClearFrom::Routine, ClearFrom::TweenCallback}) {
    SCOPED_TRACE(static_cast<int>(from));
    log.clear();
    GameObject& root = scene.CreateObject("root");
    AddRecorder(scene.CreateObject("child", &root.transform()), "child");
    AddRecorder(scene.CreateObject("other"), "other");
    GameObject& tmpl = scene.CreateTemplate("template");
    scene.CreateObject("templateChild", &tmpl.transform());
    Clearer& c = root.AddComponent<Clearer>(&log, from);
    Ref<GameObject> rootRef(root), tmplRef(tmpl);
    Frames(1);
    c.armed = true;
    Frames(3);

    EXPECT_TRUE(rootRef.IsGone());
    EXPECT_NE(std::find(log.begin(), log.end(), "cleared from root"), log.end());
    EXPECT_EQ(Count("child.OnDestroy"), 1);
    EXPECT_EQ(Count("other.OnDestroy"), 1);
    EXPECT_TRUE(tmplRef.IsGone());
    if (from == ClearFrom::Routine) {
      EXPECT_NE(std::find(log.begin(), log.end(), "routine goes on in root"), log.end());
      EXPECT_EQ(Count("routine resumed after the clear"), 0) << "its owner is gone";
    }
    // Destroyed at the end of the frame like Destroy: what was made after the call stays.
    ASSERT_EQ(scene.objectCount(), 1u);
    EXPECT_NE(scene.Find("made after the clear"), nullptr);
    scene.Clear();
    EXPECT_EQ(scene.objectCount(), 0u);
  }
}

TEST_F(SceneClearTest, BetweenFramesEverythingGoesAtOnce) {
  GameObject& root = scene.CreateObject("root");
  AddRecorder(scene.CreateObject("child", &root.transform()), "child");
  GameObject& tmpl = scene.CreateTemplate("template");
  scene.CreateObject("templateChild", &tmpl.transform());
  Frames(1);
  scene.Destroy(root, 5.f);
  scene.Clear();
  EXPECT_EQ(scene.objectCount(), 0u);
  EXPECT_TRUE(scene.roots().empty());
  EXPECT_EQ(Count("child.OnDestroy"), 1);
  Frames(2);
  EXPECT_EQ(scene.objectCount(), 0u);
}

// ---------------------------------------------------------------- the current scene

// Reads the current scene during its own frame.
class CurrentReader : public Behaviour<CurrentReader> {
 public:
  Scene* seen = nullptr;
  void Update() override { seen = Scene::Current(); }
};

TEST(CurrentScene, ScenesDestroyedInAnyOrderLeaveTheLatestLiveOneCurrent) {
  std::array<int, 3> order = {0, 1, 2};
  do {
    SCOPED_TRACE(::testing::Message() << order[0] << order[1] << order[2]);
    std::array<std::unique_ptr<Scene>, 3> scenes;
    for (auto& s : scenes) s = std::make_unique<Scene>();
    EXPECT_EQ(Scene::Current(), scenes[2].get());
    for (int gone : order) {
      scenes[static_cast<size_t>(gone)].reset();
      Scene* latest = nullptr;
      for (auto& s : scenes)
        if (s) latest = s.get();
      ASSERT_EQ(Scene::Current(), latest);
      if (!latest) continue;
      // What reaches the current scene without naming one: the clock, a tween with no owner.
      EXPECT_EQ(Time::frameCount(), latest->clock().frameCount);
      float v = 0;
      Tweens::Value([&v] { return v; }, [&v](float x) { v = x; }, 1.f, 0.01f);
      latest->Frame(0.02f);
      EXPECT_EQ(v, 1.f);
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(CurrentScene, DuringItsFrameASceneIsCurrentThenTheLatestAgain) {
  auto older = std::make_unique<Scene>();
  CurrentReader& r = older->CreateObject("reader").AddComponent<CurrentReader>();
  auto newer = std::make_unique<Scene>();
  older->Frame(0.02f);
  EXPECT_EQ(r.seen, older.get());
  EXPECT_EQ(Scene::Current(), newer.get());
  // A scene destroyed during another's frame is not restored afterwards.
  class Killer : public Behaviour<Killer> {
   public:
    std::unique_ptr<Scene>* victim = nullptr;
    void Update() override { victim->reset(); }
  };
  auto third = std::make_unique<Scene>();
  Killer& k = older->CreateObject("killer").AddComponent<Killer>();
  k.victim = &third;
  older->Frame(0.02f);
  EXPECT_EQ(Scene::Current(), newer.get());
  newer.reset();
  EXPECT_EQ(Scene::Current(), older.get());
}

}  // namespace
}  // namespace ml::testing
