// What the scene renderer is asked to draw: grouping into instanced batches, culling, order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/gl/DrawList.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace ml::desktop {
namespace {

// Places mesh renderers and particles in a small scene, has the builder turn them into batches
// over one instance array, and checks what was grouped, left out and in which order. The tests
// share one camera setup, and the fixture's builder refills the same list on each build, so
// results must be read before the next one. A batch names a range of the instance array, which
// ties the two together. The tests without the fixture check the mesh work alone: coarse copies,
// simplification and vertex packing.
class DrawListTest : public ::testing::Test {
 protected:
  DrawListTest() {
    // Input is static and outlives the fixture, so it is reset here and again in the destructor to
    // keep one test's screen size out of the next.
    Input::Reset();
    Input::SetScreenSize(540, 960);
    GameObject& c = scene.CreateObject("Main Camera");
    c.SetTag("MainCamera");
    cam = &c.AddComponent<Camera>();
    // The camera is never turned, so it looks along +z and an object's depth is its z plus 10.
    c.transform().SetPosition({0, 5, -10});
    box = std::make_shared<Mesh>(MeshGen::Box());
    ball = std::make_shared<Mesh>(MeshGen::Sphere());
    red = std::make_shared<Material>(Material{"Red", {1, 0, 0, 1}, "", false});
    blue = std::make_shared<Material>(Material{"Blue", {0, 0, 1, 1}, "", false});
  }
  ~DrawListTest() override { Input::Reset(); }

  // The position is in world space even under a parent; a test that needs a local one sets it
  // afterwards. Mesh and material may be null, which the skipping test uses.
  MeshRenderer& Add(const MeshPtr& mesh, const MaterialPtr& mat, Vector3 pos,
                    Transform* parent = nullptr) {
    GameObject& o = scene.CreateObject("obj", parent);
    o.transform().SetPosition(pos);
    auto& mr = o.AddComponent<MeshRenderer>();
    mr.mesh = mesh;
    mr.material = mat;
    return mr;
  }
  // Passes no pixel scale and no fog start; tests of coarse copies and fog call the builder
  // themselves. The returned reference is to the member list, so a second call changes what an
  // earlier result shows.
  const DrawList& Build(bool cull = true) {
    const Matrix4 vp = cam->ProjectionMatrix(540.f / 960.f) * cam->ViewMatrix();
    builder.Build(scene, vp, cam->transform().position(), cam->transform().forward(), list, cull);
    return list;
  }

  Scene scene;
  // Points at a component owned by the scene, so it is valid only while the scene and its camera
  // object live.
  Camera* cam = nullptr;
  MeshPtr box, ball;
  MaterialPtr red, blue;
  DrawListBuilder builder;
  DrawList list;
};

TEST_F(DrawListTest, HundredsOfObjectsBecomeOneBatchPerMeshAndMaterial) {
  // Every third box is blue: 100 blue and 200 red, which with the 40 red balls makes three mesh
  // and material pairs. Integer division puts the boxes in rows of 20 from z 10 to 24, far enough
  // off for all to be in view.
  for (int i = 0; i < 300; ++i)
    Add(box, i % 3 ? red : blue, {(i % 20) * 0.5f - 5.f, 0, 10.f + i / 20});
  for (int i = 0; i < 40; ++i) Add(ball, red, {(i % 10) * 0.5f - 2.5f, 1, 12.f + i / 10});
  const DrawList& l = Build();
  EXPECT_EQ(l.batches.size(), 3u);
  EXPECT_EQ(l.instances.size(), 340u);
  EXPECT_EQ(l.visibleObjects, 340);
  uint32_t total = 0;
  for (const DrawBatch& b : l.batches) {
    // Each batch must begin where the one before it ended, so the ranges have neither gaps nor
    // overlaps.
    EXPECT_EQ(b.first, total) << "batches cover the instance array in order";
    total += b.count;
  }
  EXPECT_EQ(total, 340u);
}

// Far away a detailed mesh is drawn from its coarse copy; near, and simple meshes, never.
TEST_F(DrawListTest, FarDetailedMeshesAreDrawnCoarse) {
  const MeshPtr head = std::make_shared<Mesh>(MeshGen::Sphere(0.2f, 10, 6));
  Add(head, red, {0, 5, 0});     // 10 units away: about 33 pixels across at 960 high
  Add(head, red, {0, 5, 60});    // 70 away: under 5 pixels
  Add(box, red, {0.5f, 5, 60});  // simple: as it is at any distance
  const Matrix4 proj = cam->ProjectionMatrix(540.f / 960.f);
  // The projection's vertical scale times half the screen height gives the pixels one unit covers
  // at depth 1. Dividing by an object's depth gives its scale on screen, so seven times the depth
  // means a seventh of the size.
  const float pixelsPerUnit = proj[1][1] * 0.5f * 960.f;
  builder.Build(scene, proj * cam->ViewMatrix(), cam->transform().position(),
                cam->transform().forward(), list, true, pixelsPerUnit);
  std::vector<const Mesh*> drawn;
  // Repeats each mesh once per instance, so the counts below are of objects drawn and do not
  // depend on how they were batched.
  for (const DrawBatch& b : list.batches) drawn.insert(drawn.end(), b.count, b.mesh.get());
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), head.get()), 1);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), box.get()), 1);
  // The builder makes the coarse mesh itself, so the test has no pointer to it and finds it as the
  // one that is neither original.
  const Mesh* coarse = nullptr;
  for (const Mesh* m : drawn)
    if (m != head.get() && m != box.get()) coarse = m;
  ASSERT_NE(coarse, nullptr);
  EXPECT_LT(coarse->indices.size(), head->indices.size() / 2);
  // Both heads now share the original mesh and fall into one batch, with the box in the other.
  EXPECT_EQ(Build().batches.size(), 2u) << "without a pixel scale nothing is coarse";
}

