// The scene calls each frame phase from lists of the components that can run in it; the calls
// must come in creation order, whatever joins or leaves the lists while a phase runs.
#include <functional>

#include "scene_fixture.h"

namespace ml::testing {
namespace {

// Runs a callback from its Update or FixedUpdate, and logs as a Recorder does.
class Hook : public Behaviour<Hook> {
 public:
  Hook(Log* log, std::string id) : log(log), id(std::move(id)) {}
  Log* log;
  std::string id;
  std::function<void()> onUpdate, onFixed;
  void Start() override { log->push_back(id + ".Start"); }
  void Update() override {
    log->push_back(id + ".Update");
    if (onUpdate) onUpdate();
  }
  void FixedUpdate() override {
    if (onFixed) onFixed();
  }
};

// Has no frame code of its own; a subclass adds Update.
class Plain : public Behaviour<Plain> {};
class PlainWithUpdate : public Plain {
 public:
  int updates = 0;
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<PlainWithUpdate>(*this);
  }
  void Update() override { ++updates; }
};

class ScenePhases : public SceneTest {
 protected:
  Hook& AddHook(GameObject& o, std::string id) { return o.AddComponent<Hook>(&log, std::move(id)); }
  /// The Update and Start entries of one frame.
  Log Frame() {
    log.clear();
    scene.Frame(1.f / 60.f);
    return log;
  }
};

TEST_F(ScenePhases, ObjectsShownDuringUpdateRunThisFrameOnlyWhenCreatedAfterTheCaller) {
  GameObject& early = scene.CreateObject("early");
  GameObject& caller = scene.CreateObject("caller");
  GameObject& late = scene.CreateObject("late");
  AddHook(early, "E");
  Hook& c = AddHook(caller, "C");
  AddHook(late, "L");
  Frame();
  early.SetActive(false);
  late.SetActive(false);
  Frame();
  Frame();  // both are out of the lists by now
  c.onUpdate = [&] {
    early.SetActive(true);
    late.SetActive(true);
    c.onUpdate = nullptr;
  };
  EXPECT_EQ(Frame(), (Log{"C.Update", "L.Update"})) << "E is behind C: its turn has passed";
  EXPECT_EQ(Frame(), (Log{"E.Update", "C.Update", "L.Update"}));
}

TEST_F(ScenePhases, ComponentsEnabledDuringUpdateFollowCreationOrder) {
  GameObject& o = scene.CreateObject("o");
  Hook& a = AddHook(o, "A");
  Hook& b = AddHook(o, "B");
  Hook& d = AddHook(o, "D");
  Frame();
  a.SetEnabled(false);
  d.SetEnabled(false);
  Frame();
  b.onUpdate = [&] {
    a.SetEnabled(true);
    d.SetEnabled(true);
    b.SetEnabled(false);  // leaving while it runs does not skip the next one
  };
  EXPECT_EQ(Frame(), (Log{"B.Update", "D.Update"}));
  EXPECT_EQ(Frame(), (Log{"A.Update", "D.Update"}));
}

TEST_F(ScenePhases, NewComponentsStartBetweenTheUpdatesOfOlderOnes) {
  GameObject& first = scene.CreateObject("first");
  GameObject& middle = scene.CreateObject("middle");
  GameObject& last = scene.CreateObject("last");
  Hook& f = AddHook(first, "F");
  middle.SetActive(false);
  AddHook(middle, "M");  // never started: its object was inactive
  AddHook(last, "L");
  Frame();
  f.onFixed = [&] {
    middle.SetActive(true);
    f.onFixed = nullptr;
  };
  log.clear();
  scene.Frame(0.02f);  // one fixed step
  EXPECT_EQ(log, (Log{"F.Update", "M.Start", "M.Update", "L.Update"}));
}

TEST_F(ScenePhases, ObjectCreatedDuringUpdateWaitsForTheNextFrame) {
  GameObject& o = scene.CreateObject("o");
  Hook& a = AddHook(o, "A");
  a.onUpdate = [&] {
    AddHook(scene.CreateObject("n"), "N");
    a.onUpdate = nullptr;
  };
  Frame();
  EXPECT_EQ(Frame(), (Log{"N.Start", "A.Update", "N.Update"}));
}

TEST_F(ScenePhases, UpdateOfASubclassIsFoundAndOfCopiesToo) {
  GameObject& tpl = scene.CreateTemplate("tpl");
  tpl.AddComponent<PlainWithUpdate>();
  tpl.AddComponent<Plain>();
  GameObject& live = scene.Instantiate(tpl);
  Frames(3);
  auto& copy = *live.GetComponent<PlainWithUpdate>();
  EXPECT_EQ(copy.updates, 3);
  EXPECT_EQ(tpl.GetComponent<PlainWithUpdate>()->updates, 0) << "templates never update";
  GameObject& again = scene.Instantiate(live);
  Frames(2);
  EXPECT_EQ(again.GetComponent<PlainWithUpdate>()->updates, 3 + 2) << "copied at 3";
  EXPECT_EQ(copy.updates, 5);
}

TEST_F(ScenePhases, DestroyedAndReshownComponentsLeaveNoGapsInTheOrder) {
  std::vector<GameObject*> objs;
  for (const char* id : {"A", "B", "C", "D"}) {
    objs.push_back(&scene.CreateObject(id));
    AddHook(*objs.back(), id);
  }
  Frame();
  scene.Destroy(*objs[1]);
  objs[2]->SetActive(false);
  Frame();
  objs[2]->SetActive(true);
  EXPECT_EQ(Frame(), (Log{"A.Update", "C.Update", "D.Update"}));
}

// GetComponent remembers the types that are not the one asked for: a subclass, a sibling
// class and interleaved asks must still find the right component.
TEST_F(ScenePhases, GetComponentFindsSubclassesWhateverWasAskedBefore) {
  GameObject& a = scene.CreateObject("a");
  a.AddComponent<Plain>();
  GameObject& b = scene.CreateObject("b");
  b.AddComponent<Hook>(&log, "H");
  auto& sub = b.AddComponent<PlainWithUpdate>();
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(a.GetComponent<PlainWithUpdate>(), nullptr);
    EXPECT_EQ(b.GetComponent<Plain>(), &sub) << "the subclass is a Plain";
    EXPECT_EQ(b.GetComponent<PlainWithUpdate>(), &sub);
    EXPECT_NE(a.GetComponent<Plain>(), nullptr);
    EXPECT_EQ(b.GetComponents<Component>().size(), 2u);
    EXPECT_EQ(a.GetComponent<Hook>(), nullptr);
  }
}

}  // namespace
}  // namespace ml::testing

