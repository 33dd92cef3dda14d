#include "content/BonusContent.h"

#include <cmath>
#include <map>
#include <string>

#include "battle/EnemyColliderHandle.h"
#include "battle/Gunfire.h"
#include "bonus/BonusLevelController.h"
#include "bonus/EnemyController.h"
#include "bonus/FinalBonusCtr.h"
#include "bonus/ThemePalettes.h"
#include "bonus/ThemesController.h"
#include "content/LevelContent.h"
#include "content/Parts.h"
#include "core/Utilities.h"
#include "crowd/AlliesController.h"
#include "crowd/AllyCollidingHandler.h"
#include "crowd/CharactersDeathFX.h"
#include "game/UIController.h"
#include "platform/animation.h"
#include "platform/log.h"
#include "platform/mesh.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace ml::content {

namespace {

// Every template the level draws from, and the live start area.
std::vector<GameObject*> LevelRoots(LevelController& level) {
  std::vector<GameObject*> roots;
  const auto add = [&](const Ref<GameObject>& r) {
    // Empty references are skipped, so callers can use the result without null checks. An object
    // listed twice stays in twice, which does no harm to BuildThemes because its second visit
    // assigns the same materials again.
    if (GameObject* o = r.get()) roots.push_back(o);
  };
  add(level.prefabStart);
  for (auto* list : {&level.mapStart, &level.mapItemJump, &level.mapItemModule, &level.mapItemSpeed,
                     &level.mapItemBonus, &level.listCastle})
    for (const auto& r : *list) add(r);
  add(level.mapItemFinalBonus);
  // Child 0 is taken to be the start area already standing in the level. Its bodies are separate
  // from the template's, so they must be visited too or they would keep their own materials.
  if (level.transform().childCount() > 0)
    roots.push_back(&level.transform().GetChild(0).gameObject());
  return roots;
}

GameObject& Node(Scene& s, Transform& parent, const char* name, Vector3 pos) {
  GameObject& o = s.CreateObject(name, &parent);
  // The position is local to the parent, so a parent's turn or scale also acts on the numbers
  // given here.
  o.transform().SetLocalPosition(pos);
  return o;
}

GameObject& Body(Scene& s, Transform& parent, const char* name, const MeshPtr& mesh,
                 const MaterialPtr& material, Vector3 pos) {
  GameObject& o = Node(s, parent, name, pos);
  auto& mr = o.AddComponent<MeshRenderer>();
  mr.mesh = mesh;
  mr.material = material;
  return o;
}

// Returns the box so that a caller can shift its centre; otherwise it stays centred on the object.
// A trigger reports overlaps but doesn't block movement.
BoxCollider& Trigger(GameObject& o, Vector3 size) {
  auto& box = o.AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.size = size;
  return box;
}

// The enemies' colour: the palettes' fixed enemy colour, which every crowd colour stands out from.
Color EnemyColor() {
  std::vector<std::string> errors;
  const ThemePalettes p = LoadThemePalettes(errors);
  // One load error is enough to drop the loaded colour and take the built-in one, even if the
  // enemy entry itself was read.
  return errors.empty() ? p.enemy : ThemePalettes::BuiltIn().enemy;
}

// An enemy of the waves: the crowd's bone layout (so the troop clips play on it), in the enemy
// colour with a helmet, a body collider tagged "EnemyChars", and its death effect.
GameObject& BuildWaveEnemy(Scene& s, const CharacterTemplates& characters) {
  // Each call makes a new enemy template and a new coin template, so every wave-defence map gets
  // its own pair, while the static meshes below are shared between them.
  GameObject& e = s.CreateTemplate("BonusEnemy");
  auto& ec = e.AddComponent<EnemyController>();
  const MaterialPtr shirt = Paint("BonusEnemy", EnemyColor());
  const MaterialPtr skin = Paint("EnemySkin", {0.9f, 0.72f, 0.58f, 1});
  const MaterialPtr dark = Paint("EnemyGear", {0.18f, 0.16f, 0.16f, 1});
  static const MeshPtr torso = Share(MeshGen::Box({0.52f, 0.58f, 0.32f}));
  static const MeshPtr head = Share(MeshGen::Sphere(0.2f, 10, 6));
  static const MeshPtr helmet =
      Share(MeshBuilder()
                .Add(MeshGen::Sphere(0.23f, 10, 6), {0, 0.06f, 0}, Vec3::zero, {1, 0.6f, 1})
                .Build("Helmet"));
  // The box hangs below its origin, so the limb swings from its top end like a shoulder: 0.5 high
  // and centred at -0.22, it runs from 0.03 down to -0.47. The leg is offset the same way for the
  // hip.
  static const MeshPtr arm =
      Share(MeshBuilder().Add(MeshGen::Box({0.13f, 0.5f, 0.13f}), {0, -0.22f, 0}).Build("Arm"));
  static const MeshPtr leg =
      Share(MeshBuilder().Add(MeshGen::Box({0.18f, 0.62f, 0.18f}), {0, -0.31f, 0}).Build("Leg"));
  static const MeshPtr gun = Share(MeshGen::Box({0.08f, 0.12f, 0.6f}));

  GameObject& model = Node(s, e.transform(), "Model", Vec3::zero);
  auto& animator = model.AddComponent<Animator>();
  // The enemy plays with the neutral crowd member's controller. Without a neutral template or an
  // Animator in it, the controller stays unset and the enemy is still built.
  if (GameObject* n = characters.neutral.get())
    if (auto* a = n->GetComponentInChildren<Animator>(true)) animator.controller = a->controller;
  GameObject& body = Body(s, model.transform(), "Body", torso, shirt, {0, 1.24f, 0});
  GameObject& h = Body(s, model.transform(), "Head", head, skin, {0, 1.72f, 0});
  // The helmet hangs under the head, not under the model like the other parts, so it follows when
  // a clip moves the head.
  Body(s, h.transform(), "Helmet", helmet, dark, Vec3::zero);
  Body(s, model.transform(), "gun", gun, dark, {0.08f, 1.15f, 0.42f});
  Body(s, model.transform(), "ArmL", arm, shirt, {-0.33f, 1.45f, 0});
  Body(s, model.transform(), "ArmR", arm, shirt, {0.33f, 1.45f, 0});
  Body(s, model.transform(), "LegL", leg, dark, {-0.13f, 0.9f, 0});
  Body(s, model.transform(), "LegR", leg, dark, {0.13f, 0.9f, 0});

  GameObject& collider = Node(s, e.transform(), "Collider", Vec3::zero);
  // This solid capsule is marked by tag, not by layer. Ally bullets meet only the "EnemyChars"
  // layer, so they are left to the trigger below.
  collider.SetTag(std::string(ENEMY_CHARS_TAG));
  auto& capsule = collider.AddComponent<CapsuleCollider>();
  capsule.radius = 0.35f;
  capsule.height = 1.8f;
  capsule.center = {0, 0.9f, 0};

  // Ally bullets find the enemy through this trigger, which counts the hit.
  GameObject& hit = Node(s, e.transform(), "HitTrigger", Vec3::zero);
  hit.SetLayer(Gunfire::EnemyCharsLayer());
  auto& hitShape = hit.AddComponent<CapsuleCollider>();
  hitShape.isTrigger = true;
  // Slightly larger than the solid capsule: 0.05 wider all round and 1.9 high against 1.8, both
  // standing on the ground, since each centre is at half its height.
  hitShape.radius = 0.4f;
  hitShape.height = 1.9f;
  hitShape.center = {0, 0.95f, 0};
  hit.AddComponent<EnemyColliderHandle>().hitCollider = hitShape;

  auto& death = e.AddComponent<CharactersDeathFX>();
  death.deathFXPrefab = characters.deathFX;
  death.enemyChar1 = shirt;
  death.enemyChar2 = dark;

  GameObject& coin = s.CreateTemplate("BonusCoin");
  static const MeshPtr disc = Share(
      MeshBuilder().Add(MeshGen::Cylinder(0.35f, 0.08f, 12), Vec3::zero, {90, 0, 0}).Build("Coin"));
  GameObject& face =
      Body(s, coin.transform(), "Face", disc, Paint("Coin", {1, 0.82f, 0.15f, 1}), Vec3::zero);
  // The tilt sits on the face, leaving the coin's root unrotated for whatever moves it.
  face.transform().SetLocalEulerAngles({60, 30, 0});

  ec.anim = animator;
  ec.enemyMAT = shirt;
  ec.skinnedMesh = body.GetComponent<MeshRenderer>();
  ec.coinPrefab = coin;
  return e;
}

// The wave-defence map, in its own frame (its origin is the module's centre). The hero stands
// 4.5 units into the map, the soldiers' rows just ahead of him behind a low barrier; the enemies
// walk from the far end to the attack line in front of the castle's ground.
void BuildWaveDefence(Scene& s, GameObject& map, BonusLevelController& b,
                      const CharacterTemplates& characters) {
  Transform& t = map.transform();
  const float z0 = t.localPosition().z;  // world z of the map's origin
  const auto at = [z0](float x, float y, float worldZ) { return Vector3{x, y, worldZ - z0}; };

  // Beside the hero, not behind him: a soldier walking to its row never stands between the
  // enemies' fire and the hero, who is no target while a soldier lives.
  b.allySpawner = Node(s, t, "AllySpawner", at(7, 0, 4.5f));
  // Turned about, so marker 0 (local x 4) stands on the left and a row fills rightwards to the
  // limit marker 1 (local x -4): five soldiers, 2 apart.
  GameObject& positions = Node(s, t, "AllyPositions", at(0, 0, 9.5f));
  positions.transform().SetLocalEulerAngles({0, 180, 0});
  b.allyPosition = {Node(s, positions.transform(), "FirstPosition", {4, 0, 0}),
                    Node(s, positions.transform(), "RowLimit", {-4, 0, 0})};

  const MaterialPtr sandbag = Paint("Barrier", {0.62f, 0.52f, 0.36f, 1});
  static const MeshPtr wall = Share(MeshBuilder()
                                        .Add(MeshGen::Box({14, 0.6f, 0.8f}), {0, 0.3f, 0})
                                        .Add(MeshGen::Box({13, 0.5f, 0.7f}), {0, 0.85f, 0},
                                             Vec3::zero, Vec3::one, {0.9f, 0.88f, 0.85f, 1})
                                        .Build("Barrier"));
  GameObject& barrier = Body(s, t, "Barrier", wall, sandbag, at(0, 0, 12));
  Trigger(barrier, {15, 3, 1.5f}).center = {0, 1.2f, 0};
  barrier.AddComponent<CoverExplosion>();
  b.barrier = barrier;
  GameObject& blast = Node(s, t, "BarrierExplosion", at(0, 1, 12));
  auto& ps = blast.AddComponent<ParticleSystem>();
  ApplyPreset(ps, ParticlePreset::Explosion, {1, 0.6f, 0.2f, 1});
  blast.SetActive(false);
  b.explosion = blast;

  // The attack line: soldiers take an enemy as a target, and it opens fire, once it is there.
  GameObject& line = Node(s, t, "AttackZone", at(0, 0, 20));
  GameObject& allyZone = Node(s, line.transform(), "AttackZoneAlly", {0, 1, 1.5f});
  Trigger(allyZone, {18, 2, 4});
  allyZone.AddComponent<AttackZoneAlly>();
  GameObject& enemyZone = Node(s, line.transform(), "AttackZoneEnemy", {0, 1, 1.5f});
  Trigger(enemyZone, {18, 2, 4});
  enemyZone.AddComponent<AttackZoneEnemy>();
  static const MeshPtr stripe = Share(MeshGen::Box({16, 0.04f, 0.3f}));
  Body(s, line.transform(), "Line", stripe, Paint("AttackLine", {0.95f, 0.95f, 0.95f, 1}),
       {0, 0.02f, -0.5f});
  b.attackZone = line;

  b.enemySpawner = Node(s, t, "EnemySpawner", at(0, 0, 46));
  b.gate = Node(s, t, "Gate", at(0, 0, -3));
  // Beyond the gate, where no enemy walks: the end of an enemy that would get past it.
  GameObject& dead = Node(s, t, "DeadZone", at(0, 1, -7));
  Trigger(dead, {18, 2, 2});
  dead.AddComponent<DeadZone>();

  const MaterialPtr stone = Paint("Castle", {0.55f, 0.55f, 0.6f, 1});
  static const MeshPtr yard = Share(MeshGen::Box({24, 0.4f, 18}));
  Body(s, t, "CastleGround", yard, Paint("Track", {0.78f, 0.74f, 0.66f, 1}), at(0, -0.18f, 58));
  GameObject& castle = Node(s, t, "Castle", at(0, 0, 58));
  castle.transform().SetLocalEulerAngles({0, 180, 0});
  static const MeshPtr keep = Share(MeshGen::Box({10, 8, 3}));
  static const MeshPtr tower = Share(MeshGen::Cylinder(2, 12, 10));
  static const MeshPtr door = Share(MeshGen::Box({3, 4, 0.2f}));
  Body(s, castle.transform(), "Keep", keep, stone, {0, 4, 0});
  Body(s, castle.transform(), "TowerLeft", tower, stone, {-6, 6, 0});
  Body(s, castle.transform(), "TowerRight", tower, stone, {6, 6, 0});
  Body(s, castle.transform(), "Door", door, Paint("CastleDoor", {0.35f, 0.22f, 0.12f, 1}),
       {0, 2, -1.6f});
  b.castle = castle;

  b.enemyPrefab = BuildWaveEnemy(s, characters);
  b.allyPrefab = characters.neutral;
}

// The final bonus: a trigger line across the path, rows for the crowd, and the chest behind them
// (the chest item of the map), with its planks, burst effects and the coins it shows.
void BuildFinalBonus(Scene& s, GameObject& root) {
  Transform& t = root.transform();
  auto& ctr = root.AddComponent<FinalBonusCtr>();
  static const MeshPtr ground = Share(MeshGen::Box({16, 0.4f, 24}));
  Body(s, t, "GroundFar", ground, Paint("Track", {0.78f, 0.74f, 0.66f, 1}), {0, -0.2f, 32});
  GameObject& line = Node(s, t, "BonusFinalTrigger", {0, 1, 1});
  Trigger(line, {16, 10, 0.5f}).center = {0, 4, 0};  // tall enough for a member in a jump
  line.AddComponent<BonusFinalTrigger>();
  static const MeshPtr stripe = Share(MeshGen::Box({16, 0.04f, 0.4f}));
  Body(s, t, "FinishLine", stripe, Paint("FinishLine", {0.95f, 0.95f, 0.95f, 1}), {0, 0.02f, 1});
  ctr.deployingAnchorAlly = Node(s, t, "DeployingAnchorAlly", {0, 0, 24});

  std::vector<LevelItem*> items;
  root.GetComponentsInChildren(items, true);
  GameObject* chest = nullptr;
  for (LevelItem* li : items)
    if (li->kind == "chest" && !chest) chest = &li->gameObject();
  if (!chest) {
    Debug::LogError("bonus content: the final bonus has no chest item");
    return;
  }
  ctr.chest = *chest;
  ctr.chestAnchor = *chest;
  chest->transform().SetLocalScale({2, 2, 2});
  const Vector3 c = chest->transform().localPosition();
  static const MeshPtr trim = Share(MeshBuilder()
                                        .Add(MeshGen::Box({2.1f, 0.15f, 1.5f}), {0, 1.0f, 0})
                                        .Add(MeshGen::Box({0.3f, 0.35f, 0.1f}), {0, 0.9f, -0.72f})
                                        .Build("ChestTrim"));
  Body(s, chest->transform(), "Trim", trim, Paint("Gold", {1, 0.8f, 0.2f, 1}), Vec3::zero);
  // On the enemies' layer the allies' shots hit the chest, and nothing else meets it.
  chest->SetLayer(Gunfire::EnemyCharsLayer());
  auto& box = chest->AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.size = {2.2f, 1.6f, 1.6f};
  box.center = {0, 0.7f, 0};
  auto& cc = chest->AddComponent<ChestBonusController>();

  GameObject& spark = s.CreateTemplate("ChestImpact");
  auto& sparkFx = spark.AddComponent<ParticleSystem>();
  ApplyPreset(sparkFx, ParticlePreset::Blood, {1, 0.9f, 0.4f, 1});
  cc.impact = spark;
  for (int i = 0; i < 2; ++i) {
    GameObject& fx = Node(s, t, i == 0 ? "ChestExplosion" : "ChestBurst", c + Vector3{0, 1.5f, 0});
    auto& ps = fx.AddComponent<ParticleSystem>();
    ApplyPreset(ps, i == 0 ? ParticlePreset::Explosion : ParticlePreset::Firework,
                i == 0 ? Color{1, 0.7f, 0.25f, 1} : Color{1, 0.85f, 0.2f, 1});
    fx.SetActive(false);
    (i == 0 ? cc.chestExplosion : cc.explosion) = fx;
  }
  // Loose planks the burst throws about.
  GameObject& walls = Node(s, t, "ChestWalls", c);
  static const MeshPtr plank = Share(MeshGen::Box({1.2f, 0.5f, 0.15f}));
  const MaterialPtr wood = Paint("Wood", {0.55f, 0.35f, 0.18f, 1});
  for (int i = 0; i < 4; ++i) {
    const float a = 1.5708f * static_cast<float>(i);
    GameObject& p = Body(s, walls.transform(), "Plank", plank, wood,
                         {std::sin(a) * 2.4f, 0.3f, std::cos(a) * 2.4f});
    p.transform().SetLocalEulerAngles({0, 90.f * static_cast<float>(i), 0});
    p.AddComponent<BoxCollider>().size = {1.2f, 0.5f, 0.15f};
    auto& rb = p.AddComponent<Rigidbody>();
    rb.useGravity = false;  // resting until the burst
  }
  cc.walls = walls;
  static const MeshPtr coinMesh = Share(
      MeshBuilder().Add(MeshGen::Cylinder(0.35f, 0.08f, 12), Vec3::zero, {90, 0, 0}).Build("Coin"));
  const MaterialPtr gold = Paint("Coin", {1, 0.82f, 0.15f, 1});
  for (int i = 0; i < 12; ++i) {
    const float a = 0.5236f * static_cast<float>(i);
    GameObject& coin =
        Body(s, t, "BonusCoin", coinMesh, gold,
             c + Vector3{std::sin(a) * (1.5f + 0.2f * (i % 3)), 0.3f + 0.25f * (i % 4),
                         std::cos(a) * (1.5f + 0.2f * (i % 3))});
    coin.transform().SetLocalEulerAngles({70, 30.f * static_cast<float>(i), 0});
    coin.SetActive(false);
    cc.coins.emplace_back(coin);
  }
}

}  // namespace

