/*
 * Turns the level data into templates and fills the lists of the LevelController with them. The
 * pack is read first; each module spec then goes through BuildModule, which lays the ground and
 * rails and adds the items as inert bodies. One ItemLooks cache serves the whole build, so equal
 * things share a mesh and a material. The controller's own list setup runs last, when its lists
 * are full. Validation takes the same loading path but builds nothing.
 */
#include "content/LevelContent.h"

#include <map>

#include "bonus/BonusLevelController.h"
#include "content/CastleContent.h"
#include "content/LevelPack.h"
#include "content/Parts.h"
#include "core/Utilities.h"
#include "level/CastleInfo.h"
#include "platform/log.h"
#include "platform/mesh.h"

namespace ml::content {

namespace {

// Full width in world units, centred on x = 0, so the ground reaches from -8 to 8.
constexpr float kPathWidth = 16.f;

// The mesh sits on a child object of its own, so a lift or a scale given to it leaves the parent's
// position untouched.
void AddMesh(Scene& s, Transform& parent, const char* name, const MeshPtr& mesh, Vector3 pos,
             const MaterialPtr& material) {
  GameObject& o = s.CreateObject(name, &parent);
  o.transform().SetLocalPosition(pos);
  auto& mr = o.AddComponent<MeshRenderer>();
  mr.mesh = mesh;
  mr.material = material;
}

// One unit box scaled per use, so every ground and gate of a look shares a draw call.
void AddBox(Scene& s, Transform& parent, const char* name, Vector3 size, Vector3 pos,
            const MaterialPtr& material) {
  static const MeshPtr unitBox = std::make_shared<Mesh>(MeshGen::Box(Vec3::one));
  AddMesh(s, parent, name, unitBox, pos, material);
  // AddMesh returns nothing, so the new box is fetched as the parent's last child; this relies on
  // CreateObject appending. The unit mesh makes the scale equal to the size in world units.
  parent.GetChild(parent.childCount() - 1).SetLocalScale(size);
}

// Low fences along both edges of a stretch of path, where the crowd's walls are.
void AddRails(Scene& s, Transform& parent, float len, float z, const MaterialPtr& material) {
  // The centre is moved in by half the rail's thickness: 8 - 0.125 = 7.875, so the outer face is
  // flush with the edge of the ground at 8. The height of 0.7 with a centre at 0.35 stands it on y
  // = 0.
  for (float side : {-1.f, 1.f})
    AddBox(s, parent, "Rail", {0.25f, 0.7f, len}, {side * (kPathWidth / 2 - 0.125f), 0.35f, z},
           material);
}

bool Contains(const std::string& s, const char* part) {
  return s.find(part) != std::string::npos;
}

// Stand-in bodies for the things on a module, one shared mesh and material per look, so the
// track can be seen before their behaviour exists.
class ItemLooks {
 public:
  /// Mesh, material and height of its centre above the item's position.
  struct Look {
    MeshPtr mesh;
    MaterialPtr material;
    float lift = 0;
  };

  // Builds a look on first use and returns the cached one afterwards. Obstacles are keyed by shape
  // and not by class, so "Obstacle5_Saw_GoAround" and "Obstacle_SelfSpinner" share
  // "obstacle:disc". The returned reference stays valid while the cache lives, because a std::map
  // does not move its entries on insertion.
  const Look& For(const ItemSpec& it) {
    std::string key = it.kind;
    if (it.kind == "obstacle") key += ":" + ObstacleShape(it.className);
    auto found = looks_.find(key);
    if (found != looks_.end()) return found->second;
    return looks_.emplace(key, Make(key)).first->second;
  }

 private:
  // The order of the tests decides for names that match twice: "Obstacle13_SpikePit" has to reach
  // "pit" before "Spike" is tried, and "Obstacle16_RollingSpikeCylinder_Movement" becomes a disc
  // for the same reason. A class with none of the words becomes a block.
  static std::string ObstacleShape(const std::string& cls) {
    if (Contains(cls, "Sphere")) return "sphere";
    if (Contains(cls, "Saw") || Contains(cls, "Spinner") || Contains(cls, "Cylinder"))
      return "disc";
    if (Contains(cls, "Pit")) return "pit";
    if (Contains(cls, "Hammer") || Contains(cls, "Axe") || Contains(cls, "Pendulum"))
      return "swing";
    if (Contains(cls, "Spike")) return "spikes";
    return "block";
  }