// Each instance is drawn from the coarsest copy its size on screen allows: just above a copy's
// size the one before it, just below it that copy. (The builder makes its own copies, the same
// as MakeLods': told apart by their triangles.)
TEST_F(DrawListTest, EachInstanceIsDrawnFromTheCopyItsSizeAllows) {
  const MeshPtr head = std::make_shared<Mesh>(MeshGen::Sphere(0.2f, 10, 6));
  const std::vector<MeshLod> lods = MakeLods(*head);
  ASSERT_GE(lods.size(), 3u);
  const Matrix4 proj = cam->ProjectionMatrix(540.f / 960.f);
  const float pixelsPerUnit = proj[1][1] * 0.5f * 960.f;
  // Sizes are measured across the bounding sphere, so the distance worked out below has to start
  // from the same diameter.
  const float diameter = 2.f * ComputeBounds(*head).radius;
  auto drawnAt = [&](float pixels) {
    // Hides the objects of earlier calls so that one instance is left to draw. The camera has no
    // renderer and stays active.
    for (GameObject* o : scene.roots())
      if (o->GetComponent<MeshRenderer>()) o->SetActive(false);
    // Straight ahead of the camera, `pixels` across.
    Add(head, red, {0, 5, -10 + diameter * pixelsPerUnit / pixels});
    builder.Build(scene, proj * cam->ViewMatrix(), cam->transform().position(),
                  cam->transform().forward(), list, true, pixelsPerUnit);
    EXPECT_EQ(list.batches.size(), 1u);
    // The index list stands for the copy's identity, since the builder's copies are other objects
    // than those in lods.
    return list.batches.empty() ? std::vector<uint32_t>{} : list.batches[0].mesh->indices;
  };
  // A copy's pixels value is the largest size it serves. The 2 percent margin to either side keeps
  // rounding from deciding which copy is picked.
  EXPECT_EQ(drawnAt(lods[0].pixels * 1.02f), head->indices);
  for (size_t i = 0; i < lods.size(); ++i) {
    EXPECT_EQ(drawnAt(lods[i].pixels * 0.98f), lods[i].mesh->indices) << "copy " << i;
    if (i > 0) {
      EXPECT_EQ(drawnAt(lods[i].pixels * 1.02f), lods[i - 1].mesh->indices) << "copy " << i;
      EXPECT_LT(lods[i].pixels, lods[i - 1].pixels);
      EXPECT_LT(lods[i].mesh->indices.size(), lods[i - 1].mesh->indices.size());
    }
  }
  // Below the last threshold the coarsest copy stays in use; a tiny object is not dropped.
  EXPECT_EQ(drawnAt(1.f), lods.back().mesh->indices);
}

