// Procedural meshes: faceted, outward-facing, closed where they should be, and merged parts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/mesh.h"

namespace ml {
namespace {

// Volume by the divergence theorem: positive only when every face winds outward, and close to
// the true volume only when the surface has no holes.
float SignedVolume(const Mesh& m) {
  double v = 0;
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const Vector3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]],
                  c = m.positions[m.indices[i + 2]];
    v += glm::dot(a, glm::cross(b, c));
  }
  return static_cast<float>(v / 6.0);
}

struct ShapeCase {
  std::string name;
  std::function<Mesh()> make;
  float volume;     // exact for polyhedra; the smooth solid's for round ones
  float tolerance;  // relative
  size_t triangles;
};

class MeshShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(MeshShapes, FacetedOutwardAndClosed) {
  const ShapeCase& c = GetParam();
  const Mesh m = c.make();
  ASSERT_EQ(m.normals.size(), m.positions.size());
  ASSERT_EQ(m.indices.size() % 3, 0u);
  EXPECT_EQ(m.indices.size() / 3, c.triangles);
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const uint32_t ia = m.indices[i], ib = m.indices[i + 1], ic = m.indices[i + 2];
    ASSERT_LT(std::max({ia, ib, ic}), m.positions.size());
    const Vector3 winding = glm::normalize(
        glm::cross(m.positions[ib] - m.positions[ia], m.positions[ic] - m.positions[ia]));
    // Flat shading: the three corners carry the face's own normal, which the winding agrees with.
    for (uint32_t k : {ia, ib, ic}) {
      EXPECT_NEAR(glm::length(m.normals[k]), 1.f, 1e-4f);
      EXPECT_GT(glm::dot(m.normals[k], winding), 0.999f) << c.name << " triangle " << i / 3;
    }
  }
  const float v = SignedVolume(m);
  EXPECT_NEAR(v, c.volume, c.volume * c.tolerance) << c.name;
}

const float kPi = Mathf::PI;

INSTANTIATE_TEST_SUITE_P(
    Generators, MeshShapes,
    ::testing::Values(
        ShapeCase{"Box",
                  [] {
                    return MeshGen::Box({2, 4, 6});
                  },
                  48.f, 1e-5f, 12},
        // 10 segments: the prism's volume is the inscribed polygon's area times the height.
        ShapeCase{"Cylinder", [] { return MeshGen::Cylinder(1.f, 2.f, 10); },
                  2.f * 0.5f * 10 * std::sin(2 * kPi / 10), 1e-4f, 40},
        ShapeCase{"Cone", [] { return MeshGen::Cone(1.f, 3.f, 10); },
                  3.f * 0.5f * 10 * std::sin(2 * kPi / 10) / 3.f, 1e-4f, 20},
        ShapeCase{"Sphere", [] { return MeshGen::Sphere(1.f, 24, 16); }, 4.f / 3.f * kPi, 0.05f,
                  24 * 16 * 2 - 2 * 24},
        ShapeCase{"Capsule", [] { return MeshGen::Capsule(0.5f, 3.f, 16, 4); },
                  kPi * 0.25f * 2.f + 4.f / 3.f * kPi * 0.125f, 0.05f, 16 * (2 * (4 * 2 - 1) + 2)},
        ShapeCase{"CapsuleShorterThanItsCaps", [] { return MeshGen::Capsule(0.5f, 0.4f, 16, 4); },
                  4.f / 3.f * kPi * 0.125f, 0.08f, 16 * 2 * (4 * 2 - 1)},
        ShapeCase{"Torus", [] { return MeshGen::Torus(1.f, 0.25f, 32, 12); },
                  2.f * kPi* kPi * 1.f * 0.0625f, 0.06f, 32 * 12 * 2},
        ShapeCase{"SphereBelowMinimumDetail", [] { return MeshGen::Sphere(1.f, 1, 1); },
                  // clamped to 3 segments and 2 rings: a double pyramid on a triangle
                  2.f * (0.5f * 3 * std::sin(2 * kPi / 3)) / 3.f, 1e-4f, 6}),
    [](const auto& info) { return info.param.name; });

TEST(MeshGen, PlaneFacesUpAndSpansItsSize) {
  const Mesh m = MeshGen::Plane(4, 10);
  ASSERT_EQ(m.indices.size(), 6u);
  for (const Vector3& n : m.normals) EXPECT_EQ(n, Vec3::up);
  const MeshBounds b = ComputeBounds(m);
  EXPECT_EQ(b.min, Vector3(-2, 0, -5));
  EXPECT_EQ(b.max, Vector3(2, 0, 5));
}

