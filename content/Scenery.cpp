#include "content/Scenery.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "content/Parts.h"
#include "core/PlayerPrefsUtil.h"
#include "game/GameMaster.h"
#include "level/LevelController.h"
#include "platform/mesh.h"
#include "platform/random.h"
#include "platform/render.h"

namespace ml::content {

namespace {

constexpr float kRoadHalfWidth = 8.f;  // the path is 16 wide, its rails at the edge
constexpr float kClearance = 3.f;      // open ground between the rails and the first tree
constexpr float kDepth = 26.f;         // how far out the scenery reaches

Color Mix(const Color& a, const Color& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

class SceneryDresser : public Behaviour<SceneryDresser> {
 public:
  void Awake() override {
    trunkMesh_ = Share(MeshGen::Cylinder(0.22f, 1.6f, 8));
    crownMesh_ = Share(MeshGen::Sphere(1.f, 10, 7));
    pineMesh_ = Share(MeshGen::Cone(1.f, 2.4f, 9));
    rockMesh_ = Share(MeshGen::Sphere(1.f, 7, 5));
    poleMesh_ = Share(MeshGen::Cylinder(0.06f, 3.2f, 6));
    bannerMesh_ = Share(MeshGen::Box({0.9f, 1.3f, 0.05f}));
    markMesh_ = Share(MeshGen::Box({0.16f, 0.02f, 2.2f}));
    trunk_ = Paint("SceneryTrunk", {0.42f, 0.28f, 0.16f, 1});
    crown_ = Paint("SceneryCrown", {0.3f, 0.62f, 0.28f, 1});
    pine_ = Paint("SceneryPine", {0.2f, 0.48f, 0.3f, 1});
    rock_ = Paint("SceneryRock", {0.55f, 0.53f, 0.5f, 1});
    pole_ = Paint("SceneryPole", {0.75f, 0.75f, 0.78f, 1});
    pole_->metallic = 0.6f;
    banner_ = Paint("SceneryBanner", {0.9f, 0.25f, 0.2f, 1});
    mark_ = Paint("LaneMark", {0.95f, 0.95f, 0.92f, 1});
  }

  void Update() override {
    const LevelController* level = LevelController::Instance;
    const GameMaster* gm = GameMaster::Instance;
    if (!level || !gm) return;
    const std::vector<float>& z = level->placedModuleZ;
    const float first = z.empty() ? 0.f : z.front(), last = z.empty() ? 0.f : z.back();
    const bool bonus = gm->isBonusLevel;
    const float road = gm->RoadLength();
    if (z.size() == placed_ && first == first_ && last == last_ && bonus == bonus_ && road == road_)
      return;
    placed_ = z.size(), first_ = first, last_ = last, bonus_ = bonus, road_ = road;
    Rebuild(z, bonus, road);
  }

 private:
  // The track runs from 0 to `road` (where the castle stands).
  void Rebuild(const std::vector<float>& moduleZ, bool bonus, float road) {
    Scene& s = gameObject().scene();
    if (root_) s.Destroy(*root_);
    root_ = nullptr;
    Shine(s);
    if (moduleZ.empty() || bonus) return;
    root_ = &s.CreateObject("Scenery");
    Transform& t = root_->transform();
    // The level's fog carries its palette: the scenery leans toward it, so it sits in the
    // same light as the road.
    const Color fog = RenderSettings::fogColor;
    crown_->color = Mix({0.3f, 0.62f, 0.28f, 1}, fog, 0.22f);
    pine_->color = Mix({0.18f, 0.45f, 0.28f, 1}, fog, 0.2f);
    rock_->color = Mix({0.55f, 0.53f, 0.5f, 1}, fog, 0.3f);
    const Color banners[] = {{0.9f, 0.25f, 0.2f, 1}, {0.2f, 0.45f, 0.9f, 1}, {1, 0.8f, 0.2f, 1}};
    Rng rng(0x5CE9E8u + static_cast<uint64_t>(PlayerPrefsUtil::Level) * 7919u);
    auto uniform = [&](float lo, float hi) {
      return lo + (hi - lo) * static_cast<float>(rng.NextDouble());
    };
    banner_->color = banners[rng.Below(3)];

    const float zFrom = -20.f, zTo = road;
    for (int side = -1; side <= 1; side += 2) {
      for (float z = zFrom; z < zTo; z += uniform(2.2f, 4.2f)) {
        const float x = side * (kRoadHalfWidth + kClearance + uniform(0.f, kDepth));
        const float roll = uniform(0.f, 1.f);
        const float size = uniform(0.8f, 1.4f);
        GameObject& item = s.CreateObject("Prop", &t);
        item.transform().SetLocalPosition({x, 0, z});
        item.transform().SetLocalEulerAngles({0, uniform(0.f, 360.f), 0});
        item.transform().SetLocalScale(Vector3(size));
        Transform& it = item.transform();
        if (roll < 0.42f) {  // a round tree
          Part(s, it, "Trunk", trunkMesh_, trunk_, {0, 0.8f, 0});
          Part(s, it, "Crown", crownMesh_, crown_, {0, 2.3f, 0})
              .transform()
              .SetLocalScale({1.2f, 1.05f, 1.2f});
        } else if (roll < 0.72f) {  // a pine
          Part(s, it, "Trunk", trunkMesh_, trunk_, {0, 0.5f, 0});
          Part(s, it, "Crown", pineMesh_, pine_, {0, 2.2f, 0});
        } else if (roll < 0.93f) {  // a rock
          Part(s, it, "Rock", rockMesh_, rock_, {0, 0.2f, 0})
              .transform()
              .SetLocalScale({uniform(0.6f, 1.1f), uniform(0.35f, 0.6f), uniform(0.6f, 1.1f)});
        } else {  // a banner on a pole
          Part(s, it, "Pole", poleMesh_, pole_, {0, 1.6f, 0});
          Part(s, it, "Banner", bannerMesh_, banner_, {0.5f, 2.5f, 0});
        }
      }
    }
    // Dashed lane marks down the road, a third of the way in from each rail.
    for (float laneX : {-kRoadHalfWidth / 3.f, kRoadHalfWidth / 3.f})
      for (float z = 2.f; z < zTo; z += 5.f)
        Part(s, t, "LaneMark", markMesh_, mark_, {laneX, 0.012f, z});
  }

  // Metal catches the sun: given once the level's objects exist (their materials are shared
  // with the templates they came from, so later copies shine too).
  static void Shine(Scene& s) {
    for (MeshRenderer* mr : s.FindObjectsOfType<MeshRenderer>(true)) {
      if (!mr->material) continue;
      const std::string_view n = mr->material->name;
      if (n == "Coin" || n == "Gold" || n == "KingGold")
        mr->material->metallic = 1.f;
      else if (n == "Steel" || n == "Gun" || n == "CastleGateIron")
        mr->material->metallic = 0.7f;
    }
  }

  GameObject* root_ = nullptr;
  size_t placed_ = 0;
  float first_ = 0, last_ = 0, road_ = 0;
  bool bonus_ = false;
  MeshPtr trunkMesh_, crownMesh_, pineMesh_, rockMesh_, poleMesh_, bannerMesh_, markMesh_;
  MaterialPtr trunk_, crown_, pine_, rock_, pole_, banner_, mark_;
};

}  // namespace

void AddScenery(Scene& scene) {
  scene.CreateObject("SceneryDresser").AddComponent<SceneryDresser>();
}

}  // namespace ml::content
