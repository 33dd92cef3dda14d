#pragma once
// The castle of the current level: builds and balances both armies, deploys them, runs the
// paced fight and plays the win and lose sequences.
//   Pre-battle  SpawnBoss, OnPreBattle, the six sums, the difficulty balance, the boss rescale
//   Deployment  OnBattleStart, slot generation, UpdateTargetsAlly / UpdateTargetsEnemy,
//               AddListAllyfighted / AddListEnemyfighted
//   Fight       HandleDPS, Fight, CheckLosing, ShootCastleGate, AlliesDance, ThrowKing,
//               EnemiesDance
// Belongs to the castle placed by the level; publishes itself as Instance on its first frame.
#include <vector>

#include "level/BaseEnemyObj.h"
#include "platform/scene.h"

namespace ml {

class BattleController : public Behaviour<BattleController> {
 public:
  static BattleController* Instance;

  // Armies: fighter records on the bodies, allies in crowd order, the boss first.
  std::vector<Ref<FighterRecord>> allyCrowd;
  std::vector<Ref<FighterRecord>> enemyCrowd;

  float GetAllyCrowdHP() const;
  float GetAllyCrowdArmor() const;
  float GetAllyCrowdDPS() const;
  float GetEnemyCrowdHP() const;
  float GetEnemyCrowdArmor() const;
  float GetEnemyCrowdDPS() const;

  void OnDestroy() override;
};

}  // namespace ml
