// Rotation conventions and transform hierarchy: y up, +z forward, left-handed, Euler Z-X-Y.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "platform/math.h"
#include "platform/scene.h"

namespace ml {
namespace {

constexpr float kEps = 1e-4f;

// Each component gets its own non-fatal check, so one run reports x, y and z together. A failure
// is located inside this helper, which is why the loops below add a SCOPED_TRACE naming the case.
void ExpectVec(const Vector3& got, const Vector3& want, float eps = kEps) {
  EXPECT_NEAR(got.x, want.x, eps) << "x";
  EXPECT_NEAR(got.y, want.y, eps) << "y";
  EXPECT_NEAR(got.z, want.z, eps) << "z";
}

// Compares the angle between the two rotations, in degrees, and not their components: q and -q are
// the same rotation, and a component check would reject one of them. The limit itself already
// counts as a failure.
void ExpectSameRotation(const Quaternion& got, const Quaternion& want, float degrees = 0.05f) {
  EXPECT_LT(Angle(got, want), degrees)
      << "got (" << got.w << ", " << got.x << ", " << got.y << ", " << got.z << ")";
}

// One row: the axis `in`, turned by `euler` (degrees about x, y, z), must land on `out`.
struct AxisCase {
  Vector3 euler;
  Vector3 in;
  Vector3 out;
};

TEST(Euler, TurnsAxesTheLeftHandedWay) {
  const AxisCase cases[] = {
      {{0, 90, 0}, Vec3::forward, Vec3::right},  // yaw right
      {{0, 90, 0}, Vec3::right, Vec3::back},
      {{90, 0, 0}, Vec3::forward, Vec3::down},  // pitch down
      {{90, 0, 0}, Vec3::up, Vec3::forward},
      {{0, 0, 90}, Vec3::right, Vec3::up},  // roll
      {{0, -90, 0}, Vec3::forward, Vec3::left},
      {{0, 180, 0}, Vec3::forward, Vec3::back},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "euler " << c.euler.x << "," << c.euler.y << "," << c.euler.z);
    ExpectVec(Euler(c.euler) * c.in, c.out);
  }
}

// Each of the first four checks turns an axis by two right angles, so a wrong order lands on a
// different axis and misses by far more than the tolerance.
TEST(Euler, AppliesZThenXThenY) {
  // Another order gives another answer on each of these.
  ExpectVec(Euler(90, 90, 0) * Vec3::forward, Vec3::down);   // X then Y; Y then X gives +x
  // Z takes +x to +y, then X takes +y to +z.
  ExpectVec(Euler(90, 0, 90) * Vec3::right, Vec3::forward);  // Z then X; X then Z gives +y
  ExpectVec(Euler(0, 90, 90) * Vec3::right, Vec3::up);       // Z then Y; Y then Z gives -z
  // Z takes +y to -x, then Y takes -x to +z.
  ExpectVec(Euler(0, 90, 90) * Vec3::up, Vec3::forward);     // Y then Z gives -x
  // A quaternion product applies its rightmost factor first, so this is 50 about z, then 40 about
  // x, then 30 about y. Euler takes the same angles in x, y, z order, hence (40, 30, 50).
  const Quaternion composed =
      AngleAxis(30, Vec3::up) * AngleAxis(40, Vec3::right) * AngleAxis(50, Vec3::forward);
  ExpectSameRotation(Euler(40, 30, 50), composed, 0.01f);
}

TEST(EulerAngles, NegativeAnglesReadBackInZeroTo360) {
  // -10 + 360 = 350. The tolerance is looser than kEps because these are degrees recovered from a
  // float quaternion, not unit-sized coordinates.
  ExpectVec(EulerAngles(Euler(-10, 0, 0)), {350, 0, 0}, 1e-2f);
  ExpectVec(EulerAngles(Euler(0, -10, 0)), {0, 350, 0}, 1e-2f);
  ExpectVec(EulerAngles(Euler(0, 0, -10)), {0, 0, 350}, 1e-2f);
  ExpectVec(EulerAngles(Euler(0, 370, 0)), {0, 10, 0}, 1e-2f);
  // No component may come back as 360 or as a tiny negative.
  const Vector3 e = EulerAngles(Euler(0, -1e-5f, 0));
  // Just adding 360 to a negative angle is not enough here: floats near 360 are about 3e-5 apart,
  // so 360 - 1e-5 rounds to exactly 360, which the half-open range excludes.
  EXPECT_GE(e.y, 0.f);
  EXPECT_LT(e.y, 360.f);
}

// The rotation is compared and not the angles, because several triples name one rotation: {100,
// 10, 20} equals {80, 190, 200}. With x at 90, y and z turn about the same line and only y - z
// counts, so {90, 30, 40} equals {90, 350, 0}; at 270 it is y + z. The rows at 89.5, 89.9 and
// -89.95 come close to that lock without reaching it.
TEST(EulerAngles, RoundTripsTheRotationIncludingGimbalLock) {
  const Vector3 cases[] = {
      {0, 0, 0},       {10, 20, 30},      {-30, 45, -60},  {80, 170, 10}, {100, 10, 20},
      {180, 0, 0},     {0, 180, 0},       {0, 0, 180},     {90, 0, 0},    {90, 30, 40},
      {90, -30, 200},  {270, 30, 40},     {-90, 10, 80},   {270, 0, 0},   {89.9f, 30, 40},
      {89.5f, 30, 40}, {-89.95f, 50, 70}, {359, 359, 359}, {45, 45, 45},  {135, 225, 315},
  };
  for (const Vector3& c : cases) {
    SCOPED_TRACE(::testing::Message() << "euler " << c.x << "," << c.y << "," << c.z);
    const Quaternion q = Euler(c);
    const Vector3 back = EulerAngles(q);
    // The range must hold for the angles that were read back, even where the input row is
    // negative.
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.f);
      EXPECT_LT(back[i], 360.f);
    }
    ExpectSameRotation(Euler(back), q);
  }
}

