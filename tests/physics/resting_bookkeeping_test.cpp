// The world visits only colliders something queued: a write to their transform or an ancestor,
// a setting, enabling. These cases break that bookkeeping if it loses track of a collider (a
// re-parent, a second collider on one object, destruction in the frame of a write).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "physics_fixture.h"

namespace ml::testing {
namespace {

class RestingBookkeepingTest : public PhysicsTest {
 public:
  using PhysicsTest::Box;
  using PhysicsTest::Capsule;
  using PhysicsTest::Sphere;

 protected:
  // A trigger probe at `at` that logs as "probe".
  GameObject& Probe(const Vector3& at, float radius = 0.4f) {
    GameObject& p = Object("probe", at);
    Sphere(p, radius, true);
    Listen(p, "probe");
    return p;
  }
  void Rest() {
    Steps(5);
    ASSERT_TRUE(Step().empty());
  }
};

// Each shape's own settings, changed on a collider that has rested, reach the probe at x = 3.
struct SettingChange {
  const char* name;
  std::function<Collider&(RestingBookkeepingTest&, GameObject&)> make;
  std::function<void(Collider&)> apply;
};

class RestingSettingTest : public RestingBookkeepingTest,
                           public ::testing::WithParamInterface<SettingChange> {};

TEST_P(RestingSettingTest, ASettingWrittenAfterRestingIsRead) {
  GameObject& shape = Object("shape");
  Collider& c = GetParam().make(*this, shape);
  Probe({3, 0, 0});
  Rest();
  GetParam().apply(c);
  EXPECT_EQ(Step(), (Log{"probe enter shape"})) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RestingSettingTest,
    ::testing::Values(
        SettingChange{
            "sphere radius",
            [](RestingBookkeepingTest& t, GameObject& o) -> Collider& { return t.Sphere(o, 0.5f); },
            [](Collider& c) { static_cast<SphereCollider&>(c).radius = 2.8f; }},
        SettingChange{"capsule height",
                      [](RestingBookkeepingTest& t, GameObject& o) -> Collider& {
                        return t.Capsule(o, 0.3f, 1.f, 0);
                      },
                      [](Collider& c) { static_cast<CapsuleCollider&>(c).height = 5.4f; }},
        SettingChange{"capsule direction",
                      [](RestingBookkeepingTest& t, GameObject& o) -> Collider& {
                        return t.Capsule(o, 0.3f, 5.4f, 1);
                      },
                      [](Collider& c) { static_cast<CapsuleCollider&>(c).direction = 0; }},
        SettingChange{"capsule radius",
                      [](RestingBookkeepingTest& t, GameObject& o) -> Collider& {
                        return t.Capsule(o, 0.3f, 1.f, 1);
                      },
                      [](Collider& c) { static_cast<CapsuleCollider&>(c).radius = 2.8f; }},
        SettingChange{"box size copied from another box",
                      [](RestingBookkeepingTest& t, GameObject& o) -> Collider& {
                        return t.Box(o, {1, 1, 1});
                      },
                      [](Collider& c) {
                        const ColliderField<Vector3> wide(Vector3(5.4f, 1, 1));
                        static_cast<BoxCollider&>(c).size = wide;
                      }}),
    [](const ::testing::TestParamInfo<SettingChange>& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(RestingBookkeepingTest, BothCollidersOfAnObjectFollowItAndSoDoesTheOneLeft) {
  GameObject& two = Object("two");
  Box(two, {1, 1, 1});
  auto& second = Sphere(two, 0.5f);
  GameObject& near = Object("near", {3, 0, 0});
  Sphere(near, 0.4f, true);
  Listen(near, "near");
  GameObject& far = Object("far", {0, 0, 3});
  Sphere(far, 0.4f, true);
  Listen(far, "far");
  Rest();

  two.transform().SetPosition({3, 0, 0});
  EXPECT_EQ(Step(), (Log{"near enter two", "near enter two"})) << "box and sphere";

  // The first collider added goes; the other one still follows the object.
  two.GetComponent<BoxCollider>()->SetEnabled(false);
  EXPECT_EQ(Step(), (Log{"near exit two", "near stay two"}));
  two.transform().SetPosition({0, 0, 3});
  EXPECT_EQ(Step(), (Log{"near exit two", "far enter two"}));
  second.SetEnabled(false);
  EXPECT_EQ(Step(), (Log{"far exit two"}));
}

TEST_F(RestingBookkeepingTest, ACollidersNewParentMovesItAndTheOldOneNoLonger) {
  GameObject& oldParent = Object("old");
  GameObject& newParent = Object("new", {0, 0, 10});
  GameObject& box = Object("box", {0, 0, 0}, &oldParent.transform());
  Box(box, {1, 1, 1});
  Probe({3, 0, 10});
  Rest();

  box.transform().SetParent(&newParent.transform(), false);
  ASSERT_TRUE(Step().empty()) << "at (0, 0, 10) now";
  Rest();
  oldParent.transform().SetPosition({3, 0, 10});
  EXPECT_TRUE(Step().empty()) << "the old parent carries nothing now";
  newParent.transform().SetPosition({3, 0, 10});
  EXPECT_EQ(Step(), (Log{"probe enter box"}));
  // The old parent was written while it had nothing below; destroying it is harmless.
  oldParent.transform().SetPosition({0, 0, 0});
  scene.Destroy(oldParent);
  Steps(2);
  newParent.transform().SetPosition({0, 0, 10});
  EXPECT_EQ(Step(), (Log{"probe exit box"}));
}

TEST_F(RestingBookkeepingTest, ASubtreeMovedUnderAWrittenParentFollowsItsNewChain) {
  GameObject& a = Object("a");
  GameObject& b = Object("b", {0, 0, 10});
  GameObject& mid = Object("mid", {0, 0, 0}, &a.transform());
  GameObject& box = Object("box", {0, 0, 0}, &mid.transform());
  Box(box, {1, 1, 1});
  Probe({3, 0, 0});
  Rest();

  // In one frame: b is written, then the subtree moves below it, then b is written again.
  b.transform().SetPosition({0, 0, 20});
  mid.transform().SetParent(&b.transform(), false);
  b.transform().SetPosition({3, 0, 0});
  EXPECT_EQ(Step(), (Log{"probe enter box"}));
}

TEST_F(RestingBookkeepingTest, DisabledWhileItsParentMovesItIsSeenWhereItIsOnReturn) {
  GameObject& root = Object("root");
  GameObject& box = Object("box", {0, 0, 0}, &root.transform());
  auto& c = Box(box, {1, 1, 1});
  Probe({3, 0, 0});
  Rest();

  c.SetEnabled(false);
  Steps(2);
  root.transform().SetPosition({3, 0, 0});
  Steps(2);
  c.SetEnabled(true);
  EXPECT_EQ(Step(), (Log{"probe enter box"}));
  root.SetActive(false);
  EXPECT_EQ(Step(), (Log{"probe exit box"}));
  root.transform().SetPosition({0, 0, 0});
  Step();
  root.transform().SetPosition({3, 0, 0});
  root.SetActive(true);
  EXPECT_EQ(Step(), (Log{"probe enter box"}));
}

// Writes a transform, then destroys an object, after the frame's physics step: the world holds
// the write until the next step, when the object is already freed.
class WriteThenDestroy : public Behaviour<WriteThenDestroy> {
 public:
  Ref<GameObject> written, doomed;
  void Update() override {
    if (GameObject* w = written.get()) w->transform().SetPosition({3, 0, 0});
    if (GameObject* d = doomed.get()) scene().Destroy(*d);
    written = doomed = {};
  }
};

TEST_F(RestingBookkeepingTest, AWrittenTransformFreedBeforeTheNextStepIsNotLookedAt) {
  struct Case {
    const char* name;
    bool writeChild, destroyParent;
  };
  for (const Case& k : {Case{"child written, child destroyed", true, false},
                        Case{"parent written, child destroyed", false, false},
                        Case{"parent written, parent destroyed", false, true}}) {
    GameObject& root = Object("root");
    GameObject& box = Object("box", {0, 0, 0}, &root.transform());
    Box(box, {1, 1, 1});
    GameObject& probe = Probe({3, 0, 0});
    Rest();
    auto& w = Object("driver").AddComponent<WriteThenDestroy>();
    w.written = Ref<GameObject>(k.writeChild ? box : root);
    w.doomed = Ref<GameObject>(k.destroyParent ? root : box);
    EXPECT_TRUE(Step().empty()) << k.name;
    EXPECT_TRUE(Step().empty()) << k.name << ": the box is gone";
    scene.Destroy(probe);
    scene.Destroy(w.gameObject());
    if (!k.destroyParent) scene.Destroy(root);
    Steps(1);
  }
}

TEST_F(RestingBookkeepingTest, QueriesAfterSyncTransformsSeeRestingCollidersMovedThisFrame) {
  GameObject& root = Object("root");
  GameObject& mid = Object("mid", {0, 0, 0}, &root.transform());
  GameObject& box = Object("box", {0, 0, 0}, &mid.transform());
  auto& c = Box(box, {1, 1, 1});
  Rest();
  ASSERT_EQ(Physics::OverlapSphere({0, 0, 0}, 0.1f).size(), 1u);

  root.transform().SetPosition({5, 0, 0});
  EXPECT_EQ(Physics::OverlapSphere({5, 0, 0}, 0.1f).size(), 0u) << "the last step's pose";
  Physics::SyncTransforms();
  EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, 0.1f).empty());
  EXPECT_EQ(Physics::OverlapSphere({5, 0, 0}, 0.1f).size(), 1u);
  Physics::RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({5, 5, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.collider, &c);
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);

  // A setting too, and the step after keeps what the sync pushed.
  c.size = {1, 3, 1};
  Physics::SyncTransforms();
  ASSERT_TRUE(Physics::Raycast({5, 5, 0}, {0, -1, 0}, hit));
  EXPECT_NEAR(hit.distance, 3.5f, 1e-3f);
  Steps(3);
  ASSERT_TRUE(Physics::Raycast({5, 5, 0}, {0, -1, 0}, hit));
  EXPECT_NEAR(hit.distance, 3.5f, 1e-3f);
  mid.transform().SetLocalPosition({0, -1, 0});
  Physics::SyncTransforms();
  ASSERT_TRUE(Physics::Raycast({5, 5, 0}, {0, -1, 0}, hit));
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
}

// What the probe hears in a step that leaves it touching `other` (`now`) or not.
Log ProbeHears(bool before, bool now, const std::string& other) {
  if (now) return {std::string("probe ") + (before ? "stay " : "enter ") + other};
  if (before) return {"probe exit " + other};
  return {};
}

// A collider swinging to and fro comes to be held in the broadphase by the bounds of its whole
// swing. Contacts must still follow the shape, step by step, and a wider swing later must
// widen those bounds: the probe sits beyond the first swing and within the second. Some steps
// are synced early for a query first.
TEST_F(RestingBookkeepingTest, ASwingingColliderMeetsWhatItReachesOnTheStepItReachesIt) {
  GameObject& swinger = Object("swinger");
  Sphere(swinger, 0.5f);
  Probe({3.2f, 0, 0});
  Step();
  int step = 0;
  for (const float amplitude : {2.f, 2.f, 4.f}) {
    bool touching = false;
    for (int i = 0; i < 60; ++i, ++step) {
      const float x = amplitude * std::sin(0.21f * static_cast<float>(step));
      const float gap = std::fabs(x - 3.2f) - 0.9f;
      ASSERT_GT(std::fabs(gap), 1e-3f) << "no step may graze the probe";
      swinger.transform().SetPosition({x, 0, 0});
      if (step % 3 == 0) Physics::SyncTransforms();  // a query's sync before the step's own
      const Log l = Step();
      const bool now = gap < 0;
      EXPECT_EQ(l, ProbeHears(touching, now, "swinger"))
          << "amplitude " << amplitude << ", step " << step;
      touching = now;
    }
  }
  // Queries see the shape too, not the swing's bounds.
  swinger.transform().SetPosition({0, 0, 0});
  Physics::SyncTransforms();
  EXPECT_TRUE(Physics::OverlapSphere({2, 0, 0}, 0.1f, ~0, false).empty());
  EXPECT_EQ(Physics::OverlapSphere({0.3f, 0, 0}, 0.1f, ~0, false).size(), 1u);
}

// A collider that swells and shrinks in place (its object scaled every step, as a pulsing
// hazard is) gets its new size without leaving the world; contacts follow each step's size.
TEST_F(RestingBookkeepingTest, APulsingColliderMeetsWhatItReachesOnTheStepItReachesIt) {
  GameObject& pulse = Object("pulse");
  Sphere(pulse, 0.5f);
  Probe({1.8f, 0, 0});
  Step();
  bool touching = false;
  for (int step = 0; step < 150; ++step) {
    const float scale = 2.f + 1.2f * std::sin(0.17f * static_cast<float>(step));
    const float gap = 1.8f - 0.4f - 0.5f * scale;
    ASSERT_GT(std::fabs(gap), 1e-3f) << "no step may graze the probe";
    pulse.transform().SetLocalScale(Vector3(scale));
    const Log l = Step();
    const bool now = gap < 0;
    EXPECT_EQ(l, ProbeHears(touching, now, "pulse")) << "step " << step << ", scale " << scale;
    touching = now;
  }
}

// Many colliders coming to rest in the same step join the resting tree as one block: a track
// into an empty tree, then a crowd in the track's gaps (inside the tree's bounds), then one
// beside it (outside them). Each must be found at once by a query, and by a moving probe.
TEST_F(RestingBookkeepingTest, CollidersComingToRestTogetherAreAllStillFound) {
  std::vector<std::pair<GameObject*, Collider*>> all;
  for (int i = 0; i < 150; ++i) {
    GameObject& o = Object("track" + std::to_string(i), {0, 0, 3.f * static_cast<float>(i)});
    all.emplace_back(&o, &Box(o, {1, 1, 1}));
  }
  Steps(4);
  auto crowd = [&](const std::string& name, float x) {
    GameObject& root = Object(name, {x, 0, 1.2f});
    const size_t first = all.size();
    for (int i = 0; i < 100; ++i) {
      GameObject& m =
          Object(name + std::to_string(i), {0, 0, 3.f * static_cast<float>(i)}, &root.transform());
      all.emplace_back(&m, &Sphere(m, 0.4f));
    }
    for (int s = 0; s < 3; ++s) {
      root.transform().Translate({0, 0, 0.1f});
      Steps(1);
    }
    Rest();
    for (size_t i = first; i < all.size(); ++i) {
      const std::vector<Collider*> near =
          Physics::OverlapSphere(all[i].first->transform().position(), 0.1f);
      EXPECT_NE(std::find(near.begin(), near.end(), all[i].second), near.end())
          << all[i].first->name();
    }
  };
  crowd("gap", 0);
  crowd("side", 10);
  GameObject& probe = Probe({-50, 0, 0});
  Step();
  for (auto [o, c] : all) {
    probe.transform().SetPosition(o->transform().position());
    const Log l = Step();
    EXPECT_NE(std::find(l.begin(), l.end(), "probe enter " + o->name()), l.end()) << o->name();
  }
}

}  // namespace
}  // namespace ml::testing
