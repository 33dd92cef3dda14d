// Timed routines: waits in scaled and real time, frames, nesting, tweens, and dying with the
// owner.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/tween.h"
#include "scene_fixture.h"

namespace ml::testing {
namespace {

// Frames of 1/8 s keep every sum exact, so a wait ends on a known frame.
constexpr float kDt = 0.125f;

class Runner : public Behaviour<Runner> {
 public:
  Log* log = nullptr;
  int ticks = 0;

  void Add(const std::string& s) { log->push_back(s + "@" + std::to_string(Time::frameCount())); }

  Routine WaitThen(float seconds, std::string tag) {
    Add(tag + ".begin");
    co_await Wait(seconds);
    Add(tag + ".end");
  }
  Routine WaitUnscaledThen(float seconds) {
    co_await WaitUnscaled(seconds);
    Add("unscaled.end");
  }
  Routine EveryFrame() {
    for (;;) {
      ++ticks;  // touches the owner after each resume: ASan sees a resume after destruction
      co_await NextFrame();
    }
  }
  Routine Child(std::string tag, float seconds) {
    Add(tag + ".begin");
    if (seconds > 0) co_await Wait(seconds);
    Add(tag + ".end");
  }
  Routine Parent() {
    Add("parent.begin");
    co_await Child("a", 0.25f);
    Add("parent.mid");
    co_await Child("b", 0.25f);
    co_await Child("c", 0.f);  // finishes without waiting
    Add("parent.end");
  }
  Routine Grandparent() {
    co_await Parent();
    Add("grand.end");
  }
  Routine Step(std::string tag) {
    Add(tag + ".begin");
    co_await NextFrame();
    Add(tag + ".end");
  }
  Routine TwoSteps() {
    co_await Step("1");
    co_await Step("2");
    Add("two.end");
  }
  // Ten levels over a leaf that waits; `frames` counts the live frames of the chain.
  Routine Nest(int depth, int* frames) {
    FrameCount alive(frames);
    if (depth == 0) {
      co_await Wait(0.25f);
      Add("leaf");
      if (onLeaf) onLeaf();
      co_await Child("leaf.child", 0.125f);
      co_return;
    }
    co_await Nest(depth - 1, frames);
    co_await NextFrame();
    Add("level" + std::to_string(depth));
  }
  Routine AwaitTween(TweenRef t) {
    co_await WaitTween(t);
    Add("tween.done");
  }
  struct FrameCount {
    explicit FrameCount(int* n) : n(n) { ++*n; }
    ~FrameCount() { --*n; }
    int* n;
  };
  std::function<void()> onLeaf;  // runs inside the resumed leaf of Nest

  Routine DestroySelf() {
    co_await NextFrame();
    Add("destroying");
    scene().Destroy(gameObject());
    co_await NextFrame();
    Add("never");
  }
};

class RoutineTest : public SceneTest {
 protected:
  RoutineTest() : owner(scene.CreateObject("owner")), runner(owner.AddComponent<Runner>()) {
    runner.log = &log;
  }
  void Step(int n) { Frames(n, kDt); }
  bool Has(const std::string& s) const { return std::find(log.begin(), log.end(), s) != log.end(); }

