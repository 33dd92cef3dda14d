#pragma once
// The end-game phase of the current level and the castle it is played at.
//   EndgameStates       None, Ready4Play, Prebattle, DeployingStarted, Fighting, Win, Lose
//   EndgameController   CurrentState, OnPreBattle, OnBattleStart; global Instance
// The level sets battleController whenever it places a castle.
#include "platform/scene.h"

namespace ml {

class BattleController;

enum class EndgameStates {
  None = 0,
  Ready4Play = 1,
  Prebattle = 2,
  DeployingStarted = 3,
  Fighting = 4,
  Win = 5,
  Lose = 6
};

class EndgameController : public Behaviour<EndgameController> {
 public:
  static EndgameController* Instance;

  Ref<BattleController> battleController;  // the castle of the current level
  bool isBonusScene = false;               // scene-set, not read
  EndgameStates currentState = EndgameStates::None;

  EndgameStates CurrentState() const { return currentState; }
  /// Writers set the phase directly; transitions are not checked.
  void SetCurrentState(EndgameStates s) { currentState = s; }

  /// The crowd passed the pre-battle trigger (or a final bonus trigger): Prebattle, then the
  /// castle's pre-battle work on a normal level.
  void OnPreBattle();
  /// The crowd reached the battle trigger: DeployingStarted, targets, then the deployment.
  void OnBattleStart(const Vector3& allyCrowdAnchor);

  /// Publishes Instance; the phase starts at None (no run in progress).
  void Awake() override {
    Instance = this;
    currentState = EndgameStates::None;
  }
  void OnDestroy() override {
    if (Instance == this) Instance = nullptr;
  }

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
