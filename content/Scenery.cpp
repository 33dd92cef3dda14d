#include "content/Scenery.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "content/Parts.h"
#include "content/ScreenShake.h"
#include "core/PlayerPrefsUtil.h"
#include "crowd/CharacterAnimator.h"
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
    // A chevron pointing down the track: two bars meeting at the front.
    chevronMesh_ = Share(MeshBuilder()
                             .Add(MeshGen::Box({0.28f, 0.03f, 1.3f}), {-0.42f, 0, 0}, {0, 45, 0})
                             .Add(MeshGen::Box({0.28f, 0.03f, 1.3f}), {0.42f, 0, 0}, {0, -45, 0})
                             .Build("Chevron"));
    boostMark_ = Paint("BoostChevron", {0.85f, 1, 1, 1}, true);
    jumpMark_ = Paint("JumpArrow", {0.92f, 1, 0.85f, 1}, true);
    groundMesh_ = Share(MeshGen::Box({400, 0.4f, 400}));
    // The hero's ring: gold at his feet, wherever he runs or jumps.
    ring_ = &gameObject().scene().CreateObject("HeroRing");
    MeshRenderer& ringMr = ring_->AddComponent<MeshRenderer>();
    ringMr.mesh = Share(MeshGen::Torus(0.62f, 0.07f, 24, 6));
    ringMr.material = Paint("HeroRing", {1, 0.82f, 0.25f, 1});
    ringMr.material->metallic = 1.f;
    ring_->SetActive(false);
    ground_ = Paint("SceneryGround", {0.8f, 0.72f, 0.55f, 1});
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
    if (z.size() != placed_ || first != first_ || last != last_ || bonus != bonus_ ||
        road != road_) {
      placed_ = z.size(), first_ = first, last_ = last, bonus_ = bonus, road_ = road;
      Rebuild(z, bonus, road);
    }
    Scroll();
  }

 private:
  void LateUpdate() override {
    GameObject* hero = hero_.get();
    if ((!hero || !hero->activeInHierarchy()) && --heroSearch_ <= 0) {
      heroSearch_ = 30;  // a search walks the scene: not every frame
      const HeroAnimator* a = gameObject().scene().FindObjectOfType<HeroAnimator>();
      hero_ = a ? &a->gameObject() : nullptr;
      hero = hero_.get();
    }
    const bool show = hero && hero->activeInHierarchy();
    if (ring_->activeSelf() != show) ring_->SetActive(show);
    if (show) ring_->transform().SetPosition(hero->transform().position() + Vector3(0, 0.05f, 0));
  }

  void Scroll() {
    const float now = Time::time();
    for (PadMarks& p : pads_) {
      GameObject* pad = p.pad.get();
      const bool show = pad && pad->activeInHierarchy();
      if (p.marks->activeSelf() != show) p.marks->SetActive(show);
      if (!show) continue;
      Transform& m = p.marks->transform();
      const float step = p.length / static_cast<float>(m.childCount());
      for (int i = 0; i < m.childCount(); ++i) {
        float z = std::fmod(now * p.speed + step * static_cast<float>(i), p.length);
        m.GetChild(i).SetLocalPosition({0, 0, z - p.length * 0.5f});
      }
    }
  }

  // Chevrons on every boost pad and jump pad of the level, as objects of their own above it.
  void MarkPads(Scene& s, Transform& parent) {
    for (MeshRenderer* mr : s.FindObjectsOfType<MeshRenderer>()) {
      if (!mr->material) continue;
      const std::string_view n = mr->material->name;
      const bool boost = n == "BoostPad", jump = n == "JumpPad";
      if (!boost && !jump) continue;
      Transform& pt = mr->transform();
      GameObject& marks = s.CreateObject("PadMarks", &parent);
      marks.transform().SetPosition(pt.position() + Vector3(0, boost ? 0.12f : 0.32f, 0));
      marks.transform().SetRotation(pt.rotation());
      // Rows scroll along the pad; a jump pad spans the path, so its rows hold three arrows.
      const int rows = boost ? 3 : 2;
      for (int i = 0; i < rows; ++i) {
        GameObject& row = s.CreateObject("Row", &marks.transform());
        for (float x : boost ? std::vector<float>{0.f} : std::vector<float>{-4.5f, 0.f, 4.5f})
          Part(s, row.transform(), "Chevron", chevronMesh_, boost ? boostMark_ : jumpMark_,
               {x, 0, 0})
              .transform()
              .SetLocalScale(boost ? Vector3(1.2f, 1, 0.8f) : Vector3(1.4f, 1, 0.55f));
      }
      pads_.push_back({mr->gameObject(), &marks, boost ? 3.2f : 1.4f, boost ? 2.4f : 1.2f});
    }
  }

  // The track runs from 0 to `road` (where the castle stands).
  void Rebuild(const std::vector<float>& moduleZ, bool bonus, float road) {
    Scene& s = gameObject().scene();
    if (root_) s.Destroy(*root_);
    root_ = nullptr;
    pads_.clear();
    Shine(s);
    if (moduleZ.empty() && !bonus) return;
    root_ = &s.CreateObject("Scenery");
    Transform& t = root_->transform();
    MarkPads(s, t);
    if (bonus) {
      // Bonus levels stand on a platform: land under it, in the level's colours, so it does
      // not float in the sky.
      ground_->color = Mix({0.78f, 0.7f, 0.52f, 1}, RenderSettings::fogColor, 0.35f);
      Part(s, t, "Land", groundMesh_, ground_, {0, -1.6f, 60});
      return;
    }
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

  // Chevrons over one pad: they follow its activity and scroll the way it sends the crowd.
  struct PadMarks {
    Ref<GameObject> pad;
    GameObject* marks = nullptr;
    float length = 0, speed = 0;
  };
  std::vector<PadMarks> pads_;

  GameObject* root_ = nullptr;
  GameObject* ring_ = nullptr;
  Ref<GameObject> hero_;
  int heroSearch_ = 0;
  size_t placed_ = 0;
  float first_ = 0, last_ = 0, road_ = 0;
  bool bonus_ = false;
  MeshPtr trunkMesh_, crownMesh_, pineMesh_, rockMesh_, poleMesh_, bannerMesh_, markMesh_,
      chevronMesh_, groundMesh_;
  MaterialPtr trunk_, crown_, pine_, rock_, pole_, banner_, mark_, boostMark_, jumpMark_, ground_;
};

}  // namespace

void AddScenery(Scene& scene) {
  scene.CreateObject("SceneryDresser").AddComponent<SceneryDresser>();
  AddScreenShake(scene);
}

}  // namespace ml::content
