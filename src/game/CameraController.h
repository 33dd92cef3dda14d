#pragma once
// Moves the camera rig's follow target: on the crowd's commander during the run, and along the
// short end-of-level camera scenes.
#include "platform/render.h"
#include "platform/tween.h"

namespace ml {

class AlliesController;

class CameraController : public Behaviour<CameraController> {
 public:
  Ref<VirtualCamera> virtualCamera;
  Ref<GameObject> followingTarget;
  Ref<AlliesController> alliesController;
  bool rotating = false;
  Vector3 rotation{0, 0, 0};

  /// Follow target := (x of the commander, 0, z of the commander).
  void OnAlliesMoving();
  /// Follow target back to the origin.
  void Reset();
  void RecordBattleScene();
  void ShottingGateScene();
  void RecordWinningScene();
  void RecordLoseScene();
  void BonusWinningScene();
  void BonusLosingScene();

  void FixedUpdate() override;
  void OnCloned(const CloneMap& map) override {
    map.Remap(virtualCamera);
    map.Remap(followingTarget);
  }

 private:
  Routine Zoom();
  void TurnCamera(const Vector3& euler, float seconds);
};

}  // namespace ml
