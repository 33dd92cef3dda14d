// Exact shapes: contacts near the boundary for every pair of shape kinds, scaled and rotated
// objects, OverlapSphere and Raycast.
#include <gtest/gtest.h>

#include <algorithm>

#include "physics_fixture.h"

namespace ml::testing {
namespace {

enum class Kind { Sphere, Box, CapsuleAlong, CapsuleAcross };

struct ShapeCase {
  Kind kind;
  float extent;  // half its length along x
};

// Names the shapes in failure traces.
const char* Name(Kind k) {
  switch (k) {
    case Kind::Sphere:
      return "sphere";
    case Kind::Box:
      return "box";
    case Kind::CapsuleAlong:
      return "capsule along x";
    case Kind::CapsuleAcross:
      return "capsule across x";
  }
  return "";
}

class ShapeTest : public PhysicsTest {
 protected:
  // Shapes whose extent along x is known: sphere r 0.5; box 1.2 wide; capsule r 0.3 h 2
  // lying along x (its cap faces the other shape) or standing along y (its side does).
  void Make(GameObject& o, Kind k, bool trigger) {
    switch (k) {
      case Kind::Sphere:
        Sphere(o, 0.5f, trigger);
        break;
      case Kind::Box:
        Box(o, {1.2f, 1.f, 1.f}, trigger);
        break;
      case Kind::CapsuleAlong:
        Capsule(o, 0.3f, 2.f, 0, trigger);
        break;
      case Kind::CapsuleAcross:
        Capsule(o, 0.3f, 2.f, 1, trigger);
        break;
    }
  }
  static float Extent(Kind k) {
    switch (k) {
      case Kind::Sphere:
        return 0.5f;
      case Kind::Box:
        return 0.6f;
      case Kind::CapsuleAlong:
        return 1.f;
      case Kind::CapsuleAcross:
        return 0.3f;
    }
    return 0.f;
  }
};

TEST_F(ShapeTest, ShapesTouchExactlyWhenTheirSurfacesMeet) {
  const Kind kinds[] = {Kind::Sphere, Kind::Box, Kind::CapsuleAlong, Kind::CapsuleAcross};
  const float gaps[] = {-0.01f, 0.f, 0.01f};
  for (Kind ka : kinds) {
    for (Kind kb : kinds) {
      for (float gap : gaps) {
        SCOPED_TRACE(::testing::Message() << Name(ka) << " vs " << Name(kb) << ", gap " << gap);
        // A new scene for each combination keeps earlier shapes out of the way. The log belongs to
        // the fixture and so has to be cleared by hand.
        Scene local;
        log.clear();
        GameObject& a = local.CreateObject("a");
        // Only the first shape is a trigger and only it carries the log, so a contact gives
        // exactly one line.
        Make(a, ka, true);
        a.AddComponent<ContactLog>(&log, "a");
        GameObject& b = local.CreateObject("b");
        // Centres lie both extents plus the gap apart. A sphere and a box with gap 0 are 0.5 + 0.6
        // = 1.1 apart.
        b.transform().SetPosition({Extent(ka) + Extent(kb) + gap, 0.f, 0.f});
        Make(b, kb, false);
        local.Frame(0.02f);
        EXPECT_EQ(log, gap <= 0.f ? Log{"a enter b"} : Log{});
      }
    }
  }
}

// Checks how each collider kind turns its object's scale into a size. A sphere takes the largest
// axis: scale {2, 1, 3} makes 0.5 into 1.5. A box scales each axis by itself: 1 x 4 gives a half
// depth of 2. A capsule scales its height along its own axis and its radius by the others.
TEST_F(PhysicsTest, ShapesScaleWithTheirObjectAndItsParents) {
  struct Case {
    const char* name;
    Vector3 parentScale, ownScale;
    int shape;       // 0 sphere r 0.5, 1 box 1 x 1 x 1, 2 capsule r 0.5 h 2 along y
    Vector3 center;  // collider offset, scaled too
    Vector3 middle;  // where the shape's middle lands in the world
    Vector3 edge;    // a point of its surface; probes go 2 % inside and outside of it
  };
  // In the last case the half height stays 1 while the radius grows to 1.5, so the capsule becomes
  // a ball reaching 1.5 in y as well. In the scaled centre case, an offset of 1 becomes 2 and the
  // half width becomes 1, which puts the edge at 3.
  const Case cases[] = {
      {"sphere takes the largest axis",
       {1, 1, 1},
       {2, 1, 3},
       0,
       {0, 0, 0},
       {0, 0, 0},
       {0, 0, 1.5f}},
      {"sphere under a scaled parent", {2, 2, 2}, {1, 1, 1}, 0, {0, 0, 0}, {0, 0, 0}, {1.f, 0, 0}},
      {"box per axis: z", {1, 1, 1}, {2, 1, 4}, 1, {0, 0, 0}, {0, 0, 0}, {0, 0, 2.f}},
      {"box per axis: x", {1, 1, 1}, {2, 1, 4}, 1, {0, 0, 0}, {0, 0, 0}, {1.f, 0, 0}},
      {"box with a scaled centre", {1, 1, 1}, {2, 1, 1}, 1, {1, 0, 0}, {2, 0, 0}, {3.f, 0, 0}},
      {"capsule height along its axis", {1, 1, 1}, {1, 2, 1}, 2, {0, 0, 0}, {0, 0, 0}, {0, 2.f, 0}},
      {"capsule radius across", {1, 1, 1}, {3, 1, 1}, 2, {0, 0, 0}, {0, 0, 0}, {1.5f, 0, 0}},
      {"capsule shorter than wide is a ball",
       {1, 1, 1},
       {3, 1, 1},
       2,
       {0, 0, 0},
       {0, 0, 0},
       {0, 1.5f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene local;
    GameObject& parent = local.CreateObject("parent");
    parent.transform().SetLocalScale(c.parentScale);
    GameObject& o = local.CreateObject("o", &parent.transform());
    o.transform().SetLocalScale(c.ownScale);
    Collider* col = nullptr;
    // Sizes are left at the component defaults, which the table's numbers rely on.
    if (c.shape == 0) col = &o.AddComponent<SphereCollider>();
    if (c.shape == 1) col = &o.AddComponent<BoxCollider>();
    if (c.shape == 2) col = &o.AddComponent<CapsuleCollider>();
    col->center = c.center;
    local.Frame(0.02f);
    // Probes are measured from the shape's middle, not the object's origin. For the box with
    // middle 2 and edge 3 they fall at 3.02 and 2.98.
    const Vector3 out = c.middle + (c.edge - c.middle) * 1.02f;
    const Vector3 in = c.middle + (c.edge - c.middle) * 0.98f;
    // A sphere of radius 0 serves as a point test.
    EXPECT_EQ(Physics::OverlapSphere(in, 0.f).size(), 1u) << "inside";
    EXPECT_TRUE(Physics::OverlapSphere(out, 0.f).empty()) << "outside";
  }
}

TEST_F(PhysicsTest, ShapesSitWhereTheTransformPutsTheirCentre) {
  // Under an unevenly scaled grandparent a turned parent is sheared: the hard case for
  // composing poses, which must agree with Transform's own matrices.
  GameObject& grandparent = Object("grandparent", {1, 2, 3});
  grandparent.transform().SetLocalScale({2, 1, 0.5f});
  grandparent.transform().SetEulerAngles({0, 30, 0});
  GameObject& parent = Object("parent", {0, 0, 0}, &grandparent.transform());
  parent.transform().SetLocalPosition({1, 0.5f, 1});
  parent.transform().SetLocalEulerAngles({0, 45, 0});
  GameObject& child = Object("child", {0, 0, 0}, &parent.transform());
  child.transform().SetLocalPosition({1, 0, 1});
  child.transform().SetLocalEulerAngles({10, 90, 20});
  // The offset centre matters: with a zero offset the sphere would sit at the child's origin, and
  // the child's own rotation would not be tested.
  SphereCollider& sphere = Sphere(child, 0.1f);
  sphere.center = {0.5f, 0.2f, -0.3f};
  Step();
  const Vector3 c = sphere.WorldCenter();
  const float r = 0.1f * 2.f;  // the largest axis of the lossy scale
  // The sphere must stay round with radius 0.2 in spite of the shear, so the same two probes, at
  // 0.19 and 0.21, are used in several directions.
  for (const Vector3& dir : {Vec3::right, Vec3::up, Vec3::forward, -Vec3::right}) {
    EXPECT_EQ(Physics::OverlapSphere(c + dir * (0.95f * r), 0.f).size(), 1u);
    EXPECT_TRUE(Physics::OverlapSphere(c + dir * (1.05f * r), 0.f).empty());
  }
}

// The capsule reaches 1.5 along its axis but only 0.25 across it. A probe at 1.4 is therefore
// inside on the long axis and far outside on the other, which shows which way it points.
TEST_F(PhysicsTest, RotatedObjectsTurnTheirShapes) {
  GameObject& o = Object("o");
  Capsule(o, 0.25f, 3.f, 1);  // along y, then laid along z by a 90 degree turn about x
  o.transform().SetEulerAngles({90, 0, 0});
  Step();
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 1.4f}, 0.f).size(), 1u);
  EXPECT_TRUE(Physics::OverlapSphere({0, 1.4f, 0}, 0.f).empty());
  // Colliders follow their objects every step.
  o.transform().SetEulerAngles({0, 0, 0});
  Step();
  EXPECT_EQ(Physics::OverlapSphere({0, 1.4f, 0}, 0.f).size(), 1u);
  EXPECT_TRUE(Physics::OverlapSphere({0, 0, 1.4f}, 0.f).empty());
}

// Each probe that must miss still overlaps the shape's bounding box, so a test on bounds alone
// would wrongly report a hit.
TEST_F(PhysicsTest, OverlapSphereTestsTheShapesNotTheirBounds) {
  GameObject& box = Object("box");
  Box(box, {2, 2, 2});
  GameObject& capsule = Object("capsule", {10, 0, 0});
  Capsule(capsule, 0.5f, 3.f);
  // No step: colliders enabled since the last one are found too.
  EXPECT_TRUE(Physics::OverlapSphere({1.5f, 1.5f, 0}, 0.6f).empty()) << "the corner is 0.71 away";
  EXPECT_EQ(Physics::OverlapSphere({1.5f, 1.5f, 0}, 0.8f).size(), 1u);
  // The upper cap is centred at {10, 1}. The probe is 0.45 off in both x and y, 0.64 from that
  // centre and 0.14 from the surface, beyond its radius of 0.1.
  EXPECT_TRUE(Physics::OverlapSphere({10.45f, 1.45f, 0}, 0.1f).empty()) << "beside the cap";
  // Here the distance from the cap's centre is 0.42, inside the radius of 0.5.
  EXPECT_EQ(Physics::OverlapSphere({10.3f, 1.3f, 0}, 0.1f).size(), 1u);
}

// By default the query takes all layers and includes triggers. The two filters apply together, so
// a collider must pass both.
TEST_F(PhysicsTest, OverlapSphereFiltersByLayerMaskAndTriggers) {
  const int coins = LayerMask::NameToLayer("Coins");
  const int walls = LayerMask::NameToLayer("Walls");
  struct Spec {
    const char* name;
    int layer;
    bool trigger;
  };
  const Spec specs[] = {{"wall", walls, false},
                        {"coin", coins, true},
                        {"coinBody", coins, false},
                        {"plain", 0, false}};
  for (const Spec& s : specs) {
    // All four share one position within reach, so only the filters can tell them apart.
    GameObject& o = Object(s.name, {0.3f, 0, 0});
    o.SetLayer(s.layer);
    Sphere(o, 0.5f, s.trigger);
  }
  // Lies outside the query radius and must not appear in any result.
  Object("far", {9, 0, 0}).AddComponent<SphereCollider>();
  Step();
  auto names = [](const std::vector<Collider*>& cs) {
    std::vector<std::string> out;
    for (Collider* c : cs) out.push_back(c->gameObject().name());
    // Sorted so that the checks do not depend on the order in which colliders are returned.
    std::sort(out.begin(), out.end());
    return out;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 1.f)),
            (Names{"coin", "coinBody", "plain", "wall"}));
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 1.f, ~0, false)),
            (Names{"coinBody", "plain", "wall"}));
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 1.f, LayerMask::GetMask({"Coins"}))),
            (Names{"coin", "coinBody"}));
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 1.f, LayerMask::GetMask({"Coins"}), false)),
            (Names{"coinBody"}));
  // The shift binds tighter than the or, so this mask holds the walls layer and layer 0, where
  // "plain" sits.
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 1.f, 1 << walls | 1)),
            (Names{"plain", "wall"}));
  // An empty mask matches no layer, and a negative radius finds nothing even at a point inside the
  // shapes.
  EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, 1.f, 0).empty());
  EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, -1.f).empty());
}