// The copies cover the mesh's own bounds, to within the error allowed at their size.
TEST(MakeLods, CopiesKeepTheBoundsAndNeedARecipe) {
  const Mesh hat = MeshBuilder()
                       .Add(MeshGen::Sphere(0.24f, 10, 6), {0, 0.2f, 0}, Vec3::zero, {1, 0.8f, 1})
                       .Add(MeshGen::Cylinder(0.03f, 0.1f, 5), {0, 0.42f, 0})
                       .Build("Hat");
  const MeshBounds full = ComputeBounds(hat);
  const std::vector<MeshLod> lods = MakeLods(hat);
  ASSERT_FALSE(lods.empty());
  // The slack is the allowed pixel error turned into world units, then multiplied by the square
  // root of 3 because a bounds corner may be off on all three axes at once. With a radius of 0.3
  // and 20 pixels, one pixel of error is 0.03 units, or about 0.052 along the diagonal.
  for (const MeshLod& lod : lods) {
    // At `pixels` across a unit is pixels / diameter pixels.
    const float slack =
        DrawListBuilder::kLodErrorPixels * 2.f * full.radius / lod.pixels * std::sqrt(3.f);
    const MeshBounds b = ComputeBounds(*lod.mesh);
    // The copy used at kLodPixels and below is held only to the looser radius check that follows.
    if (lod.pixels > DrawListBuilder::kLodPixels) {
      EXPECT_LE(glm::length(b.min - full.min), slack) << lod.mesh->name;
      EXPECT_LE(glm::length(b.max - full.max), slack) << lod.mesh->name;
    }
    EXPECT_NEAR(b.radius, full.radius, full.radius * 0.25f) << lod.mesh->name;
  }
  Mesh plain = hat;
  plain.recipe = nullptr;
  const std::vector<MeshLod> clustered = MakeLods(plain);
  ASSERT_EQ(clustered.size(), 1u) << "without a recipe only the clustered copy";
  EXPECT_EQ(clustered[0].pixels, DrawListBuilder::kLodPixels);
  Mesh edited = hat;
  // Removes one whole triangle. The recipe is still attached but would rebuild a different mesh,
  // so only the clustered copy may be offered.
  edited.indices.resize(edited.indices.size() - 3);  // no longer what its recipe made
  EXPECT_EQ(MakeLods(edited).size(), 1u);
  // A box is too simple to gain from a copy, so an empty result is valid and means the original is
  // drawn at every distance.
  EXPECT_TRUE(MakeLods(MeshGen::Box()).empty());
}

TEST(SimplifyMesh, KeepsShapeSizeWindingAndColours) {
  // Null is the answer for a mesh that cannot usefully be reduced, so callers must check for it.
  EXPECT_EQ(SimplifyMesh(MeshGen::Box()), nullptr) << "nothing to gain";
  const Mesh hat = MeshBuilder()
                       .Add(MeshGen::Sphere(0.24f, 10, 6), {0, 0.2f, 0}, Vec3::zero, Vec3::one,
                            {1, 0.5f, 0.1f, 1})
                       .Add(MeshGen::Cylinder(0.1f, 0.3f, 8), {0, 0.5f, 0}, Vec3::zero, Vec3::one,
                            {0.3f, 0.5f, 0.15f, 1})
                       .Build("Hat");
  const MeshPtr far = SimplifyMesh(hat);
  ASSERT_NE(far, nullptr);
  const MeshBounds a = ComputeBounds(hat), b = ComputeBounds(*far);
  EXPECT_NEAR(b.radius, a.radius, a.radius * 0.25f);
  EXPECT_LT(glm::length(b.center() - a.center()), a.radius * 0.2f);
  ASSERT_EQ(far->colors.size(), far->positions.size());
  int orange = 0, green = 0, inward = 0;
  for (size_t t = 0; t < far->indices.size(); t += 3) {
    // The line from the hat's centre to the triangle's middle stands in for the outward direction.
    // It is only a guide, since the hat is not convex and a correctly wound face can still point
    // back towards the centre; hence the check below tolerates one inward face in ten.
    const Vector3 p0 = far->positions[far->indices[t]], p1 = far->positions[far->indices[t + 1]],
                  p2 = far->positions[far->indices[t + 2]];
    // Faces still point outwards (clockwise seen from outside).
    const Vector3 outward = (p0 + p1 + p2) / 3.f - a.center();
    if (glm::dot(glm::cross(p1 - p0, p2 - p0), outward) < 0.f) ++inward;
    // A face takes its colour from its third vertex. Both colours have a green part of 0.5, so the
    // red part tells them apart: 1 against 0.3.
    const Color& c = far->colors[far->indices[t + 2]];
    (c.g > 0.49f && c.g < 0.51f && c.r > 0.9f ? orange : green)++;
  }
  EXPECT_LE(inward * 10, static_cast<int>(far->indices.size() / 3)) << "faces point outwards";
  EXPECT_GT(orange, 0);
  EXPECT_GT(green, 0) << "each colour keeps its own faces";
}