TEST(LookRotation, PointsPlusZAlongForwardAndKeepsUp) {
  const Quaternion q = LookRotation(Vec3::right);
  ExpectVec(q * Vec3::forward, Vec3::right);
  ExpectVec(q * Vec3::up, Vec3::up);
  ExpectVec(q * Vec3::right, Vec3::back);  // left-handed: facing +x, the right hand is -z
  ExpectSameRotation(q, Euler(0, 90, 0));

  // A direction off every axis, so that yaw and pitch are both needed.
  const Vector3 dir = glm::normalize(Vector3(1, 2, 3));
  const Quaternion r = LookRotation(dir);
  ExpectVec(r * Vec3::forward, dir);
  // A horizontal right axis rules out roll but would also fit an upside-down result; the check on
  // up.y below excludes that. Here up.y should be sqrt(10/14), about 0.85.
  EXPECT_NEAR((r * Vec3::right).y, 0.f, kEps) << "right stays horizontal";
  EXPECT_GT((r * Vec3::up).y, 0.f);

  // Straight up: any roll will do, but +z must still point up.
  ExpectVec(LookRotation(Vec3::up) * Vec3::forward, Vec3::up);
}

// gtest builds a new fixture for each test, so every test starts with its own scene and the
// references it takes from CreateObject belong to that scene.
class TransformTest : public ::testing::Test {
 protected:
  Scene scene;
  // Under this parent a local point (x, y, z) lands at world (1 + 2z, 2 + 2y, 3 - 2x); the
  // expected positions in the tests below follow from that. The scale is uniform, so a child's own
  // rotation adds no shear and world scales are plain products.
  GameObject& MakeParent() {
    GameObject& p = scene.CreateObject("parent");
    p.transform().SetLocalPosition({1, 2, 3});
    p.transform().SetLocalRotation(Euler(0, 90, 0));
    p.transform().SetLocalScale({2, 2, 2});
    return p;
  }
};