namespace ml::testing {
namespace {

// Destruction finds the dead in the scene's lists by their creation order when few die and
// sweeps the lists when many do: both must leave the same survivors, in the same order, with
// the same callbacks, whatever mix of objects, children and lone components dies.
struct DestructionCase {
  const char* name;
  std::vector<int> objects;     // roots destroyed (each has a child "cN")
  std::vector<int> components;  // roots that lose their Hook but live on
  std::vector<int> children;    // children destroyed alone
  int cascade = -1;             // a root whose OnDestroy destroys the next root
};

class Cascade : public Behaviour<Cascade> {
 public:
  Ref<GameObject> next;
  void OnDestroy() override {
    if (GameObject* n = next.get()) n->scene().Destroy(*n);
  }
};

TEST_F(ScenePhases, DestructionKeepsTheOrderAndCallbacksOfEverythingElse) {
  const std::vector<DestructionCase> cases = {
      {"one root", {5}, {}, {}},
      {"first and last", {0, 39}, {}, {}},
      {"a lone component", {}, {7}, {}},
      {"a child alone", {}, {}, {3}},
      {"a cascade from OnDestroy", {10}, {}, {}, 10},
      {"a mix", {2, 9}, {4, 9}, {2, 6}},
      {"most of the scene",
       {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
        17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33},
       {35},
       {36}},
  };
  constexpr int kRoots = 40;
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    Scene local;
    log.clear();
    std::vector<GameObject*> roots, kids;
    std::vector<Hook*> hooks;
    std::vector<Ref<GameObject>> rootRefs, kidRefs;
    for (int i = 0; i < kRoots; ++i) {
      GameObject& r = local.CreateObject("r" + std::to_string(i));
      r.SetTag(i % 2 ? "odd" : "even");
      hooks.push_back(&AddHook(r, "r" + std::to_string(i)));
      GameObject& k = local.CreateObject("c" + std::to_string(i), &r.transform());
      AddRecorder(k, "c" + std::to_string(i));
      roots.push_back(&r);
      kids.push_back(&k);
      rootRefs.emplace_back(r);
      kidRefs.emplace_back(k);
    }
    if (tc.cascade >= 0) roots[tc.cascade]->AddComponent<Cascade>().next = roots[tc.cascade + 1];
    local.Frame(1.f / 60.f);
    log.clear();

    std::vector<bool> rootDead(kRoots, false), kidDead(kRoots, false), hookDead(kRoots, false);
    for (int i : tc.objects) rootDead[i] = kidDead[i] = hookDead[i] = true;
    if (tc.cascade >= 0) rootDead[tc.cascade + 1] = kidDead[tc.cascade + 1] = true;
    if (tc.cascade >= 0) hookDead[tc.cascade + 1] = true;
    for (int i : tc.components) hookDead[i] = true;
    for (int i : tc.children) kidDead[i] = true;
    for (int i : tc.objects) local.Destroy(*roots[i]);
    for (int i : tc.components) local.Destroy(*hooks[i]);
    for (int i : tc.children) local.Destroy(*kids[i]);
    local.Frame(1.f / 60.f);

    // Every dead child said goodbye once, in the order it was destroyed.
    Log goodbyes;
    for (const auto& s : log)
      if (s.find(".OnDestroy") != std::string::npos) goodbyes.push_back(s);
    Log expectedGoodbyes;
    for (int i : tc.objects) {
      expectedGoodbyes.push_back("c" + std::to_string(i) + ".OnDestroy");
      if (i == tc.cascade) expectedGoodbyes.push_back("c" + std::to_string(i + 1) + ".OnDestroy");
    }
    for (int i : tc.children)
      if (std::find(tc.objects.begin(), tc.objects.end(), i) == tc.objects.end())
        expectedGoodbyes.push_back("c" + std::to_string(i) + ".OnDestroy");
    EXPECT_EQ(goodbyes, expectedGoodbyes);

    log.clear();
    local.Frame(1.f / 60.f);
    Log expectedUpdates, expectedEven;
    size_t alive = 0;
    for (int i = 0; i < kRoots; ++i) {
      EXPECT_EQ(rootRefs[i].get() == nullptr, rootDead[i]) << i;
      EXPECT_EQ(kidRefs[i].get() == nullptr, kidDead[i]) << i;
      if (!hookDead[i]) expectedUpdates.push_back("r" + std::to_string(i) + ".Update");
      if (!rootDead[i] && i % 2 == 0) expectedEven.push_back("r" + std::to_string(i));
      alive += (rootDead[i] ? 0 : 1) + (kidDead[i] ? 0 : 1);
    }
    EXPECT_EQ(Only("r"), expectedUpdates);
    EXPECT_EQ(local.objectCount(), alive);
    Log even;
    for (GameObject* o : local.FindGameObjectsWithTag("even")) even.push_back(o->name());
    EXPECT_EQ(even, expectedEven);
    for (int i = 0; i < kRoots; ++i) {
      GameObject* found = local.Find("c" + std::to_string(i));
      EXPECT_EQ(found != nullptr, !kidDead[i]) << i;
    }
    // A survivor that loses its component later is still found in its list.
    for (int i = 0; i < kRoots; ++i) {
      if (hookDead[i]) continue;
      local.Destroy(*hooks[i]);
      local.Frame(1.f / 60.f);
      log.clear();
      local.Frame(1.f / 60.f);
      EXPECT_EQ(Count("r" + std::to_string(i) + ".Update"), 0) << i;
      break;
    }
  }
}

// Leaves the Update phase on request and is brought back by others.
class Napper : public Behaviour<Napper> {
 public:
  Napper(Log* log, std::string id) : log(log), id(std::move(id)) {}
  Log* log;
  std::string id;
  void Update() override { log->push_back(id + ".Update"); }
  void Sleep() { PauseUpdate(); }
  void Wake() { ResumeUpdate(); }
};

TEST_F(ScenePhases, APausedComponentComesBackInCreationOrder) {
  // Woken from another component's Update: called in that same pass only when it comes after
  // the waker, as it would have been had it never left.
  for (const bool napperFirst : {true, false}) {
    SCOPED_TRACE(napperFirst ? "napper created first" : "waker created first");
    Scene fresh;
    log.clear();
    GameObject& a = fresh.CreateObject("a");
    GameObject& b = fresh.CreateObject("b");
    Napper* made = napperFirst ? &a.AddComponent<Napper>(&log, "N") : nullptr;
    Hook& w = b.AddComponent<Hook>(&log, "W");
    Napper& n = made ? *made : a.AddComponent<Napper>(&log, "N");
    fresh.Frame(1.f / 60.f);
    n.Sleep();
    log.clear();
    fresh.Frame(1.f / 60.f);
    EXPECT_EQ(log, (Log{"W.Update"}));
    w.onUpdate = [&n] { n.Wake(); };
    log.clear();
    fresh.Frame(1.f / 60.f);
    EXPECT_EQ(log, napperFirst ? Log{"W.Update"} : (Log{"W.Update", "N.Update"}));
    w.onUpdate = nullptr;
    log.clear();
    fresh.Frame(1.f / 60.f);
    EXPECT_EQ(log, napperFirst ? (Log{"N.Update", "W.Update"}) : (Log{"W.Update", "N.Update"}));
  }
}

TEST_F(ScenePhases, APauseOutlastsHidingAndIsNotCopied) {
  GameObject& o = scene.CreateObject("o");
  Napper& n = o.AddComponent<Napper>(&log, "N");
  Frame();
  n.Sleep();
  o.SetActive(false);
  o.SetActive(true);
  EXPECT_EQ(Frame(), Log{});
  // A copy of a paused component runs: the pause is the original's own state.
  scene.Instantiate(o);
  EXPECT_EQ(Frame(), Log{"N.Update"});
  // Woken while hidden, it runs once shown again.
  o.SetActive(false);
  n.Wake();
  EXPECT_EQ(Frame(), Log{"N.Update"});
  o.SetActive(true);
  EXPECT_EQ(Frame(), (Log{"N.Update", "N.Update"}));
}

}  // namespace
}  // namespace ml::testing