TEST_F(PhysicsTest, RaycastFindsTheClosestShapeItMayHit) {
  const int glass = LayerMask::NameToLayer("Glass");
  GameObject& near = Object("near", {0, 0, 3});
  Box(near, {1, 1, 1}, true);  // a trigger
  GameObject& pane = Object("pane", {0, 0, 5});
  pane.SetLayer(glass);
  Box(pane, {4, 4, 0.2f});
  GameObject& wall = Object("wall", {0, 0, 8});
  Box(wall, {4, 4, 1});
  Step();

  struct Case {
    const char* name;
    int mask;
    bool triggers;
    float maxDistance;
    const char* hit;  // nullptr: nothing
    float distance;
  };
  // The last case leaves triggers out, so the near box at 2.5 is passed over and the pane at 4.9
  // is beyond the limit of 4.
  const Case cases[] = {
      {"solid first", ~0, false, 100.f, "pane", 4.9f},
      {"triggers too", ~0, true, 100.f, "near", 2.5f},
      {"past the glass layer", ~(1 << glass), false, 100.f, "wall", 7.5f},
      {"too short", ~0, false, 4.f, nullptr, 0.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Physics::RaycastHit hit;
    // The direction has length 2 on purpose. Distances must still come out in world units, 4.9 for
    // the pane and not 2.45.
    const bool got = Physics::Raycast({0, 0, 0}, {0, 0, 2}, hit, c.maxDistance, c.mask, c.triggers);
    ASSERT_EQ(got, c.hit != nullptr);
    // The hit is read only when the ray found something.
    if (!got) continue;
    EXPECT_EQ(hit.collider->gameObject().name(), c.hit);
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    // The ray starts at the origin and runs along z, so the z of the hit point equals the
    // distance.
    EXPECT_NEAR(hit.point.z, c.distance, 1e-3f);
    // The normal points back towards the start of the ray.
    EXPECT_NEAR(hit.normal.z, -1.f, 1e-3f);
  }
  Physics::RaycastHit hit;
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, -1}, hit));
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}, hit)) << "no direction";
  // Starts at the middle of the wall, with nothing further along z.
  EXPECT_FALSE(Physics::Raycast({0, 0, 8}, {0, 0, 1}, hit))
      << "a ray leaves the shape it starts in";
}

// A transform moved after a step is not seen by queries until the next step or a call to
// SyncTransforms. Code that moves an object and queries in the same step has to sync first.
TEST_F(PhysicsTest, QueriesSeeTheLastStepUnlessSynced) {
  GameObject& o = Object("o");
  Sphere(o, 0.5f);
  Step();
  o.transform().SetPosition({5, 0, 0});
  // The object is already at x 5, yet the query still finds it at its old place.
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 0.1f).size(), 1u);
  Physics::SyncTransforms();
  EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, 0.1f).empty());
  EXPECT_EQ(Physics::OverlapSphere({5, 0, 0}, 0.1f).size(), 1u);
}

}  // namespace
}  // namespace ml::testing