// A disc is exactly a cylinder's top: the same triangles, corners, winding and normal, so
// a flat cylinder seen from above can be swapped for it.
TEST(MeshGen, DiscIsTheTopOfACylinder) {
  const float h = 0.01f;
  const Mesh cyl = MeshGen::Cylinder(0.38f, h, 12);
  const Mesh disc = MeshBuilder().Add(MeshGen::Disc(0.38f, 12), {0, h / 2, 0}).Build("Disc");
  std::vector<std::array<Vector3, 3>> top;
  for (size_t i = 0; i + 2 < cyl.indices.size(); i += 3) {
    const std::array<Vector3, 3> t = {cyl.positions[cyl.indices[i]],
                                      cyl.positions[cyl.indices[i + 1]],
                                      cyl.positions[cyl.indices[i + 2]]};
    if (t[0].y == h / 2 && t[1].y == h / 2 && t[2].y == h / 2) top.push_back(t);
  }
  ASSERT_EQ(top.size(), 12u);
  ASSERT_EQ(disc.indices.size(), 36u);
  for (size_t i = 0; i < top.size(); ++i) {
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(disc.positions[disc.indices[3 * i + k]], top[i][k]) << "triangle " << i;
    EXPECT_EQ(disc.normals[disc.indices[3 * i]], Vec3::up);
  }
  EXPECT_EQ(MeshGen::Disc(1.f, 1).indices.size(), 9u) << "at least three segments";
}

TEST(MeshBounds, BoxCornersAndEmptyMesh) {
  const MeshBounds b = ComputeBounds(MeshGen::Box({2, 4, 6}));
  EXPECT_FALSE(b.empty);
  EXPECT_EQ(b.min, Vector3(-1, -2, -3));
  EXPECT_EQ(b.max, Vector3(1, 2, 3));
  EXPECT_NEAR(b.radius, std::sqrt(1.f + 4.f + 9.f), 1e-5f);
  EXPECT_TRUE(ComputeBounds(Mesh{}).empty);
}

TEST(MeshBuilder, MergesPartsWithTheirPosesAndColours) {
  const Mesh box = MeshGen::Box();
  MeshBuilder b;
  b.Add(box, Vector3(0, 1, 0));                                       // white
  b.Add(box, Vector3(5, 0, 0), Vec3::zero, {2, 2, 2}, {1, 0, 0, 1});  // red, twice the size
  EXPECT_EQ(b.partCount(), 2);
  const Mesh m = b.Build("Two");
  ASSERT_EQ(m.positions.size(), 48u);
  ASSERT_EQ(m.colors.size(), 48u);
  ASSERT_EQ(m.indices.size(), 72u);
  EXPECT_EQ(m.name, "Two");
  EXPECT_EQ(m.colors[0], (Color{1, 1, 1, 1}));
  EXPECT_EQ(m.colors[24], (Color{1, 0, 0, 1}));
  for (size_t i = 36; i < 72; ++i) EXPECT_GE(m.indices[i], 24u);  // second part's own vertices
  EXPECT_NEAR(SignedVolume(m), 1.f + 8.f, 1e-4f);
  const MeshBounds bounds = ComputeBounds(m);
  EXPECT_EQ(bounds.min, Vector3(-0.5f, -1, -1));
  EXPECT_EQ(bounds.max, Vector3(6, 1.5f, 1));
  EXPECT_GT(m.version, 0u);  // renderers see a new mesh
  EXPECT_EQ(b.partCount(), 0);
  EXPECT_TRUE(b.mesh().positions.empty());
}

TEST(MeshBuilder, MirroredPartStaysOutward) {
  MeshBuilder b;
  b.Add(MeshGen::Cone(0.5f, 1.f, 8), glm::scale(Matrix4(1.f), Vector3(-1, 1, 1)));
  const Mesh m = b.Build("Mirrored");
  EXPECT_GT(SignedVolume(m), 0.f);
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const Vector3 a = m.positions[m.indices[i]], bb = m.positions[m.indices[i + 1]],
                  c = m.positions[m.indices[i + 2]];
    EXPECT_GT(glm::dot(glm::normalize(glm::cross(bb - a, c - a)), m.normals[m.indices[i]]), 0.999f);
  }
}

TEST(MeshBuilder, NonUniformScaleKeepsNormalsPerpendicular) {
  MeshBuilder b;
  b.Add(MeshGen::Sphere(0.5f, 8, 6), Vec3::zero, {0, 0, 30}, {3, 1, 1});
  const Mesh m = b.Build("Squashed");
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const Vector3 a = m.positions[m.indices[i]], bb = m.positions[m.indices[i + 1]];
    EXPECT_NEAR(glm::dot(glm::normalize(bb - a), m.normals[m.indices[i]]), 0.f, 1e-4f);
  }
}

