#pragma once
// The end-game phase of the current level. (The battle triggers that move it along come later.)
#include "platform/scene.h"

namespace ml {

enum class EndgameStates { None = 0, Ready4Play = 1, Prebattle = 2, DeployingStarted = 3, Fighting = 4, Win = 5, Lose = 6 };

class EndgameController : public Behaviour<EndgameController> {
 public:
  static EndgameController* Instance;
  EndgameStates CurrentState() const { return currentState; }
  void SetCurrentState(EndgameStates s) { currentState = s; }
  void Awake() override { Instance = this; }
  void OnDestroy() override {
    if (Instance == this) Instance = nullptr;
  }

  EndgameStates currentState = EndgameStates::None;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
