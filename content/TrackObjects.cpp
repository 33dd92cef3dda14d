/*
 * Turns the placed items of a level into working track objects: traps, buttons, pads, pick-ups,
 * gunmen and neutral characters. BuildTrackObjects gathers the level's root objects, and BuildItem
 * picks a builder by the item's kind; for an obstacle, BuildObstacle picks the body and component
 * by class name and reads its settings from the item's JSON fields. Order matters: under each root
 * the obstacles come first, then the other items, since a button looks up components of finished
 * traps, and last come the extra buttons for traps that none serves. One Looks object goes through
 * the whole run, so equal parts share meshes and materials.
 */
#include "content/TrackObjects.h"

#include <algorithm>
#include <functional>
#include <map>

#include "content/BattleBodies.h"
#include "content/LevelContent.h"
#include "content/Parts.h"
#include "core/Utilities.h"
#include "crowd/ItemPickUp.h"
#include "crowd/PadTriggers.h"
#include "level/CastleInfo.h"
#include "obstacles/Obstacles.h"
#include "platform/log.h"
#include "platform/mesh.h"
#include "platform/particles.h"

namespace ml::content {

namespace U = Utilities;

namespace {

// How far ahead of a trap its added button lies: at running speed the crowd must reach the trap
// after it has opened (a barrier: 0.5 s stall and 0.67 s turn, 12.8 units).
constexpr float kLoneTrapButtonLead = 16.f;

// Fence to fence: one fence width comes off at either side. The jump pad's trigger takes this as
// its width.
constexpr float kPathInnerWidth = U::RUNNING_PATH_WIDTH - 2 * U::PATH_FENCE_WIDTH;

// Shared looks of the track objects.
struct Looks {
  // One set of materials for a whole build; a renderer gets a pointer to one of these, not a
  // material of its own.
  MaterialPtr danger = Paint("Obstacle", {0.85f, 0.2f, 0.18f, 1});
  MaterialPtr steel = Paint("Steel", {0.6f, 0.62f, 0.66f, 1});
  MaterialPtr wood = Paint("Wood", {0.55f, 0.35f, 0.18f, 1});
  MaterialPtr pit = Paint("Pit", {0.15f, 0.12f, 0.1f, 1});
  MaterialPtr fragile = Paint("Fragile", {0.85f, 0.7f, 0.45f, 1});
  MaterialPtr glow = Paint("Glow", {1, 0.95f, 0.6f, 0.4f});
  MaterialPtr button = Paint("ButtonTop", {1, 0.3f, 0.15f, 1});
  // Meshes made so far, by key. The key is all that tells two shapes apart.
  std::map<std::string, MeshPtr> meshes;

