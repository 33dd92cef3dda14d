/*
 * Builds one castle template per layout from boxes, cylinders, cones and particle systems, and
 * stores in its BattleController the objects a battle works with: anchors, gate, effects and
 * paths. BuildCastles creates the template, places its parts in local space with the gate's z as
 * the main reference, links the two triggers and appends the result to level.listCastle. The small
 * Add helpers each create one child and hand it, or its detector, back for wiring.
 * SetCastleFighters walks the same list to fill in the boss and king, so it has to run after
 * BuildCastles, and again if the castles are rebuilt.
 */
#include "content/CastleContent.h"

#include <memory>

#include "battle/BattleController.h"
#include "battle/EndgameDetector.h"
#include "content/Parts.h"
#include "core/Utilities.h"
#include "level/LevelController.h"
#include "platform/log.h"
#include "platform/mesh.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace ml::content {

namespace {

namespace U = Utilities;

// The door and the two side walls share the ground's width, so the door must stay narrower than
// the ground and lower than the wall, or sizes computed in BuildWalls turn zero or negative.
constexpr float kGroundWidth = 34.f;
constexpr float kWallHeight = 9.f;
constexpr float kDoorWidth = 6.f;
constexpr float kDoorHeight = 7.f;

GameObject& Anchor(Scene& s, Transform& parent, const char* name, Vector3 pos) {
  GameObject& o = s.CreateObject(name, &parent);
  o.transform().SetLocalPosition(pos);
  return o;
}

GameObject& AddMesh(Scene& s, Transform& parent, const char* name, const MeshPtr& mesh, Vector3 pos,
                    const MaterialPtr& material, Vector3 scale = Vec3::one) {
  // The scale sits on the object itself, so a child placed under it would be stretched too; parts
  // that belong together are grouped under an unscaled Anchor instead.
  GameObject& o = Anchor(s, parent, name, pos);
  o.transform().SetLocalScale(scale);
  auto& mr = o.AddComponent<MeshRenderer>();
  mr.mesh = mesh;
  mr.material = material;
  return o;
}

GameObject& AddBox(Scene& s, Transform& parent, const char* name, Vector3 size, Vector3 pos,
                   const MaterialPtr& material) {
  // One unit cube, made on the first call and shared by every box; the size is applied as the
  // object's scale.
  static const MeshPtr unitBox = std::make_shared<Mesh>(MeshGen::Box(Vec3::one));
  return AddMesh(s, parent, name, unitBox, pos, material, size);
}

// A full-width trigger volume across the castle ground, tall enough for a member at the top of
// a jump (5.3 up, its body 1.8 more).
constexpr float kTriggerHeight = 10.f;

EndgameDetector& AddTrigger(Scene& s, Transform& parent, const char* name, float z, bool pre,
                            std::string_view tag) {
  GameObject& o = Anchor(s, parent, name, {0, 1, z});
  o.SetTag(std::string(tag));
  auto& box = o.AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.size = {kGroundWidth, kTriggerHeight, 1};
  // The object stands at y 1, so the centre is lowered by 1: 10 / 2 - 1 = 4, which makes the
  // volume span 0 to 10 above the ground.
  box.center = {0, kTriggerHeight / 2 - 1, 0};
  auto& d = o.AddComponent<EndgameDetector>();
  // Exactly one of the two flags is set, so a detector is either the pre-battle or the battle
  // trigger.
  d.prebattleTrigger = pre;
  d.battleTrigger = !pre;
  return d;
}

GameObject& AddParticles(Scene& s, Transform& parent, const char* name, Vector3 pos,
                         ParticlePreset preset, Color color, float scale = 1.f) {
  GameObject& o = Anchor(s, parent, name, pos);
  o.transform().SetLocalScale(Vector3(scale));
  auto& ps = o.AddComponent<ParticleSystem>();
  ApplyPreset(ps, preset, color);
  // Set after the preset so that it holds whatever the preset chose; a caller that wants no
  // automatic start clears it on the returned object.
  ps.playOnAwake = true;
  return o;
}

// Made once per BuildCastles call and shared by all its castles. The cylinder and the cone are one
// unit high, so the y scale given to AddMesh is their height.
struct Looks {
  MaterialPtr ground = Paint("CastleGround", {0.66f, 0.6f, 0.5f, 1});
  MaterialPtr stone = Paint("CastleStone", {0.56f, 0.57f, 0.62f, 1});
  MaterialPtr darkStone = Paint("CastleStoneDark", {0.42f, 0.43f, 0.48f, 1});
  MaterialPtr roof = Paint("CastleRoof", {0.72f, 0.2f, 0.18f, 1});
  MaterialPtr wood = Paint("CastleGate", {0.45f, 0.28f, 0.13f, 1});
  MaterialPtr iron = Paint("CastleGateIron", {0.2f, 0.2f, 0.22f, 1});
  MaterialPtr flag = Paint("CastleFlag", {0.85f, 0.15f, 0.15f, 1});
  MeshPtr tower = std::make_shared<Mesh>(MeshGen::Cylinder(2.2f, 1, 12));
  MeshPtr cone = std::make_shared<Mesh>(MeshGen::Cone(2.8f, 1, 12));
};

// Front wall with its two towers, a doorway in the middle, the keep behind it.
void BuildWalls(Scene& s, Transform& root, float gateZ, const Looks& k) {
  // Each side wall is (34 - 6) / 2 = 14 wide and centred at (6 + 14) / 2 = 10, so it covers x 3 to
  // 17 and meets the door's edge. Walls are 2 thick and centred at gateZ + 1, which puts their
  // front face at gateZ.
  const float side = (kGroundWidth - kDoorWidth) / 2;
  for (float sign : {-1.f, 1.f})
    AddBox(s, root, sign < 0 ? "WallLeft" : "WallRight", {side, kWallHeight, 2},
           {sign * (kDoorWidth + side) / 2, kWallHeight / 2, gateZ + 1}, k.stone);
  // Closes the gap above the door: height 9 - 7 = 2, centre (9 + 7) / 2 = 8, so y 7 to 9.
  AddBox(s, root, "WallOverGate", {kDoorWidth, kWallHeight - kDoorHeight, 2},
         {0, (kWallHeight + kDoorHeight) / 2, gateZ + 1}, k.stone);
  for (int i = 0; i < 9; ++i)  // battlements
    AddBox(s, root, "Merlon", {1.4f, 1.2f, 2.2f},
           {-kGroundWidth / 2 + 1.5f + 3.9f * i, kWallHeight + 0.6f, gateZ + 1}, k.darkStone);
  for (float sign : {-1.f, 1.f}) {
    const float x = sign * (kGroundWidth / 2 - 1.5f);
    AddMesh(s, root, "Tower", k.tower, {x, 7, gateZ + 1}, k.stone, {1, 14, 1});
    // Centred half its height above 14, so its base rests on the tower; radius 2.8 against 2.2
    // gives a 0.6 overhang.
    AddMesh(s, root, "TowerRoof", k.cone, {x, 14 + 2.25f, gateZ + 1}, k.roof, {1, 4.5f, 1});
  }
  AddBox(s, root, "Keep", {16, 15, 12}, {0, 7.5f, gateZ + 10}, k.darkStone);
  // Radius 2.8 scaled by 2.9 and 2.2 gives about 8.1 by 6.2, just past the keep's half sizes of 8
  // and 6. The cone rises from y 15 to 21, where the flag pole starts.
  AddMesh(s, root, "KeepRoof", k.cone, {0, 15 + 3, gateZ + 10}, k.roof, {2.9f, 6, 2.2f});
  AddBox(s, root, "FlagPole", {0.15f, 4, 0.15f}, {0, 23, gateZ + 10}, k.iron);
  // Spans x 0.05 to 2.25, so its edge sinks into the pole, whose half width is 0.075, and no gap
  // shows.
  AddBox(s, root, "Flag", {2.2f, 1.3f, 0.1f}, {1.15f, 24.2f, gateZ + 10}, k.flag);
}

}  // namespace