TEST_F(TransformTest, WorldPoseUnderRotatedScaledParent) {
  GameObject& p = MakeParent();
  GameObject& c = scene.CreateObject("child", &p.transform());
  c.transform().SetLocalPosition({0, 0, 1});
  c.transform().SetLocalRotation(Euler(90, 0, 0));
  c.transform().SetLocalScale({1, 3, 1});

  ExpectVec(c.transform().position(), {3, 2, 3});  // (1,2,3) + Ry90 * (0,0,2)
  // The parent's rotation stands on the left: the child's own turn is applied first, then the
  // parent's.
  ExpectSameRotation(c.transform().rotation(), Euler(0, 90, 0) * Euler(90, 0, 0));
  ExpectVec(c.transform().lossyScale(), {2, 6, 2});
  // The child's pitch sends +z to -y, and the parent's yaw about y leaves that alone.
  ExpectVec(c.transform().forward(), Vec3::down);

  c.transform().SetPosition({1, 2, 7});  // 4 along world +z = parent's -x, halved by scale
  ExpectVec(c.transform().localPosition(), {-2, 0, 0});
  // World setters solve for the local value. To be unrotated in the world, the child has to undo
  // the parent's yaw of 90, which gives -90 locally and reads back as 270.
  c.transform().SetRotation(Euler(0, 0, 0));
  ExpectSameRotation(c.transform().localRotation(), Euler(0, -90, 0));
  ExpectVec(c.transform().eulerAngles(), {0, 0, 0}, 1e-2f);
  ExpectVec(c.transform().localEulerAngles(), {0, 270, 0}, 1e-2f);
}

// The grandchild is rotated below a non-uniform scale, which shears its space. No single position,
// rotation and scale describes that, so the point conversions have to work through the whole
// chain.
TEST_F(TransformTest, TransformPointRoundTripsThroughDeepNonUniformHierarchy) {
  GameObject& p = MakeParent();
  GameObject& c = scene.CreateObject("child", &p.transform());
  c.transform().SetLocalPosition({0.5f, -1, 2});
  c.transform().SetLocalRotation(Euler(20, 30, 40));
  c.transform().SetLocalScale({1, 0.5f, 3});
  GameObject& g = scene.CreateObject("grandchild", &c.transform());
  g.transform().SetLocalPosition({4, 5, 6});
  g.transform().SetLocalRotation(Euler(-15, 100, 5));

  const Vector3 points[] = {{0, 0, 0}, {1, 0, 0}, {-3, 7, 2.5f}, {100, -50, 25}};
  for (const Vector3& pt : points) {
    const Vector3 world = g.transform().TransformPoint(pt);
    // Looser than kEps because the points reach 100 units and rounding error grows with the
    // coordinates.
    ExpectVec(g.transform().InverseTransformPoint(world), pt, 1e-3f);
  }
  // The round trip alone would also pass for a wrong pair of conversions that undo each other.
  // These two checks tie TransformPoint to position(): the local origin maps to the object, and
  // the parent maps the object's local position to the same place.
  ExpectVec(g.transform().TransformPoint(Vec3::zero), g.transform().position(), 1e-4f);
  ExpectVec(c.transform().TransformPoint(g.transform().localPosition()), g.transform().position(),
            1e-4f);
}