// A recipe makes its mesh again exactly: generators alone and parts posed, scaled, mirrored and
// coloured by the builder.
TEST(MeshRecipe, RemakesTheMeshItCameFrom) {
  const std::vector<std::pair<std::string, Mesh>> cases = {
      {"Box", MeshGen::Box({1, 2, 3})},
      {"Sphere", MeshGen::Sphere(0.3f, 9, 5)},
      {"Capsule", MeshGen::Capsule(0.2f, 1.f, 7, 2)},
      {"Torus", MeshGen::Torus(0.5f, 0.1f, 12, 5)},
      {"Built",
       MeshBuilder()
           .Add(MeshGen::Box({0.5f, 0.6f, 0.3f}), {0, 0.3f, 0})
           .Add(MeshGen::Cone(0.2f, 0.4f, 8), {0.3f, 0, 0}, {0, 0, 90}, {1, 2, 1}, {1, 0, 0, 1})
           .Add(MeshGen::Cylinder(0.1f, 0.3f, 6), glm::scale(Matrix4(1.f), {-1, 1, 1}),
                {0, 1, 0, 1})
           .Build("Built")},
  };
  for (const auto& [name, m] : cases) {
    ASSERT_NE(m.recipe, nullptr) << name;
    EXPECT_EQ(m.recipe->triangles, m.indices.size() / 3) << name;
    bool changed = true;
    const Mesh again = Remake(*m.recipe, 0.f, &changed);
    EXPECT_FALSE(changed) << name;
    EXPECT_EQ(again.positions, m.positions) << name;
    EXPECT_EQ(again.normals, m.normals) << name;
    EXPECT_EQ(again.colors, m.colors) << name;
    EXPECT_EQ(again.indices, m.indices) << name;
  }
  // A part made otherwise has no recipe, and so neither has the whole.
  Mesh hand = MeshGen::Box();
  hand.recipe = nullptr;
  EXPECT_EQ(MeshBuilder().Add(MeshGen::Box(), Vec3::zero).Add(hand, Vec3::one).Build("").recipe,
            nullptr);
  // A built mesh used as a part keeps its parts, posed and coloured once more.
  const Mesh inner = MeshBuilder().Add(MeshGen::Sphere(0.2f, 8, 4), {0, 1, 0}).Build("Inner");
  const Mesh outer =
      MeshBuilder().Add(inner, {2, 0, 0}, Vec3::zero, {2, 2, 2}, {0, 0, 1, 1}).Build("Outer");
  ASSERT_NE(outer.recipe, nullptr);
  const Mesh again = Remake(*outer.recipe, 0.f);
  ASSERT_EQ(again.positions.size(), outer.positions.size());
  for (size_t i = 0; i < again.positions.size(); ++i)
    EXPECT_LT(glm::length(again.positions[i] - outer.positions[i]), 1e-5f);
  EXPECT_EQ(again.colors, outer.colors);
}

// Coarser copies keep the surface within the tolerance: every facet of a sphere stays that
// close to the sphere, the bounds that close to the original's, and no part gains segments.
TEST(MeshRecipe, RemakeCoarsensWithinTheTolerance) {
  const float r = 0.2f;
  const Mesh fine = MeshGen::Sphere(r, 10, 6);
  const MeshBounds fb = ComputeBounds(fine);
  const float first = FirstCoarsening(*fine.recipe);
  bool changed = true;
  Remake(*fine.recipe, first * 0.99f, &changed);
  EXPECT_FALSE(changed) << "below the first coarsening nothing changes";
  for (float tolerance : {first, 0.015f, 0.03f, 0.06f, 1.f}) {
    const Mesh coarse = Remake(*fine.recipe, tolerance, &changed);
    EXPECT_TRUE(changed) << tolerance;
    EXPECT_LT(coarse.indices.size(), fine.indices.size()) << tolerance;
    for (size_t t = 0; t + 2 < coarse.indices.size(); t += 3) {
      const Vector3 c =
          (coarse.positions[coarse.indices[t]] + coarse.positions[coarse.indices[t + 1]] +
           coarse.positions[coarse.indices[t + 2]]) /
          3.f;
      // A facet's centre is no nearer the middle than its nearest point: within tolerance
      // twice over (the centre of a quad's half lies off its nearest point).
      EXPECT_LE(r - glm::length(c), 2.f * tolerance) << tolerance << " triangle " << t / 3;
    }
    const MeshBounds cb = ComputeBounds(coarse);
    EXPECT_LE(glm::length(cb.min - fb.min), std::sqrt(3.f) * tolerance) << tolerance;
    EXPECT_LE(glm::length(cb.max - fb.max), std::sqrt(3.f) * tolerance) << tolerance;
  }
  // Boxes have nothing to lose; small parts lose segments before big ones.
  EXPECT_TRUE(std::isinf(FirstCoarsening(*MeshGen::Box().recipe)));
  const Mesh both = MeshBuilder()
                        .Add(MeshGen::Sphere(1.f, 10, 6), Vec3::zero)
                        .Add(MeshGen::Cylinder(0.05f, 1.f, 8), {2, 0, 0})
                        .Build("Both");
  const Mesh thin = Remake(*both.recipe, 0.03f);
  EXPECT_EQ(thin.indices.size() / 3, 100u + 3 * 4) << "the sphere as it was, a three-sided rod";
  // Scaled parts count at their drawn size.
  const Mesh big = MeshBuilder()
                       .Add(MeshGen::Sphere(0.2f, 10, 6), Vec3::zero, Vec3::zero, {10, 10, 10})
                       .Build("Big");
  EXPECT_EQ(Remake(*big.recipe, 0.02f).indices.size(), big.indices.size());
}