// Eight renderers are added and only the first may be drawn; each of the others has a single
// reason to be left out.
TEST_F(DrawListTest, SkipsWhatIsNotShown) {
  Add(box, red, {0, 0, 5});
  Add(box, red, {1, 0, 5}).gameObject().SetActive(false);
  Add(box, red, {2, 0, 5}).SetEnabled(false);
  Add(nullptr, red, {3, 0, 5});
  Add(box, nullptr, {4, 0, 5});
  // The mesh exists but has no triangles, which must count the same as having none.
  Add(std::make_shared<Mesh>(), red, {5, 0, 5});
  GameObject& hidden = scene.CreateObject("hidden");
  hidden.SetActive(false);
  // This object is active itself and is hidden only through its parent.
  Add(box, red, {0, 1, 5}, &hidden.transform());
  GameObject& tmpl = scene.CreateTemplate("template");
  Add(box, red, {0, 2, 5}, &tmpl.transform());
  EXPECT_EQ(Build().instances.size(), 1u);
}

TEST_F(DrawListTest, CullsOutsideTheViewUnlessAskedNotTo) {
  Add(box, red, {0, 0, 5});
  Add(box, red, {0, 0, -30});                                           // behind the camera
  Add(box, red, {200, 0, 5});                                           // far to the side
  Add(box, red, {0, 0, 2000});                                          // past the far plane
  // Doubled in size it spans x 2.6 to 4.6, so part of it shows although its centre is near or past
  // the edge. Culling has to allow for an object's extent, not just its position.
  Add(box, red, {3.6f, 5, 0.5f}).transform().SetLocalScale({2, 2, 2});  // straddles an edge
  const DrawList& l = Build();
  EXPECT_EQ(l.visibleObjects, 2);
  EXPECT_EQ(l.culledObjects, 3);
  // The same five objects with culling off. This refills the list that l refers to, so the culled
  // counts are checked first.
  EXPECT_EQ(Build(false).visibleObjects, 5);
}

TEST_F(DrawListTest, InstanceRowsAreTheWorldMatrix) {
  GameObject& parent = scene.CreateObject("parent");
  parent.transform().SetPosition({1, 2, 30});
  parent.transform().SetEulerAngles({10, 40, 5});
  parent.transform().SetLocalScale({1, 2, 0.5f});
  MeshRenderer& mr = Add(box, red, {0, 0, 0}, &parent.transform());
  // Replaces the world position given to Add. The parent's turn and uneven scale and the child's
  // quarter turn all enter the matrix, so a wrong order of multiplication or swapped rows would
  // show.
  mr.transform().SetLocalPosition({0.5f, 1, -2});
  mr.transform().SetLocalEulerAngles({0, 90, 0});
  const DrawList& l = Build();
  ASSERT_EQ(l.instances.size(), 1u);
  const InstanceRows want = ToRows(mr.transform().localToWorldMatrix());
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(l.instances[0].row0[i], want.row0[i], 1e-4f);
    EXPECT_NEAR(l.instances[0].row1[i], want.row1[i], 1e-4f);
    EXPECT_NEAR(l.instances[0].row2[i], want.row2[i], 1e-4f);
  }
}