TEST_F(TransformTest, SetParentKeepsWorldPoseOrLocalPose) {
  GameObject& p = MakeParent();
  GameObject& a = scene.CreateObject("a");
  a.transform().SetLocalPosition({5, 0, 0});
  a.transform().SetLocalRotation(Euler(0, 45, 0));
  a.transform().SetLocalScale({4, 4, 4});

  // With true the world pose stays and the local one is recomputed: yaw 45 - 90 = -45 and scale 4
  // / 2 = 2.
  a.transform().SetParent(&p.transform(), true);
  ExpectVec(a.transform().position(), {5, 0, 0});
  ExpectSameRotation(a.transform().rotation(), Euler(0, 45, 0));
  ExpectVec(a.transform().lossyScale(), {4, 4, 4});
  ExpectSameRotation(a.transform().localRotation(), Euler(0, -45, 0));
  ExpectVec(a.transform().localScale(), {2, 2, 2});
  EXPECT_EQ(a.transform().parent(), &p.transform());
  EXPECT_EQ(p.transform().childCount(), 1);

  GameObject& b = scene.CreateObject("b");
  b.transform().SetLocalPosition({0, 0, 1});
  // With false the local pose stays, so the object jumps in the world from (0, 0, 1) to (3, 2, 3).
  b.transform().SetParent(&p.transform(), false);
  ExpectVec(b.transform().localPosition(), {0, 0, 1});
  ExpectVec(b.transform().position(), {3, 2, 3});

  // Back to the root with keepWorld: the world pose survives, and it is a root again.
  b.transform().SetParent(nullptr, true);
  ExpectVec(b.transform().position(), {3, 2, 3});
  // The scale 2 that came from the parent is now the object's own, since a root has nothing above
  // it to supply it.
  ExpectVec(b.transform().localScale(), {2, 2, 2});
  EXPECT_EQ(b.transform().parent(), nullptr);
  EXPECT_NE(std::find(scene.roots().begin(), scene.roots().end(), &b), scene.roots().end());
  // Only "a" is left below the parent; "b" must be gone from its child list as well as present
  // among the roots.
  EXPECT_EQ(p.transform().childCount(), 1);
}

TEST_F(TransformTest, LookAtFacesTargetFromUnderARotatedParent) {
  GameObject& p = MakeParent();
  GameObject& c = scene.CreateObject("eye", &p.transform());
  c.transform().SetLocalPosition({0, 0, 0});
  const Vector3 target{1, 2, 13};  // 10 ahead along world +z
  // The eye sits at the parent's origin, world (1, 2, 3). Storing the look rotation as a local one
  // would add the parent's yaw and face +x instead of +z.
  c.transform().LookAt(target);
  ExpectVec(c.transform().forward(), Vec3::forward);
  ExpectVec(c.transform().up(), Vec3::up);

  GameObject& d = scene.CreateObject("d");
  d.transform().LookAt({-5, 0, 0});
  ExpectVec(d.transform().eulerAngles(), {0, 270, 0}, 1e-2f);
  // Equal drop and distance give 45 degrees, and pitching down is positive x.
  d.transform().LookAt({0, -5, 5});  // 45 degrees down
  ExpectVec(d.transform().eulerAngles(), {45, 0, 0}, 1e-2f);
}

// The flag has opposite meanings in the two calls: for Translate true selects the object's own
// space and the default is world, while for Rotate true selects world space and the default is its
// own.
TEST_F(TransformTest, TranslateAndRotateInSelfAndWorldSpace) {
  GameObject& o = scene.CreateObject("o");
  o.transform().SetRotation(Euler(0, 90, 0));
  o.transform().Translate({0, 0, 1}, true);  // own forward is world +x
  ExpectVec(o.transform().position(), {1, 0, 0});
  o.transform().Translate({0, 0, 1});
  ExpectVec(o.transform().position(), {1, 0, 1});

  o.transform().Rotate({90, 0, 0});  // pitch about its own right axis
  ExpectVec(o.transform().forward(), Vec3::down);
  // Yaw is set again because the previous pitch has already turned the object.
  o.transform().SetRotation(Euler(0, 90, 0));
  o.transform().Rotate({90, 0, 0}, true);  // about world x: its forward (+x) stays
  ExpectVec(o.transform().forward(), Vec3::right);
}

