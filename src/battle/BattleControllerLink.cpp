// Link shim for this branch only: the castle's own file arrives with the battle controller.
// Nothing here runs a battle; with no castle published, Instance stays null.
#include "battle/BattleController.h"

namespace ml {

BattleController* BattleController::Instance = nullptr;

float BattleController::GetAllyCrowdHP() const {
  return 0;
}
float BattleController::GetAllyCrowdArmor() const {
  return 0;
}
float BattleController::GetAllyCrowdDPS() const {
  return 0;
}
float BattleController::GetEnemyCrowdHP() const {
  return 0;
}
float BattleController::GetEnemyCrowdArmor() const {
  return 0;
}
float BattleController::GetEnemyCrowdDPS() const {
  return 0;
}

void BattleController::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

}  // namespace ml
