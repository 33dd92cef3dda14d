#include "content/BattleBodies.h"

#include "level/BaseEnemyObj.h"
#include "level/PoolEnemy.h"
#include "platform/mesh.h"

namespace ml::content {

BattleTemplates BuildBattleBodies(Scene& s, const CharacterTemplates& /*characters*/) {
  BattleTemplates out;
  // A plain troop body until the battle's own bodies land.
  GameObject& enemy = s.CreateTemplate("Enemy");
  enemy.AddComponent<FighterRecord>();
  GameObject& mesh = s.CreateObject("Mesh", &enemy.transform());
  mesh.transform().SetLocalPosition({0, 0.9f, 0});
  auto& mr = mesh.AddComponent<MeshRenderer>();
  mr.mesh = std::make_shared<Mesh>(MeshGen::Capsule(0.4f, 1.8f));
  mr.material = std::make_shared<Material>(Material{"Enemy", {0.8f, 0.15f, 0.15f, 1}, "", false});
  s.CreateObject("PoolEnemy").AddComponent<PoolEnemy>().enemyPrefab = enemy;
  out.enemyTroop = enemy;
  return out;
}

}  // namespace ml::content