void BuildCastles(Scene& s, LevelController& level, const std::vector<CastleSpec>& layouts) {
  const Looks k;
  // A second call replaces the castles in the list instead of adding to them.
  level.listCastle.clear();
  for (const CastleSpec& c : layouts) {
    GameObject& t = s.CreateTemplate(c.name);
    Transform& root = t.transform();
    auto& battle = t.AddComponent<BattleController>();
    battle.rowSizeEnemy = static_cast<float>(c.rowSizeEnemy);
    const float gateZ = c.gate.z;
    const float enemyZ = c.enemyArea.z;
    // The keep ends at gateZ + 16, which leaves 4 units of ground behind it.
    const float length = gateZ + 20;

    // Solid ground the king lands on; crowd bodies carry no rigid body, so it never stops them.
    GameObject& ground =
        AddBox(s, root, "Ground", {kGroundWidth, 0.4f, length}, {0, -0.2f, length / 2}, k.ground);
    ground.SetTag(std::string(U::TERRAIN_TAG));
    ground.AddComponent<BoxCollider>();

    // The pre-battle and battle triggers; the allies line up eight units before the enemies.
    EndgameDetector& pre =
        AddTrigger(s, root, "PrebattleTrigger", 2, true, U::ENDGAME_TRIGGER_COLLIDER_TAG);
    EndgameDetector& fight =
        AddTrigger(s, root, "BattleTrigger", 10, false, U::BATTLE_TRIGGER_COLLIDER_TAG);
    fight.prebattleDetector = pre;
    // Takes the enemies' x but stays at height 0: with enemyArea at z 40 the anchor is at z 32.
    fight.allyCrowdAnchor = Anchor(s, root, "AllyCrowdAnchor", {c.enemyArea.x, 0, enemyZ - 8});

    battle.deployingAnchorEnemy = Anchor(s, root, "DeployingAnchorEnemy", c.enemyArea);
    // An exact comparison that only warns; the template is built the same either way. With
    // enemyArea at z 40, only a bossPos at z 50 passes silently.
    if (c.bossPos.z != enemyZ + 10)
      Debug::LogWarning("castle ", c.name, ": the boss stands 10 beyond enemyArea, not at bossPos");
    battle.leftSpawner = Anchor(s, root, "LeftSpawner", {-6, 0, gateZ - 3});
    battle.rightSpawner = Anchor(s, root, "RightSpawner", {6, 0, gateZ - 3});

    BuildWalls(s, root, gateZ, k);
    // Door and bands hang under one anchor, so battle.gate covers them all. The bands are 0.7 deep
    // against the door's 0.6 around the same centre, so they stand out 0.05 on both faces and
    // never share a surface with it.
    GameObject& gate = Anchor(s, root, "Gate", {0, 0, gateZ});
    AddBox(s, gate.transform(), "Door", {kDoorWidth, kDoorHeight, 0.6f}, {0, kDoorHeight / 2, 0.3f},
           k.wood);
    for (float y : {1.5f, 5.5f})
      AddBox(s, gate.transform(), "Band", {kDoorWidth, 0.35f, 0.7f}, {0, y, 0.3f}, k.iron);
    battle.gate = gate;

    GameObject& blast = Anchor(s, root, "GateExplosion", {0, 0, gateZ});
    AddParticles(s, blast.transform(), "Blast", {0, 3, 0}, ParticlePreset::Explosion,
                 {1, 0.6f, 0.15f, 1}, 2.f);
    AddParticles(s, blast.transform(), "Splinters", {0, 2, 0}, ParticlePreset::Death,
                 {0.45f, 0.28f, 0.13f, 1}, 1.5f);
    for (float x : {-2.2f, 0.4f, 2.4f})  // planks on the ground
      AddBox(s, blast.transform(), "Plank", {0.9f, 0.2f, 2.6f}, {x, 0.1f, -2.f - x * 0.3f}, k.wood);
    battle.gateExplosion = blast;

    GameObject& bats = AddParticles(s, root, "BatsSwarm", {0, 5, gateZ + 1},
                                    ParticlePreset::Explosion, {0.08f, 0.05f, 0.1f, 1}, 2.5f);
    // AddParticles switched automatic play on; it is cleared here so the swarm does not start
    // together with the castle.
    bats.GetComponent<ParticleSystem>()->playOnAwake = false;
    battle.batsSwarmFx = *bats.GetComponent<ParticleSystem>();

    GameObject& fireworks = Anchor(s, root, "Fireworks", {0, 0, gateZ});
    const Color colors[] = {
        {1, 0.3f, 0.3f, 1}, {0.3f, 1, 0.4f, 1}, {0.4f, 0.6f, 1, 1}, {1, 0.9f, 0.3f, 1}};
    for (int i = 0; i < 4; ++i) {
      GameObject& fw = AddParticles(s, fireworks.transform(), "Firework",
                                    {-9.f + 6.f * i, 18.f + 2.f * (i % 2), 4},
                                    ParticlePreset::Firework, colors[i], 2.f);
      fw.GetComponent<ParticleSystem>()->looping = true;
    }
    battle.winningEffect = fireworks;

    battle.gateAnchor = Anchor(s, root, "GateAnchor", {0, 2, gateZ});
    // Leads from 2 before the gate line to 3 behind it: past the wall, which ends at gateZ + 2,
    // and short of the keep, which begins at gateZ + 4.
    battle.gatePath = {Anchor(s, root, "GatePath0", {0, 0, gateZ - 2}),
                       Anchor(s, root, "GatePath1", {0, 0, gateZ + 3})};
    battle.kingSpawnAnchor = Anchor(s, root, "KingSpawnAnchor", {0, 0, gateZ + 1});
    battle.heroDanceAnchor = Anchor(s, root, "HeroDanceAnchor", {2.5f, 0, gateZ - 4});
    level.listCastle.emplace_back(t);
  }
}

void SetCastleFighters(LevelController& level, const BattleTemplates& battle) {
  if (!battle.boss)
    Debug::LogError("castle content: no boss template; boss levels use a troop body");
  if (!battle.king) Debug::LogError("castle content: no king template; no king is thrown");
  for (const Ref<GameObject>& c : level.listCastle)
    if (GameObject* t = c.get())
      if (auto* b = t->GetComponent<BattleController>()) {
        // Assigned even when the template is missing, so an empty reference replaces whatever an
        // earlier call had set.
        b->bossPrefab = battle.boss;
        b->kingPrefab = battle.king;
      }
}

}  // namespace ml::content
