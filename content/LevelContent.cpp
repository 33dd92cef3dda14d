#include "content/LevelContent.h"

#include "bonus/BonusLevelController.h"
#include "content/LevelPack.h"
#include "level/CastleInfo.h"
#include "platform/log.h"
#include "platform/mesh.h"

namespace ml::content {

namespace {

constexpr float kPathWidth = 16.f;

MaterialPtr Paint(const char* name, Color c) {
  return std::make_shared<Material>(Material{name, c, "", false});
}

void AddBox(Scene& s, Transform& parent, const char* name, Vector3 size, Vector3 pos,
            const MaterialPtr& material) {
  GameObject& o = s.CreateObject(name, &parent);
  o.transform().SetLocalPosition(pos);
  auto& mr = o.AddComponent<MeshRenderer>();
  mr.mesh = std::make_shared<Mesh>(MeshGen::Box(size));
  mr.material = material;
}

void AddItems(Scene& s, Transform& parent, const std::vector<ItemSpec>& items) {
  for (const ItemSpec& it : items) {
    GameObject& o = s.CreateObject(it.className.empty() ? it.kind : it.className, &parent);
    o.transform().SetLocalPosition(it.pos);
    auto& li = o.AddComponent<LevelItem>();
    li.kind = it.kind;
    li.className = it.className;
    li.fields = it.fields;
  }
}

GameObject& BuildModule(Scene& s, const ModuleSpec& spec, float box, const MaterialPtr& ground) {
  GameObject& t = s.CreateTemplate(spec.name);
  auto& m = t.AddComponent<ItemMapModel>();
  m.type = spec.type;
  m.idxinList = spec.type == Map_item_type::Module_empty2 ? spec.code : 0;
  m.lenght = spec.lenght;
  m.hardlevel = spec.hardlevel;
  m.posStart = spec.posStart;
  m.isOverBegin = spec.isOverBegin;
  m.isEmptyEnd = spec.isEmptyEnd;
  const float len = box * static_cast<float>(spec.lenght);
  AddBox(s, t.transform(), "Ground", {kPathWidth, 0.4f, len}, {0, -0.2f, 0}, ground);
  if (spec.itemAnchor) {
    GameObject& a = s.CreateObject("ItemAnchor", &t.transform());
    a.transform().SetLocalPosition(*spec.itemAnchor);
    m.itemAnchor = a;
  }
  AddItems(s, t.transform(), spec.items);
  return t;
}

}  // namespace

void BuildLevelContent(Scene& s, LevelController& level) {
  std::vector<std::string> errors;
  const LevelPack pack = LoadLevelPack(errors);
  for (const std::string& e : errors) Debug::LogError("level content: ", e);

  const float box = level.lenghtBox;
  const MaterialPtr ground = Paint("Track", {0.78f, 0.74f, 0.66f, 1});
  const MaterialPtr stone = Paint("Castle", {0.55f, 0.55f, 0.6f, 1});
  const MaterialPtr gold = Paint("Pickup", {1, 0.85f, 0.2f, 1});

  Transform& root = level.transform();
  if (root.childCount() == 0) {
    GameObject& area = s.CreateObject("StartArea", &root);
    AddBox(s, area.transform(), "Ground", {kPathWidth, 0.4f, box * 4}, {0, -0.2f, 0}, ground);
  }

  ModuleSpec start = pack.start;
  if (start.name.empty()) {  // a broken start file: keep a plain filler so tracks still save
    start.name = "StartPiece";
    start.type = Map_item_type::Module_empty2;
    start.lenght = 2;
  }
  level.prefabStart = BuildModule(s, start, box, ground);

  const auto buildList = [&](const std::vector<ModuleSpec>& specs) {
    std::vector<Ref<GameObject>> out;
    for (const ModuleSpec& m : specs) out.emplace_back(BuildModule(s, m, box, ground));
    return out;
  };
  level.mapStart = buildList(pack.handcrafted);
  level.mapItemJump = buildList(pack.jump);
  level.mapItemModule = buildList(pack.obstacle);
  level.mapItemSpeed = buildList(pack.speed);

  level.listCastle.clear();
  for (const CastleSpec& c : pack.castles) {
    GameObject& t = s.CreateTemplate(c.name);
    auto& info = t.AddComponent<CastleInfo>();
    info.rowSizeEnemy = c.rowSizeEnemy;
    AddBox(s, t.transform(), "Ground", {kPathWidth + 8, 0.4f, 40}, {0, -0.2f, 20}, ground);
    AddBox(s, t.transform(), "Gate", {10, 9, 2}, c.gate + Vector3{0, 4.5f, 0}, stone);
    GameObject& area = s.CreateObject("EnemyArea", &t.transform());
    area.transform().SetLocalPosition(c.enemyArea);
    GameObject& boss = s.CreateObject("BossPos", &t.transform());
    boss.transform().SetLocalPosition(c.bossPos);
    info.enemyArea = area;
    info.bossPos = boss;
    level.listCastle.emplace_back(t);
  }

  level.mapItemBonus.clear();
  for (const BonusSpec& b : pack.bonus) {
    GameObject& t = BuildModule(s, b.module, box, ground);
    if (b.waveDefence) {
      t.AddComponent<BonusLevelController>();
      t.transform().SetLocalPosition(b.position);
    }
    level.mapItemBonus.emplace_back(t);
  }

  GameObject& fb =
      s.CreateTemplate(pack.finalBonus.name.empty() ? "FinalBonus" : pack.finalBonus.name);
  fb.AddComponent<FinalBonusSlot>();
  AddBox(s, fb.transform(), "Ground", {kPathWidth, 0.4f, 20}, {0, -0.2f, 10}, ground);
  AddItems(s, fb.transform(), pack.finalBonus.items);
  level.mapItemFinalBonus = fb;

  for (bool isKey : {true, false}) {
    GameObject& t = s.CreateTemplate(isKey ? "KeyItem" : "GiftItem");
    t.AddComponent<TrackPickup>().isKey = isKey;
    AddBox(s, t.transform(), "Mesh", {0.8f, 0.8f, 0.8f}, {0, 0.6f, 0}, gold);
    (isKey ? level.keyItemPrefab : level.giftItemPrefab) = t;
  }

  level.InitModuleLists();
}

bool ValidateContent(std::vector<std::string>& errors) {
  const size_t before = errors.size();
  const LevelPack pack = LoadLevelPack(errors);
  CheckLevelPack(pack, errors);
  return errors.size() == before;
}

}  // namespace ml::content