  // The lift is half the body's height for things that stand on the ground, such as 0.7 for the
  // chest of height 1.4. A coin has none, because its data position is already its centre.
  static Look Make(const std::string& key) {
    const auto mesh = [](Mesh m) { return std::make_shared<Mesh>(std::move(m)); };
    const Color danger{0.85f, 0.2f, 0.18f, 1};
    if (key == "neutral")
      return {mesh(MeshGen::Capsule(0.35f, 1.8f)), Paint("Neutral", {0.8f, 0.8f, 0.82f, 1}), 0.9f};
    if (key == "coin") {
      // Turned a quarter about x, so the flat face looks along the track.
      Mesh m = MeshBuilder()
                   .Add(MeshGen::Cylinder(0.4f, 0.1f, 12), Vec3::zero, {90, 0, 0})
                   .Build("Coin");
      return {mesh(std::move(m)), Paint("Coin", {1, 0.82f, 0.15f, 1}), 0};
    }
    if (key == "jumpPad")
      // Across the whole path between the fences: every member of a crowd jumps.
      return {mesh(MeshGen::Box(
                  {Utilities::RUNNING_PATH_WIDTH - 2 * Utilities::PATH_FENCE_WIDTH, 0.3f, 2})),
              Paint("JumpPad", {0.25f, 0.8f, 0.3f, 1}), 0.15f};
    if (key == "boostPad")
      return {mesh(MeshGen::Box({4, 0.1f, 4})), Paint("BoostPad", {0.2f, 0.75f, 0.95f, 1}), 0.05f};
    if (key == "trapButton")
      return {mesh(MeshGen::Cylinder(0.8f, 0.2f, 12)), Paint("TrapButton", {1, 0.55f, 0.1f, 1}),
              0.1f};
    if (key == "gunman")
      return {mesh(MeshGen::Capsule(0.4f, 1.9f)), Paint("Gunman", {0.55f, 0.1f, 0.1f, 1}), 0.95f};
    if (key == "firingPosition")
      return {mesh(MeshGen::Plane(1.6f, 1.6f)), Paint("FiringPosition", {0.2f, 0.45f, 0.9f, 1}),
              0.02f};
    if (key == "chest")
      return {mesh(MeshGen::Box({2, 1.4f, 1.4f})), Paint("Chest", {0.6f, 0.38f, 0.15f, 1}), 0.7f};
    if (key == "obstacle:sphere")
      return {mesh(MeshGen::Sphere(1.2f)), Paint("Obstacle", danger), 1.2f};
    if (key == "obstacle:disc") {
      // Turned a quarter about z, so the axle lies across the track. The lift equals the radius of
      // 1.2, which lets the rim touch the ground.
      Mesh m = MeshBuilder()
                   .Add(MeshGen::Cylinder(1.2f, 0.15f, 16), Vec3::zero, {0, 0, 90})
                   .Build("Saw");
      return {mesh(std::move(m)), Paint("Obstacle", danger), 1.2f};
    }
    if (key == "obstacle:pit")
      return {mesh(MeshGen::Box({6, 0.05f, 3})), Paint("Pit", {0.15f, 0.12f, 0.1f, 1}), 0.03f};
    if (key == "obstacle:swing")
      return {mesh(MeshGen::Box({0.6f, 3, 0.6f})), Paint("Obstacle", danger), 1.5f};
    if (key == "obstacle:spikes") {
      MeshBuilder b;
      // Seven cones, one unit apart, from x = -3 to 3, merged into one mesh.
      for (int i = -3; i <= 3; ++i)
        b.Add(MeshGen::Cone(0.3f, 1, 6), {1.f * static_cast<float>(i), 0, 0});
      return {mesh(b.Build("Spikes")), Paint("Obstacle", danger), 0.5f};
    }
    // Reached by "obstacle:block" and by a kind without a branch above: the loader reports an
    // unknown kind but keeps the item, which then shows as this block.
    return {mesh(MeshGen::Box({5, 1.5f, 1})), Paint("Obstacle", danger), 0.75f};
  }