// World matrices are kept between reads: after any write anywhere up the chain a read must give
// the bits a walk of the new chain gives.
TEST_F(TransformTest, AWorldPoseReadAfterAWriteUpTheChainIsTheNewChains) {
  GameObject& root = MakeParent();
  GameObject& mid = scene.CreateObject("mid", &root.transform());
  GameObject& leaf = scene.CreateObject("leaf", &mid.transform());
  GameObject& other = scene.CreateObject("other");
  other.transform().SetLocalPosition({-4, 1, 9});
  other.transform().SetLocalScale({1, 3, 1});
  mid.transform().SetLocalPosition({0.5f, -1, 2});
  leaf.transform().SetLocalPosition({4, 5, 6});
  // Rebuilds the world matrix from the local values, root first. The grouping is (root * mid) *
  // leaf: float products are not associative, so another grouping can differ in the last bits and
  // fail the exact comparisons below.
  auto walk = [](const Transform& t) {
    std::vector<const Transform*> chain;
    for (const Transform* c = &t; c; c = c->parent()) chain.insert(chain.begin(), c);
    Matrix4 m(1.f);
    bool first = true;
    for (const Transform* c : chain) {
      // Scale is applied first, then rotation, then translation.
      const Matrix4 local = glm::translate(Matrix4(1.f), c->localPosition()) *
                            glm::mat4_cast(c->localRotation()) *
                            glm::scale(Matrix4(1.f), c->localScale());
      m = first ? local : m * local;
      first = false;
    }
    return m;
  };
  // The same walk for the rotation alone. The chain holds at least the transform itself, so
  // front() is valid.
  auto turn = [](const Transform& t) {
    std::vector<const Transform*> chain;
    for (const Transform* c = &t; c; c = c->parent()) chain.insert(chain.begin(), c);
    Quaternion q = chain.front()->localRotation();
    for (size_t i = 1; i < chain.size(); ++i) q = q * chain[i]->localRotation();
    return q;
  };
  // The writes run in this order and each starts from the state the last one left, so moving or
  // dropping an entry changes what the later ones test.
  const std::pair<const char*, std::function<void()>> writes[] = {
      {"the root moves",
       [&] {
         root.transform().SetLocalPosition({7, 0, -2});
       }},
      {"the middle turns", [&] { mid.transform().SetLocalRotation(Euler(10, 20, 30)); }},
      {"the middle is scaled",
       [&] {
         mid.transform().SetLocalScale({1, 2, 0.5f});
       }},
      {"the leaf itself moves",
       [&] {
         leaf.transform().Translate({0, 1, 0});
       }},
      {"the middle changes parent", [&] { mid.transform().SetParent(&other.transform()); }},
      {"the middle goes back, local pose kept",
       [&] { mid.transform().SetParent(&root.transform(), false); }},
      {"the root is written with the same value",
       [&] { root.transform().SetLocalPosition(root.transform().localPosition()); }},
  };
  // Establishes that both ways agree before any write; a mismatch here would make the later
  // results meaningless.
  ASSERT_EQ(leaf.transform().localToWorldMatrix(), walk(leaf.transform()));
  for (const auto& [what, write] : writes) {
    SCOPED_TRACE(what);
    (void)leaf.transform().localToWorldMatrix();  // read, so it is kept
    (void)leaf.transform().rotation();
    write();
    // Compared with == and no tolerance, so a matrix left over from before the write cannot pass
    // as rounding.
    EXPECT_EQ(leaf.transform().localToWorldMatrix(), walk(leaf.transform()));
    // The leaf stays under "mid" throughout, so its position is mid's world matrix applied to its
    // local position, with w = 1 to include the translation.
    EXPECT_EQ(leaf.transform().position(),
              Vector3(walk(mid.transform()) * Vector4(leaf.transform().localPosition(), 1.f)));
    EXPECT_EQ(leaf.transform().rotation(), turn(leaf.transform()));
  }
}

}  // namespace
}  // namespace ml