TEST_F(DrawListTest, MirroredAndTransparentGetTheirOwnBatchesInDrawingOrder) {
  Add(box, red, {0, 0, 5});
  // A negative scale on one axis reverses the winding, so this box cannot share a batch with the
  // plain one despite having the same mesh and material.
  Add(box, red, {1, 0, 5}).transform().SetLocalScale({-1, 1, 1});
  auto glassNear = std::make_shared<Material>(Material{"GlassNear", {1, 1, 1, 0.5f}, "", false});
  auto glassFar = std::make_shared<Material>(Material{"GlassFar", {1, 1, 1, 0.5f}, "", false});
  // The nearer glass is added first, so scene order alone would give the wrong drawing order.
  Add(box, glassNear, {0, 0, 4});
  Add(box, glassFar, {0, 0, 20});
  Add(ball, red, {2, 0, 5});
  const DrawList& l = Build();
  ASSERT_EQ(l.batches.size(), 5u);
  int mirrored = 0;
  // The opaque batches must precede the transparent ones; which of the three is the mirrored one
  // is left open.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(l.batches[i].transparent);
    mirrored += l.batches[i].mirrored;
  }
  EXPECT_EQ(mirrored, 1);
  EXPECT_EQ(l.batches[3].material, glassFar) << "transparent batches go far to near";
  EXPECT_EQ(l.batches[4].material, glassNear);
}

// Opaque instances and batches come nearest first so nearer surfaces hide farther ones before
// those are shaded; every object is still drawn once, with its own matrix.
TEST_F(DrawListTest, OpaqueInstancesAndBatchesComeNearestFirst) {
  const float zs[] = {30, 8, 20, 8, 14};  // scene order; two at the same depth
  // The x position is the object's index, so it identifies each instance after sorting.
  for (size_t i = 0; i < std::size(zs); ++i) Add(box, red, {static_cast<float>(i), 0, zs[i]});
  Add(ball, blue, {0, 0, 40});  // a batch wholly behind the boxes
  Add(ball, blue, {1, 0, 35});
  const DrawList& l = Build(false);
  ASSERT_EQ(l.batches.size(), 2u);
  EXPECT_EQ(l.batches[0].mesh, box) << "the batch with the nearest instance first";
  ASSERT_EQ(l.batches[0].count, 5u);
  std::vector<float> xs, depths;
  for (uint32_t i = 0; i < l.batches[0].count; ++i) {
    const InstanceRows& r = l.instances[l.batches[0].first + i];
    // The last column of the world matrix is its translation, so w of row 0 is the world x and w
    // of row 2 the world z.
    xs.push_back(r.row0.w);
    depths.push_back(r.row2.w);
  }
  EXPECT_EQ(depths, (std::vector<float>{8, 8, 14, 20, 30}));
  EXPECT_EQ(xs, (std::vector<float>{1, 3, 4, 2, 0})) << "equal depths keep scene order";
  // The farther ball was added first, so this batch has to be sorted too.
  EXPECT_EQ(l.instances[l.batches[1].first].row2.w, 35.f);
  EXPECT_EQ(l.instances[l.batches[1].first + 1].row2.w, 40.f);
}

// The instances wholly nearer than the fog's start lead each opaque batch and are counted, so
// they can be drawn without fog; a transparent batch keeps its scene order, so it counts all of
// its instances or none.
TEST_F(DrawListTest, CountsTheInstancesClearOfTheFog) {
  auto glass = std::make_shared<Material>(Material{"Glass", {1, 1, 1, 0.5f}, "", false});
  auto smoke = std::make_shared<Material>(Material{"Smoke", {1, 1, 1, 0.5f}, "", false});
  // The camera looks along +z from z = -10; a unit box reaches 0.87 past its centre.
  for (float z : {60.f, 5.f, 28.f, 29.5f}) Add(box, red, {0, 0, z});
  Add(box, glass, {0, 0, 5});
  Add(box, glass, {0, 0, 6});
  Add(box, smoke, {0, 0, 5});
  Add(box, smoke, {0, 0, 40});
  const Matrix4 vp = cam->ProjectionMatrix(540.f / 960.f) * cam->ViewMatrix();
  struct Case {
    float fogStart;
    uint32_t red, glass, smoke;
  };
  // A box counts as clear when its depth plus 0.87 is short of the fog. The red boxes reach 70.87,
  // 15.87, 38.87 and 40.37: fog from 40 leaves two clear, from 38.5 one, from 10 none and from 100
  // all four. The glass pair reaches 16.87 at most, while the second smoke box reaches 50.87 and
  // so takes its whole batch to zero until the fog starts at 100.
  for (const Case& c :
       {Case{40.f, 2, 2, 0}, Case{38.5f, 1, 2, 0}, Case{10.f, 0, 0, 0}, Case{100.f, 4, 2, 2}}) {
    builder.Build(scene, vp, cam->transform().position(), cam->transform().forward(), list, false,
                  0.f, c.fogStart);
    ASSERT_EQ(list.batches.size(), 3u);
    for (const DrawBatch& b : list.batches) {
      const uint32_t want = b.material == red ? c.red : b.material == glass ? c.glass : c.smoke;
      EXPECT_EQ(b.clear, want) << b.material->name << " with the fog from " << c.fogStart;
      EXPECT_LE(b.clear, b.count);
    }
  }
}

