#include "battle/EndgameController.h"

#include "battle/BattleController.h"
#include "core/PlayerPrefsUtil.h"
#include "platform/log.h"

namespace ml {

EndgameController* EndgameController::Instance = nullptr;

void EndgameController::OnPreBattle() {
  const int bonusIndex = PlayerPrefsUtil::memIdxbonusMap;
  currentState = EndgameStates::Prebattle;
  if (bonusIndex < -1) {
    if (BattleController* castle = battleController.get())
      castle->OnPreBattle();
    else
      Debug::LogError("EndgameController: no castle on this level; the pre-battle does nothing");
  } else {
    // The chest track's final bonus deploys the crowd itself once it lands.
    Debug::Log("EndgameController: a final bonus ends this level");
  }
}

void EndgameController::OnBattleStart(const Vector3& allyCrowdAnchor) {
  currentState = EndgameStates::DeployingStarted;
  BattleController* castle = battleController.get();
  if (!castle) {
    Debug::LogError("EndgameController: no castle on this level; nobody deploys");
    return;
  }
  castle->UpdateTargetsAlly();
  castle->UpdateTargetsEnemy();
  castle->OnBattleStart(allyCrowdAnchor);
}

}  // namespace ml