void BuildThemes(Scene& /*scene*/, GameMaster& gm, LevelController& level,
                 const CharacterTemplates& characters) {
  ThemesController* themes = gm.GetComponent<ThemesController>();
  if (!themes) return;
  std::vector<std::string> errors;
  ThemePalettes palettes = LoadThemePalettes(errors);
  CheckThemePalettes(palettes, errors);
  if (!errors.empty()) {
    for (const std::string& e : errors) Debug::LogError("themes: ", e);
    palettes = ThemePalettes::BuiltIn();
  }
  themes->Fill(palettes);

  // One shared material per part of the look, so a palette recolours every body at once.
  std::map<std::string, MaterialPtr*> bases = {
      {"Track", &themes->baseRunningPathMaterial},
      {"TrackStart", &themes->baseRunningPath_ModuleStart_Material},
      {"Rail", &themes->baseFenceMaterial},
      {"Obstacle", &themes->baseObstacleMaterial},
      {"Pit", &themes->baseSpikePitMaterial},
      {"Land", &themes->terrainPlaneMaterial},
  };
  for (GameObject* root : LevelRoots(level)) {
    std::vector<MeshRenderer*> meshes;
    root->GetComponentsInChildren(meshes, true);
    for (MeshRenderer* mr : meshes) {
      if (!mr->material) continue;
      auto found = bases.find(mr->material->name);
      if (found == bases.end()) continue;
      MaterialPtr& base = *found->second;
      if (!base) base = mr->material;
      mr->material = base;
    }
  }
  if (AlliesController* allies = gm.alliesController.get())
    themes->baseAllyMaterial = allies->allyMaterial;
  // The crowd bleeds its own colour: the blood drops are white, tinted by one shared material
  // that the palette recolours with the crowd.
  const MaterialPtr allyBlood = Paint("AllyBlood", {0.75f, 0.05f, 0.05f, 1});
  themes->allyBloodFXMaterials.push_back(allyBlood);
  const auto tintBlood = [&allyBlood](GameObject& root) {
    std::vector<AllyCollidingHandler*> hits;
    root.GetComponentsInChildren(hits, true);
    for (AllyCollidingHandler* hit : hits)
      if (GameObject* blood = hit->bloodFx.get())
        if (auto* ps = blood->GetComponent<ParticleSystem>()) {
          ps->startColor = {1, 1, 1, ps->startColor.a};
          ps->material = allyBlood;
        }
  };
  for (const Ref<GameObject>& t : {characters.hero, characters.neutral})
    if (GameObject* o = t.get()) {
      if (auto* fx = o->GetComponent<CharactersDeathFX>())
        if (fx->alliedChar1) themes->allyDeathFXMaterials.push_back(fx->alliedChar1);
      tintBlood(*o);
    }
  // Bodies made from the templates already: the crowd's hero and the start area's neutrals.
  if (AlliesController* allies = gm.alliesController.get()) tintBlood(allies->gameObject());
  for (GameObject* root : LevelRoots(level)) tintBlood(*root);
  themes->obstacleDestructionFX = characters.destructionFX;
}