// Faces wholly inside another closed part are left out; faces that can be seen stay.
TEST(MeshBuilder, DropInnerFacesLeavesOutOnlyHiddenFaces) {
  struct Case {
    const char* name;
    Vector3 position, size;  // of the second box, beside a unit box at the origin
    size_t triangles;        // left of the 24
  };
  const Case cases[] = {
      {"inside", {0, 0, 0}, {0.5f, 0.5f, 0.5f}, 12},
      {"overlapping halfway", {0.5f, 0, 0}, {1, 1, 1}, 20},  // each one's end face cuts the other
      {"poking out of the top", {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 22},  // its bottom is inside
      {"face to face", {0, 1, 0}, {1, 1, 1}, 20},  // the shared faces face into the other box
      {"the same box", {0, 0, 0}, {1, 1, 1}, 24},  // same surface, both seen
      {"apart", {3, 0, 0}, {1, 1, 1}, 24},
  };
  for (const Case& c : cases) {
    MeshBuilder b;
    b.DropInnerFaces();
    b.Add(MeshGen::Box(), Vec3::zero).Add(MeshGen::Box(c.size), c.position);
    const Mesh m = b.Build(c.name);
    EXPECT_EQ(m.indices.size() / 3, c.triangles) << c.name;
    EXPECT_EQ(m.recipe->triangles, c.triangles) << c.name;
    const MeshBounds all = ComputeBounds(MeshBuilder()
                                             .Add(MeshGen::Box(), Vec3::zero)
                                             .Add(MeshGen::Box(c.size), c.position)
                                             .Build(""));
    EXPECT_EQ(ComputeBounds(m).min, all.min) << c.name << ": bounds of every part";
    EXPECT_EQ(ComputeBounds(m).max, all.max) << c.name;
    EXPECT_EQ(Remake(*m.recipe, 0.f).indices, m.indices) << c.name << ": remade the same way";
  }
  // Without asking, and by parts that are not closed and convex (a ring round a box), nothing
  // is left out.
  EXPECT_EQ(MeshBuilder()
                .Add(MeshGen::Box(), Vec3::zero)
                .Add(MeshGen::Box({0.5f, 0.5f, 0.5f}), Vec3::zero)
                .Build("")
                .indices.size(),
            72u);
  const Mesh ring = MeshBuilder()
                        .DropInnerFaces()
                        .Add(MeshGen::Torus(1.f, 0.25f, 16, 6), Vec3::zero)
                        .Add(MeshGen::Box({0.2f, 0.2f, 0.2f}), Vec3::zero)
                        .Build("");
  EXPECT_EQ(ring.indices.size() / 3, 16u * 6u * 2u + 12u);
  // A rod ending in a box's face: its end cap there faces into the box and goes.
  const Mesh gun = MeshBuilder()
                       .DropInnerFaces()
                       .Add(MeshGen::Box({0.2f, 0.2f, 1.f}), Vec3::zero)
                       .Add(MeshGen::Cylinder(0.05f, 0.5f, 6), {0, 0, 0.75f}, {90, 0, 0})
                       .Build("Gun");
  EXPECT_EQ(gun.indices.size() / 3, 12u + 24u - 6u);
}

}  // namespace
}  // namespace ml