  // Calls `make` on a miss only; on a hit it is ignored. Two different shapes must therefore not
  // use one key, or the second user is handed the first one's mesh.
  MeshPtr Get(const std::string& key, const std::function<Mesh()>& make) {
    auto it = meshes.find(key);
    if (it != meshes.end()) return it->second;
    return meshes.emplace(key, std::make_shared<Mesh>(make())).first->second;
  }
};

// `pos` is relative to the parent, so a part keeps its place when the parent moves, turns or
// swings.
GameObject& Child(Scene& s, GameObject& parent, const char* name, Vector3 pos = Vec3::zero) {
  GameObject& o = s.CreateObject(name, &parent.transform());
  o.transform().SetLocalPosition(pos);
  return o;
}

// The renderer goes on `o` itself, which is why a part with its own place, turn or material is
// first made as a child.
void Draw(GameObject& o, const MeshPtr& mesh, const MaterialPtr& material) {
  auto& mr = o.AddComponent<MeshRenderer>();
  mr.mesh = mesh;
  mr.material = material;
}

// A harmful box child of `obstacle`; its parent carries the obstacle's tag.
GameObject& Hazard(Scene& s, GameObject& obstacle, Vector3 center, Vector3 size,
                   std::string_view tag = U::OBSTACLE_STANDARD_COLLIDER_TAG) {
  // The box sits on a child of its own, so it follows the obstacle's motion while its tag stays
  // apart from the tag of the obstacle.
  GameObject& h = Child(s, obstacle, "Hazard", center);
  h.SetTag(std::string(tag));
  auto& box = h.AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.size = size;
  return h;
}

// The round counterpart of Hazard, with the standard collider tag fixed.
GameObject& SphereHazard(Scene& s, GameObject& obstacle, Vector3 center, float radius) {
  GameObject& h = Child(s, obstacle, "Hazard", center);
  h.SetTag(std::string(U::OBSTACLE_STANDARD_COLLIDER_TAG));
  auto& sphere = h.AddComponent<SphereCollider>();
  sphere.isTrigger = true;
  sphere.radius = radius;
  return h;
}

// Gives `def` when the fields are no object, the key is missing or the value is not a boolean: a 1
// or "true" in the data does not count as true.
bool Flag(const JsonValue& f, const char* key, bool def) {
  const JsonValue* v = f.IsObject() ? f.Find(key) : nullptr;
  return v && v->IsBool() ? v->AsBool() : def;
}
// Same fallback as Flag; a number is narrowed from double to float.
float Number(const JsonValue& f, const char* key, float def) {
  const JsonValue* v = f.IsObject() ? f.Find(key) : nullptr;
  return v && v->IsNumber() ? static_cast<float>(v->AsDouble()) : def;
}
// Same fallback again, for strings. The text comes back unchecked, so the caller has to deal with
// words it does not know.
std::string Word(const JsonValue& f, const char* key, const char* def) {
  const JsonValue* v = f.IsObject() ? f.Find(key) : nullptr;
  return v && v->IsString() ? v->AsString() : def;
}

// Deactivates the placeholder body, a child named "Mesh", without destroying it. An item that has
// no such child is left as it is.
void HideStandIn(GameObject& item) {
  if (Transform* m = item.transform().Find("Mesh")) m->gameObject().SetActive(false);
}

// A disc turned to face along z, with eight teeth on its rim. They stand 0.785 rad (45 degrees)
// apart at radius 1.3, and the turn of 45 * i - 90 points each outward: tooth 0 sits at +x and is
// turned by -90 degrees, from +y to +x.
MeshPtr Blade(Looks& L) {
  return L.Get("blade", [] {
    MeshBuilder b;
    b.Add(MeshGen::Cylinder(1.2f, 0.12f, 16), Vec3::zero, {90, 0, 0});
    for (int i = 0; i < 8; ++i)
      b.Add(MeshGen::Cone(0.18f, 0.35f, 4),
            {1.3f * std::cos(0.785f * i), 1.3f * std::sin(0.785f * i), 0}, {0, 0, 45.f * i - 90.f});
    return b.Build("Blade");
  });
}

// Upright spikes side by side along x, standing on y = 0 and centred on x = 0. The key is made of
// count and height, so a given pair of these goes with one spacing.
MeshPtr SpikeRow(Looks& L, int count, float spacing, float height) {
  return L.Get("spikes" + std::to_string(count) + "_" + std::to_string(height), [=] {
    MeshBuilder b;
    // Half the row's length to the left: 4 spikes 0.7 apart start at -1.05 and end at 1.05.
    const float start = -spacing * static_cast<float>(count - 1) / 2;
    for (int i = 0; i < count; ++i)
      b.Add(MeshGen::Cone(0.25f, height, 6),
            {start + spacing * static_cast<float>(i), height / 2, 0});
    return b.Build("Spikes");
  });
}

// A saw that spins on itself inside its moving object.
void SawBody(Scene& s, GameObject& o, Looks& L) {
  // The spinner is on the blade child while the hazard box hangs on `o`, so the box moves with the
  // saw but does not turn with the blade.
  GameObject& blade = Child(s, o, "Blade", {0, 1.3f, 0});
  Draw(blade, Blade(L), L.steel);
  auto& spin = blade.AddComponent<Obstacle_SelfSpinner>();
  spin.spinningAxis = spinAxis::z;
  spin.timePerRound = 0.5f;
  Hazard(s, o, {0, 1.3f, 0}, {2.6f, 2.6f, 0.3f});
}

// The obstacle's own object (child "Obstacle" of the item) with its component and body.
// Returns false for a class this game does not know.
bool BuildObstacle(Scene& s, GameObject& item, const std::string& cls, const JsonValue& f,
                   Looks& L) {
  // The name matters: ObstacleOf, BuildButton and the trap animation find this object as
  // "Obstacle". The class branches below give it the pose its component starts from and hang the
  // visible parts and hazards under it.
  GameObject& o = Child(s, item, "Obstacle");
  auto box = [&](Vector3 size) {
    // to_string writes six decimals for each side, so joined sizes stay distinct: {5, 1.5, 1}
    // gives "box5.0000001.5000001.000000".
    return L.Get("box" + std::to_string(size.x) + std::to_string(size.y) + std::to_string(size.z),
                 [=] { return MeshGen::Box(size); });
  };

  if (cls == "Obstacle1_MovingLongBox") {
    auto& c = o.AddComponent<Obstacle1_MovingLongBox>();
    c.moving = Flag(f, "moving", false);
    c.movingTime = Number(f, "movingTime", 1.6f);
    // The body is 5 wide and centred here, so at the start it covers x = 0 to 5 from the item.
    o.transform().SetLocalPosition({2.5f, 0, 0});
    o.SetTag(std::string(U::DESTROYABLE_OBSTACLE_TAG));
    Draw(Child(s, o, "Body", {0, 0.75f, 0}), box({5, 1.5f, 1}), L.danger);
    Hazard(s, o, {0, 0.75f, 0}, {5, 1.5f, 1});
  } else if (cls == "Obstacle1_MovingPanel") {
    auto& c = o.AddComponent<Obstacle1_MovingPanel>();
    c.horizontalMove = Flag(f, "horizontalMove", false);
    c.verticalMovingTime = Number(f, "verticalMovingTime", 1.2f);
    c.movingFromLeft = Flag(f, "movingFromLeft", false);
    c.movingFromTop = Flag(f, "movingFromTop", false);
    // The start has to agree with the direction flags: a sideways panel begins 6 to the left or
    // right, a vertical one begins raised by its range or on the ground.
    if (c.horizontalMove)
      o.transform().SetLocalPosition({c.movingFromLeft ? -6.f : 6.f, 0, 0});
    else
      o.transform().SetLocalPosition(
          {0, c.movingFromTop ? U::OBS1_MOVING_PANEL_VERTICAL_MOVEMENT_RANGE : 0.f, 0});
    Draw(Child(s, o, "Body", {0, 1.5f, 0}), box({4, 3, 0.4f}), L.danger);
    // Deeper than the visible panel, 0.6 against 0.4, so it sticks out 0.1 at front and back.
    Hazard(s, o, {0, 1.5f, 0}, {4, 3, 0.6f});
  } else if (cls == "Obstacle2_MobileSphere") {
    auto& c = o.AddComponent<Obstacle2_MobileSphere>();
    c.initOnAir = Flag(f, "initOnAir", false);
    // The ball's centre is its radius, 1.2, above this object's origin, so at height 0 it rests on
    // the ground.
    o.transform().SetLocalPosition(
        {0, c.initOnAir ? U::OBS2_MOBILE_SPHERE_JUMPING_HEIGHT : 0.f, 0});
    Draw(Child(s, o, "Body", {0, 1.2f, 0}),
         L.Get("ball", [] { return MeshGen::Sphere(1.2f, 12, 8); }), L.danger);
    SphereHazard(s, o, {0, 1.2f, 0}, 1.2f);
  } else if (cls == "Obstacle3_ImmobileSphere") {
    o.AddComponent<Obstacle3_ImmobileSphere>();
    // Here the object itself is raised and the ball is centred on it, unlike the mobile sphere.
    // The "ball" mesh is shared with that class and the pendulums, so the three must ask for the
    // same sphere.
    o.transform().SetLocalPosition({0, 1.2f, 0});
    o.SetTag(std::string(U::DESTROYABLE_OBSTACLE_TAG));
    Draw(Child(s, o, "Body"), L.Get("ball", [] { return MeshGen::Sphere(1.2f, 12, 8); }), L.danger);
    SphereHazard(s, o, Vec3::zero, 1.2f);
  } else if (cls == "Obstacle4_Springs_Bounce") {
    o.AddComponent<Obstacle4_Springs_Bounce>();
    o.transform().SetLocalPosition({-7.5f, 0, 0});
    Draw(Child(s, o, "Body", {2, 0.75f, 0}), box({4, 1.5f, 1}), L.danger);
    Hazard(s, o, {2, 0.75f, 0}, {4, 1.5f, 1});
  } else if (cls == "Obstacle5_Saw_GoAround") {
    // Moved by its trap animation: the item's animator swings this object round.
    o.AddComponent<Obstacle5_Saw_GoAround>();
    // Hidden at first: the blade's centre lies at -3 + 1.3 = -1.7 and its teeth reach about 1.5
    // from there, just short of the surface. The base offset of 3 in TrapController's clip makes
    // up for this depth.
    o.transform().SetLocalPosition({0, -3, 0});
    SawBody(s, o, L);
  } else if (cls == "Obstacle5_Saw_Horizontal_Movement") {
    auto& c = o.AddComponent<Obstacle5_Saw_Horizontal_Movement>();
    c.moving = Flag(f, "moving", false);
    c.moveFromLeft = Flag(f, "moveFromLeft", false);
    c.movementRange = Number(f, "movementRange", 10);
    // Starts at one end of its run: with a range of 10 that is x = -5 from the left, otherwise x =
    // 5.
    o.transform().SetLocalPosition({(c.moveFromLeft ? -0.5f : 0.5f) * c.movementRange, 0, 0});
    SawBody(s, o, L);
  } else if (cls == "Obstacle5_Saw_ManualTrigger") {
    o.AddComponent<Obstacle5_Saw_ManualTrigger>();
    // Waiting, the whole blade is below the surface; its 2.5 rise brings it up to run across.
    o.transform().SetLocalPosition({5.5f, -2.7f, 0});
    SawBody(s, o, L);
  } else if (cls == "Obstacle8_SlamHammer") {
    o.AddComponent<Obstacle8_SlamHammer>();
    // This is the hinge, at the left of the path. The handle runs along local +x and the 45 degree
    // turn holds it up; lying flat, the head would be at -7.5 + 7 = -0.5, close to the middle.
    o.transform().SetLocalPosition({-7.5f, 0.6f, 0});
    o.transform().SetLocalEulerAngles({0, 0, 45});
    Draw(Child(s, o, "Handle", {3.5f, 0, 0}), box({7, 0.35f, 0.35f}), L.wood);
    Draw(Child(s, o, "Head", {7, 0, 0}), box({1.6f, 1.6f, 1.6f}), L.steel);
    // Covers the head and the last part of the handle, x = 5 to 8 from the hinge; the rest of the
    // handle does no harm.
    Hazard(s, o, {6.5f, 0, 0}, {3, 1.6f, 1.6f});
  } else if (cls == "Obstacle9_Axe") {
    o.AddComponent<Obstacle9_Axe>();
    // The pivot hangs 8 above the item. The parts are built along local +y and the half turn
    // points them down, so the blade's centre comes to 8 - 6.8 = 1.2 above the ground.
    o.transform().SetLocalPosition({0, 8, 0});
    o.transform().SetLocalEulerAngles({0, 0, 180});
    Draw(Child(s, o, "Handle", {0, 3.2f, 0}), box({0.3f, 6.4f, 0.3f}), L.wood);
    Draw(Child(s, o, "Blade", {0, 6.8f, 0}), box({2.4f, 1.4f, 0.2f}), L.steel);
    Hazard(s, o, {0, 6.8f, 0}, {2.4f, 1.4f, 0.6f});
  } else if (cls == "Obstacle11_SpikeWall_Stab") {
    auto& c = o.AddComponent<Obstacle11_SpikeWall_Stab>();
    c.leftSide = Flag(f, "leftSide", false);
    c.movementRange = Number(f, "movementRange", 2.7f);
    // Sign of the wall's own side. Multiplied by it, a part lies outward, and by its negative,
    // towards the path, so one layout serves both walls.
    const float side = c.leftSide ? -1.f : 1.f;
    // Stabbed, a left wall's spikes reach x = -4.3 from the item (2.7 into the path); a right wall
    // stabs from 2r further. Modules move the item to stab deeper.
    o.transform().SetLocalPosition({c.leftSide ? -5.3f : 8.f + c.movementRange, 0, 0});
    Draw(Child(s, o, "Wall", {side * 1.2f, 1, 0}), box({0.5f, 2, 3}), L.steel);
    GameObject& spikes = Child(s, o, "Spikes", {0, 1, 0});
    // The quarter turn stands the row upright and points its tips into the path: for a left wall,
    // -90 degrees takes +y to +x.
    spikes.transform().SetLocalEulerAngles({0, 0, side * 90.f});
    Draw(spikes, SpikeRow(L, 4, 0.7f, 1.2f), L.danger);
    Hazard(s, o, {-side * 0.3f, 1, 0}, {1.4f, 1.6f, 3});
  } else if (cls == "Obstacle12_StabbingSpikes_Stab") {
    auto& c = o.AddComponent<Obstacle12_StabbingSpikes_Stab>();
    // False marks a trap that WaitsForButton reports as waiting, so a button must start it by
    // script.
    c.stabbing = Flag(f, "stabbing", true);
    // The spikes are 1.4 high, so at rest their tips are 1 below the surface.
    o.transform().SetLocalPosition({0, -2.4f, 0});
    Draw(Child(s, o, "Spikes"), SpikeRow(L, 15, 0.9f, 1.4f), L.danger);
    Hazard(s, o, {0, 0.7f, 0}, {13, 1.4f, 1});
  } else if (cls == "Obstacle13_SpikePit") {
    o.AddComponent<Obstacle13_SpikePit>().movingTime = Number(f, "movingTime", 2);
    o.transform().SetLocalPosition({U::OBS13_SPIKEPIT_MOVEMENT_RANGE / 2, 0, 0});
    Draw(Child(s, o, "Pit", {0, 0.02f, 0}), box({7, 0.05f, 3}), L.pit);
    Draw(Child(s, o, "Spikes", {0, 0, 0}), SpikeRow(L, 8, 0.85f, 0.6f), L.steel);
    Hazard(s, o, {0, 0.3f, 0}, {7, 0.6f, 3});
  } else if (cls == "Obstacle15_SpikeBarrier_Open") {
    auto& c = o.AddComponent<Obstacle15_SpikeBarrier_Open>();
    c.startRotateCloclwise = Flag(f, "startRotateCloclwise", false);
    // Hinged at the wall it opens from: lifting by +82.5 turns an arm along +x upward.
    const float side = c.startRotateCloclwise ? 1.f : -1.f;
    // The object's origin is the hinge, as the arm has to turn about its end. Bar, spikes and
    // hazard are set back by the same 7.5, so closed they are centred on the item and reach 7.5 to
    // either side.
    o.transform().SetLocalPosition({side * 7.5f, 1, 0});
    Draw(Child(s, o, "Bar", {-side * 7.5f, 0, 0}), box({15, 0.6f, 0.4f}), L.steel);
    GameObject& spikes = Child(s, o, "Spikes", {-side * 7.5f, 0.3f, 0});
    Draw(spikes, SpikeRow(L, 12, 1.2f, 0.6f), L.danger);
    Hazard(s, o, {-side * 7.5f, 0.3f, 0}, {15, 1.4f, 0.8f});
  } else if (cls == "Obstacle15_SpikeBarrier_Spin") {
    o.AddComponent<Obstacle15_SpikeBarrier_Spin>();
    o.transform().SetLocalPosition({0, 1, 0});
    Draw(Child(s, o, "Bar"), box({13, 0.6f, 0.4f}), L.danger);
    Hazard(s, o, Vec3::zero, {13, 0.8f, 0.8f});
  } else if (cls == "Obstacle16_RollingSpikeCylinder_Movement") {
    auto& c = o.AddComponent<Obstacle16_RollingSpikeCylinder_Movement>();
    c.yRange = Number(f, "yRange", 3);
    c.zRange = Number(f, "zRange", 12);
    c.phaseTime = Number(f, "phaseTime", 1.5f);
    c.stallTime = Number(f, "stallTime", 0.4f);
    // Starts at the top and far end of its motion: with the default ranges of 3 and 12 that is y =
    // 4 and z = 6. The 1 is the cylinder's radius, so without the lift it would rest on the
    // ground.
    o.transform().SetLocalPosition({0, 1 + c.yRange, c.zRange / 2});
    GameObject& roll = Child(s, o, "Cylinder");
    // Lays the cylinder, which is made standing, across the path; the hazard belongs to the
    // unturned parent and so is given as 12 wide.
    roll.transform().SetLocalEulerAngles({0, 0, 90});
    Draw(roll, L.Get("roller", [] { return MeshGen::Cylinder(1, 12, 12); }), L.danger);
    Hazard(s, o, Vec3::zero, {12, 2, 2});
  } else if (cls == "Obstacle17_FragileObstacle") {
    // A wall of loose blocks on a floor: each block that a character touches vanishes with it.
    // It is half as wide as the path, centred on the item, so the module places it to one side
    // and a crowd that keeps to the other gets by.
    constexpr int kColumns = 5;
    // Spacing of the blocks. They are drawn 1.3 wide, which leaves gaps of 0.1 between neighbours.
    constexpr float kBlock = 1.4f;
    GameObject& floor = Child(s, o, "Floor", {0, -0.5f, 0});
    // 5 * 1.4 + 1 = 8 wide. At 1 thick and centred on y = -0.5, its top is level with the item.
    floor.AddComponent<BoxCollider>().size = {kColumns * kBlock + 1, 1, 4};
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < kColumns; ++col) {
        // Columns are centred on the item, at x = -2.8, -1.4, 0, 1.4 and 2.8; the rows are centred
        // at heights 0.5 and 1.5.
        GameObject& piece =
            Child(s, o, "Piece",
                  {kBlock * (static_cast<float>(col) - (kColumns - 1) / 2.f), 0.5f + row, 0});
        piece.SetTag(std::string(U::FRAGILE_OBSTACLE_STANDARD_COLLIDER));
        auto& rb = piece.AddComponent<Rigidbody>();
        // Holds the piece where it was placed, so neither gravity nor a push shifts the wall.
        rb.constraints = RigidbodyConstraints::FreezeAll;
        rb.mass = 2;
        auto& trigger = piece.AddComponent<BoxCollider>();
        trigger.isTrigger = true;
        // Slightly larger than the solid box below on each side, so a character enters the trigger
        // before the solid part stops it.
        trigger.size = {kBlock, 1, 1};
        Draw(Child(s, piece, "Block"), box({1.3f, 0.95f, 0.95f}), L.fragile);
        GameObject& solid = Child(s, piece, "Solid");
        // The solid collider sits on a child because the piece's own one is a trigger, which lets
        // bodies through.
        solid.AddComponent<BoxCollider>().size = {1.3f, 0.95f, 0.95f};
        piece.AddComponent<Obstacle17_FragileObstacle>().rig = rb;
      }
  } else if (cls == "Obstacle19_DualRotatingPendulums") {
    auto& c = o.AddComponent<Obstacle19_DualRotatingPendulums>();
    for (int i = 0; i < 2; ++i) {
      // The pivot of one pendulum, 8 up. Rod, ball and hazard are its children, so turning the
      // pivot swings them together; the ball hangs with its centre 1 above the ground.
      GameObject& part =
          Child(s, o, i == 0 ? "Pendulum1" : "Pendulum2", {i == 0 ? -3.f : 3.f, 8, 0});
      Draw(Child(s, part, "Rod", {0, -3.5f, 0}), box({0.2f, 7, 0.2f}), L.wood);
      Draw(Child(s, part, "Ball", {0, -7, 0}),
           L.Get("ball", [] { return MeshGen::Sphere(1.2f, 12, 8); }), L.danger);
      SphereHazard(s, part, {0, -7, 0}, 1.2f);
      (i == 0 ? c.rotatingPart1 : c.rotatingPart2) = part;
    }
  } else if (cls == "Obstacle_SelfSpinner") {
    auto& c = o.AddComponent<Obstacle_SelfSpinner>();
    const std::string axis = Word(f, "spinningAxis", "x");
    // A word other than "y" or "z" means x.
    c.spinningAxis = axis == "y" ? spinAxis::y : axis == "z" ? spinAxis::z : spinAxis::x;
    c.timePerRound = Number(f, "timePerRound", 2.5f);
    c.clockwise = Flag(f, "clockwise", true);
    Draw(Child(s, o, "Post", {0, 0.6f, 0}),
         L.Get("post", [] { return MeshGen::Cylinder(0.3f, 1.2f, 8); }), L.steel);
    // Half the path long: turning beside a lane, not across all of it.
    constexpr float kBar = 8;
    Draw(Child(s, o, "Bar", {0, 1, 0}), box({kBar, 0.5f, 0.5f}), L.danger);
    Hazard(s, o, {0, 1, 0}, {kBar, 0.8f, 0.8f});
  } else if (cls == "Obstacle_XMovement") {
    auto& c = o.AddComponent<Obstacle_XMovement>();
    c.moving = Flag(f, "moving", false);
    c.movingRange = Number(f, "movingRange", 8);
    c.movingTime = Number(f, "movingTime", 1.8f);
    c.stallTime = Number(f, "stallTime", 0.3f);
    // Starts at the right end of its run, 4 from the item with the default range of 8.
    o.transform().SetLocalPosition({c.movingRange / 2, 0, 0});
    o.SetTag(std::string(U::DESTROYABLE_OBSTACLE_TAG));
    Draw(Child(s, o, "Body", {0, 0.75f, 0}), box({3, 1.5f, 1}), L.danger);
    Hazard(s, o, {0, 0.75f, 0}, {3, 1.5f, 1});
  } else {
    // Keep the stand-in, harmful all the same.
    Hazard(s, o, {0, 0.75f, 0}, {5, 1.5f, 1});
    // Leaves before HideStandIn, so the item's placeholder stays visible over the hazard. The
    // caller logs the class name.
    return false;
  }
  // Reached by the known classes alone, once their own body is in place.
  HideStandIn(item);
  return true;
}

// The trap animation of an animated trap: "ButtonClicked" sends it from "Idle" to "Triggered".
AnimatorControllerPtr TrapController(bool goesAround) {
  auto ctl = std::make_shared<AnimatorController>();
  ctl->AddState("Idle", {"Idle", 1, true, {}, {}});
  // The circling saw loops a 3 s clip for good; another trap plays a 0.6 s start once.
  AnimationClip triggered{"Triggered", goesAround ? 3.f : 0.6f, goesAround, {}, {}};
  AnimationChannel c;
  c.bone = "Obstacle";
  if (goesAround) {
    // Up out of its slot, then round in a loop across the path.
    c.basePosition = {0, 3, 0};
    c.swingPosition = {6, 0, 0};
  } else {
    // The trap keeps its own motion; only its body gives a start.
    c.bone = "Obstacle/Body";
    // Names the body, not the obstacle, so the hazard beside it stays where the trap's component
    // puts it.
    c.swingPosition = {0, 0.15f, 0};
    c.cycles = 3;
  }
  triggered.channels.push_back(c);
  if (goesAround) {
    AnimationChannel z;
    z.bone = "Obstacle";
    // A second channel for the same object, along z. A quarter cycle apart from the swing along x,
    // the two make a closed round; in step they would draw a slanted line.
    z.swingPosition = {0, 0, 3};
    // It comes up in the middle on the near side, so it meets the crowd that pressed the button.
    z.phase = -0.25f;
    triggered.channels.push_back(z);
  }
  ctl->AddState("Triggered", triggered);
  // Leads out of "Idle" only, and no transition leads back: once started, the trap stays in
  // "Triggered".
  ctl->AddTriggerTransition(std::string(U::BUTTON_CLICKED_TRIGGER), "Idle", "Triggered", 0.2f);
  return ctl;
}

AnimatorControllerPtr ButtonController() {
  auto ctl = std::make_shared<AnimatorController>();
  ctl->AddState("Idle", {"Idle", 1, true, {}, {}});
  AnimationClip pressed{"Pressed", 1, false, {}, {}};
  AnimationChannel c;
  // Must match the child that ButtonBody makes. The clip sinks it by 0.12, from 0.15 to 0.03 above
  // the item.
  c.bone = "Top";
  c.basePosition = {0, -0.12f, 0};
  pressed.channels.push_back(c);
  ctl->AddState("Pressed", pressed);
  ctl->AddTriggerTransition(std::string(U::BUTTON_CLICKED_TRIGGER), "", "Pressed", 0.1f);
  return ctl;
}

// Goes on the object that holds the collider: the item itself for a pick-up, the trigger child for
// a pad.
void CrowdTrigger(GameObject& o) {
  o.SetLayer(LayerMask::NameToLayer("Crowd Trigger"));
}

// Makes `item` collectable. `lift` raises the collider, the glow and the grab effect but not the
// item, for models whose middle lies above their origin.
void BuildPickUp(Scene& s, GameObject& item, ItemType type, Looks& L, float lift) {
  auto& p = item.AddComponent<ItemPickUp>();
  p.itemType = type;
  CrowdTrigger(item);
  auto& sphere = item.AddComponent<SphereCollider>();
  sphere.isTrigger = true;
  sphere.radius = 0.8f;
  sphere.center = {0, lift, 0};
  // Unlike an obstacle's, this "Mesh" child is kept as the visible body, and it turns about y
  // every 1.5 s.
  if (Transform* mesh = item.transform().Find("Mesh")) {
    p.mesh = mesh->gameObject();
    auto& spin = mesh->gameObject().AddComponent<Obstacle_SelfSpinner>();
    spin.spinningAxis = spinAxis::y;
    spin.timePerRound = 1.5f;
  }
  GameObject& glow = Child(s, item, "Glow", {0, lift, 0});
  Draw(glow, L.Get("glow", [] { return MeshGen::Sphere(0.6f, 8, 5); }), L.glow);
  p.glow = glow;
  GameObject& grab = Child(s, item, "GrabEffect", {0, lift, 0});
  auto& ps = grab.AddComponent<ParticleSystem>();
  ApplyPreset(ps, ParticlePreset::Firework,
              type == ItemType::Gift ? Color{0.9f, 0.3f, 0.75f, 1} : Color{1, 0.85f, 0.2f, 1});
  // Left inactive and handed to the pick-up, so the burst does not show while the item lies on the
  // track.
  grab.SetActive(false);
  p.key_GrabEffect = grab;
}

// Obstacle items of a module in child order, with their child index.
std::vector<std::pair<int, GameObject*>> ModuleObstacles(GameObject& module) {
  // The place in this list is the trap number the data uses; the stored index counts all children.
  // With children coin, obstacle, obstacle the list holds indices 1 and 2, so trap number 1 is
  // child 2. Obstacles nested deeper are not seen.
  std::vector<std::pair<int, GameObject*>> out;
  for (int i = 0; i < module.transform().childCount(); ++i) {
    GameObject& c = module.transform().GetChild(i).gameObject();
    if (auto* li = c.GetComponent<LevelItem>(); li && li->kind == "obstacle")
      out.emplace_back(i, &c);
  }
  return out;
}

// A trap that stays put until a button starts it by script.
bool WaitsForButton(GameObject& obstacle) {
  // Expects the "Obstacle" child, which carries these components, not the item above it.
  if (obstacle.GetComponent<Obstacle15_SpikeBarrier_Open>() ||
      obstacle.GetComponent<Obstacle5_Saw_ManualTrigger>())
    return true;
  auto* spikes = obstacle.GetComponent<Obstacle12_StabbingSpikes_Stab>();
  return spikes && !spikes->stabbing;
}

// Null until BuildObstacle has run for the item.
GameObject* ObstacleOf(GameObject& item) {
  Transform* t = item.transform().Find("Obstacle");
  return t ? &t->gameObject() : nullptr;
}

// The button's own animation, its top and its collider.
void ButtonBody(Scene& s, GameObject& item, Looks& L) {
  // The animator sits on the item and moves the child "Top". The collider is a separate child, so
  // it keeps its place when the top sinks.
  auto& animator = item.AddComponent<Animator>();
  animator.controller = ButtonController();
  animator.cullingMode = AnimatorCullingMode::CullUpdateTransforms;
  GameObject& top = Child(s, item, "Top", {0, 0.15f, 0});
  Draw(top, L.Get("buttonTop", [] { return MeshGen::Cylinder(0.6f, 0.15f, 12); }), L.button);
  GameObject& collider = Child(s, item, "ButtonCollider", {0, 0.25f, 0});
  collider.SetTag(std::string(U::TRIGGER_BUTTON_TAG));
  auto& box = collider.AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.size = {1.6f, 0.5f, 1.6f};
}

void BuildButton(Scene& s, GameObject& item, const JsonValue& f, Looks& L) {
  // A button works in one of two ways: by script it holds the trap components themselves, by
  // animation it holds the child index of one trap whose animator it drives. The data chooses,
  // except that a waiting trap forces the script way.
  auto& b = item.AddComponent<TriggerButton>();
  b.usingScript = Flag(f, "usingScript", false);
  GameObject* module =
      item.transform().parent() ? &item.transform().parent()->gameObject() : nullptr;
  // The data counts traps among its module's obstacles; the button looks them up by child index.
  const int nth = static_cast<int>(Number(f, "trapAnimatorIndex", 0));
  const auto traps = module ? ModuleObstacles(*module) : std::vector<std::pair<int, GameObject*>>{};
  if (b.usingScript) {
    // A script button takes every trigger component of every obstacle in its module; the trap
    // number plays no part here.
    for (auto& [index, obstacle] : traps)
      if (Transform* t = obstacle->transform().Find("Obstacle"))
        for (auto* trap : t->gameObject().GetComponents<Obstacle_Trigger_Interface>())
          b.trapElements.emplace_back(trap);
  } else if (nth >= 0 && nth < static_cast<int>(traps.size())) {
    GameObject& trap = *traps[static_cast<size_t>(nth)].second;
    // Checked before an animator is added, so a waiting trap gets none from here.
    if (GameObject* o = ObstacleOf(trap); o && WaitsForButton(*o)) {
      // Its animation would leave it waiting for good: the button starts it by script.
      b.usingScript = true;
      for (auto* t : o->GetComponents<Obstacle_Trigger_Interface>()) b.trapElements.emplace_back(t);
    } else {
      // The child index, not `nth`: other children may stand between the obstacles.
      b.trapAnimatorIndex = traps[static_cast<size_t>(nth)].first;
      // A second button for the same trap finds the animator there and shares it.
      if (!trap.GetComponent<Animator>()) {
        const auto* li = trap.GetComponent<LevelItem>();
        auto& animator = trap.AddComponent<Animator>();
        animator.controller = TrapController(li && li->className == "Obstacle5_Saw_GoAround");
        // Out of view it keeps time only; one that swings a hazard poses always all the same.
        animator.cullingMode = AnimatorCullingMode::CullUpdateTransforms;
      }
    }
  } else {
    Debug::Log("TrackObjects: trap button in ", module ? module->name() : std::string("?"),
               " has no obstacle number ", nth);
    b.trapAnimatorIndex = -2;  // no trap to drive
  }
  ButtonBody(s, item, L);
}

// A trap that waits for a button its module does not have would stand in the way for good (a
// closed barrier across the whole path): it gets a button of its own, far enough ahead of it for
// a crowd at running speed to find it open.
void GiveLoneTrapsAButton(Scene& s, GameObject& module, Looks& L) {
  // Trap components that some script button of the module already starts. Animation buttons do not
  // count, as they hold no trap components.
  std::vector<const Obstacle_Trigger_Interface*> served;
  for (int i = 0; i < module.transform().childCount(); ++i)
    if (auto* b = module.transform().GetChild(i).gameObject().GetComponent<TriggerButton>();
        b && b->usingScript)
      for (const auto& t : b->trapElements) served.push_back(t.get());
  // The list is made before the loop starts, so the buttons added to the module meanwhile do not
  // disturb it.
  for (auto& [index, item] : ModuleObstacles(module)) {
    GameObject* o = ObstacleOf(*item);
    if (!o || !WaitsForButton(*o)) continue;
    std::vector<Obstacle_Trigger_Interface*> traps = o->GetComponents<Obstacle_Trigger_Interface>();
    // Looking for the first component is enough: a button takes the components of a trap together,
    // so either all of them are served or none.
    if (traps.empty() || std::find(served.begin(), served.end(), traps.front()) != served.end())
      continue;
    Debug::Log("TrackObjects: ", module.name(), ": ", item->name(), " has no button; it gets one");
    GameObject& button = s.CreateObject("TrapButton", &module.transform());
    // Keeps the trap's x and height and lies 16 before it along z: for a trap at z = 40, the
    // button is at 24.
    button.transform().SetLocalPosition(item->transform().localPosition() +
                                        Vector3{0, 0, -kLoneTrapButtonLead});
    auto& b = button.AddComponent<TriggerButton>();
    b.usingScript = true;
    for (auto* t : traps) b.trapElements.emplace_back(t);
    ButtonBody(s, button, L);
  }
}

// Adds the working parts for one item according to its kind. A kind not named here is left
// untouched.
void BuildItem(Scene& s, LevelItem& li, const CharacterTemplates& chars, Looks& L) {
  GameObject& item = li.gameObject();
  if (li.kind == "neutral") {
    if (GameObject* t = chars.neutral.get()) {
      s.Instantiate(*t, &item.transform());
      HideStandIn(item);
    }
  } else if (li.kind == "coin") {
    BuildPickUp(s, item, ItemType::Coin, L, 0);
  } else if (li.kind == "jumpPad") {
    // As wide as the path between the fences, so no member of a crowd runs past it.
    GameObject& trigger = Child(s, item, "JumpTrigger", {0, 0.5f, 0});
    CrowdTrigger(trigger);
    auto& box = trigger.AddComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = {kPathInnerWidth, 1, 2};
    trigger.AddComponent<JumperTrigger>();
  } else if (li.kind == "boostPad") {
    GameObject& trigger = Child(s, item, "BoostTrigger", {0, 0.5f, 0});
    CrowdTrigger(trigger);
    auto& box = trigger.AddComponent<BoxCollider>();
    box.isTrigger = true;
    // A fixed 4 by 4 field, not tied to the path's width like the jump pad's.
    box.size = {4, 1, 4};
    auto& boost = trigger.AddComponent<BoostingTrigger>();
    GameObject& fx = Child(s, item, "GrabFX", {0, 0.3f, 0});
    auto& ps = fx.AddComponent<ParticleSystem>();
    ApplyPreset(ps, ParticlePreset::Firework, {0.2f, 0.75f, 0.95f, 1});
    // Inactive until used; the trigger holds a reference to it.
    fx.SetActive(false);
    boost.grapFX = fx;
  } else if (li.kind == "trapButton") {
    BuildButton(s, item, li.fields, L);
  } else if (li.kind == "obstacle") {
    if (!BuildObstacle(s, item, li.className, li.fields, L))
      Debug::Log("TrackObjects: unknown obstacle class \"", li.className, "\" in ", item.name());
  } else if (li.kind == "gunman") {
    if (!BuildGunman(s, item)) Debug::Log("TrackObjects: no gunman body for ", item.name());
  }
  // Firing positions and chests are built by the bonus levels.
}

}  // namespace

