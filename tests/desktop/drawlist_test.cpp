// What the scene renderer is asked to draw: grouping into instanced batches, culling, order.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/desktop/DrawList.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace ml::desktop {
namespace {

class DrawListTest : public ::testing::Test {
 protected:
  DrawListTest() {
    Input::Reset();
    Input::SetScreenSize(540, 960);
    GameObject& c = scene.CreateObject("Main Camera");
    c.SetTag("MainCamera");
    cam = &c.AddComponent<Camera>();
    c.transform().SetPosition({0, 5, -10});
    box = std::make_shared<Mesh>(MeshGen::Box());
    ball = std::make_shared<Mesh>(MeshGen::Sphere());
    red = std::make_shared<Material>(Material{"Red", {1, 0, 0, 1}, "", false});
    blue = std::make_shared<Material>(Material{"Blue", {0, 0, 1, 1}, "", false});
  }
  ~DrawListTest() override { Input::Reset(); }

  MeshRenderer& Add(const MeshPtr& mesh, const MaterialPtr& mat, Vector3 pos,
                    Transform* parent = nullptr) {
    GameObject& o = scene.CreateObject("obj", parent);
    o.transform().SetPosition(pos);
    auto& mr = o.AddComponent<MeshRenderer>();
    mr.mesh = mesh;
    mr.material = mat;
    return mr;
  }
  const DrawList& Build(bool cull = true) {
    const Matrix4 vp = cam->ProjectionMatrix(540.f / 960.f) * cam->ViewMatrix();
    builder.Build(scene, vp, cam->transform().position(), cam->transform().forward(), list, cull);
    return list;
  }

  Scene scene;
  Camera* cam = nullptr;
  MeshPtr box, ball;
  MaterialPtr red, blue;
  DrawListBuilder builder;
  DrawList list;
};

TEST_F(DrawListTest, HundredsOfObjectsBecomeOneBatchPerMeshAndMaterial) {
  for (int i = 0; i < 300; ++i)
    Add(box, i % 3 ? red : blue, {(i % 20) * 0.5f - 5.f, 0, 10.f + i / 20});
  for (int i = 0; i < 40; ++i) Add(ball, red, {(i % 10) * 0.5f - 2.5f, 1, 12.f + i / 10});
  const DrawList& l = Build();
  EXPECT_EQ(l.batches.size(), 3u);
  EXPECT_EQ(l.instances.size(), 340u);
  EXPECT_EQ(l.visibleObjects, 340);
  uint32_t total = 0;
  for (const DrawBatch& b : l.batches) {
    EXPECT_EQ(b.first, total) << "batches cover the instance array in order";
    total += b.count;
  }
  EXPECT_EQ(total, 340u);
}

TEST_F(DrawListTest, SkipsWhatIsNotShown) {
  Add(box, red, {0, 0, 5});
  Add(box, red, {1, 0, 5}).gameObject().SetActive(false);
  Add(box, red, {2, 0, 5}).SetEnabled(false);
  Add(nullptr, red, {3, 0, 5});
  Add(box, nullptr, {4, 0, 5});
  Add(std::make_shared<Mesh>(), red, {5, 0, 5});
  GameObject& hidden = scene.CreateObject("hidden");
  hidden.SetActive(false);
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
  Add(box, red, {3.6f, 5, 0.5f}).transform().SetLocalScale({2, 2, 2});  // straddles an edge
  const DrawList& l = Build();
  EXPECT_EQ(l.visibleObjects, 2);
  EXPECT_EQ(l.culledObjects, 3);
  EXPECT_EQ(Build(false).visibleObjects, 5);
}

TEST_F(DrawListTest, InstanceRowsAreTheWorldMatrix) {
  GameObject& parent = scene.CreateObject("parent");
  parent.transform().SetPosition({1, 2, 30});
  parent.transform().SetEulerAngles({10, 40, 5});
  parent.transform().SetLocalScale({1, 2, 0.5f});
  MeshRenderer& mr = Add(box, red, {0, 0, 0}, &parent.transform());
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
  Add(box, red, {1, 0, 5}).transform().SetLocalScale({-1, 1, 1});
  auto glassNear = std::make_shared<Material>(Material{"GlassNear", {1, 1, 1, 0.5f}, "", false});
  auto glassFar = std::make_shared<Material>(Material{"GlassFar", {1, 1, 1, 0.5f}, "", false});
  Add(box, glassNear, {0, 0, 4});
  Add(box, glassFar, {0, 0, 20});
  Add(ball, red, {2, 0, 5});
  const DrawList& l = Build();
  ASSERT_EQ(l.batches.size(), 5u);
  int mirrored = 0;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(l.batches[i].transparent);
    mirrored += l.batches[i].mirrored;
  }
  EXPECT_EQ(mirrored, 1);
  EXPECT_EQ(l.batches[3].material, glassFar) << "transparent batches go far to near";
  EXPECT_EQ(l.batches[4].material, glassNear);
}

TEST_F(DrawListTest, BatchesShareTheMaterialNotACopy) {
  Add(box, red, {0, 0, 5});
  Add(box, red, {1, 0, 5});
  const DrawList& l = Build();
  ASSERT_EQ(l.batches.size(), 1u);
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
  uiFx.AddComponent<RectTransform>();
  auto& ups = uiFx.AddComponent<ParticleSystem>();
  ups.burstCount = 5;
  ups.Simulate(0.01f);
  EXPECT_EQ(Build().particles.size(), 7u);
}

}  // namespace
}  // namespace ml::desktop