  GameObject& owner;
  Runner& runner;
};

TEST_F(RoutineTest, FirstStepRunsAtStartCoroutine) {
  runner.StartCoroutine(runner.WaitThen(1.f, "w"));
  EXPECT_EQ(log, (Log{"w.begin@0"}));
}

TEST_F(RoutineTest, WaitResumesAfterScaledSeconds) {
  struct Case {
    float scale;
    bool unscaled;
    std::string end;
  };
  const Case cases[] = {{1.f, false, "w.end@8"},
                        {0.5f, false, "w.end@16"},
                        {2.f, false, "w.end@4"},
                        {0.5f, true, "unscaled.end@8"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end + " at scale " + std::to_string(c.scale));
    Scene s;
    Runner& r = s.CreateObject("o").AddComponent<Runner>();
    Log l;
    r.log = &l;
    Time::SetTimeScale(c.scale);
    if (c.unscaled)
      r.StartCoroutine(r.WaitUnscaledThen(1.f));
    else
      r.StartCoroutine(r.WaitThen(1.f, "w"));
    for (int i = 0; i < 20; ++i) s.Frame(kDt);
    EXPECT_EQ(l.back(), c.end);
  }
}

TEST_F(RoutineTest, WaitOfNotANumberGoesOnNextFrame) {
  runner.StartCoroutine(runner.WaitThen(std::nanf(""), "nan"));
  Step(1);
  EXPECT_EQ(log, (Log{"nan.begin@0", "nan.end@1"})) << "a NaN wait would never end";
}

TEST_F(RoutineTest, NextFrameResumesOnTheFollowingFrame) {
  runner.StartCoroutine(runner.EveryFrame());
  EXPECT_EQ(runner.ticks, 1);
  Step(1);
  EXPECT_EQ(runner.ticks, 2);
  Step(5);
  EXPECT_EQ(runner.ticks, 7);
}

TEST_F(RoutineTest, RoutineStartedInUpdateWaitsForTheNextFrame) {
  struct Starter : Behaviour<Starter> {
    Runner* r = nullptr;
    bool started = false;
    void Update() override {
      if (Time::frameCount() == 3 && !started) {
        started = true;
        r->StartCoroutine(r->EveryFrame());
      }
    }
  };
  owner.AddComponent<Starter>().r = &runner;
  Step(3);
  EXPECT_EQ(runner.ticks, 1) << "runs to its first co_await in frame 3, not again in frame 3";
  Step(1);
  EXPECT_EQ(runner.ticks, 2);
}

TEST_F(RoutineTest, NestedRoutinesFinishTheChildFirst) {
  runner.StartCoroutine(runner.Grandparent());
  EXPECT_EQ(log, (Log{"parent.begin@0", "a.begin@0"}));
  Step(6);
  EXPECT_EQ(log, (Log{"parent.begin@0", "a.begin@0", "a.end@2", "parent.mid@2", "b.begin@2",
                      "b.end@4", "c.begin@4", "c.end@4", "parent.end@4", "grand.end@4"}));
}

TEST_F(RoutineTest, ChildThatNeverWaitsLetsTheParentGoOnAtOnce) {
  runner.StartCoroutine(runner.Child("solo", 0.f));
  EXPECT_EQ(log, (Log{"solo.begin@0", "solo.end@0"}));
  Step(2);
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(scene.routines().size(), 0u);
}

TEST_F(RoutineTest, DestroyingTheOwnerStopsTheRoutine) {
  runner.StartCoroutine(runner.EveryFrame());
  runner.StartCoroutine(runner.Parent());
  Step(1);
  scene.Destroy(owner);
  Step(1);  // the owner lives to the end of this frame, so its routines still run in it
  EXPECT_TRUE(Has("parent.mid@2"));
  Step(5);  // a resume after this would touch freed memory
  EXPECT_FALSE(Has("b.end@4"));
  EXPECT_EQ(scene.routines().size(), 0u);
}

TEST_F(RoutineTest, DeactivatingTheObjectStopsTheRoutineForGood) {
  Runner* r = &runner;
  r->StartCoroutine(r->EveryFrame());
  Step(2);
  const int before = r->ticks;
  owner.SetActive(false);
  Step(3);
  EXPECT_EQ(r->ticks, before);
  owner.SetActive(true);
  Step(3);
  EXPECT_EQ(r->ticks, before) << "a stopped routine does not come back on reactivation";

  // Off and on again between two frames: the old routine is still stopped.
  r->StartCoroutine(r->EveryFrame());
  Step(1);
  owner.SetActive(false);
  owner.SetActive(true);
  const int toggled = r->ticks;
  Step(3);
  EXPECT_EQ(r->ticks, toggled);
  EXPECT_FALSE(r->StartCoroutine(r->EveryFrame()) == RoutineId{});
  owner.SetActive(false);
  EXPECT_EQ(r->StartCoroutine(r->EveryFrame()), RoutineId{}) << "no routines on inactive objects";
}

TEST_F(RoutineTest, DeactivatingAParentStopsChildRoutines) {
  GameObject& kid = scene.CreateObject("kid", &owner.transform());
  Runner& kr = kid.AddComponent<Runner>();
  kr.log = &log;
  kr.StartCoroutine(kr.EveryFrame());
  Step(1);
  owner.SetActive(false);
  Step(2);
  EXPECT_EQ(kr.ticks, 2);
}

TEST_F(RoutineTest, StopCoroutineAndStopAll) {
  const RoutineId a = runner.StartCoroutine(runner.WaitThen(0.25f, "a"));
  runner.StartCoroutine(runner.WaitThen(0.25f, "b"));
  runner.StopCoroutine(a);
  Step(3);
  EXPECT_FALSE(Has("a.end@2"));
  EXPECT_TRUE(Has("b.end@2"));

  runner.StartCoroutine(runner.WaitThen(0.25f, "c"));
  runner.StartCoroutine(runner.Parent());
  runner.StopAllCoroutines();
  Step(8);
  EXPECT_FALSE(Has("c.end@5"));
  EXPECT_FALSE(Has("a.end@5"));
  EXPECT_EQ(scene.routines().size(), 0u);
}

TEST_F(RoutineTest, StopAllOnlyStopsThatOwner) {
  Runner& other = scene.CreateObject("other").AddComponent<Runner>();
  other.log = &log;
  other.StartCoroutine(other.EveryFrame());
  runner.StartCoroutine(runner.EveryFrame());
  runner.StopAllCoroutines();
  Step(2);
  EXPECT_EQ(runner.ticks, 1);
  EXPECT_EQ(other.ticks, 3);
}

// The runner remembers which owners hold routines so a deactivation skips the others; that
// memory must follow routines that end, owners that go, and registry slots that are reused.
TEST_F(RoutineTest, StopAllFindsTheRoutinesOfAnOwnerWhateverEndedBefore) {
  // The owner's first routine ended and was freed before the second one started.
  runner.StartCoroutine(runner.Child("first", 0.f));
  runner.StartCoroutine(runner.EveryFrame());
  Step(1);
  runner.StopAllCoroutines();
  Step(2);
  EXPECT_EQ(runner.ticks, 2) << "stopped after the first frame";

  // One of two routines ended on its own; the other still stops.
  runner.StartCoroutine(runner.WaitThen(0.125f, "short"));
  runner.StartCoroutine(runner.WaitThen(0.5f, "long"));
  Step(2);
  EXPECT_TRUE(Has("short.end@4"));
  runner.StopAllCoroutines();
  Step(4);
  EXPECT_FALSE(Has("long.end@7"));
  EXPECT_EQ(scene.routines().size(), 0u);

  // An owner destroyed while its routine waits; new owners may take its registry slot.
  Runner& doomed = scene.CreateObject("doomed").AddComponent<Runner>();
  doomed.log = &log;
  doomed.StartCoroutine(doomed.EveryFrame());
  scene.Destroy(doomed.gameObject());
  std::vector<Runner*> fresh;
  for (int i = 0; i < 3; ++i) {
    Runner& r = scene.CreateObject("fresh").AddComponent<Runner>();
    r.log = &log;
    r.StartCoroutine(r.EveryFrame());
    fresh.push_back(&r);
  }
  Step(1);
  fresh[1]->StopAllCoroutines();
  Step(2);
  EXPECT_EQ(fresh[0]->ticks, 4);
  EXPECT_EQ(fresh[1]->ticks, 2);
  EXPECT_EQ(fresh[2]->ticks, 4);
  EXPECT_EQ(scene.routines().size(), 2u);
}

TEST_F(RoutineTest, RoutineThatDestroysItsOwner) {
  Ref<GameObject> ref(owner);
  runner.StartCoroutine(runner.DestroySelf());
  Step(3);
  EXPECT_EQ(log, (Log{"destroying@1"}));
  EXPECT_TRUE(ref.IsGone());
  EXPECT_EQ(scene.routines().size(), 0u);
}

TEST_F(RoutineTest, TwoStepsStartedInStart) {
  // Awaiting the second child grows the runner while the first one has just ended.
  struct Starter : Behaviour<Starter> {
    Runner* r = nullptr;
    void Start() override { r->StartCoroutine(r->TwoSteps()); }
  };
  owner.AddComponent<Starter>().r = &runner;
  Step(4);
  EXPECT_EQ(log, (Log{"1.begin@1", "1.end@2", "2.begin@2", "2.end@3", "two.end@3"}));
  EXPECT_EQ(scene.routines().size(), 0u);
}

// Starts a short nested routine every frame, so the runner grows and shrinks around others.
class Churn : public Behaviour<Churn> {
 public:
  int started = 0, ended = 0;
  void Update() override {
    ++started;
    StartCoroutine(Blip());
  }
  Routine Inner() { co_await NextFrame(); }
  Routine Blip() {
    co_await Inner();
    co_await Inner();
    ++ended;
  }
};

TEST_F(RoutineTest, DeepChainWhileOthersStartAndEnd) {
  Churn& churn = scene.CreateObject("churn").AddComponent<Churn>();
  int frames = 0;
  runner.onLeaf = [this] { runner.StartCoroutine(runner.Parent()); };
  runner.StartCoroutine(runner.Nest(10, &frames));
  EXPECT_EQ(frames, 11) << "every level runs down to the leaf at once";
  Step(14);
  // The leaf's child ends in frame 3; each level then waits one frame more.
  Log chain, parent;
  for (const std::string& s : log) (s.rfind("level", 0) == 0 ? chain : parent).push_back(s);
  Log levels;
  for (int i = 1; i <= 10; ++i)
    levels.push_back("level" + std::to_string(i) + "@" + std::to_string(3 + i));
  EXPECT_EQ(chain, levels);
  EXPECT_EQ(parent, (Log{"leaf@2", "parent.begin@2", "a.begin@2", "leaf.child.begin@2",
                         "leaf.child.end@3", "a.end@4", "parent.mid@4", "b.begin@4", "b.end@6",
                         "c.begin@6", "c.end@6", "parent.end@6"}));
  EXPECT_EQ(frames, 0) << "each frame of the chain is freed once";
  EXPECT_EQ(churn.started, 14);
  EXPECT_EQ(churn.ended, 12) << "the last two blips are still running";
  EXPECT_EQ(scene.routines().size(), 2u);
}

TEST_F(RoutineTest, EndingAChainMidwayFreesEveryFrame) {
  enum class End { DestroyOwner, Deactivate, StopFromOutside, StopFromInside, StopAllFromInside };
  struct Case {
    End end;
    const char* name;
    Log expected;
  };
  const Log stopped{"leaf@2", "leaf.child.begin@2"};
  const Case cases[] = {
      // The owner lives to the end of the frame it is destroyed in, so its routines run in it.
      {End::DestroyOwner, "owner destroyed", {"leaf@2", "leaf.child.begin@2", "leaf.child.end@3"}},
      {End::Deactivate, "owner deactivated", stopped},
      {End::StopFromOutside, "StopCoroutine between frames", stopped},
      {End::StopFromInside, "StopCoroutine from the leaf", stopped},
      {End::StopAllFromInside, "StopAllCoroutines from the leaf", stopped}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log l;
    int frames = 0;  // outlives the scene, which frees what is left of the chain
    Scene s;
    GameObject& o = s.CreateObject("o");
    Runner& r = o.AddComponent<Runner>();
    r.log = &l;
    RoutineId id = r.StartCoroutine(r.Nest(10, &frames));
    if (c.end == End::StopFromInside) r.onLeaf = [&r, &id] { r.StopCoroutine(id); };
    if (c.end == End::StopAllFromInside) r.onLeaf = [&r] { r.StopAllCoroutines(); };
    for (int i = 0; i < 2; ++i) s.Frame(kDt);  // the leaf runs in frame 2 and waits on its child
    ASSERT_EQ(l, stopped);
    switch (c.end) {
      case End::DestroyOwner:
        s.Destroy(o);
        break;
      case End::Deactivate:
        o.SetActive(false);
        break;
      case End::StopFromOutside:
        r.StopCoroutine(id);
        break;
      default:
        break;  // already stopped in the leaf, which went on to its next wait
    }
    for (int i = 0; i < 14; ++i) s.Frame(kDt);
    EXPECT_EQ(l, c.expected) << "nothing of the chain resumes";
    EXPECT_EQ(frames, 0) << "every frame of the chain is freed";
    EXPECT_EQ(s.routines().size(), 0u);
  }
}

TEST_F(RoutineTest, WaitTweenResumesAfterTheTweenEnds) {
  enum class End { Completes, Killed, TargetDestroyed, AlreadyDead };
  struct Case {
    End end;
    const char* name;
    Log expected;
  };
  // A 0.25 s tween made before frame 1 ends in the tween tick of frame 2, after the routines.
  const Case cases[] = {{End::Completes, "completes", {"tween.done@3"}},
                        {End::Killed, "killed in Update of frame 1", {"tween.done@1"}},
                        {End::TargetDestroyed, "target destroyed in frame 1", {"tween.done@2"}},
                        {End::AlreadyDead, "empty handle", {"tween.done@0"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log l;
    Scene s;
    Runner& r = s.CreateObject("o").AddComponent<Runner>();
    GameObject& target = s.CreateObject("target");
    r.log = &l;
    TweenRef t;
    if (c.end != End::AlreadyDead) t = Tweens::MoveX(target, 1.f, 0.25f);
    struct Ender : Behaviour<Ender> {
      std::function<void()> f;
      void Update() override {
        if (f) std::exchange(f, nullptr)();
      }
    };
    Ender& ender = s.CreateObject("ender").AddComponent<Ender>();
    if (c.end == End::Killed) ender.f = [t] { t.Kill(); };
    if (c.end == End::TargetDestroyed) ender.f = [&s, &target] { s.Destroy(target); };
    r.StartCoroutine(r.AwaitTween(t));
    for (int i = 0; i < 4; ++i) s.Frame(kDt);
    EXPECT_EQ(l, c.expected);
    EXPECT_EQ(s.routines().size(), 0u);
  }
}

}  // namespace
}  // namespace ml::testing