// Works directly on the level's templates and doesn't check for earlier work, so call it once and
// list each map once, or the parts and components are added again. Empty entries and maps without
// a BonusLevelController are skipped.
void BuildBonusContent(Scene& s, GameMaster& /*gm*/, LevelController& level,
                       const CharacterTemplates& characters) {
  for (const Ref<GameObject>& r : level.mapItemBonus)
    if (GameObject* map = r.get())
      if (auto* b = map->GetComponent<BonusLevelController>())
        BuildWaveDefence(s, *map, *b, characters);
  if (GameObject* fb = level.mapItemFinalBonus.get()) BuildFinalBonus(s, *fb);
}

void BuildBonusUI(GameMaster& gm) {
  UIController* ui = gm.uiController.get();
  GameObject* button = ui ? ui->btnSpawnAlly.get() : nullptr;
  if (!button) return;
  // Child 1 of the button: the cooldown, a shade that empties as the next soldier gets ready.
  Scene& s = button->scene();
  GameObject& fill = s.CreateObject("CooldownFill", &button->transform());
  auto& rt = fill.AddComponent<RectTransform>();
  rt.StretchFull();
  auto& img = fill.AddComponent<Image>();
  img.color = {0, 0, 0, 0.45f};
  // The button's own shape, so the shade keeps inside its rounded corners.
  if (const auto* edge = button->GetComponent<Image>()) img.sprite = edge->sprite;
  img.filled = true;
  img.fillAmount = 0;
  img.raycastTarget = false;
  fill.transform().SetSiblingIndex(1);
}

}  // namespace ml::content