  std::map<std::string, Look> looks_;
};

// The item's object takes the exact data position, and the lift goes to the mesh child only. Kind,
// class and fields are copied into LevelItem, so they outlast the pack, which is a local of
// BuildLevelContent.
void AddItems(Scene& s, Transform& parent, const std::vector<ItemSpec>& items, ItemLooks& looks) {
  for (const ItemSpec& it : items) {
    GameObject& o = s.CreateObject(it.className.empty() ? it.kind : it.className, &parent);
    o.transform().SetLocalPosition(it.pos);
    auto& li = o.AddComponent<LevelItem>();
    li.kind = it.kind;
    li.className = it.className;
    li.fields = it.fields;
    const ItemLooks::Look& look = looks.For(it);
    AddMesh(s, o.transform(), "Mesh", look.mesh, {0, look.lift, 0}, look.material);
  }
}

// Builds one template centred on its origin. A lenght of 4 with a box of 6.25 gives a ground 25
// long, from z = -12.5 to 12.5; its centre at y = -0.2 and height of 0.4 put the walking surface
// at y = 0, the height that item positions count from.
GameObject& BuildModule(Scene& s, const ModuleSpec& spec, float box, const MaterialPtr& ground,
                        const MaterialPtr& rail, ItemLooks& looks) {
  GameObject& t = s.CreateTemplate(spec.name);
  auto& m = t.AddComponent<ItemMapModel>();
  m.type = spec.type;
  // The loader reads a code for the start piece only, which is the one spec of this type; the
  // other modules begin at 0.
  m.idxinList = spec.type == Map_item_type::Module_empty2 ? spec.code : 0;
  m.lenght = spec.lenght;
  m.hardlevel = spec.hardlevel;
  m.posStart = spec.posStart;
  m.isOverBegin = spec.isOverBegin;
  m.isEmptyEnd = spec.isEmptyEnd;
  const float len = box * static_cast<float>(spec.lenght);
  AddBox(s, t.transform(), "Ground", {kPathWidth, 0.4f, len}, {0, -0.2f, 0}, ground);
  AddRails(s, t.transform(), len, 0, rail);
  // The anchor is optional; without one the model's reference is left as it was.
  if (spec.itemAnchor) {
    GameObject& a = s.CreateObject("ItemAnchor", &t.transform());
    a.transform().SetLocalPosition(*spec.itemAnchor);
    m.itemAnchor = a;
  }
  AddItems(s, t.transform(), spec.items, looks);
  return t;
}

}  // namespace

// Faults found while reading are logged and the build goes on with what was read. The rules on
// counts and mix in CheckLevelPack are not applied here, only in ValidateContent.
void BuildLevelContent(Scene& s, LevelController& level) {
  std::vector<std::string> errors;
  const LevelPack pack = LoadLevelPack(errors);
  for (const std::string& e : errors) Debug::LogError("level content: ", e);

  const float box = level.lenghtBox;
  const MaterialPtr ground = Paint("Track", {0.78f, 0.74f, 0.66f, 1});
  const MaterialPtr filler = Paint("TrackStart", {0.7f, 0.68f, 0.62f, 1});
  const MaterialPtr rail = Paint("Rail", {0.93f, 0.93f, 0.9f, 1});
  ItemLooks looks;

  Transform& root = level.transform();
  // Created only for a level object without children, so that the area becomes child 0; existing
  // children are left in place and no second area is added.
  if (root.childCount() == 0) {
    GameObject& area = s.CreateObject("StartArea", &root);
    AddBox(s, area.transform(), "Ground", {kPathWidth, 0.4f, box * 4}, {0, -0.2f, 0}, filler);
    AddRails(s, area.transform(), box * 4, 0, rail);
    // Land far below the path, so the track does not hang in the sky; the fog hides its end.
    static const MeshPtr land = std::make_shared<Mesh>(MeshGen::Plane(400, 1200));
    AddMesh(s, area.transform(), "Land", land, {0, -6, 500},
            Paint("Land", {0.42f, 0.68f, 0.4f, 1}));
  }

  // A copy, because the pack is const and the fallback below has to fill in a name, type and
  // lenght.
  ModuleSpec start = pack.start;
  if (start.name.empty()) {  // a broken start file: keep a plain filler so tracks still save
    start.name = "StartPiece";
    start.type = Map_item_type::Module_empty2;
    start.lenght = 2;
  }
  level.prefabStart = BuildModule(s, start, box, filler, rail, looks);

  // Keeps the order of the data file, so an index in the controller's list matches the index in
  // the pack's list. Assigning the result replaces what the list held before.
  const auto buildList = [&](const std::vector<ModuleSpec>& specs) {
    std::vector<Ref<GameObject>> out;
    for (const ModuleSpec& m : specs) out.emplace_back(BuildModule(s, m, box, ground, rail, looks));
    return out;
  };
  level.mapStart = buildList(pack.handcrafted);
  level.mapItemJump = buildList(pack.jump);
  level.mapItemModule = buildList(pack.obstacle);
  level.mapItemSpeed = buildList(pack.speed);

  BuildCastles(s, level, pack.castles);

  // This list is filled by appending, unlike the ones assigned above, so it must be emptied first
  // or a second build would double the maps.
  level.mapItemBonus.clear();
  for (const BonusSpec& b : pack.bonus) {
    GameObject& t = BuildModule(s, b.module, box, ground, rail, looks);
    if (b.waveDefence) {
      t.AddComponent<BonusLevelController>();
      t.transform().SetLocalPosition(b.position);
      // It overlaps the start area: a hair higher, so the two grounds do not flicker.
      if (Transform* g = t.transform().Find("Ground")) {
        // Only the ground moves, from -0.2 to -0.18, which puts its surface at 0.02; rails and
        // items keep their height.
        Vector3 p = g->localPosition();
        p.y += 0.02f;
        g->SetLocalPosition(p);
      }
    }
    level.mapItemBonus.emplace_back(t);
  }

  GameObject& fb =
      s.CreateTemplate(pack.finalBonus.name.empty() ? "FinalBonus" : pack.finalBonus.name);
  fb.AddComponent<FinalBonusSlot>();
  // Unlike a module this ground is not centred: 20 long with its centre at z = 10, it begins at
  // the template's origin and runs forward.
  AddBox(s, fb.transform(), "Ground", {kPathWidth, 0.4f, 20}, {0, -0.2f, 10}, ground);
  AddItems(s, fb.transform(), pack.finalBonus.items, looks);
  level.mapItemFinalBonus = fb;

  // The flag is stored on the pick-up and also selects the look and the controller field, so the
  // three cannot get out of step.
  for (bool isKey : {true, false}) {
    GameObject& t = s.CreateTemplate(isKey ? "KeyItem" : "GiftItem");
    t.AddComponent<TrackPickup>().isKey = isKey;
    if (isKey)
      AddBox(s, t.transform(), "Mesh", {0.3f, 0.3f, 1.2f}, {0, 1, 0},
             Paint("Key", {1, 0.85f, 0.2f, 1}));
    else
      AddBox(s, t.transform(), "Mesh", {1, 1, 1}, {0, 0.6f, 0},
             Paint("Gift", {0.9f, 0.3f, 0.75f, 1}));
    (isKey ? level.keyItemPrefab : level.giftItemPrefab) = t;
  }

  // Has to come after the lists above are assigned, since it works on the controller and nothing
  // here fills them again.
  level.InitModuleLists();
}

// The caller's list may already hold entries, so success is judged by growth and not by emptiness:
// a list that arrives with two entries and leaves with two gives true. Both steps only append.
bool ValidateContent(std::vector<std::string>& errors) {
  const size_t before = errors.size();
  const LevelPack pack = LoadLevelPack(errors);
  CheckLevelPack(pack, errors);
  return errors.size() == before;
}

}  // namespace ml::content
