// Colliders that rest are not recomputed each step: whatever moves or reshapes one later (a
// setter on it or on any ancestor, a re-parent, its own fields, its layer) must still reach
// the physics world.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

#include "physics_fixture.h"

namespace ml::testing {
namespace {

struct Change {
  const char* name;
  // Changes the box's pose or shape so that it reaches the probe at x = 3.
  std::function<void(GameObject& root, GameObject& mid, GameObject& box, BoxCollider& c,
                     GameObject& other)>
      apply;
};

class RestingSyncTest : public PhysicsTest, public ::testing::WithParamInterface<Change> {};

TEST_P(RestingSyncTest, ALateChangeToARestingColliderIsSeen) {
  // root > mid > box, a unit box at the origin; the probe trigger sits at x = 3.
  GameObject& root = Object("root");
  GameObject& mid = Object("mid", {0, 0, 0}, &root.transform());
  GameObject& box = Object("box", {0, 0, 0}, &mid.transform());
  auto& c = Box(box, {1, 1, 1});
  GameObject& other = Object("other", {3, 0, 0});
  GameObject& probe = Object("probe", {3, 0, 0});
  Sphere(probe, 0.4f, true);
  probe.AddComponent<ContactLog>(&log, "probe");
  Steps(5);  // everything has come to rest
  ASSERT_TRUE(Step().empty());

  GetParam().apply(root, mid, box, c, other);
  EXPECT_EQ(Step(), (Log{"probe enter box"})) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RestingSyncTest,
    ::testing::Values(
        Change{"own local position",
               [](GameObject&, GameObject&, GameObject& b, BoxCollider&, GameObject&) {
                 b.transform().SetLocalPosition({3, 0, 0});
               }},
        Change{"grandparent world position",
               [](GameObject& r, GameObject&, GameObject&, BoxCollider&, GameObject&) {
                 r.transform().SetPosition({3, 0, 0});
               }},
        Change{"parent translated",
               [](GameObject&, GameObject& m, GameObject&, BoxCollider&, GameObject&) {
                 m.transform().Translate({3, 0, 0});
               }},
        Change{"grandparent rotated about an offset child",
               [](GameObject& r, GameObject& m, GameObject&, BoxCollider&, GameObject&) {
                 // The offset puts it at z = 3, the turn carries it to x = 3.
                 m.transform().SetLocalPosition({0, 0, 3});
                 r.transform().Rotate({0, 90, 0});
               }},
        Change{"parent scaled",
               [](GameObject&, GameObject& m, GameObject&, BoxCollider&, GameObject&) {
                 m.transform().SetLocalScale({5.2f, 1, 1});
               }},
        Change{"re-parented under a moved object",
               [](GameObject&, GameObject&, GameObject& b, BoxCollider&, GameObject& o) {
                 b.transform().SetParent(&o.transform(), false);
               }},
        Change{"size",
               [](GameObject&, GameObject&, GameObject&, BoxCollider& c, GameObject&) {
                 c.size = {5.2f, 1, 1};
               }},
        Change{"center",
               [](GameObject&, GameObject&, GameObject&, BoxCollider& c, GameObject&) {
                 c.center = {3, 0, 0};
               }}),
    [](const ::testing::TestParamInfo<Change>& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// The layer and the trigger flag are read again even when no transform was written.
TEST_F(RestingSyncTest, LayerAndTriggerFlagOfARestingColliderAreReadAgain) {
  const int quiet = 12;
  Physics::IgnoreLayerCollision(quiet, 0);
  GameObject& box = Object("box");
  Box(box, {1, 1, 1});
  box.SetLayer(quiet);
  GameObject& probe = Object("probe");
  Sphere(probe, 0.4f, true);
  probe.AddComponent<ContactLog>(&log, "probe");
  Steps(5);
  ASSERT_TRUE(Step().empty());
  box.SetLayer(0);
  EXPECT_EQ(Step(), (Log{"probe enter box"}));
  box.SetLayer(quiet);
  EXPECT_EQ(Step(), (Log{"probe exit box"}));

  // Two solid colliders give nothing; the box turned trigger does.
  GameObject& solid = Object("solid", {10, 0, 0});
  auto& s = Box(solid, {1, 1, 1});
  GameObject& wall = Object("wall", {10, 0, 0});
  Box(wall, {1, 1, 1});
  wall.AddComponent<ContactLog>(&log, "wall");
  Steps(5);
  ASSERT_TRUE(Step().empty());
  s.isTrigger = true;
  EXPECT_EQ(Step(), (Log{"wall enter solid"}));
}

}  // namespace
}  // namespace ml::testing