TEST_F(DrawListTest, BatchesShareTheMaterialNotACopy) {
  Add(box, red, {0, 0, 5});
  Add(box, red, {1, 0, 5});
  const DrawList& l = Build();
  ASSERT_EQ(l.batches.size(), 1u);
  // Edited after the build: the batch shows the new colour without being built again.
  red->color = {0, 1, 0, 1};
  EXPECT_EQ(l.batches[0].material->color, (Color{0, 1, 0, 1}));
}

TEST_F(DrawListTest, ParticlesGoToTheSceneUnlessOnAnInterfaceElement) {
  GameObject& fx = scene.CreateObject("fx");
  fx.transform().SetPosition({0, 0, 5});
  auto& ps = fx.AddComponent<ParticleSystem>();
  ps.burstCount = 7;
  ps.Simulate(0.01f);  // played on enable
  GameObject& canvas = scene.CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  GameObject& uiFx = scene.CreateObject("uiFx", &canvas.transform());
  // Being on a canvas is what keeps these five particles out; counted with the others they would
  // make 12.
  uiFx.AddComponent<RectTransform>();
  auto& ups = uiFx.AddComponent<ParticleSystem>();
  ups.burstCount = 5;
  ups.Simulate(0.01f);
  EXPECT_EQ(Build().particles.size(), 7u);
}

}  // namespace
}  // namespace ml::desktop