void BuildTrackObjects(Scene& s, LevelController& level, const CharacterTemplates& characters) {
  // Lives for this call only. The meshes outlast it, as the renderers share their ownership.
  Looks looks;
  std::vector<GameObject*> roots;
  auto add = [&](const Ref<GameObject>& r) {
    // References that are not set are skipped, so a level may lack some of these parts.
    if (GameObject* o = r.get()) roots.push_back(o);
  };
  add(level.prefabStart);
  for (auto* list : {&level.mapStart, &level.mapItemJump, &level.mapItemModule, &level.mapItemSpeed,
                     &level.mapItemBonus})
    for (const auto& r : *list) add(r);
  add(level.mapItemFinalBonus);

  // Obstacles first, so trap buttons find their traps' components.
  for (GameObject* root : roots) {
    std::vector<LevelItem*> items;
    // Collected before anything is built, so objects added during the build are not taken for
    // items. The `true` includes inactive ones.
    root->GetComponentsInChildren(items, true);
    std::vector<GameObject*> modules;
    for (LevelItem* li : items)
      if (li->kind == "obstacle") {
        BuildItem(s, *li, characters, looks);
        // Notes each parent of an obstacle once, as a module to look through for unserved traps.
        // An obstacle without a parent adds none.
        if (Transform* m = li->transform().parent();
            m && std::find(modules.begin(), modules.end(), &m->gameObject()) == modules.end())
          modules.push_back(&m->gameObject());
      }
    for (LevelItem* li : items)
      if (li->kind != "obstacle") BuildItem(s, *li, characters, looks);
    // Must follow the loop above: before the level's own buttons exist, each waiting trap would
    // look unserved and get an extra one.
    for (GameObject* m : modules) GiveLoneTrapsAButton(s, *m, looks);
  }

  // Keys and gifts are prepared on the prefab itself, so later copies come with the pick-up parts.
  // The check for ItemPickUp keeps a second build from adding them twice.
  for (bool isKey : {true, false}) {
    GameObject* t = (isKey ? level.keyItemPrefab : level.giftItemPrefab).get();
    if (t && !t->GetComponent<ItemPickUp>())
      BuildPickUp(s, *t, isKey ? ItemType::Key : ItemType::Gift, looks, 0.8f);
  }
}

}  // namespace ml::content
