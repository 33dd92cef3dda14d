/*
 * Records the end-game phase and passes the crowd's two trigger events to the castle or the final
 * bonus. The phase is written before the receiver is looked up, so it advances even when there is
 * none and only an error is logged.
 */
#include "battle/EndgameController.h"

#include "battle/BattleController.h"
#include "bonus/FinalBonusCtr.h"
#include "core/PlayerPrefsUtil.h"
#include "platform/log.h"

namespace ml {

EndgameController* EndgameController::Instance = nullptr;

void EndgameController::OnPreBattle() {
  const int bonusIndex = PlayerPrefsUtil::memIdxbonusMap;
  currentState = EndgameStates::Prebattle;
  // Only values below -1 mean a castle level: -2 goes to the castle, while -1 and 0 go to the
  // final bonus.
  if (bonusIndex < -1) {
    if (BattleController* castle = battleController.get())
      castle->OnPreBattle();
    else
      Debug::LogError("EndgameController: no castle on this level; the pre-battle does nothing");
  } else if (FinalBonusCtr* finalBonus = FinalBonusCtr::Instance) {
    finalBonus->DeployAlly();
  } else {
    Debug::LogError("EndgameController: no final bonus on this level; nobody deploys");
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
