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
