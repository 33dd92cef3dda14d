/*
 * Turns the placed items of a level into working track objects: obstacles, trap buttons, pick-ups
 * and pads, with their meshes, colliders and components. BuildTrackObjects goes through the
 * level's roots and builds the obstacles of each before its other items, because a trap button
 * looks for traps that are already finished; waiting traps still without a button come last.
 * Obstacles come from a table whose rows pair a class name with its data fields and a builder, and
 * ObstacleBuild reads those fields from the item's data with the table's defaults. One Looks
 * object is handed down through a whole build, so equal meshes and materials are shared.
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

constexpr float kPathInnerWidth = U::RUNNING_PATH_WIDTH - 2 * U::PATH_FENCE_WIDTH;

// Shared looks of the track objects.
struct Looks {
  MaterialPtr danger = Paint("Obstacle", {0.85f, 0.2f, 0.18f, 1});
  MaterialPtr steel = Paint("Steel", {0.6f, 0.62f, 0.66f, 1});
  MaterialPtr wood = Paint("Wood", {0.55f, 0.35f, 0.18f, 1});
  MaterialPtr pit = Paint("Pit", {0.15f, 0.12f, 0.1f, 1});
  MaterialPtr fragile = Paint("Fragile", {0.85f, 0.7f, 0.45f, 1});
  MaterialPtr glow = Paint("Glow", {1, 0.95f, 0.6f, 0.4f});
  MaterialPtr button = Paint("ButtonTop", {1, 0.3f, 0.15f, 1});
  // Meshes made so far, by key. The renderers hold shared pointers too, so a mesh in use outlives
  // this map.
  std::map<std::string, MeshPtr> meshes;

  // Runs `make` only when the key is new; later calls get the first mesh whatever maker they pass.
  // The key must therefore name everything the shape depends on.
  MeshPtr Get(const std::string& key, const std::function<Mesh()>& make) {
    auto it = meshes.find(key);
    if (it != meshes.end()) return it->second;
    return meshes.emplace(key, std::make_shared<Mesh>(make())).first->second;
  }
};

// `pos` is relative to the parent, so a part moves and turns with the object it is built under.
GameObject& Child(Scene& s, GameObject& parent, const char* name, Vector3 pos = Vec3::zero) {
  GameObject& o = s.CreateObject(name, &parent.transform());
  o.transform().SetLocalPosition(pos);
  return o;
}

void Draw(GameObject& o, const MeshPtr& mesh, const MaterialPtr& material) {
  auto& mr = o.AddComponent<MeshRenderer>();
  mr.mesh = mesh;
  mr.material = material;
}

// A harmful box child of `obstacle`; its parent carries the obstacle's tag.
GameObject& Hazard(Scene& s, GameObject& obstacle, Vector3 center, Vector3 size,
                   std::string_view tag = U::OBSTACLE_STANDARD_COLLIDER_TAG) {
  GameObject& h = Child(s, obstacle, "Hazard", center);
  h.SetTag(std::string(tag));
  auto& box = h.AddComponent<BoxCollider>();
  // A trigger reports the overlap without pushing the character away. The child itself sits at
  // `center`, so the box needs no offset of its own.
  box.isTrigger = true;
  box.size = size;
  return h;
}

// The round counterpart of Hazard, with the standard obstacle tag fixed.
GameObject& SphereHazard(Scene& s, GameObject& obstacle, Vector3 center, float radius) {
  GameObject& h = Child(s, obstacle, "Hazard", center);
  h.SetTag(std::string(U::OBSTACLE_STANDARD_COLLIDER_TAG));
  auto& sphere = h.AddComponent<SphereCollider>();
  sphere.isTrigger = true;
  sphere.radius = radius;
  return h;
}

// Switches the placeholder off and leaves it in the scene; an item with no "Mesh" child is left as
// it is. Call it once the real body exists, or the item shows nothing.
void HideStandIn(GameObject& item) {
  if (Transform* m = item.transform().Find("Mesh")) m->gameObject().SetActive(false);
}

// A disc in the x-y plane with eight teeth on its rim, to be spun about z. 0.785 is about a
// quarter of pi, so tooth i sits at 45 * i degrees, and its turn of 45 * i - 90 points it outward:
// tooth 0 is at x = 1.3 and turned by -90, from +y to +x.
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

// Cones standing side by side along x with their bases at y = 0. The key holds count and height,
// so a given pair of these must come with one spacing.
MeshPtr SpikeRow(Looks& L, int count, float spacing, float height) {
  return L.Get("spikes" + std::to_string(count) + "_" + std::to_string(height), [=] {
    MeshBuilder b;
    // Centres the row on x = 0: 4 spikes at a spacing of 0.7 start at -1.05 and end at 1.05.
    const float start = -spacing * static_cast<float>(count - 1) / 2;
    for (int i = 0; i < count; ++i)
      b.Add(MeshGen::Cone(0.25f, height, 6),
            {start + spacing * static_cast<float>(i), height / 2, 0});
    return b.Build("Spikes");
  });
}

// A saw that spins on itself inside its moving object.
void SawBody(Scene& s, GameObject& o, Looks& L) {
  // The spinner goes on this child and not on `o`, so the blade's turning does not disturb the
  // motion the obstacle's own component gives `o`.
  GameObject& blade = Child(s, o, "Blade", {0, 1.3f, 0});
  Draw(blade, Blade(L), L.steel);
  auto& spin = blade.AddComponent<Obstacle_SelfSpinner>();
  spin.spinningAxis = spinAxis::z;
  spin.timePerRound = 0.5f;
  // Attached to `o`, so the box travels with the saw but does not turn with the blade.
  Hazard(s, o, {0, 1.3f, 0}, {2.6f, 2.6f, 0.3f});
}

}  // namespace

// Declared ahead because ObstacleBuild::Read calls it.
float FieldValue(const ObstacleField& field, const JsonValue* v);

// What a kind's builder works with: the item, its new "Obstacle" child, the item's fields read
// with the table's defaults, and the shared looks.
struct ObstacleBuild {
  // All members are references, so this is valid only during the build call that made it; a
  // component must copy what it wants to keep.
  Scene& s;
  GameObject& item;
  GameObject& o;
  const JsonValue& f;
  const ObstacleKind& kind;
  Looks& L;

  bool Flag(const char* name) const { return Read(name, FieldType::Bool) != 0; }
  float Number(const char* name) const { return Read(name, FieldType::Number); }
  // Drops the fraction: 2.9 in the data becomes 2.
  int Whole(const char* name) const { return static_cast<int>(Read(name, FieldType::Whole)); }
  // 1 is y and 2 is z; any other number gives x.
  spinAxis Axis(const char* name) const {
    const int a = static_cast<int>(Read(name, FieldType::Axis));
    return a == 1 ? spinAxis::y : a == 2 ? spinAxis::z : spinAxis::x;
  }
  // Boxes of equal size share one mesh. Each dimension is written with six decimals, which keeps
  // the joined numbers apart without a separator; sizes that differ by less than that count as
  // equal.
  MeshPtr Box(Vector3 size) const {
    return L.Get("box" + std::to_string(size.x) + std::to_string(size.y) + std::to_string(size.z),
                 [=] { return MeshGen::Box(size); });
  }

 private:
  // The data's value when it has the field's type, else the table's default.
  float Read(const char* name, FieldType type) const {
    // A name or type that the kind's table row does not have is a mismatch between builder and
    // table, not bad level data, so it is logged as an error and read as 0.
    const ObstacleField* field = kind.Field(name);
    if (!field || field->type != type) {
      Debug::LogError("TrackObjects: ", kind.className, " reads no ", name, " field of that type");
      return 0;
    }
    // Data that is not an object counts as having no fields, so each read gives the table's
    // default.
    return FieldValue(*field, f.IsObject() ? f.Find(name) : nullptr);
  }
};

// A missing value or one of the wrong JSON type gives the field's default, so bad data cannot stop
// a build. Flags become 1 or 0 and axes 0, 1 or 2, which lets one float carry every type. A number
// is returned as it stands, with no range applied here.
float FieldValue(const ObstacleField& field, const JsonValue* v) {
  if (!v) return field.byDefault;
  switch (field.type) {
    case FieldType::Bool:
      return v->IsBool() ? (v->AsBool() ? 1.f : 0.f) : field.byDefault;
    case FieldType::Number:
    case FieldType::Whole:
      return v->IsNumber() ? static_cast<float>(v->AsDouble()) : field.byDefault;
    case FieldType::Axis:
      if (v->IsString()) {
        const std::string& a = v->AsString();
        // Axis names match in lower case only: "y" gives 1, while "Y" falls back to the default.
        return a == "x" ? 0.f : a == "y" ? 1.f : a == "z" ? 2.f : field.byDefault;
      }
      // An axis may also be given as its number, which ObstacleBuild::Axis then maps.
      return v->IsNumber() ? static_cast<float>(v->AsDouble()) : field.byDefault;
  }
  return field.byDefault;
}

// Gives the first field with exactly this name, or nullptr. The pointer is into the kind's own
// list and lasts as long as the kind.
const ObstacleField* ObstacleKind::Field(std::string_view name) const {
  for (const ObstacleField& f : fields)
    if (name == f.name) return &f;
  return nullptr;
}

// The table behind FindObstacleKind: class name, readable fields with their defaults, and the
// builder that dresses the new "Obstacle" child. It is made on the first call and never changes,
// so pointers into it stay valid. The TriggerButton row has fields but no builder: BuildButton
// reads through it, and BuildObstacle treats it like an unknown class.
const std::vector<ObstacleKind>& ObstacleKinds() {
  using FT = FieldType;
  static const std::vector<ObstacleKind> kinds = {
      {"Obstacle1_MovingLongBox",
       {{"moving", FT::Bool, 0}, {"movingTime", FT::Number, 1.6f, 0.05f, 600, "moving"}},
       [](ObstacleBuild& b, Scene& s, GameObject& o) {
         auto& c = o.AddComponent<Obstacle1_MovingLongBox>();
         c.moving = b.Flag("moving");
         c.movingTime = b.Number("movingTime");
         // The body is 5 long and centred on the object, so at the start it covers x = 0 to 5 of
         // the item.
         o.transform().SetLocalPosition({2.5f, 0, 0});
         o.SetTag(std::string(U::DESTROYABLE_OBSTACLE_TAG));
         Draw(Child(s, o, "Body", {0, 0.75f, 0}), b.Box({5, 1.5f, 1}), b.L.danger);
         Hazard(s, o, {0, 0.75f, 0}, {5, 1.5f, 1});
       }},
      {"Obstacle1_MovingPanel",
       {{"horizontalMove", FT::Bool, 0},
        {"verticalMovingTime", FT::Number, 1.2f, 0.05f, 600},
        {"movingFromLeft", FT::Bool, 0},
        {"movingFromTop", FT::Bool, 0}},
       [](ObstacleBuild& b, Scene& s, GameObject& o) {
         auto& c = o.AddComponent<Obstacle1_MovingPanel>();
         c.horizontalMove = b.Flag("horizontalMove");
         c.verticalMovingTime = b.Number("verticalMovingTime");
         c.movingFromLeft = b.Flag("movingFromLeft");
         c.movingFromTop = b.Flag("movingFromTop");
         // A sideways panel starts 6 to the left or right. An upright one starts at the top of its
         // range or at the item's level, and only then does movingFromTop affect the place.
         if (c.horizontalMove)
           o.transform().SetLocalPosition({c.movingFromLeft ? -6.f : 6.f, 0, 0});
         else
           o.transform().SetLocalPosition(
               {0, c.movingFromTop ? U::OBS1_MOVING_PANEL_VERTICAL_MOVEMENT_RANGE : 0.f, 0});
         Draw(Child(s, o, "Body", {0, 1.5f, 0}), b.Box({4, 3, 0.4f}), b.L.danger);
         // 0.1 deeper than the visible panel on its front and back.
         Hazard(s, o, {0, 1.5f, 0}, {4, 3, 0.6f});
       }},
      {"Obstacle2_MobileSphere",
       {{"initOnAir", FT::Bool, 0}},
       [](ObstacleBuild& b, Scene& s, GameObject& o) {
         auto& c = o.AddComponent<Obstacle2_MobileSphere>();
         c.initOnAir = b.Flag("initOnAir");
         o.transform().SetLocalPosition(
             {0, c.initOnAir ? U::OBS2_MOBILE_SPHERE_JUMPING_HEIGHT : 0.f, 0});
         // Centred at its own radius of 1.2, so the ball rests on the object's origin.
         Draw(Child(s, o, "Body", {0, 1.2f, 0}),
              b.L.Get("ball", [] { return MeshGen::Sphere(1.2f, 12, 8); }), b.L.danger);
         SphereHazard(s, o, {0, 1.2f, 0}, 1.2f);
       }},
      {"Obstacle3_ImmobileSphere",
       {},
       [](ObstacleBuild& b, Scene& s, GameObject& o) {
         o.AddComponent<Obstacle3_ImmobileSphere>();
         // Here the object itself is raised by the radius and the ball sits at its origin, unlike
         // the mobile sphere, whose body is raised inside the object.
         o.transform().SetLocalPosition({0, 1.2f, 0});
         o.SetTag(std::string(U::DESTROYABLE_OBSTACLE_TAG));
         // Three builders ask for the "ball" key and whichever runs first makes the mesh, so their
         // makers must stay the same.
         Draw(Child(s, o, "Body"), b.L.Get("ball", [] { return MeshGen::Sphere(1.2f, 12, 8); }),
              b.L.danger);
         SphereHazard(s, o, Vec3::zero, 1.2f);
       }},
      {"Obstacle4_Springs_Bounce",
       {},
       [](ObstacleBuild& b, Scene& s, GameObject& o) {
         o.AddComponent<Obstacle4_Springs_Bounce>();
         o.transform().SetLocalPosition({-7.5f, 0, 0});
         // The body begins at the object's origin and runs 4 along +x, from -7.5 to -3.5 of the
         // item at the start. Turning the object thus swings the body about its outer end.
         Draw(Child(s, o, "Body", {2, 0.75f, 0}), b.Box({4, 1.5f, 1}), b.L.danger);
         Hazard(s, o, {2, 0.75f, 0}, {4, 1.5f, 1});
       }},
      {"Obstacle5_Saw_GoAround",
       {},
       [](ObstacleBuild& b, Scene& s, GameObject& o) {
         // Moved by its trap animation: the item's animator swings this object round.
         o.AddComponent<Obstacle5_Saw_GoAround>();
         // Lowered by 3 to wait in its slot; the lift of 3 in TrapController's clip belongs to
         // this number, so change both together.
         o.transform().SetLocalPosition({0, -3, 0});
         SawBody(s, o, b.L);
       }},
      {"Obstacle5_Saw_Horizontal_Movement",
       {{"moving", FT::Bool, 0},
        {"moveFromLeft", FT::Bool, 0},
        {"movementRange", FT::Number, 10, 0, 40, "moving"}},
       [](ObstacleBuild& b, Scene& s, GameObject& o) {
         auto& c = o.AddComponent<Obstacle5_Saw_Horizontal_Movement>();
         c.moving = b.Flag("moving");
         c.moveFromLeft = b.Flag("moveFromLeft");
         c.movementRange = b.Number("movementRange");
         // Starts at one end of its range: with a range of 10, x is -5 from the left and 5 from
         // the right.
         o.transform().SetLocalPosition({(c.moveFromLeft ? -0.5f : 0.5f) * c.movementRange, 0, 0});
         SawBody(s, o, b.L);
       }},
      {"Obstacle5_Saw_ManualTrigger",
       {},
       [](ObstacleBuild& b, Scene& s, GameObject& o) {
         o.AddComponent<Obstacle5_Saw_ManualTrigger>();
         // Waiting, the whole blade is below the surface; its 2.5 rise brings it up to run across.
         o.transform().SetLocalPosition({5.5f, -2.7f, 0});
         SawBody(s, o, b.L);
       }},
      {"Obstacle8_SlamHammer",
       {},
       [](ObstacleBuild& b, Scene& s, GameObject& o) {
         o.AddComponent<Obstacle8_SlamHammer>();
         // The object is the hinge at the left edge. Handle and head are laid out along its +x, so
         // the 45 degree turn below raises the whole hammer.
         o.transform().SetLocalPosition({-7.5f, 0.6f, 0});
         o.transform().SetLocalEulerAngles({0, 0, 45});
         Draw(Child(s, o, "Handle", {3.5f, 0, 0}), b.Box({7, 0.35f, 0.35f}), b.L.wood);
         Draw(Child(s, o, "Head", {7, 0, 0}), b.Box({1.6f, 1.6f, 1.6f}), b.L.steel);
         // Covers 5 to 8 along the handle: the head, which spans 6.2 to 7.8, and a little of the
         // handle before it. The rest of the handle does no harm.
         Hazard(s, o, {6.5f, 0, 0}, {3, 1.6f, 1.6f});
       }},
      {"Obstacle9_Axe",
       {},
       [](ObstacleBuild& b, Scene& s, GameObject& o) {
         o.AddComponent<Obstacle9_Axe>();
         // The pivot is 8 up. The parts are laid out along +y and the half turn makes them hang
         // down, which brings the blade's centre to 8 - 6.8 = 1.2 above the item.
         o.transform().SetLocalPosition({0, 8, 0});
         o.transform().SetLocalEulerAngles({0, 0, 180});
         Draw(Child(s, o, "Handle", {0, 3.2f, 0}), b.Box({0.3f, 6.4f, 0.3f}), b.L.wood);
         Draw(Child(s, o, "Blade", {0, 6.8f, 0}), b.Box({2.4f, 1.4f, 0.2f}), b.L.steel);
         Hazard(s, o, {0, 6.8f, 0}, {2.4f, 1.4f, 0.6f});
       }},
      {"Obstacle11_SpikeWall_Stab",
       {{"leftSide", FT::Bool, 0}, {"movementRange", FT::Number, 2.7f, 0, 40}},
       [](ObstacleBuild& b, Scene& s, GameObject& o) {
         auto& c = o.AddComponent<Obstacle11_SpikeWall_Stab>();
         c.leftSide = b.Flag("leftSide");
         c.movementRange = b.Number("movementRange");
         // Points away from the path on the wall's own side, so the parts below serve both walls
         // by a change of sign.
         const float side = c.leftSide ? -1.f : 1.f;
         // Stabbed, a left wall's spikes reach x = -4.3 from the item (2.7 into the path); a right
         // wall stabs from 2r further. Modules move the item to stab deeper.
         o.transform().SetLocalPosition({c.leftSide ? -5.3f : 8.f + c.movementRange, 0, 0});
         Draw(Child(s, o, "Wall", {side * 1.2f, 1, 0}), b.Box({0.5f, 2, 3}), b.L.steel);
         GameObject& spikes = Child(s, o, "Spikes", {0, 1, 0});
         // Turns the upward spikes toward the path: -90 sends +y to +x for a left wall, +90 sends
         // it to -x for a right one. The row itself, laid along x, comes to stand upright.
         spikes.transform().SetLocalEulerAngles({0, 0, side * 90.f});
         Draw(spikes, SpikeRow(b.L, 4, 0.7f, 1.2f), b.L.danger);
         Hazard(s, o, {-side * 0.3f, 1, 0}, {1.4f, 1.6f, 3});
       }},
      {"Obstacle12_StabbingSpikes_Stab",
       {{"stabbing", FT::Bool, 1}},
       [](ObstacleBuild& b, Scene& s, GameObject& o) {
         auto& c = o.AddComponent<Obstacle12_StabbingSpikes_Stab>();
         // When false, nothing moves the spikes until a button starts them: WaitsForButton reads
         // this flag.
         c.stabbing = b.Flag("stabbing");
         // The spikes are 1.4 high, so their tips wait 1 below the item's level.
         o.transform().SetLocalPosition({0, -2.4f, 0});
         Draw(Child(s, o, "Spikes"), SpikeRow(b.L, 15, 0.9f, 1.4f), b.L.danger);
         Hazard(s, o, {0, 0.7f, 0}, {13, 1.4f, 1});
       }},
      {"Obstacle13_SpikePit",
       {{"movingTime", FT::Number, 2, 0.05f, 600, ""}},
       [](ObstacleBuild& b, Scene& s, GameObject& o) {
         o.AddComponent<Obstacle13_SpikePit>().movingTime = b.Number("movingTime");
         // Starts at the right end of a travel centred on the item.
         o.transform().SetLocalPosition({U::OBS13_SPIKEPIT_MOVEMENT_RANGE / 2, 0, 0});
         // The top of this thin box is at 0.045, just above the item's level, so a floor there
         // does not hide it.
         Draw(Child(s, o, "Pit", {0, 0.02f, 0}), b.Box({7, 0.05f, 3}), b.L.pit);
         Draw(Child(s, o, "Spikes", {0, 0, 0}), SpikeRow(b.L, 8, 0.85f, 0.6f), b.L.steel);
         Hazard(s, o, {0, 0.3f, 0}, {7, 0.6f, 3});
       }},
      {"Obstacle15_SpikeBarrier_Open",
       {{"startRotateCloclwise", FT::Bool, 0}},
       [](ObstacleBuild& b, Scene& s, GameObject& o) {
         auto& c = o.AddComponent<Obstacle15_SpikeBarrier_Open>();
         c.startRotateCloclwise = b.Flag("startRotateCloclwise");
         // Hinged at the wall it opens from: lifting by +82.5 turns an arm along +x upward.
         const float side = c.startRotateCloclwise ? 1.f : -1.f;
         o.transform().SetLocalPosition({side * 7.5f, 1, 0});
         // Reaches from the hinge across the path: opening clockwise, the hinge is at x = 7.5 and
         // the 15 long bar runs from there to -7.5. Spikes and hazard use the same centre, so all
         // three lift together.
         Draw(Child(s, o, "Bar", {-side * 7.5f, 0, 0}), b.Box({15, 0.6f, 0.4f}), b.L.steel);
         GameObject& spikes = Child(s, o, "Spikes", {-side * 7.5f, 0.3f, 0});
         Draw(spikes, SpikeRow(b.L, 12, 1.2f, 0.6f), b.L.danger);
         Hazard(s, o, {-side * 7.5f, 0.3f, 0}, {15, 1.4f, 0.8f});
       }},
      {"Obstacle15_SpikeBarrier_Spin",
       {},
       [](ObstacleBuild& b, Scene& s, GameObject& o) {
         o.AddComponent<Obstacle15_SpikeBarrier_Spin>();
         o.transform().SetLocalPosition({0, 1, 0});
         Draw(Child(s, o, "Bar"), b.Box({13, 0.6f, 0.4f}), b.L.danger);
         Hazard(s, o, Vec3::zero, {13, 0.8f, 0.8f});
       }},
      {"Obstacle16_RollingSpikeCylinder_Movement",
       {{"yRange", FT::Number, 3, 0, 40, ""},
        {"zRange", FT::Number, 12, 0, 40, ""},
        {"phaseTime", FT::Number, 1.5f, 0.05f, 600, ""},
        {"stallTime", FT::Number, 0.4f, 0, 600, ""}},
       [](ObstacleBuild& b, Scene& s, GameObject& o) {
         auto& c = o.AddComponent<Obstacle16_RollingSpikeCylinder_Movement>();
         c.yRange = b.Number("yRange");
         c.zRange = b.Number("zRange");
         c.phaseTime = b.Number("phaseTime");
         c.stallTime = b.Number("stallTime");
         // The cylinder's radius is 1, so at y = 1 it would just touch the item's level; the start
         // adds the full yRange to that. The defaults give y = 1 + 3 = 4 and z = 12 / 2 = 6.
         o.transform().SetLocalPosition({0, 1 + c.yRange, c.zRange / 2});
         GameObject& roll = Child(s, o, "Cylinder");
         // Lays the cylinder across the path. This turn is on the child alone, so the hazard box
         // on `o` keeps its long side along x.
         roll.transform().SetLocalEulerAngles({0, 0, 90});
         Draw(roll, b.L.Get("roller", [] { return MeshGen::Cylinder(1, 12, 12); }), b.L.danger);
         Hazard(s, o, Vec3::zero, {12, 2, 2});
       }},
      {"Obstacle17_FragileObstacle",
       {},
       [](ObstacleBuild& b, Scene& s, GameObject& o) {
         // A wall of loose blocks on a floor: each block that a character touches vanishes with it.
         // It is half as wide as the path, centred on the item, so the module places it to one side
         // and a crowd that keeps to the other gets by.
         constexpr int kColumns = 5;
         // Width of one column, a little more than the visible block of 1.3; five columns make a
         // wall 7 wide.
         constexpr float kBlock = 1.4f;
         GameObject& floor = Child(s, o, "Floor", {0, -0.5f, 0});
         // A solid slab 8 wide and 1 thick, set half its thickness down so its top is level with
         // the item.
         floor.AddComponent<BoxCollider>().size = {kColumns * kBlock + 1, 1, 4};
         for (int row = 0; row < 2; ++row)
           for (int col = 0; col < kColumns; ++col) {
             // Columns are centred on the item, from x = -2.8 to 2.8 in steps of 1.4. The rows are
             // centred at 0.5 and 1.5, so the lower one stands on the floor.
             GameObject& piece =
                 Child(s, o, "Piece",
                       {kBlock * (static_cast<float>(col) - (kColumns - 1) / 2.f), 0.5f + row, 0});
             piece.SetTag(std::string(U::FRAGILE_OBSTACLE_STANDARD_COLLIDER));
             auto& rb = piece.AddComponent<Rigidbody>();
             // Each block has a body of its own; frozen, it neither falls nor gets pushed out of
             // the wall.
             rb.constraints = RigidbodyConstraints::FreezeAll;
             rb.mass = 2;
             auto& trigger = piece.AddComponent<BoxCollider>();
             trigger.isTrigger = true;
             // As wide as the column spacing, so neighbouring triggers meet and a character cannot
             // slip between two blocks untouched.
             trigger.size = {kBlock, 1, 1};
             Draw(Child(s, piece, "Block"), b.Box({1.3f, 0.95f, 0.95f}), b.L.fragile);
             // The solid collider sits on its own untagged child, apart from the piece's tagged
             // trigger.
             GameObject& solid = Child(s, piece, "Solid");
             solid.AddComponent<BoxCollider>().size = {1.3f, 0.95f, 0.95f};
             piece.AddComponent<Obstacle17_FragileObstacle>().rig = rb;
           }
       }},
      {"Obstacle19_DualRotatingPendulums",
       {},
       [](ObstacleBuild& b, Scene& s, GameObject& o) {
         auto& c = o.AddComponent<Obstacle19_DualRotatingPendulums>();
         // Each pendulum is a pivot 8 up, 3 to either side, with rod, ball and hazard as its
         // children: turning the pivot swings all of them. At rest the ball's centre is 1 above
         // the item.
         for (int i = 0; i < 2; ++i) {
           GameObject& part =
               Child(s, o, i == 0 ? "Pendulum1" : "Pendulum2", {i == 0 ? -3.f : 3.f, 8, 0});
           Draw(Child(s, part, "Rod", {0, -3.5f, 0}), b.Box({0.2f, 7, 0.2f}), b.L.wood);
           Draw(Child(s, part, "Ball", {0, -7, 0}),
                b.L.Get("ball", [] { return MeshGen::Sphere(1.2f, 12, 8); }), b.L.danger);
           SphereHazard(s, part, {0, -7, 0}, 1.2f);
           (i == 0 ? c.rotatingPart1 : c.rotatingPart2) = part;
         }
       }},
      {"Obstacle_SelfSpinner",
       {{"spinningAxis", FT::Axis, 0},
        {"timePerRound", FT::Number, 2.5f, 0.05f, 600, ""},
        {"clockwise", FT::Bool, 1}},
       [](ObstacleBuild& b, Scene& s, GameObject& o) {
         auto& c = o.AddComponent<Obstacle_SelfSpinner>();
         c.spinningAxis = b.Axis("spinningAxis");
         c.timePerRound = b.Number("timePerRound");
         c.clockwise = b.Flag("clockwise");
         Draw(Child(s, o, "Post", {0, 0.6f, 0}),
              b.L.Get("post", [] { return MeshGen::Cylinder(0.3f, 1.2f, 8); }), b.L.steel);
         // Half the path long: turning beside a lane, not across all of it.
         constexpr float kBar = 8;
         Draw(Child(s, o, "Bar", {0, 1, 0}), b.Box({kBar, 0.5f, 0.5f}), b.L.danger);
         Hazard(s, o, {0, 1, 0}, {kBar, 0.8f, 0.8f});
       }},
      {"Obstacle_XMovement",
       {{"moving", FT::Bool, 0},
        {"movingRange", FT::Number, 8, 0, 40, "moving"},
        {"movingTime", FT::Number, 1.8f, 0.05f, 600, "moving"},
        {"stallTime", FT::Number, 0.3f, 0, 600, "moving"}},
       [](ObstacleBuild& b, Scene& s, GameObject& o) {
         auto& c = o.AddComponent<Obstacle_XMovement>();
         c.moving = b.Flag("moving");
         c.movingRange = b.Number("movingRange");
         c.movingTime = b.Number("movingTime");
         c.stallTime = b.Number("stallTime");
         // Starts at the right end of the range: 8 gives x = 4.
         o.transform().SetLocalPosition({c.movingRange / 2, 0, 0});
         o.SetTag(std::string(U::DESTROYABLE_OBSTACLE_TAG));
         Draw(Child(s, o, "Body", {0, 0.75f, 0}), b.Box({3, 1.5f, 1}), b.L.danger);
         Hazard(s, o, {0, 0.75f, 0}, {3, 1.5f, 1});
       }},
      {"TriggerButton",
       {{"trapAnimatorIndex", FT::Whole, 0, -1, 999},
        {"usingScript", FT::Bool, 0},
        {"buttonEnabled", FT::Bool, 1}}},
  };
  return kinds;
}

// Exact match on the class name, or nullptr. A hit may still have no builder, so check `build`
// before calling it.
const ObstacleKind* FindObstacleKind(std::string_view className) {
  for (const ObstacleKind& k : ObstacleKinds())
    if (className == k.className) return &k;
  return nullptr;
}

namespace {

// The obstacle's own object (child "Obstacle" of the item) with its component and body.
// Returns false for a class this game does not know.
bool BuildObstacle(Scene& s, GameObject& item, const std::string& cls, const JsonValue& f,
                   Looks& L) {
  // Made before the lookup, so that an unknown class also has an object to carry its hazard.
  GameObject& o = Child(s, item, "Obstacle");
  const ObstacleKind* kind = FindObstacleKind(cls);
  if (!kind || !kind->build) {
    // Keep the stand-in, harmful all the same.
    Hazard(s, o, {0, 0.75f, 0}, {5, 1.5f, 1});
    // Returning here skips HideStandIn, so the player still sees something where the hazard is.
    return false;
  }
  ObstacleBuild b{s, item, o, f, *kind, L};
  kind->build(b, s, o);
  HideStandIn(item);
  return true;
}

// The trap animation of an animated trap: "ButtonClicked" sends it from "Idle" to "Triggered".
AnimatorControllerPtr TrapController(bool goesAround) {
  auto ctl = std::make_shared<AnimatorController>();
  ctl->AddState("Idle", {"Idle", 1, true, {}, {}});
  // A saw that goes round loops every 3 seconds; the start of any other trap plays once in 0.6.
  AnimationClip triggered{"Triggered", goesAround ? 3.f : 0.6f, goesAround, {}, {}};
  AnimationChannel c;
  // Bones are child paths from the item that holds the Animator, so these names must match the
  // children BuildObstacle and the builders create.
  c.bone = "Obstacle";
  if (goesAround) {
    // Up out of its slot, then round in a loop across the path.
    c.basePosition = {0, 3, 0};
    c.swingPosition = {6, 0, 0};
  } else {
    // The trap keeps its own motion; only its body gives a start.
    c.bone = "Obstacle/Body";
    c.swingPosition = {0, 0.15f, 0};
    c.cycles = 3;
  }
  triggered.channels.push_back(c);
  if (goesAround) {
    // A second channel on the same bone. Sideways swing and this one are a quarter cycle apart,
    // which makes the path an oval; in step they would give a straight line.
    AnimationChannel z;
    z.bone = "Obstacle";
    z.swingPosition = {0, 0, 3};
    // It comes up in the middle on the near side, so it meets the crowd that pressed the button.
    z.phase = -0.25f;
    triggered.channels.push_back(z);
  }
  ctl->AddState("Triggered", triggered);
  ctl->AddTriggerTransition(std::string(U::BUTTON_CLICKED_TRIGGER), "Idle", "Triggered", 0.2f);
  return ctl;
}

// Pressing sinks the child "Top" of ButtonBody by 0.12. The clip has no swing and the controller
// no way out of "Pressed", so the button stays down.
AnimatorControllerPtr ButtonController() {
  auto ctl = std::make_shared<AnimatorController>();
  ctl->AddState("Idle", {"Idle", 1, true, {}, {}});
  AnimationClip pressed{"Pressed", 1, false, {}, {}};
  AnimationChannel c;
  c.bone = "Top";
  c.basePosition = {0, -0.12f, 0};
  pressed.channels.push_back(c);
  ctl->AddState("Pressed", pressed);
  ctl->AddTriggerTransition(std::string(U::BUTTON_CLICKED_TRIGGER), "", "Pressed", 0.1f);
  return ctl;
}

// Used for pick-ups and pads. Hazards and trap buttons are marked by tags instead.
void CrowdTrigger(GameObject& o) {
  o.SetLayer(LayerMask::NameToLayer("Crowd Trigger"));
}

// Makes the item collectable. `lift` raises collider, glow and grab effect together: 0 for coins,
// 0.8 for keys and gifts.
void BuildPickUp(Scene& s, GameObject& item, ItemType type, Looks& L, float lift) {
  auto& p = item.AddComponent<ItemPickUp>();
  p.itemType = type;
  CrowdTrigger(item);
  auto& sphere = item.AddComponent<SphereCollider>();
  sphere.isTrigger = true;
  sphere.radius = 0.8f;
  sphere.center = {0, lift, 0};
  // Unlike the other items, a pick-up keeps its "Mesh" as its real look and spins it. Without that
  // child, `p.mesh` stays unset.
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
  // Off from the start, so the burst does not play before the item is taken.
  grab.SetActive(false);
  p.key_GrabEffect = grab;
}

// Obstacle items of a module in child order, with their child index.
std::vector<std::pair<int, GameObject*>> ModuleObstacles(GameObject& module) {
  // Looks at direct children only. The index counts all children: for coin, obstacle, coin,
  // obstacle the result holds 1 and 3.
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
  if (obstacle.GetComponent<Obstacle15_SpikeBarrier_Open>() ||
      obstacle.GetComponent<Obstacle5_Saw_ManualTrigger>())
    return true;
  auto* spikes = obstacle.GetComponent<Obstacle12_StabbingSpikes_Stab>();
  // The builder sets this flag from the data, so the question makes sense only after the obstacle
  // is built.
  return spikes && !spikes->stabbing;
}

// Null until BuildObstacle has run for this item.
GameObject* ObstacleOf(GameObject& item) {
  Transform* t = item.transform().Find("Obstacle");
  return t ? &t->gameObject() : nullptr;
}

// The button's own animation, its top and its collider.
void ButtonBody(Scene& s, GameObject& item, Looks& L) {
  // Goes on the item itself, since ButtonController's clip names "Top" as a child of the animated
  // object.
  auto& animator = item.AddComponent<Animator>();
  animator.controller = ButtonController();
  animator.cullingMode = AnimatorCullingMode::CullUpdateTransforms;
  GameObject& top = Child(s, item, "Top", {0, 0.15f, 0});
  Draw(top, L.Get("buttonTop", [] { return MeshGen::Cylinder(0.6f, 0.15f, 12); }), L.button);
  // Beside "Top" and not under it, so the trigger stays in place when the top sinks. It is also
  // wider than the visible button.
  GameObject& collider = Child(s, item, "ButtonCollider", {0, 0.25f, 0});
  collider.SetTag(std::string(U::TRIGGER_BUTTON_TAG));
  auto& box = collider.AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.size = {1.6f, 0.5f, 1.6f};
}

void BuildButton(Scene& s, GameObject& item, const JsonValue& f, Looks& L) {
  auto& b = item.AddComponent<TriggerButton>();
  // Borrowed only to read the fields, so the item also stands in for the obstacle object. The
  // lookup is used without a check: the table must keep its TriggerButton row.
  const ObstacleBuild fields{s, item, item, f, *FindObstacleKind("TriggerButton"), L};
  b.usingScript = fields.Flag("usingScript");
  b.buttonEnabled = fields.Flag("buttonEnabled");
  // A button without a parent has no module, hence no traps, and ends in the last branch below
  // unless it uses a script.
  GameObject* module =
      item.transform().parent() ? &item.transform().parent()->gameObject() : nullptr;
  // The data counts traps among its module's obstacles; the button looks them up by child index.
  const int nth = fields.Whole("trapAnimatorIndex");
  const auto traps = module ? ModuleObstacles(*module) : std::vector<std::pair<int, GameObject*>>{};
  if (b.usingScript) {
    // A scripted button starts every trap of its module, whatever number the data gives. Obstacles
    // without a trap component add nothing.
    for (auto& [index, obstacle] : traps)
      if (Transform* t = obstacle->transform().Find("Obstacle"))
        for (auto* trap : t->gameObject().GetComponents<Obstacle_Trigger_Interface>())
          b.trapElements.emplace_back(trap);
  } else if (nth >= 0 && nth < static_cast<int>(traps.size())) {
    GameObject& trap = *traps[static_cast<size_t>(nth)].second;
    if (GameObject* o = ObstacleOf(trap); o && WaitsForButton(*o)) {
      // Its animation would leave it waiting for good: the button starts it by script.
      b.usingScript = true;
      for (auto* t : o->GetComponents<Obstacle_Trigger_Interface>()) b.trapElements.emplace_back(t);
    } else {
      // Turns the place among obstacles into a child index: in a module of coin, obstacle, coin,
      // obstacle, number 1 is child 3.
      b.trapAnimatorIndex = traps[static_cast<size_t>(nth)].first;
      // Two buttons may name the same trap; the second finds the animator already there.
      if (!trap.GetComponent<Animator>()) {
        const auto* li = trap.GetComponent<LevelItem>();
        auto& animator = trap.AddComponent<Animator>();
        animator.controller = TrapController(li && li->className == "Obstacle5_Saw_GoAround");
        // Out of view it keeps time only; one that swings a hazard poses always all the same.
        animator.cullingMode = AnimatorCullingMode::CullUpdateTransforms;
      }
    }
  } else {
    // Reached when the number is negative or not below the count of obstacles. The button is still
    // built and can be seen, but drives nothing.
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
  // Trap components that a button already starts. Scripted buttons are enough here: BuildButton
  // switches a button to script when its trap is one that waits.
  std::vector<const Obstacle_Trigger_Interface*> served;
  for (int i = 0; i < module.transform().childCount(); ++i)
    if (auto* b = module.transform().GetChild(i).gameObject().GetComponent<TriggerButton>();
        b && b->usingScript)
      for (const auto& t : b->trapElements) served.push_back(t.get());
  // Works on a list taken beforehand, so the buttons added below as children of the module do not
  // disturb the loop.
  for (auto& [index, item] : ModuleObstacles(module)) {
    GameObject* o = ObstacleOf(*item);
    if (!o || !WaitsForButton(*o)) continue;
    std::vector<Obstacle_Trigger_Interface*> traps = o->GetComponents<Obstacle_Trigger_Interface>();
    // Checking the first component will do, because a button takes all trap components of an
    // obstacle together. An obstacle without one has nothing a button could start.
    if (traps.empty() || std::find(served.begin(), served.end(), traps.front()) != served.end())
      continue;
    Debug::Log("TrackObjects: ", module.name(), ": ", item->name(), " has no button; it gets one");
    GameObject& button = s.CreateObject("TrapButton", &module.transform());
    // Same x and y as the trap but 16 earlier along z: a trap at z = 40 gets its button at z = 24.
    button.transform().SetLocalPosition(item->transform().localPosition() +
                                        Vector3{0, 0, -kLoneTrapButtonLead});
    auto& b = button.AddComponent<TriggerButton>();
    b.usingScript = true;
    for (auto* t : traps) b.trapElements.emplace_back(t);
    ButtonBody(s, button, L);
  }
}

// Picks the build by the item's kind; a kind not named here is left untouched.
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
    box.size = {4, 1, 4};
    auto& boost = trigger.AddComponent<BoostingTrigger>();
    GameObject& fx = Child(s, item, "GrabFX", {0, 0.3f, 0});
    auto& ps = fx.AddComponent<ParticleSystem>();
    ApplyPreset(ps, ParticlePreset::Firework, {0.2f, 0.75f, 0.95f, 1});
    // Off until the pad is used; the trigger component gets the reference just below.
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
  // Lives for this one call and is shared by all roots, so a mesh is made once per build of the
  // track.
  Looks looks;
  std::vector<GameObject*> roots;
  auto add = [&](const Ref<GameObject>& r) {
    // Skips references that are empty, as a level need not fill every slot.
    if (GameObject* o = r.get()) roots.push_back(o);
  };
  add(level.prefabStart);
  for (auto* list : {&level.mapStart, &level.mapItemJump, &level.mapItemModule, &level.mapItemSpeed,
                     &level.mapItemBonus})
    for (const auto& r : *list) add(r);
  add(level.mapItemFinalBonus);

  // Obstacles first, so trap buttons find their traps' components.
  for (GameObject* root : roots) {
    // Collected before anything is built, so objects created during the build are not visited as
    // items.
    std::vector<LevelItem*> items;
    root->GetComponentsInChildren(items, true);
    std::vector<GameObject*> modules;
    for (LevelItem* li : items)
      if (li->kind == "obstacle") {
        // Each parent is noted once, in the order first met. Modules without an obstacle need no
        // later pass, since they hold no trap to serve.
        BuildItem(s, *li, characters, looks);
        if (Transform* m = li->transform().parent();
            m && std::find(modules.begin(), modules.end(), &m->gameObject()) == modules.end())
          modules.push_back(&m->gameObject());
      }
    for (LevelItem* li : items)
      if (li->kind != "obstacle") BuildItem(s, *li, characters, looks);
    // Must follow the items above: until the module's own buttons exist, each waiting trap would
    // look unserved and get a second button.
    for (GameObject* m : modules) GiveLoneTrapsAButton(s, *m, looks);
  }

  // Key and gift are dressed on the prefab itself, so copies made from it later carry the pick-up.
  // The ItemPickUp check keeps a second call from adding the parts twice.
  for (bool isKey : {true, false}) {
    GameObject* t = (isKey ? level.keyItemPrefab : level.giftItemPrefab).get();
    if (t && !t->GetComponent<ItemPickUp>())
      BuildPickUp(s, *t, isKey ? ItemType::Key : ItemType::Gift, looks, 0.8f);
  }
}

}  // namespace ml::content
