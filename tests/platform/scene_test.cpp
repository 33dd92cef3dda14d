// Component lifecycle, frame order, time, destruction, lookup and Instantiate.
#include <gtest/gtest.h>

#include "platform/scene.h"
#include "scene_fixture.h"

namespace ml::testing {
namespace {

// Checking the log before a frame has run shows that Awake and OnEnable happen inside AddComponent
// itself. Start waits for the first frame and is not repeated in the two after it.
TEST_F(SceneTest, AwakeAndOnEnableRunAtAddComponentStartBeforeFirstUpdateOnce) {
  GameObject& o = scene.CreateObject("o");
  Recorder& r = AddRecorder(o, "r");
  EXPECT_EQ(log, (Log{"r.Awake", "r.OnEnable"}));
  Frames(3);
  EXPECT_EQ(WithoutFixed(), (Log{"r.Awake", "r.OnEnable", "r.Start", "r.Update", "r.Update",
                                 "r.Update"}));
  EXPECT_EQ(r.updates, 3);
  EXPECT_EQ(r.lateUpdates, 3);
}

// The log is checked unfiltered after two frames, so not even a FixedUpdate may reach a component
// that has not woken. SetActive(true) then makes both calls at once, and Start still waits for the
// next frame.
TEST_F(SceneTest, InactiveObjectDefersAwakeUntilActivated) {
  GameObject& o = scene.CreateObject("o");
  o.SetActive(false);
  AddRecorder(o, "r");
  Frames(2);
  EXPECT_TRUE(log.empty());
  o.SetActive(true);
  EXPECT_EQ(log, (Log{"r.Awake", "r.OnEnable"}));
  Frames(1);
  EXPECT_EQ(WithoutFixed(), (Log{"r.Awake", "r.OnEnable", "r.Start", "r.Update"}));
}

TEST_F(SceneTest, StartRunsBeforeTheFirstFixedUpdate) {
  // A long first frame holds two fixed steps; both belong to the new component.
  Recorder& r = AddRecorder(scene.CreateObject("o"), "r");
  // At 0.02 s a step, 0.05 s holds two whole steps and leaves 0.01 s over.
  Frames(1, 0.05f);
  // The unfiltered log is needed here, since the place of FixedUpdate between Start and Update is
  // what is checked.
  EXPECT_EQ(log, (Log{"r.Awake", "r.OnEnable", "r.Start", "r.FixedUpdate",
                               "r.FixedUpdate", "r.Update"}));
  EXPECT_EQ(r.fixedUpdates, 2);
}

TEST_F(SceneTest, FixedStepsFollowTheClock) {
  struct Case {
    float dt;
    int frames;
    int steps;
  };
  // Steps are total time divided by 0.02 s: 60 frames of 1/60 s make 1 s, so 50 steps. Four frames
  // of 0.05 s make 0.2 s, so 10 steps, though each frame is worth 2.5: the remainder must carry
  // over. Each total is a whole number of steps, so a clock that loses a little to float rounding
  // would come out one short.
  const Case cases[] = {{1.f / 60.f, 60, 50}, {1.f / 60.f, 600, 500}, {0.05f, 4, 10},
                        {0.01f, 100, 50},     {1.f / 30.f, 300, 500}, {0.02f, 250, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "dt " << c.dt << " frames " << c.frames);
    Scene s;
    // With a null log the Recorder writes no entries but still counts its calls, which is all this
    // loop reads.
    Recorder& r = s.CreateObject("o").AddComponent<Recorder>(nullptr, "r");
    for (int i = 0; i < c.frames; ++i) s.Frame(c.dt);
    EXPECT_EQ(r.fixedUpdates, c.steps);
    EXPECT_EQ(r.updates, c.frames);
  }
}

// Six frames of 0.1 s at half speed give 0.6 s unscaled and 0.3 s of game time, and 0.3 / 0.02 is
// 15 fixed steps. The Recorder reads the same Time::deltaTime() in Update and FixedUpdate, so the
// call must answer 0.05 in one and 0.02 in the other.
TEST_F(SceneTest, DeltaTimeIsScaledUnscaledIsNotFixedInsideFixedUpdate) {
  Recorder& r = AddRecorder(scene.CreateObject("o"), "r");
  Time::SetTimeScale(0.5f);
  Frames(6, 0.1f);
  EXPECT_FLOAT_EQ(r.lastDelta, 0.05f);
  EXPECT_FLOAT_EQ(r.lastUnscaledDelta, 0.1f);
  EXPECT_FLOAT_EQ(r.lastFixedDelta, 0.02f);
  EXPECT_NEAR(Time::time(), 0.3f, 1e-5f);
  EXPECT_NEAR(Time::unscaledTime(), 0.6f, 1e-5f);
  EXPECT_EQ(r.fixedUpdates, 15);  // 0.3 s of game time
  EXPECT_EQ(Time::frameCount(), 6);
}

// Keeps the argument of each pause callback, so a test can check both their order and their
// number.
class PauseProbe : public Behaviour<PauseProbe> {
 public:
  std::vector<bool> pauses;
  void OnApplicationPause(bool p) override { pauses.push_back(p); }
};

TEST_F(SceneTest, PausedSceneKeepsTimeStill) {
  GameObject& o = scene.CreateObject("o");
  Recorder& r = AddRecorder(o, "r");
  PauseProbe& probe = o.AddComponent<PauseProbe>();
  Frames(10);
  // The baselines are taken after ten running frames, so they are compared with a clock that has
  // already moved.
  const float t = Time::time();
  const int fixed = r.fixedUpdates;
  scene.SetPaused(true);
  Frames(30);
  EXPECT_FLOAT_EQ(Time::time(), t);
  EXPECT_EQ(Time::deltaTime(), 0.f);
  EXPECT_EQ(r.fixedUpdates, fixed);
  scene.SetPaused(false);
  Frames(3);
  EXPECT_GT(Time::time(), t);
  // One call per change: the 30 frames spent paused must not add any.
  EXPECT_EQ(probe.pauses, (std::vector<bool>{true, false}));
}

TEST_F(SceneTest, ParentDeactivationDisablesChildrenAndReactivationEnablesThem) {
  GameObject& parent = scene.CreateObject("parent");
  GameObject& child = scene.CreateObject("child", &parent.transform());
  AddRecorder(parent, "p");
  Recorder& c = AddRecorder(child, "c");
  Frames(1);
  // Drops the entries of the first frame, so the next check sees just what SetActive causes.
  log.clear();

  parent.SetActive(false);
  // No frame has run since SetActive, so OnDisable must come from inside that call, parent before
  // child.
  EXPECT_EQ(log, (Log{"p.OnDisable", "c.OnDisable"}));
  // The child keeps its own active flag; only the state worked out through its parents changes.
  // That is how it comes back without a SetActive of its own.
  EXPECT_TRUE(child.activeSelf());
  EXPECT_FALSE(child.activeInHierarchy());
  Frames(2);
  EXPECT_EQ(c.updates, 1) << "no Update while the parent is inactive";

  log.clear();
  parent.SetActive(true);
  Frames(1);
  EXPECT_EQ(WithoutFixed(), (Log{"p.OnEnable", "c.OnEnable", "p.Update", "c.Update"}))
      << "no second Awake or Start";
}

TEST_F(SceneTest, DisabledComponentGetsOnDisableAndNoUpdate) {
  Recorder& r = AddRecorder(scene.CreateObject("o"), "r");
  Frames(1);
  r.SetEnabled(false);
  Frames(2);
  r.SetEnabled(true);
  Frames(1);
  // LateUpdate is not logged, so Update is the last entry a running frame leaves. Having it at the
  // end shows that the component took part again after SetEnabled(true).
  EXPECT_EQ(Only("r.").back(), "r.Update");
  EXPECT_EQ(Count("r.OnDisable"), 1);
  // One OnEnable comes from AddComponent and one from SetEnabled(true). The two updates below are
  // those of the first and last frame; the two disabled frames add none.
  EXPECT_EQ(Count("r.OnEnable"), 2);
  EXPECT_EQ(r.updates, 2);
}

// Destroys its victim from Update and notes, in that same call, whether the name lookup and the
// handle still reach it. Once the handle gives null, later frames leave both notes as they are.
class Destroyer : public Behaviour<Destroyer> {
 public:
  Ref<GameObject> victim;
  bool foundAfterDestroy = false;
  bool refAliveAfterDestroy = false;
  void Update() override {
    if (GameObject* v = victim.get()) {
      scene().Destroy(*v);
      // The lookup uses a fixed name, so the object handed over as victim must be called "victim".
      foundAfterDestroy = scene().Find("victim") != nullptr;
      refAliveAfterDestroy = static_cast<bool>(victim);
    }
  }
};

TEST_F(SceneTest, DestroyTakesEffectAtTheEndOfTheFrame) {
  GameObject& victim = scene.CreateObject("victim");
  GameObject& child = scene.CreateObject("child", &victim.transform());
  AddRecorder(victim, "v");
  AddRecorder(child, "c");
  Destroyer& d = scene.CreateObject("killer").AddComponent<Destroyer>();
  d.victim = victim;
  // Handles are taken before the frame because the plain references to the victim and its child
  // dangle after it. From then on the test goes through handles, the log and the killer, which
  // survives.
  Ref<GameObject> childRef(child);
  Ref<Recorder> recRef(victim.GetComponent<Recorder>());
  Frames(1);

  EXPECT_TRUE(d.foundAfterDestroy) << "still there for the rest of the frame";
  EXPECT_TRUE(d.refAliveAfterDestroy);
  EXPECT_EQ(scene.Find("victim"), nullptr);
  EXPECT_TRUE(d.victim.IsGone());
  EXPECT_TRUE(childRef.IsGone()) << "the subtree goes with it";
  EXPECT_TRUE(recRef.IsGone());
  EXPECT_EQ(Count("v.OnDestroy"), 1);
  EXPECT_EQ(Count("c.OnDestroy"), 1);
  // A component that is still enabled when it dies gets OnDisable as well as OnDestroy.
  EXPECT_EQ(Count("v.OnDisable"), 1);
  Frames(2);
  EXPECT_EQ(Count("v.OnDestroy"), 1);
  // The killer alone remains: victim and child have both left the count.
  EXPECT_EQ(scene.objectCount(), 1u);
}

TEST_F(SceneTest, DestroyTwiceInOneFrameCallsOnDestroyOnce) {
  GameObject& o = scene.CreateObject("o");
  AddRecorder(o, "r");
  scene.Destroy(o);
  scene.Destroy(o);
  Frames(1);
  EXPECT_EQ(Count("r.OnDestroy"), 1);
}

// 0.125 is exact in binary, so the sums have no rounding error. Three frames reach 0.375 s, short
// of the delay; the fourth reaches exactly 0.5 s, which must already be enough.
TEST_F(SceneTest, DestroyWithDelayWaitsThatLongInGameTime) {
  GameObject& o = scene.CreateObject("late");
  Ref<GameObject> ref(o);
  scene.Destroy(o, 0.5f);
  Frames(3, 0.125f);
  EXPECT_FALSE(ref.IsGone());
  EXPECT_NE(scene.Find("late"), nullptr);
  Frames(1, 0.125f);
  EXPECT_TRUE(ref.IsGone());
}

TEST_F(SceneTest, DestroyComponentKeepsItsObject) {
  GameObject& o = scene.CreateObject("o");
  Recorder& r = AddRecorder(o, "r");
  Ref<Recorder> ref(r);
  Frames(1);
  scene.Destroy(r);
  // Destroy just marks the component: it can be found until the frame ends.
  EXPECT_NE(o.GetComponent<Recorder>(), nullptr);
  Frames(1);
  EXPECT_TRUE(ref.IsGone());
  EXPECT_EQ(o.GetComponent<Recorder>(), nullptr);
  EXPECT_EQ(scene.Find("o"), &o);
  // The prefix "r.O" picks OnEnable, OnDisable and OnDestroy, and leaves out Awake, Start and the
  // updates.
  EXPECT_EQ(Only("r.O"), (Log{"r.OnEnable", "r.OnDisable", "r.OnDestroy"}));
}

TEST_F(SceneTest, ChildrenByIndexAndByPath) {
  GameObject& root = scene.CreateObject("root");
  GameObject& a = scene.CreateObject("a", &root.transform());
  GameObject& b = scene.CreateObject("b", &root.transform());
  // A second "b", one level deeper, so the lookups below must tell the direct child from the one
  // reached by "a/b".
  GameObject& ab = scene.CreateObject("b", &a.transform());
  GameObject& abc = scene.CreateObject("c", &ab.transform());

  EXPECT_EQ(root.transform().childCount(), 2);
  EXPECT_EQ(&root.transform().GetChild(0).gameObject(), &a);
  EXPECT_EQ(&root.transform().GetChild(1).gameObject(), &b);
  EXPECT_EQ(root.transform().Find("b"), &b.transform()) << "direct child first";
  EXPECT_EQ(root.transform().Find("a/b"), &ab.transform());
  EXPECT_EQ(root.transform().Find("a/b/c"), &abc.transform());
  EXPECT_EQ(root.transform().Find("c"), nullptr) << "a plain name does not search deeper";
  EXPECT_EQ(root.transform().Find("a/x"), nullptr);
  EXPECT_EQ(b.transform().GetSiblingIndex(), 1);
  b.transform().SetSiblingIndex(0);
  EXPECT_EQ(&root.transform().GetChild(0).gameObject(), &b);
  EXPECT_TRUE(abc.transform().IsChildOf(root.transform()));
  EXPECT_FALSE(root.transform().IsChildOf(abc.transform()));
}

TEST_F(SceneTest, FindAndTagsSkipInactiveObjects) {
  GameObject& e1 = scene.CreateObject("e1");
  GameObject& e2 = scene.CreateObject("e2");
  GameObject& e3 = scene.CreateObject("e3");
  e1.SetTag("Enemy");
  e2.SetTag("Enemy");
  e3.SetTag("Enemy");
  e3.SetActive(false);
  EXPECT_EQ(scene.FindGameObjectsWithTag("Enemy"), (std::vector<GameObject*>{&e1, &e2}));
  EXPECT_TRUE(e1.CompareTag("Enemy"));
  EXPECT_EQ(scene.Find("e3"), nullptr);
  EXPECT_EQ(scene.Find("e1"), &e1);
  EXPECT_TRUE(scene.FindGameObjectsWithTag("Nothing").empty());
}

TEST(LayerMask, NamesMapToStableIndices) {
  EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
  EXPECT_EQ(LayerMask::NameToLayer("UI"), 5);
  const int a = LayerMask::NameToLayer("TestLayerA");
  const int b = LayerMask::NameToLayer("TestLayerB");
  // Neither name was set up by this test, yet each must get an index of its own above UI, and
  // asking again must give the same one.
  EXPECT_GT(a, 5);
  EXPECT_NE(a, b);
  EXPECT_EQ(LayerMask::NameToLayer("TestLayerA"), a);
  EXPECT_EQ(LayerMask::LayerToName(a), "TestLayerA");
  // A mask has bit 1 << index set for each name; Default has index 0 and so adds 1.
  EXPECT_EQ(LayerMask::GetMask({"TestLayerA", "Default"}), (1 << a) | 1);
  EXPECT_EQ(LayerMask::NameToLayer(""), -1);
}

// Has no callbacks; its value tells one instance from another and shows whether a copy took over
// its data.
class Marker : public Behaviour<Marker> {
 public:
  int value = 0;
};

TEST_F(SceneTest, FindObjectOfTypeSkipsInactiveUnlessAskedAndNeverTemplates) {
  GameObject& tpl = scene.CreateTemplate("tpl");
  tpl.AddComponent<Marker>().value = 1;
  // Even a search that includes inactive objects must pass over the template.
  EXPECT_EQ(scene.FindObjectOfType<Marker>(true), nullptr);
  GameObject& hidden = scene.CreateObject("hidden");
  hidden.AddComponent<Marker>().value = 2;
  hidden.SetActive(false);
  EXPECT_EQ(scene.FindObjectOfType<Marker>(), nullptr);
  ASSERT_NE(scene.FindObjectOfType<Marker>(true), nullptr);
  EXPECT_EQ(scene.FindObjectOfType<Marker>(true)->value, 2);
  scene.CreateObject("shown").AddComponent<Marker>().value = 3;
  ASSERT_NE(scene.FindObjectOfType<Marker>(), nullptr);
  EXPECT_EQ(scene.FindObjectOfType<Marker>()->value, 3);
  // Counts the hidden and the shown marker; the template's would make it three.
  EXPECT_EQ(scene.FindObjectsOfType<Marker>(true).size(), 2u);
}

// Holds references into its own tree; Instantiate must point them at the copies.
class Linker : public Behaviour<Linker> {
 public:
  Ref<Marker> childMarker;
  Ref<GameObject> childObject;
  Ref<GameObject> outside;
  bool sawChildInAwake = false;
  int awakes = 0;
  // Looks for the child and its Marker while waking, which succeeds only if the whole tree was
  // copied before the first Awake.
  void Awake() override {
    ++awakes;
    sawChildInAwake = transform().Find("kid") != nullptr && GetComponentInChildren<Marker>();
  }
  // Copied handles still point into the source tree. Remap moves those whose target was cloned to
  // the copy, and leaves others, such as outside, unchanged.
  void OnCloned(const CloneMap& map) override {
    map.Remap(childMarker);
    map.Remap(childObject);
    map.Remap(outside);
  }
};

TEST_F(SceneTest, InstantiateDeepCopiesATemplate) {
  GameObject& outside = scene.CreateObject("outside");
  GameObject& tpl = scene.CreateTemplate("enemy");
  tpl.SetTag("Enemy");
  tpl.SetLayer(7);
  Recorder& tplRec = tpl.AddComponent<Recorder>(&log, "t");
  GameObject& kid = scene.CreateObject("kid", &tpl.transform());
  kid.transform().SetLocalPosition({0, 1, 0});
  Marker& kidMarker = kid.AddComponent<Marker>();
  kidMarker.value = 42;
  Linker& link = tpl.AddComponent<Linker>();
  link.childMarker = kidMarker;
  link.childObject = kid;
  link.outside = outside;
  EXPECT_TRUE(log.empty()) << "templates never wake";

  GameObject& copy = scene.Instantiate(tpl, {10, 0, 5}, Euler(0, 90, 0));
  Frames(3);

  EXPECT_EQ(copy.name(), "enemy");
  EXPECT_EQ(copy.tag(), "Enemy");
  EXPECT_EQ(copy.layer(), 7);
  EXPECT_FALSE(copy.isTemplate());
  EXPECT_TRUE(copy.activeInHierarchy());
  EXPECT_EQ(tplRec.updates, 0) << "the template is never updated";
  // The copied Recorder shares the log pointer and the id "t", so the log cannot tell it from the
  // template's. The template's own counter, checked above, settles which one ran.
  EXPECT_EQ(Count("t.Update"), 3) << "only the copy updates";
  EXPECT_EQ(Count("t.Awake"), 1);
  EXPECT_EQ(scene.Find("enemy"), &copy) << "the template is never found";
  EXPECT_EQ(scene.FindGameObjectsWithTag("Enemy"), (std::vector<GameObject*>{&copy}));

  Transform* copyKid = copy.transform().Find("kid");
  ASSERT_NE(copyKid, nullptr);
  EXPECT_NE(&copyKid->gameObject(), &kid);
  ASSERT_NE(copyKid->gameObject().GetComponent<Marker>(), nullptr);
  EXPECT_EQ(copyKid->gameObject().GetComponent<Marker>()->value, 42);
  // The kid's local offset (0, 1, 0) lies on the axis of the 90 degree turn, so the turn does not
  // move it: its world position is (10, 1, 5).
  EXPECT_NEAR(copyKid->position().x, 10.f, 1e-4f);
  EXPECT_NEAR(copyKid->position().y, 1.f, 1e-4f);

  Linker* copyLink = copy.GetComponent<Linker>();
  ASSERT_NE(copyLink, nullptr);
  EXPECT_NE(copyLink, &link);
  EXPECT_EQ(copyLink->childMarker.get(), copyKid->gameObject().GetComponent<Marker>());
  EXPECT_EQ(copyLink->childObject.get(), &copyKid->gameObject());
  EXPECT_EQ(copyLink->outside.get(), &outside) << "references outside the tree stay";
  EXPECT_TRUE(copyLink->sawChildInAwake) << "Awake sees the copied children";
  EXPECT_EQ(copyLink->awakes, 1);
  EXPECT_EQ(link.awakes, 0);
  EXPECT_EQ(link.childMarker.get(), &kidMarker) << "the template keeps its own links";

  // Copies are independent.
  copyKid->gameObject().GetComponent<Marker>()->value = 7;
  EXPECT_EQ(kidMarker.value, 42);
  // Copied after the first copy's marker was set to 7, so 42 shows that the data comes from the
  // template.
  GameObject& second = scene.Instantiate(tpl);
  EXPECT_EQ(second.transform().Find("kid")->gameObject().GetComponent<Marker>()->value, 42);
  EXPECT_EQ(tpl.transform().childCount(), 1);
}

TEST_F(SceneTest, InstantiateUnderAParentUsesWorldPose) {
  GameObject& tpl = scene.CreateTemplate("thing");
  GameObject& parent = scene.CreateObject("parent");
  parent.transform().SetPosition({0, 0, 100});
  parent.transform().SetRotation(Euler(0, 180, 0));
  // The parent is moved and turned so that world and local poses differ: taken as local, (1, 2, 3)
  // would end up at (-1, 2, 97) in the world.
  GameObject& c = scene.Instantiate(tpl, {1, 2, 3}, Euler(0, 90, 0), &parent.transform());
  EXPECT_EQ(c.transform().parent(), &parent.transform());
  EXPECT_NEAR(glm::length(c.transform().position() - Vector3(1, 2, 3)), 0.f, 1e-3f);
  EXPECT_LT(Angle(c.transform().rotation(), Euler(0, 90, 0)), 0.05f);
  EXPECT_EQ(parent.transform().childCount(), 1);
}

TEST_F(SceneTest, InstantiateOfAnInactiveTemplateChildStaysInactive) {
  GameObject& tpl = scene.CreateTemplate("tpl");
  GameObject& off = scene.CreateObject("off", &tpl.transform());
  off.SetActive(false);
  off.AddComponent<Recorder>(&log, "off");
  GameObject& copy = scene.Instantiate(tpl);
  Frames(1);
  Transform* c = copy.transform().Find("off");
  ASSERT_NE(c, nullptr);
  // The copy's root is active, so it is the child's own copied flag that keeps it off.
  EXPECT_FALSE(c->gameObject().activeInHierarchy());
  EXPECT_TRUE(log.empty());
  c->gameObject().SetActive(true);
  EXPECT_EQ(log, (Log{"off.Awake", "off.OnEnable"}));
}

TEST_F(SceneTest, ComponentAddedDuringUpdateStartsNextFrame) {
  struct Spawner : Behaviour<Spawner> {
    Log* log = nullptr;
    bool done = false;
    void Update() override {
      // Without this guard each Update would add another Recorder.
      if (done) return;
      done = true;
      gameObject().AddComponent<Recorder>(log, "late");
    }
  };
  GameObject& o = scene.CreateObject("o");
  o.AddComponent<Spawner>().log = &log;
  Frames(1);
  EXPECT_EQ(log, (Log{"late.Awake", "late.OnEnable"}));
  Frames(1);
  EXPECT_EQ(WithoutFixed(), (Log{"late.Awake", "late.OnEnable", "late.Start", "late.Update"}));
}

TEST(Handles, RefIsGoneWhenTheSlotIsReused) {
  Scene scene;
  GameObject& a = scene.CreateObject("a");
  Ref<GameObject> ref(a);
  // Copied out before the destruction, since the reference a is no longer valid after the frame.
  const ObjectId oldId = a.GetInstanceID();
  scene.Destroy(a);
  scene.Frame(1.f / 60.f);
  GameObject& b = scene.CreateObject("b");
  // The checks below prove something only if b took a's slot. With the index equal, the generation
  // is what keeps the old handle from reaching b.
  ASSERT_EQ(b.GetInstanceID().index, oldId.index) << "the freed slot should be reused";
  EXPECT_NE(b.GetInstanceID().generation, oldId.generation);
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_TRUE(ref.IsGone());
  EXPECT_FALSE(ref);
  EXPECT_FALSE(Ref<GameObject>().IsGone()) << "an unset handle is not gone, only empty";
  EXPECT_EQ(Ref<GameObject>(b).get(), &b);
}

TEST(Handles, CopiedObjectGetsItsOwnIdentity) {
  Marker m;
  Marker copy(m);
  EXPECT_NE(m.GetInstanceID(), copy.GetInstanceID());
  // Taken while m and its copy are alive and compared as a difference, so objects registered
  // elsewhere do not matter. The temporary must add one entry and remove it when its scope ends.
  const size_t live = ObjectRegistry::LiveCount();
  { Marker temp; EXPECT_EQ(ObjectRegistry::LiveCount(), live + 1); }
  EXPECT_EQ(ObjectRegistry::LiveCount(), live);
}

}  // namespace
}  // namespace ml::testing