namespace ml::desktop {
namespace {

// Packing must draw exactly the same triangles: the same corners in the same turn (winding),
// shaded by the normal and colour the original's last vertex had.
struct PackCase {
  const char* name;
  Mesh mesh;
  size_t mostVertices;  // what packing must get it down to, at most
};

TEST(PackMesh, SharesVerticesAndDrawsTheSameTriangles) {
  Mesh twoTone = MeshBuilder()
                     .Add(MeshGen::Sphere(0.24f, 10, 6), {0, 0.2f, 0}, Vec3::zero, Vec3::one,
                          {1, 0.5f, 0.1f, 1})
                     .Add(MeshGen::Cylinder(0.03f, 0.1f, 5), {0, 0.42f, 0}, Vec3::zero, Vec3::one,
                          {0.3f, 0.5f, 0.15f, 1})
                     .Build("Hat");
  // A box needs 24 vertices, four for each of six faces, because corners of different faces have
  // different normals and cannot be merged. The other limits are fractions of the unpacked vertex
  // count.
  const PackCase cases[] = {
      {"box", MeshGen::Box(), 24},
      {"sphere", MeshGen::Sphere(0.2f, 10, 6), MeshGen::Sphere(0.2f, 10, 6).positions.size() / 2},
      {"cylinder", MeshGen::Cylinder(0.38f, 0.01f, 12),
       MeshGen::Cylinder(0.38f, 0.01f, 12).positions.size() * 2 / 3},
      {"two colours", twoTone, twoTone.positions.size() / 2},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Mesh& m = c.mesh;
    const PackedMesh p = PackMesh(m);
    EXPECT_LE(p.vertices.size(), c.mostVertices) << "of " << m.positions.size();
    ASSERT_EQ(p.indices.size(), m.indices.size());
    EXPECT_EQ(p.droppedTriangles, 0u);
    auto at = [&](uint32_t i) {
      return Vector3(p.vertices[i].position[0], p.vertices[i].position[1],
                     p.vertices[i].position[2]);
    };
    for (size_t t = 0; t < m.indices.size(); t += 3) {
      const Vector3 want[3] = {m.positions[m.indices[t]], m.positions[m.indices[t + 1]],
                               m.positions[m.indices[t + 2]]};
      const Vector3 got[3] = {at(p.indices[t]), at(p.indices[t + 1]), at(p.indices[t + 2])};
      // A triangle may start at another corner but not run the other way: A, B, C may come back as
      // B, C, A but not as A, C, B. The value stays -1 when none of the three turns matches.
      int turn = -1;
      for (int k = 0; k < 3; ++k)
        if (got[0] == want[k] && got[1] == want[(k + 1) % 3] && got[2] == want[(k + 2) % 3])
          turn = k;
      ASSERT_GE(turn, 0) << "triangle " << t / 3 << " lost its corners or its winding";
      // The packed triangle's last vertex must carry the shading of the original's last vertex
      // even when the turn has put another corner's position there.
      const PackedMesh::Vertex& last = p.vertices[p.indices[t + 2]];
      const uint32_t shade = m.indices[t + 2];
      EXPECT_EQ(Vector3(last.normal[0], last.normal[1], last.normal[2]), m.normals[shade]);
      if (!m.colors.empty()) {
        const Color& col = m.colors[shade];
        // Colours are packed into bytes rounded to nearest, so 0.5 becomes 128. Positions and
        // normals are compared exactly.
        EXPECT_EQ(last.color[0], static_cast<uint8_t>(col.r * 255.f + 0.5f));
        EXPECT_EQ(last.color[1], static_cast<uint8_t>(col.g * 255.f + 0.5f));
      }
    }
  }
}

TEST(PackMesh, DropsTrianglesWithIndicesPastTheVertices) {
  Mesh m = MeshGen::Box();
  // Only the third index is out of range, yet the whole triangle must go, leaving the box's own
  // triangles as they were.
  m.indices.insert(m.indices.end(), {0, 1, 999});
  const PackedMesh p = PackMesh(m);
  EXPECT_EQ(p.droppedTriangles, 1u);
  EXPECT_EQ(p.indices.size(), MeshGen::Box().indices.size());
}

// Smoothing: corners at one position share a normal across gentle bends (a sphere reads
// round) and keep their own across sharp ones (a box stays a box), every triangle kept.
struct SmoothCase {
  const char* name;
  Mesh mesh;
  size_t normalsPerPosition;  // distinct normals at each position the packed mesh has
};

TEST(PackMeshSmooth, SmoothsGentleEdgesAndKeepsSharpOnes) {
  const SmoothCase cases[] = {
      {"sphere", MeshGen::Sphere(0.5f, 12, 8), 1},
      {"box", MeshGen::Box(), 3},
      {"capsule", MeshGen::Capsule(0.4f, 1.8f, 10, 3), 1},
  };
  for (const SmoothCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PackedMesh p = PackMeshSmooth(c.mesh);
    size_t covering = 0;  // triangles of some area: every one is kept
    const auto& pos = c.mesh.positions;
    for (size_t t = 0; t + 2 < c.mesh.indices.size(); t += 3) {
      const uint32_t* i = &c.mesh.indices[t];
      covering += glm::length(glm::cross(pos[i[1]] - pos[i[0]], pos[i[2]] - pos[i[0]])) > 1e-9f;
    }
    ASSERT_EQ(p.indices.size(), covering * 3);
    std::map<std::array<float, 3>, std::set<std::array<float, 3>>> normalsAt;
    for (uint32_t i : p.indices) {
      const PackedMesh::Vertex& v = p.vertices[i];
      normalsAt[{v.position[0], v.position[1], v.position[2]}].insert(
          {v.normal[0], v.normal[1], v.normal[2]});
      EXPECT_NEAR(glm::length(Vector3(v.normal[0], v.normal[1], v.normal[2])), 1.f, 1e-4f);
    }
    // Poles of a sphere and a capsule meet many faces at a point; everywhere one normal.
    for (const auto& [pos, normals] : normalsAt) {
      EXPECT_EQ(normals.size(), c.normalsPerPosition)
          << "at " << pos[0] << " " << pos[1] << " " << pos[2];
    }
    // Each smoothed normal still faces the way its faces do (outwards from the centre).
    for (uint32_t i : p.indices) {
      const PackedMesh::Vertex& v = p.vertices[i];
      const Vector3 pos(v.position[0], v.position[1], v.position[2]);
      const Vector3 n(v.normal[0], v.normal[1], v.normal[2]);
      EXPECT_GT(glm::dot(n, pos), 0.f);
    }
  }
  Mesh broken = MeshGen::Box();
  broken.indices.insert(broken.indices.end(), {0, 1, 999});
  EXPECT_EQ(PackMeshSmooth(broken).droppedTriangles, 1u);
}

}  // namespace
}  // namespace ml::desktop
